/*
 * Turns an archive error into the warning to show, choosing between a member's and the whole
 * archive's wording by whether a member name came with it; it reports nothing itself, so the
 * caller adds file details and sends it.
 */
#include "core/rated/zip_refusal.h"

#include <cstddef>

TMessage RefusalMessage(TZipError error, const std::string& member, const TZipLimits& limits)
{
    const bool about_member = !member.empty();
    const auto message = [&member](TMessageId id, std::uint64_t size = 0) {
        TMessage refusal(id);
        refusal.member = member;
        refusal.size = size;
        return refusal;
    };
    switch (error) {
    // None has no message of its own and shares NotAZip's, so callers test for it first.
    case TZipError::None:
    case TZipError::NotAZip: return message(TMessageId::ZipNotAZip);
    case TZipError::Truncated: return message(about_member ? TMessageId::ZipMemberCutShort : TMessageId::ZipCutShort);
    case TZipError::MultiDisk: return message(TMessageId::ZipSplit);
    case TZipError::TwoEnds: return message(TMessageId::ZipTwoEnds);
    case TZipError::Encrypted: return message(TMessageId::ZipMemberEncrypted);
    case TZipError::UnsupportedMethod: return message(TMessageId::ZipMemberMethod);
    case TZipError::BadRecord:
        return message(about_member ? TMessageId::ZipMemberRecordsDamaged : TMessageId::ZipRecordsDamaged);
    case TZipError::SizeMismatch: return message(TMessageId::ZipMemberSizeWrong);
    case TZipError::CrcMismatch: return message(TMessageId::ZipMemberCrcWrong);
    case TZipError::Overlap: return message(TMessageId::ZipMemberOverlaps);
    // The bound quoted follows the subject: a named member gets maxInflatedSize, an empty name
    // maxCentralDirectorySize.
    case TZipError::TooLarge:
        return about_member ? message(TMessageId::ZipMemberTooLarge, limits.maxInflatedSize)
                            : message(TMessageId::ZipDirectoryTooLarge, limits.maxCentralDirectorySize);
    case TZipError::BadData: return message(TMessageId::ZipMemberDataDamaged);
    case TZipError::OutOfMemory: return TMessage(TMessageId::BufferNotAllocated);
    // Built without the member's name; TZipRatedFile::Refuse then fills in the path and the
    // reason.
    case TZipError::ReadFailed: return TMessage(TMessageId::ZipNotRead);
    case TZipError::WriteFailed: return TMessage(TMessageId::TemporaryNotWritten);
    }
    // Reached only by a value that matches no case above.
    return message(TMessageId::ZipNotAZip);
}
