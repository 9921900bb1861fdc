/*
 * Rebuilds a ZIP archive from a parsed one, front to back, without ever seeking in the output.
 * TPlacedSink counts the bytes as they go out, and its position supplies both each member's new
 * offset and the directory's place and size. Copy passes a member's old bytes through. Write first
 * deflates the new content into memory with TDeflatingSink, then emits header, data and any
 * descriptor. Both leave a TWritten entry per member, from which Finish builds the central
 * records, so the members must go out before the directory. RewriteArchive drives the same steps
 * in archive order.
 */
#include "core/zip/zip_rewriter.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <zlib.h>

#include "core/zip/zip_archive.h"
#include "core/zip/zip_block.h"
#include "core/zip/zip_format.h"
#include "core/zip/zip_stream.h"

using namespace zip_format;

namespace {

// The output, and how far into it we are: the offsets the directory records.
class TPlacedSink : public TZipSink {
public:
    explicit TPlacedSink(TZipSink& out) : out_(out) { }

    bool Write(const char* data, std::size_t size) override
    {
        if (!out_.Write(data, size))
            return false;
        // Advances only after the sink took the whole block. After a failed write the position no
        // longer tells how much reached the sink, which is one reason the writer does not go on
        // after an error.
        position_ += size;
        return true;
    }
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    std::uint64_t Position() const { return position_; }

private:
    TZipSink& out_;
    std::uint64_t position_ = 0;
};

// A member as it went into the new archive.
struct TWritten {
    // Where the member's local header starts, counted from the first byte this writer put out.
    std::uint64_t offset = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
};

// Deflates what it is given into memory as it comes, and keeps the size and CRC-32 of what it
// was given: a member's new content is compressed once, and its sizes are known before its local
// header goes out, so that every reader finds them where it looks first.
class TDeflatingSink final : public TZipSink {
public:
    // `deflated` is emptied here and filled by reference, so it must outlive this object, and one
    // buffer can serve only one live sink at a time.
    explicit TDeflatingSink(std::string& deflated) : deflated_(deflated)
    {
        deflated_.clear();
        // Negative window bits ask zlib for a raw deflate stream. ZIP stores the data without the
        // zlib header and trailer, and keeps its own CRC-32 in the headers.
        ok_ = ::deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        // Allocation without exceptions, so that running out of memory shows up as failed_ and
        // reaches the caller through Write or Finish.
        block_.reset(new (std::nothrow) char[kZipBlockSize]);
        failed_ = !ok_ || !block_;
    }
    ~TDeflatingSink() override
    {
        if (ok_)
            ::deflateEnd(&stream_);
    }
    // zlib's internal state points back at the z_stream it was set up with, so a copy could not be
    // used, and two destructors would end the same stream.
    TDeflatingSink(const TDeflatingSink&) = delete;
    TDeflatingSink& operator=(const TDeflatingSink&) = delete;

    bool Write(const char* data, std::size_t size) override
    {
        // Counts the uncompressed bytes before they are deflated, whether or not that succeeds.
        // The CRC and size therefore describe the stored data only once Finish has returned true.
        crc_ = zip_block::Crc32(crc_, data, size);
        size_ += size;
        while (!failed_ && size > 0) {
            // avail_in is a uInt, which can be narrower than size_t, so the size is cut to a block
            // before the cast.
            const uInt chunk = static_cast<uInt>(std::min<std::size_t>(size, kZipBlockSize));
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
            stream_.avail_in = chunk;
            Run(Z_NO_FLUSH);
            // The whole chunk can be skipped: unless it failed, Run returns only when deflate left
            // room in the output block, which means that it had taken all its input.
            data += chunk;
            size -= chunk;
        }
        return !failed_;
    }
    // Ends the deflate stream; false when memory ran out on the way.
    bool Finish()
    {
        // No input is left; Z_FINISH drains what zlib still holds. Run never clears failed_, so an
        // earlier failure still makes this return false. Content of zero bytes also needs this
        // call, since it yields the short stream that stands for empty data.
        stream_.avail_in = 0;
        Run(Z_FINISH);
        return !failed_;
    }

