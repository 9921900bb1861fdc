/*
 * Words the reasons for refused files and joins a path and a reason to a message's first line.
 */
#include "core/platform/file_error.h"

std::string_view ReasonFor(TFileRefusal refusal)
{
    switch (refusal) {
    case TFileRefusal::NotAPlainFile: return "Not a plain file";
    case TFileRefusal::FileBeingRead: return "It is the file being read";
    case TFileRefusal::InUse: return "In use by another run of Tavorine";
    case TFileRefusal::ChangedSinceRead: return "Changed by another program since it was read";
    case TFileRefusal::ReadOnly: return "The file is read-only";
    case TFileRefusal::NotYours: return "Owned by another user";
    }
    // Only a value outside the enumeration gets here, as each enumerator returns above.
    return "Refused";
}

std::string FileMessage(std::string_view text, const TFileError& error)
{
    std::string message(text);
    if (error.path.empty() && error.reason.empty())
        return message;
    message += '\n';
    message += error.path;
    // With only one part present, it stands alone on the second line.
    if (!error.path.empty() && !error.reason.empty())
        message += ": ";
    message += error.reason;
    return message;
}
