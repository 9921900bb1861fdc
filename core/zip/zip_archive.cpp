#include "core/zip/zip_archive.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <utility>

#include "core/zip/zip_format.h"
#include "core/zip/zip_stream.h"

using namespace zip_format;

bool TZipMember::utf8Name() const
{
    return (flags & kFlagUtf8) != 0;
}

bool TZipMember::stored() const
{
    return method == kMethodStored;
}

namespace {

// Reads `size` bytes at `offset` into `bytes`: Truncated when the file is too short for them.
TZipError ReadBytes(TZipSource& source, std::uint64_t offset, std::size_t size, std::string& bytes)
{
    // Compares by subtraction because offset + size could wrap. In a file of 100 bytes, 20 bytes
    // at offset 90 are refused since 20 is more than the 10 that remain.
    if (offset > source.Size() || size > source.Size() - offset)
        return TZipError::Truncated;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        return TZipError::OutOfMemory;
    }
    return source.ReadAt(offset, bytes.data(), size) ? TZipError::None : TZipError::ReadFailed;
}

// What the end record (and the ZIP64 end record, where there is one) says of the directory.
struct TDirectoryPlace {
    std::uint64_t endRecordOffset = 0; // the end record, or the ZIP64 end record when there is one
    std::uint64_t entries = 0;
    std::uint64_t centralOffset = 0;
    std::uint64_t centralSize = 0;
};

// The end record is the last thing in the file, after at most 64 KiB of comment. Searched from
// the end, so a comment that holds the signature cannot be taken for it: the record found
// must end exactly where the file does.
TZipError FindEnd(TZipSource& source, std::uint64_t& at, std::string& record)
{
    const std::uint64_t size = source.Size();
    const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndSize + kMaxCommentSize);
    std::string tail;
    if (const TZipError error = ReadBytes(source, size - tail_size, static_cast<std::size_t>(tail_size), tail);
        error != TZipError::None)
        return error;
    for (std::size_t i = tail.size() >= kEndSize ? tail.size() - kEndSize + 1 : 0; i-- > 0;) {
        if (Get32(tail, i) == kEndSignature && i + kEndSize + Get16(tail, i + 20) == tail.size()) {
            at = size - tail_size + i;
            record = tail.substr(i);
            // An end record in its comment, or another record before it that also ends with the
            // file and so holds this one in its comment: readers that search in another way, or
            // from another side, would take the other record and see other members.
            if (record.find(std::string_view("PK\x05\x06", 4), kEndSize) != std::string::npos)
                return TZipError::TwoEnds;
            for (std::size_t j = i; j-- > 0;) {
                if (Get32(tail, j) == kEndSignature && j + kEndSize + Get16(tail, j + 20) == tail.size())
                    return TZipError::TwoEnds;
            }
            return TZipError::None;
        }
    }
    // A file that begins with a member but has no end lost its end.
    if (tail.size() >= 4 && size == tail_size && Get32(tail, 0) == kLocalHeaderSignature)
        return TZipError::Truncated;
    std::string head;
    if (ReadBytes(source, 0, 4, head) == TZipError::None && Get32(head, 0) == kLocalHeaderSignature)
        return TZipError::Truncated;
    return TZipError::NotAZip;
}