    std::uint32_t Crc32() const { return crc_; }
    std::uint64_t Size() const { return size_; }

private:
    void Run(int flush)
    {
        int result = Z_OK;
        // Without a flush, a full output block means more may be waiting, so the loop goes round
        // until some room is left. When finishing, room left proves nothing, and only Z_STREAM_END
        // ends the loop.
        do {
            stream_.next_out = reinterpret_cast<Bytef*>(block_.get());
            stream_.avail_out = static_cast<uInt>(kZipBlockSize);
            result = ::deflate(&stream_, flush);
            // Z_BUF_ERROR is not a failure here. If the last output filled the block exactly, the
            // next round may have nothing to do and says so with that code, leaving avail_out
            // untouched and ending the loop.
            if (result == Z_STREAM_ERROR) {
                failed_ = true;
                return;
            }
            try {
                deflated_.append(block_.get(), kZipBlockSize - stream_.avail_out);
            } catch (const std::bad_alloc&) {
                failed_ = true;
                return;
            }
        } while (flush == Z_FINISH ? result != Z_STREAM_END : stream_.avail_out == 0);
    }

    std::string& deflated_;
    z_stream stream_{};
    std::unique_ptr<char[]> block_;
    std::uint32_t crc_ = 0;
    std::uint64_t size_ = 0;
    // Set when deflateInit2 succeeded, and so whether deflateEnd is owed. It is kept apart from
    // failed_, which can be set while the stream still has to be ended.
    bool ok_ = false;
    bool failed_ = false;
};

// Copies the half-open range [from, to) through one block; an empty range writes nothing. On an
// error the blocks already written stay in `out`.
TZipError CopyRange(TZipSource& source, std::uint64_t from, std::uint64_t to, TPlacedSink& out)
{
    const std::unique_ptr<char[]> block(new (std::nothrow) char[kZipBlockSize]);
    if (!block)
        return TZipError::OutOfMemory;
    while (from < to) {
        // The minimum is taken in 64 bits and only then narrowed, so a range of over 4 GiB works
        // where size_t has 32 bits.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kZipBlockSize));
        if (!source.ReadAt(from, block.get(), chunk))
            return TZipError::ReadFailed;
        if (!out.Write(block.get(), chunk))
            return TZipError::WriteFailed;
        from += chunk;
    }
    return TZipError::None;
}

bool IsZip64Descriptor(TZipDescriptor descriptor)
{
    return descriptor == TZipDescriptor::Zip64Plain || descriptor == TZipDescriptor::Zip64Signed;
}

// The member's local header with its new method, flags, version, CRC and sizes. Written before
// the data, so with a data descriptor the CRC and sizes are zero there, as the format asks, and
// whether the descriptor's sizes take 8 bytes must be decided from the most the data can take.
TZipError LocalHeader(TZipSource& source, const TZipMember& member, const TWritten& written, bool descriptor,
    bool zip64, std::string& header)
{
    // The old header is read and patched in place, so fields not set below, such as the time and
    // date, keep their bytes. Name and extra field also come from the local header, because its
    // extra field may differ from the central one.
    std::string fixed(kLocalHeaderSize, '\0');
    if (!source.ReadAt(member.localHeaderOffset, fixed.data(), fixed.size()))
        return TZipError::ReadFailed;
    const std::size_t name_size = Get16(fixed, 26);
    std::string name_and_extra(name_size + Get16(fixed, 28), '\0');
    if (!source.ReadAt(member.localHeaderOffset + kLocalHeaderSize, name_and_extra.data(), name_and_extra.size()))
        return TZipError::ReadFailed;

    std::string zip64_field;
    if (zip64) {
        Put16(zip64_field, kZip64ExtraId);
        // A local ZIP64 field carries both sizes, uncompressed first: 16 bytes of data after the 4
        // bytes of id and length.
        Put16(zip64_field, 16);
        Put64(zip64_field, descriptor ? 0 : written.uncompressedSize);
        Put64(zip64_field, descriptor ? 0 : written.compressedSize);
    }
    const std::string extra = ReplaceZip64Field(std::string_view(name_and_extra).substr(name_size), zip64_field);
    // The extra field's length is stored in 16 bits, and adding a ZIP64 field can push a nearly
    // full one past that.
    if (extra.size() > 0xffff)
        return TZipError::TooLarge;

    // Raises the version where the new data needs it, but never lowers what the header already
    // asked for.
    Set16(fixed, 4, std::max(Get16(fixed, 4), written.versionNeeded));
    Set16(fixed, 6, written.flags);
    Set16(fixed, 8, written.method);
    Set32(fixed, 14, descriptor ? 0 : written.crc32);
    // ZIP64 is tested before the descriptor: the 32-bit fields then hold the marker even when a
    // descriptor follows, and the zeros stand in the ZIP64 field instead.
    const auto size32 = [&](std::uint64_t value) {
        if (zip64)
            return kZip64Marker32;
        return descriptor ? 0 : static_cast<std::uint32_t>(value);
    };
    Set32(fixed, 18, size32(written.compressedSize));
    Set32(fixed, 22, size32(written.uncompressedSize));
    Set16(fixed, 28, static_cast<std::uint16_t>(extra.size()));
    header = fixed + name_and_extra.substr(0, name_size) + extra;
    return TZipError::None;
}

// Looks for a ZIP64 field in the member's old local header. Whatever lies between the fixed header
// and the data is name plus extra field: with the header at 100, 30 fixed bytes and data at 145,
// that is 15 bytes, and a 10-byte name leaves 5 of extra. A failed read counts as no field;
// LocalHeader reads the header itself and reports its own failures.
bool HasZip64LocalExtra(TZipSource& source, const TZipMember& member)
{
    const std::size_t name_and_extra
        = static_cast<std::size_t>(member.dataOffset - member.localHeaderOffset) - kLocalHeaderSize;
    std::string bytes(name_and_extra, '\0');
    if (!source.ReadAt(member.localHeaderOffset + kLocalHeaderSize, bytes.data(), bytes.size()))
        return false;
    return FindExtraField(std::string_view(bytes).substr(member.name.size()), kZip64ExtraId).has_value();
}

// Writes local header, deflated data and, where the member had one, the data descriptor. It fills
// every field of `written` but the offset, which the caller must set before the first byte goes
// out.
TZipError WriteReplacement(TZipSource& source, const TZipMember& member, const std::string& deflated, std::uint32_t crc,
    std::uint64_t size, TPlacedSink& out, TWritten& written)
{
    const bool descriptor = member.descriptor != TZipDescriptor::None;
    written.method = kMethodDeflated;
    // The deflate options say how hard the old data was squeezed, which is no longer so.
    written.flags = member.flags & ~kFlagDeflateOptions;
    written.uncompressedSize = size;
    written.compressedSize = deflated.size();
    written.crc32 = crc;
    // ZIP64 stays where the old header or descriptor used it. A size equal to the marker needs it
    // too, since 0xffffffff in a 32-bit field would be read as "look in the ZIP64 field".
    const bool zip64 = HasZip64LocalExtra(source, member) || IsZip64Descriptor(member.descriptor)
        || written.uncompressedSize >= kZip64Marker32 || written.compressedSize >= kZip64Marker32;
    written.versionNeeded = std::max(member.versionNeeded, zip64 ? kVersionZip64 : kVersionDeflate);

    std::string header;
    if (const TZipError error = LocalHeader(source, member, written, descriptor, zip64, header);
        error != TZipError::None)
        return error;
    if (!out.Write(header) || !out.Write(deflated))
        return TZipError::WriteFailed;
    if (descriptor) {
        std::string record;
        // The signature is optional in the format, so the new descriptor has one only if the old
        // one did.
        if (member.descriptor == TZipDescriptor::Signed || member.descriptor == TZipDescriptor::Zip64Signed)
            Put32(record, kDataDescriptorSignature);
        Put32(record, written.crc32);
        // The width follows the new header, not the old descriptor: one with 4-byte sizes grows to
        // 8-byte ones when the header gains a ZIP64 field. The compressed size comes first here,
        // the reverse of the ZIP64 field's order.
        if (zip64) {
            Put64(record, written.compressedSize);
            Put64(record, written.uncompressedSize);
        } else {
            Put32(record, static_cast<std::uint32_t>(written.compressedSize));
            Put32(record, static_cast<std::uint32_t>(written.uncompressedSize));
        }
        if (!out.Write(record))
            return TZipError::WriteFailed;
    }
    return TZipError::None;
}

// A replacement's content read into the sink in blocks.
TZipError ReadContent(TZipSource& content, TZipSink& sink)
{
    const std::unique_ptr<char[]> block(new (std::nothrow) char[kZipBlockSize]);
    if (!block)
        return TZipError::OutOfMemory;
    const std::uint64_t size = content.Size();
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kZipBlockSize));
        if (!content.ReadAt(at, block.get(), chunk))
            return TZipError::ReadFailed;
        // Reported as lack of memory because the sink is the writer's TDeflatingSink, which writes
        // to memory and not to the output.
        if (!sink.Write(block.get(), chunk))
            return TZipError::OutOfMemory;
        at += chunk;
    }
    return TZipError::None;
}

