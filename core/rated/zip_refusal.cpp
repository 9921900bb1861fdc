#include "core/rated/zip_refusal.h"

#include "core/ascii_case.h"
#include "core/utf8.h"

#include <array>
#include <cstddef>

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && EqualsIgnoringCase(text.substr(text.size() - end.size()), end);
}

// A member's name as a message can show it: the name comes from the archive, in UTF-8 or in
// some code page, and may hold anything. Well-formed UTF-8 stays; every other byte, and every
// control character, shows as "?"; a long name is cut.
std::string NameForMessage(std::string_view name)
{
    constexpr std::size_t kMaxShown = 120;
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        if (shown.size() >= kMaxShown)
            return shown + "...";
        const unsigned char c = static_cast<unsigned char>(name[at]);
        if (c >= 0x20 && c < 0x7f) {
            shown += name[at++];
        } else if (const std::size_t length = c >= 0x80 ? FirstUtf8Sequence(name.substr(at)).length : 0; length > 0) {
            shown.append(name.substr(at, length));
            at += length;
        } else {
            shown += '?';
            ++at;
        }
    }
    return shown;
}

// A bound in the largest unit that states it whole: "4 GB", "64 MB".
std::string SizeText(std::uint64_t bytes)
{
    static constexpr std::array<const char*, 4> kUnits{"bytes", "KB", "MB", "GB"};
    std::size_t unit = 0;
    while (unit + 1 < kUnits.size() && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + kUnits[unit];
}

// The warning for an archive that cannot be rated, and why, in the user's words.
std::string RefusalText(TZipError error, const std::string& member, const TZipLimits& limits)
{
    const std::string named = "member \"" + NameForMessage(member) + "\"";
    const bool about_member = !member.empty();
    std::string reason;
    switch (error) {
    case TZipError::None:
    case TZipError::NotAZip: reason = "it is not a zip archive"; break;
    case TZipError::Truncated: reason = about_member ? named + " is cut short" : "it is cut short"; break;
    case TZipError::MultiDisk: reason = "it is split over several files"; break;
    case TZipError::TwoEnds: reason = "its comment hides a second end record"; break;
    case TZipError::Encrypted: reason = named + " is encrypted"; break;
    case TZipError::UnsupportedMethod: reason = named + " is compressed by another method than deflate"; break;
    case TZipError::BadRecord:
        reason = about_member ? "the records of " + named + " are damaged" : "its records are damaged";
        break;
    case TZipError::SizeMismatch: reason = named + " is not of the size its records state"; break;
    case TZipError::CrcMismatch: reason = named + " does not match its CRC"; break;
    case TZipError::Overlap: reason = named + " overlaps another member"; break;
    case TZipError::TooLarge:
        reason = about_member ? named + " inflates to more than " + SizeText(limits.maxInflatedSize)
                              : "its directory is larger than " + SizeText(limits.maxCentralDirectorySize);
        break;
    case TZipError::BadData: reason = named + " holds damaged compressed data"; break;
    case TZipError::OutOfMemory: return "Failed to allocate buffer";
    case TZipError::ReadFailed: return "Failed to read zip file";
    case TZipError::WriteFailed: return "Failed to write temporary file";
    }
    return "Unable to open zip file: " + reason;
}