// Returns None with `end` and `place` untouched when there is no ZIP64 locator, which is the
// ordinary case and no error. `place` changes only after every check has passed.
TZipError ReadZip64End(TZipSource& source, std::uint64_t end_offset, TZipEnd& end, TDirectoryPlace& place)
{
    // The locator sits directly in front of the end record; with less room than that there can be
    // none.
    if (end_offset < kZip64LocatorSize)
        return TZipError::None;
    std::string locator;
    if (const TZipError error = ReadBytes(source, end_offset - kZip64LocatorSize, kZip64LocatorSize, locator);
        error != TZipError::None)
        return error;
    if (Get32(locator, 0) != kZip64LocatorSignature)
        return TZipError::None;
    // The disk that holds the ZIP64 end record, and the number of disks.
    if (Get32(locator, 4) != 0 || Get32(locator, 16) > 1)
        return TZipError::MultiDisk;
    const std::uint64_t record_offset = Get64(locator, 8);
    const std::uint64_t locator_offset = end_offset - kZip64LocatorSize;
    // The record must lie wholly in front of the locator. This also keeps the subtractions below
    // from wrapping.
    if (record_offset > locator_offset || locator_offset - record_offset < kZip64EndSize)
        return TZipError::BadRecord;
    // Only the fixed part is read here. A record without extensible data is 56 bytes long and
    // gives its own size as 44, leaving out the 4 bytes of the signature and the 8 of the size
    // field.
    std::string record;
    if (const TZipError error = ReadBytes(source, record_offset, kZip64EndSize, record); error != TZipError::None)
        return error;
    // The record's own size counts from after that field; it must reach the locator exactly.
    if (Get32(record, 0) != kZip64EndSignature || Get64(record, 4) != locator_offset - record_offset - 12)
        return TZipError::BadRecord;
    // Both disk numbers must be 0, and the entries on this disk must equal the entries in total.
    if (Get32(record, 16) != 0 || Get32(record, 20) != 0 || Get64(record, 24) != Get64(record, 32))
        return TZipError::MultiDisk;
    // Whatever lies between the fixed part and the locator is kept in `end`. The limit bounds how
    // much memory a record can ask for.
    const std::uint64_t extensible_size = locator_offset - record_offset - kZip64EndSize;
    if (extensible_size > kMaxCommentSize)
        return TZipError::BadRecord;
    if (const TZipError error = ReadBytes(
            source, record_offset + kZip64EndSize, static_cast<std::size_t>(extensible_size), end.zip64Extensible);
        error != TZipError::None)
        return error;
    end.zip64 = true;
    end.zip64VersionMadeBy = Get16(record, 12);
    end.zip64VersionNeeded = Get16(record, 14);
    // From here on the directory has to end at the ZIP64 record instead of the end record, which
    // Read checks.
    place.endRecordOffset = record_offset;
    place.entries = Get64(record, 32);
    place.centralSize = Get64(record, 40);
    place.centralOffset = Get64(record, 48);
    return TZipError::None;
}

// Takes the values that the ZIP64 extra field holds in place of marked 32-bit fields, in the
// order the format gives them.
TZipError ReadZip64Extra(
    TZipMember& member, std::uint32_t uncompressed, std::uint32_t compressed, std::uint32_t offset, std::uint16_t disk)
{
    member.zip64Uncompressed = uncompressed == kZip64Marker32;
    member.zip64Compressed = compressed == kZip64Marker32;
    member.zip64Offset = offset == kZip64Marker32;
    member.zip64Disk = disk == kZip64Marker16;
    // The 32-bit values go in first; those that hold a marker are overwritten below from the extra
    // field.
    member.uncompressedSize = uncompressed;
    member.compressedSize = compressed;
    member.localHeaderOffset = offset;
    std::uint32_t disk_number = disk;
    if (!member.zip64Uncompressed && !member.zip64Compressed && !member.zip64Offset && !member.zip64Disk)
        return disk_number == 0 ? TZipError::None : TZipError::MultiDisk;

    const std::optional<TExtraField> field = FindExtraField(member.centralExtra, kZip64ExtraId);
    // A marker without the field leaves the real value unknown, so the record is refused.
    if (!field)
        return TZipError::BadRecord;
    // Skips the field's own header, two bytes of id and two of size.
    const std::string_view data = std::string_view(member.centralExtra).substr(field->begin + 4, field->size);
    std::size_t at = 0;
    // Takes the next eight bytes for a marked value and leaves an unmarked one alone, using no
    // bytes for it. With only the compressed size and the offset marked, the size comes from bytes
    // 0 to 7 and the offset from bytes 8 to 15. `at` moves only after the length check, so it
    // never passes the end of the data.
    const auto take64 = [&](bool marked, std::uint64_t& value) {
        if (!marked)
            return true;
        if (data.size() - at < 8)
            return false;
        value = Get64(data, at);
        at += 8;
        return true;
    };
    if (!take64(member.zip64Uncompressed, member.uncompressedSize)
        || !take64(member.zip64Compressed, member.compressedSize)
        || !take64(member.zip64Offset, member.localHeaderOffset))
        return TZipError::BadRecord;
    // The disk number comes last and takes four bytes, not eight.
    if (member.zip64Disk) {
        if (data.size() - at < 4)
            return TZipError::BadRecord;
        disk_number = Get32(data, at);
    }
    return disk_number == 0 ? TZipError::None : TZipError::MultiDisk;
}