// The member's central record with its new offset (and, when replaced, its new data). A value
// that does not fit 32 bits goes into the ZIP64 extra field, and so does every value that was
// there before, so that an archive written with ZIP64 throughout stays so.
TZipError CentralRecord(const TZipMember& member, const TWritten& written, std::string& record)
{
    // Each value is judged by itself. A copied member with small sizes that now starts past 4 GiB
    // gets a ZIP64 field for its offset alone.
    const bool zip64_uncompressed = member.zip64Uncompressed || written.uncompressedSize >= kZip64Marker32;
    const bool zip64_compressed = member.zip64Compressed || written.compressedSize >= kZip64Marker32;
    const bool zip64_offset = member.zip64Offset || written.offset >= kZip64Marker32;
    const bool zip64 = zip64_uncompressed || zip64_compressed || zip64_offset || member.zip64Disk;

    std::string extra = member.centralExtra;
    if (zip64) {
        // The field holds just the marked values, in this fixed order and with nothing to name
        // them; a reader tells them apart by which header fields carry the marker. With only the
        // offset marked it is 8 bytes long, so order and conditions must match the field32 calls
        // below.
        std::string field;
        if (zip64_uncompressed)
            Put64(field, written.uncompressedSize);
        if (zip64_compressed)
            Put64(field, written.compressedSize);
        if (zip64_offset)
            Put64(field, written.offset);
        if (member.zip64Disk)
            Put32(field, 0);
        std::string whole;
        Put16(whole, kZip64ExtraId);
        Put16(whole, static_cast<std::uint16_t>(field.size()));
        extra = ReplaceZip64Field(extra, whole + field);
        if (extra.size() > 0xffff)
            return TZipError::TooLarge;
    }
    const auto field32
        = [](bool marked, std::uint64_t value) { return marked ? kZip64Marker32 : static_cast<std::uint32_t>(value); };

    record.clear();
    Put32(record, kCentralHeaderSignature);
    Put16(record, member.versionMadeBy);
    // A moved offset alone can call for ZIP64, so the version may be higher here than in the
    // member's copied local header.
    Put16(record, zip64 ? std::max(written.versionNeeded, kVersionZip64) : written.versionNeeded);
    Put16(record, written.flags);
    Put16(record, written.method);
    Put16(record, member.modifiedTime);
    Put16(record, member.modifiedDate);
    Put32(record, written.crc32);
    Put32(record, field32(zip64_compressed, written.compressedSize));
    Put32(record, field32(zip64_uncompressed, written.uncompressedSize));
    Put16(record, static_cast<std::uint16_t>(member.name.size()));
    Put16(record, static_cast<std::uint16_t>(extra.size()));
    Put16(record, static_cast<std::uint16_t>(member.comment.size()));
    // The disk number is marked when the ZIP64 field holds it, as the four zero bytes put there
    // above; otherwise it is a plain 0.
    Put16(record, member.zip64Disk ? kZip64Marker16 : 0);
    Put16(record, member.internalAttributes);
    Put32(record, member.externalAttributes);
    Put32(record, field32(zip64_offset, written.offset));
    record += member.name;
    record += extra;
    record += member.comment;
    return TZipError::None;
}

// The end records: ZIP64 ones wherever the archive had them or a count, size or offset needs
// them, and the end record with the archive comment.
std::string EndRecords(const TZipArchive& archive, std::uint64_t entries, std::uint64_t central_offset,
    std::uint64_t central_size, std::uint64_t end_offset)
{
    const TZipEnd& end = archive.End();
    const bool zip64
        = end.zip64 || entries >= kZip64Marker16 || central_offset >= kZip64Marker32 || central_size >= kZip64Marker32;
    std::string records;
    if (zip64) {
        Put32(records, kZip64EndSignature);
        // The record's own size leaves out its first 12 bytes, the signature and this field. The
        // fixed fields add up to 56 bytes, so without extensible data 44 is written.
        Put64(records, kZip64EndSize - 12 + end.zip64Extensible.size());
        Put16(records, end.zip64 ? end.zip64VersionMadeBy : kVersionZip64);
        Put16(records, end.zip64 ? end.zip64VersionNeeded : kVersionZip64);
        Put32(records, 0);
        Put32(records, 0);
        // Written twice, for the entries on this disk and in the whole archive, which are equal in
        // an archive of one disk.
        Put64(records, entries);
        Put64(records, entries);
        Put64(records, central_size);
        Put64(records, central_offset);
        records += end.zip64Extensible;
        Put32(records, kZip64LocatorSignature);
        Put32(records, 0);
        // The locator points at the start of the ZIP64 end record, which is where the directory
        // ended.
        Put64(records, end_offset);
        Put32(records, 1);
    }
    // A value that would fit is still marked if the old end record marked it, but only when ZIP64
    // records are written, since a marker means nothing without them. A count of exactly 65535 is
    // the marker itself and so always goes to ZIP64.
    const bool entries_marked = entries >= kZip64Marker16 || (zip64 && end.entriesMarked);
    const bool size_marked = central_size >= kZip64Marker32 || (zip64 && end.sizeMarked);
    const bool offset_marked = central_offset >= kZip64Marker32 || (zip64 && end.offsetMarked);
    const std::uint16_t entries16 = entries_marked ? kZip64Marker16 : static_cast<std::uint16_t>(entries);
    Put32(records, kEndSignature);
    Put16(records, 0);
    Put16(records, 0);
    Put16(records, entries16);
    Put16(records, entries16);
    Put32(records, size_marked ? kZip64Marker32 : static_cast<std::uint32_t>(central_size));
    Put32(records, offset_marked ? kZip64Marker32 : static_cast<std::uint32_t>(central_offset));
    Put16(records, static_cast<std::uint16_t>(archive.Comment().size()));
    records += archive.Comment();
    return records;
}

} // namespace