// One central directory record at `at` in `directory`; `at` moves past it.
TZipError ParseCentralRecord(std::string_view directory, std::size_t& at, TZipMember& member)
{
    // `at` never exceeds the directory's size, so the subtraction cannot wrap.
    if (directory.size() - at < kCentralHeaderSize || Get32(directory, at) != kCentralHeaderSignature)
        return TZipError::BadRecord;
    const std::string_view record = directory.substr(at);
    const std::size_t name_size = Get16(record, 28);
    const std::size_t extra_size = Get16(record, 30);
    const std::size_t comment_size = Get16(record, 32);
    // The three lengths are 16-bit values, so their sum cannot overflow. The check comes before
    // any of the variable parts is cut out.
    if (record.size() - kCentralHeaderSize < name_size + extra_size + comment_size)
        return TZipError::BadRecord;
    member.versionMadeBy = Get16(record, 4);
    member.versionNeeded = Get16(record, 6);
    member.flags = Get16(record, 8);
    member.method = Get16(record, 10);
    member.modifiedTime = Get16(record, 12);
    member.modifiedDate = Get16(record, 14);
    member.crc32 = Get32(record, 16);
    member.internalAttributes = Get16(record, 36);
    member.externalAttributes = Get32(record, 38);
    member.name = record.substr(kCentralHeaderSize, name_size);
    member.centralExtra = record.substr(kCentralHeaderSize + name_size, extra_size);
    member.comment = record.substr(kCentralHeaderSize + name_size + extra_size, comment_size);
    // The name is set and `at` has moved on before the refusals below, so Read can tell which
    // member was refused.
    at += kCentralHeaderSize + name_size + extra_size + comment_size;

    // Asked before the method check, so that an AES member is reported as encrypted and not as
    // having an unsupported method.
    if ((member.flags & (kFlagEncrypted | kFlagStrongEncryption | kFlagMaskedDirectory)) != 0
        || member.method == kMethodAes)
        return TZipError::Encrypted;
    if (member.method != kMethodStored && member.method != kMethodDeflated)
        return TZipError::UnsupportedMethod;
    // The uncompressed size, at 24, is passed before the compressed one, at 20, because the extra
    // field has them in that order. Both have the same type, so the compiler would not notice a
    // swap.
    if (const TZipError error
        = ReadZip64Extra(member, Get32(record, 24), Get32(record, 20), Get32(record, 42), Get16(record, 34));
        error != TZipError::None)
        return error;
    // Stored data is held as it is, so both sizes must be equal. This has to follow
    // ReadZip64Extra, since two markers would look equal whatever the real sizes are.
    if (member.stored() && member.compressedSize != member.uncompressedSize)
        return TZipError::SizeMismatch;
    return TZipError::None;
}

// The data descriptor after a member's data: the first of its four forms whose values are the
// central record's. Which form a writer used is not recorded anywhere else.
TZipError ReadDescriptor(TZipSource& source, TZipMember& member, std::uint64_t data_end)
{
    std::string bytes;
    // Reads up to the length of the longest form, or less where the file ends sooner. A shorter
    // form may be followed by other records, so the extra bytes mean nothing by themselves.
    const std::uint64_t available = std::min<std::uint64_t>(24, source.Size() - std::min(source.Size(), data_end));
    if (const TZipError error = ReadBytes(source, data_end, static_cast<std::size_t>(available), bytes);
        error != TZipError::None)
        return error;
    struct TForm {
        TZipDescriptor kind;
        bool signed_;
        bool zip64;
        std::size_t size;
    };
    // A plain form is a checksum and two sizes: 4 + 4 + 4 bytes, or 4 + 8 + 8 for ZIP64. The
    // signature adds four more. The order of the rows is the order of the tries, signed forms
    // first.
    static constexpr std::array<TForm, 4> kForms{{
        {TZipDescriptor::Signed, true, false, 16},
        {TZipDescriptor::Zip64Signed, true, true, 24},
        {TZipDescriptor::Plain, false, false, 12},
        {TZipDescriptor::Zip64Plain, false, true, 20},
    }};
    // These two pick the error when no form matches: how far the closest form got.
    bool any_fits = false;
    bool crc_matched = false;
    for (const TForm& form : kForms) {
        if (bytes.size() < form.size || (form.signed_ && Get32(bytes, 0) != kDataDescriptorSignature))
            continue;
        any_fits = true;
        const std::size_t at = form.signed_ ? 4 : 0;
        // In the Zip64Signed form the checksum is at 4, the compressed size at 8 and the
        // uncompressed size at 16. The length check above covers these reads for every form.
        const std::uint64_t compressed = form.zip64 ? Get64(bytes, at + 4) : Get32(bytes, at + 4);
        const std::uint64_t uncompressed = form.zip64 ? Get64(bytes, at + 12) : Get32(bytes, at + 8);
        if (Get32(bytes, at) != member.crc32)
            continue;
        crc_matched = true;
        // Matching both sizes also settles their width. A Zip64Signed descriptor with sizes 5 and
        // 9, read as Signed, yields 5 and 0, the 0 being the upper half of the first size, so the
        // loop goes on to the next form.
        if (compressed == member.compressedSize && uncompressed == member.uncompressedSize) {
            member.descriptor = form.kind;
            member.recordEnd = data_end + form.size;
            return TZipError::None;
        }
    }
    // The shortest form has no signature to fail on, so this happens just when fewer than 12 bytes
    // are left.
    if (!any_fits)
        return TZipError::Truncated;
    return crc_matched ? TZipError::SizeMismatch : TZipError::CrcMismatch;
}