// `written` and `done` run parallel to the archive's Members() and are sized once. The archive and
// the sink are held by reference, so both must outlive the writer and the member list must not
// change meanwhile.
struct TZipWriter::TState {
    TState(const TZipArchive& archive, TZipSink& out)
        : archive(archive), placed(out), written(archive.Members().size()), done(archive.Members().size(), false)
    {
    }
    const TZipArchive& archive;
    TPlacedSink placed;
    std::vector<TWritten> written;
    std::vector<bool> done;
    std::string deflated;
    TZipError failed = TZipError::None;
};

TZipWriter::TZipWriter(const TZipArchive& archive, TZipSink& out) : state_(std::make_unique<TState>(archive, out))
{
}

// Defined here because destroying the unique_ptr needs TState to be complete, which it is not in
// the header.
TZipWriter::~TZipWriter() = default;

// Keeps the first error as the one later calls return, and hands back its argument so that callers
// can fail and return in one statement.
TZipError TZipWriter::Fail(TZipError error)
{
    if (state_->failed == TZipError::None)
        state_->failed = error;
    return error;
}

// An index past the end is not pending either, so this one test lets Copy and Write refuse both
// unknown and repeated members.
bool TZipWriter::Pending(std::size_t member) const
{
    return member < state_->done.size() && !state_->done[member];
}

TZipError TZipWriter::Copy(std::size_t index)
{
    TState& state = *state_;
    if (state.failed != TZipError::None)
        return state.failed;
    // Goes through Fail, so a wrong or repeated index ends the whole rewrite and not just this
    // call.
    if (!Pending(index))
        return Fail(TZipError::BadRecord);
    const TZipMember& member = state.archive.Members()[index];
    TWritten& written = state.written[index];
    // Taken before the copy moves the position. The offset is the only value that changes for a
    // copied member; the rest repeats its old directory entry.
    written.offset = state.placed.Position();
    written.crc32 = member.crc32;
    written.compressedSize = member.compressedSize;
    written.uncompressedSize = member.uncompressedSize;
    written.versionNeeded = member.versionNeeded;
    written.flags = member.flags;
    written.method = member.method;
    state.done[index] = true;
    if (const TZipError error
        = CopyRange(state.archive.Source(), member.localHeaderOffset, member.recordEnd, state.placed);
        error != TZipError::None)
        return Fail(error);
    return TZipError::None;
}

TZipError TZipWriter::Write(std::size_t index, const TZipContent& content)
{
    TState& state = *state_;
    if (state.failed != TZipError::None)
        return state.failed;
    if (!Pending(index))
        return Fail(TZipError::BadRecord);
    TZipError error = TZipError::None;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    {
        // The scope ends the deflater, with its zlib state and block, before any output is
        // written. The content runs to its end in here, so if it fails, nothing of this member has
        // reached the sink, though the error still sticks.
        TDeflatingSink deflating(state.deflated);
        error = content(deflating);
        if (error == TZipError::None && !deflating.Finish())
            error = TZipError::OutOfMemory;
        crc = deflating.Crc32();
        size = deflating.Size();
    }
    if (error != TZipError::None)
        return Fail(error);
    const TZipMember& member = state.archive.Members()[index];
    // Set before WriteReplacement, which fills the rest of this entry and moves the position.
    state.written[index].offset = state.placed.Position();
    state.done[index] = true;
    error = WriteReplacement(
        state.archive.Source(), member, state.deflated, crc, size, state.placed, state.written[index]);
    // Gives the buffer back, so that one large member does not hold its memory while the others
    // are written.
    state.deflated.clear();
    state.deflated.shrink_to_fit();
    return error == TZipError::None ? error : Fail(error);
}

TZipError TZipWriter::Finish()
{
    TState& state = *state_;
    if (state.failed != TZipError::None)
        return state.failed;
    const std::vector<TZipMember>& members = state.archive.Members();
    // Checked before the directory is begun, since a member not yet written has no offset to
    // record.
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (!state.done[i])
            return Fail(TZipError::BadRecord);
    }
    // The directory keeps the archive's order, whatever order the local records went out in.
    const std::uint64_t central_offset = state.placed.Position();
    std::string record;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (const TZipError error = CentralRecord(members[i], state.written[i], record); error != TZipError::None)
            return Fail(error);
        if (!state.placed.Write(record))
            return Fail(TZipError::WriteFailed);
    }
    // Measured from what was written: a directory begun at 1000 with the position now at 1300 is
    // 300 bytes long, and 1300 is also where the end records start.
    const std::uint64_t central_size = state.placed.Position() - central_offset;
    if (!state.placed.Write(
            EndRecords(state.archive, members.size(), central_offset, central_size, state.placed.Position())))
        return Fail(TZipError::WriteFailed);
    return TZipError::None;
}

std::uint64_t TZipWriter::Written() const
{
    return state_->placed.Position();
}

TZipError RewriteArchive(const TZipArchive& archive, const std::vector<TZipReplacement>& replacements, TZipSink& out)
{
    const std::vector<TZipMember>& members = archive.Members();
    // One slot per member, where null means copy. The whole list is checked before the writer
    // exists, so a bad index, a missing content or a second replacement for the same member is
    // refused with `out` untouched.
    std::vector<TZipSource*> contents(members.size(), nullptr);
    for (const TZipReplacement& replacement : replacements) {
        if (replacement.member >= members.size() || replacement.content == nullptr
            || contents[replacement.member] != nullptr)
            return TZipError::BadRecord;
        contents[replacement.member] = replacement.content;
    }
    TZipWriter writer(archive, out);
    for (std::size_t i = 0; i < members.size(); ++i) {
        // The lambda may capture by reference because Write calls it before returning and does not
        // keep it.
        const TZipError error = contents[i] == nullptr
            ? writer.Copy(i)
            : writer.Write(i, [&](TZipSink& sink) { return ReadContent(*contents[i], sink); });
        if (error != TZipError::None)
            return error;
    }
    return writer.Finish();
}