// The member's local record: where its data starts, and that it agrees with the central one.
TZipError ReadLocalRecord(TZipSource& source, TZipMember& member)
{
    std::string header;
    if (const TZipError error = ReadBytes(source, member.localHeaderOffset, kLocalHeaderSize, header);
        error != TZipError::None)
        return error;
    if (Get32(header, 0) != kLocalHeaderSignature)
        return TZipError::BadRecord;
    const std::uint16_t flags = Get16(header, 6);
    if ((flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0)
        return TZipError::Encrypted;
    // The method and the descriptor flag must agree with the central record, as they decide how
    // the data and what follows it are read. Differences in other flags are let through here.
    if (Get16(header, 8) != member.method || (flags & kFlagDataDescriptor) != (member.flags & kFlagDataDescriptor))
        return TZipError::BadRecord;
    // These lengths come from the local header because its extra field may differ from the central
    // one; using the central length could put dataOffset in the wrong place.
    const std::size_t name_size = Get16(header, 26);
    const std::size_t extra_size = Get16(header, 28);
    std::string name_and_extra;
    if (const TZipError error
        = ReadBytes(source, member.localHeaderOffset + kLocalHeaderSize, name_size + extra_size, name_and_extra);
        error != TZipError::None)
        return error;
    if (std::string_view(name_and_extra).substr(0, name_size) != member.name)
        return TZipError::BadRecord;
    member.dataOffset = member.localHeaderOffset + kLocalHeaderSize + name_size + extra_size;
    // Holds the size against what is left of the file, which also keeps data_end from wrapping. A
    // dataOffset beyond the end leaves nothing.
    if (member.compressedSize > source.Size() - std::min(source.Size(), member.dataOffset))
        return TZipError::Truncated;
    const std::uint64_t data_end = member.dataOffset + member.compressedSize;

    // With a descriptor, the checksum and sizes in the local header are not compared; those in the
    // descriptor are, and recordEnd then lies behind it.
    if ((flags & kFlagDataDescriptor) != 0)
        return ReadDescriptor(source, member, data_end);

    member.recordEnd = data_end;
    if (Get32(header, 14) != member.crc32)
        return TZipError::CrcMismatch;
    std::uint64_t compressed = Get32(header, 18);
    std::uint64_t uncompressed = Get32(header, 22);
    if (compressed == kZip64Marker32 || uncompressed == kZip64Marker32) {
        const std::string_view extra = std::string_view(name_and_extra).substr(name_size);
        const std::optional<TExtraField> field = FindExtraField(extra, kZip64ExtraId);
        if (!field)
            return TZipError::BadRecord;
        const std::string_view data = extra.substr(field->begin + 4, field->size);
        std::size_t at = 0;
        // The uncompressed size comes first in the field. If only the compressed size is marked,
        // it takes the first eight bytes.
        for (std::uint64_t* value : {&uncompressed, &compressed}) {
            if (*value != kZip64Marker32)
                continue;
            if (data.size() - at < 8)
                return TZipError::BadRecord;
            *value = Get64(data, at);
            at += 8;
        }
    }
    if (compressed != member.compressedSize || uncompressed != member.uncompressedSize)
        return TZipError::SizeMismatch;
    return TZipError::None;
}

// Every member's local record and data, and the directory with the end records, each in a
// place of its own: a member that shares bytes with another could be rewritten only by
// changing both. `overlapping` names a member of the first overlap found.
TZipError CheckNoOverlap(
    const std::vector<TZipMember>& members, std::uint64_t central_offset, std::uint64_t size, std::size_t& overlapping)
{
    struct TRange {
        std::uint64_t begin;
        std::uint64_t end;
        std::size_t member; // members.size() for the directory
    };
    std::vector<TRange> ranges;
    ranges.reserve(members.size() + 1);
    for (std::size_t i = 0; i < members.size(); ++i)
        ranges.push_back({members[i].localHeaderOffset, members[i].recordEnd, i});
    // This range runs to the end of the file, so it also covers the end records and the archive
    // comment.
    ranges.push_back({central_offset, size, members.size()});
    // Once sorted by start, comparing neighbours is enough: if each range starts no earlier than
    // the one before it ends, no two can overlap. Ends are exclusive, so 0 to 50 followed by 50 to
    // 80 passes, while 0 to 50 followed by 40 to 80 does not. Gaps between ranges are not refused.
    std::sort(ranges.begin(), ranges.end(),
        [](const TRange& a, const TRange& b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].begin < ranges[i - 1].end) {
            // The directory has the highest number, so the smaller of the two is a real member
            // even when the other range is the directory.
            overlapping = std::min(ranges[i].member, ranges[i - 1].member);
            return TZipError::Overlap;
        }
    }
    return TZipError::None;
}

} // namespace

TZipError TZipArchive::Open(TZipSource& source, TZipLimits limits)
{
    // Only the address is kept, so the source must outlive the archive's use of it.
    source_ = &source;
    limits_ = limits;
    // Cleared before reading and kept after a failure, so the caller can learn which member caused
    // it. It stays empty when the fault lies in the end records.
    refusedMember_.clear();
    const TZipError error = Read(source);
    if (error != TZipError::None) {
        // Nothing of an archive that was refused is there to be used by mistake.
        members_.clear();
        comment_.clear();
        end_ = {};
    }
    return error;
}

TZipError TZipArchive::Read(TZipSource& source)
{
    members_.clear();
    comment_.clear();
    end_ = {};

    std::uint64_t end_offset = 0;
    std::string end_record;
    if (const TZipError error = FindEnd(source, end_offset, end_record); error != TZipError::None)
        return error;
    comment_ = end_record.substr(kEndSize);
    // The first two values are disk numbers; the last two count the entries on this disk and in
    // total.
    if (Get16(end_record, 4) != 0 || Get16(end_record, 6) != 0 || Get16(end_record, 8) != Get16(end_record, 10))
        return TZipError::MultiDisk;
    // Which fields held markers is noted here, before `place` may take other values from the ZIP64
    // record.
    end_.entriesMarked = Get16(end_record, 10) == kZip64Marker16;
    end_.sizeMarked = Get32(end_record, 12) == kZip64Marker32;
    end_.offsetMarked = Get32(end_record, 16) == kZip64Marker32;

    // Starts from the end record's own values. The offset, at 16, goes before the size, at 12, to
    // follow the order of the struct's fields.
    TDirectoryPlace place{end_offset, Get16(end_record, 10), Get32(end_record, 16), Get32(end_record, 12)};
    if (const TZipError error = ReadZip64End(source, end_offset, end_, place); error != TZipError::None)
        return error;
    // The directory ends where the end records begin. Bytes between them would belong to
    // nothing a rewrite writes again.
    if (place.centralSize > place.endRecordOffset || place.centralOffset != place.endRecordOffset - place.centralSize)
        return TZipError::BadRecord;
    // Checked before the directory is read, so the limit also bounds the memory taken for it.
    if (place.centralSize > limits_.maxCentralDirectorySize)
        return TZipError::TooLarge;
    // Each entry takes at least a fixed header of 46 bytes, so 460 bytes of directory hold 10
    // entries at most. Without this a false count could make the resize below ask for far too much
    // memory.
    if (place.entries > place.centralSize / kCentralHeaderSize)
        return TZipError::BadRecord;
    end_.centralOffset = place.centralOffset;
    end_.centralSize = place.centralSize;

    std::string directory;
    if (const TZipError error
        = ReadBytes(source, place.centralOffset, static_cast<std::size_t>(place.centralSize), directory);
        error != TZipError::None)
        return error;
    try {
        members_.resize(static_cast<std::size_t>(place.entries));
    } catch (const std::bad_alloc&) {
        return TZipError::OutOfMemory;
    }
    std::size_t at = 0;
    for (TZipMember& member : members_) {
        // Moves `at` to the next record, so the members must be parsed in directory order.
        TZipError error = ParseCentralRecord(directory, at, member);
        if (error == TZipError::None)
            error = ReadLocalRecord(source, member);
        if (error != TZipError::None) {
            refusedMember_ = member.name;
            return error;
        }
    }
    // The stated number of entries must use up the directory exactly; bytes left over mean that
    // the count or the size is wrong.
    if (at != directory.size())
        return TZipError::BadRecord;
    // Has to wait until the loop is done, because it needs recordEnd of every member.
    std::size_t overlapping = 0;
    const TZipError error = CheckNoOverlap(members_, place.centralOffset, source.Size(), overlapping);
    if (error != TZipError::None && overlapping < members_.size())
        refusedMember_ = members_[overlapping].name;
    return error;
}
