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
    std::uint64_t offset = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
};

// Owns zlib's deflate state for one pass over a replaced member.
class TDeflater {
public:
    TDeflater()
    {
        ok_ = ::deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~TDeflater()
    {
        if (ok_)
            ::deflateEnd(&stream_);
    }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    bool Ok() const { return ok_; }
    z_stream& Stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

// Deflates all of `content` into `out`. The same content always gives the same bytes, which
// is what lets a first pass into nothing learn the size the second pass will write.
TZipError Deflate(TZipSource& content, TZipSink& out, std::uint32_t& crc, std::uint64_t& written)
{
    TDeflater deflater;
    const std::unique_ptr<char[]> in(new (std::nothrow) char[kZipBlockSize]);
    const std::unique_ptr<char[]> block(new (std::nothrow) char[kZipBlockSize]);
    if (!deflater.Ok() || !in || !block)
        return TZipError::OutOfMemory;
    z_stream& stream = deflater.Stream();
    crc = zip_block::Crc32(0, nullptr, 0);
    written = 0;
    std::uint64_t at = 0;
    const std::uint64_t size = content.Size();
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        if (stream.avail_in == 0 && at < size) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kZipBlockSize));
            if (!content.ReadAt(at, in.get(), chunk))
                return TZipError::ReadFailed;
            crc = zip_block::Crc32(crc, in.get(), chunk);
            stream.next_in = reinterpret_cast<Bytef*>(in.get());
            stream.avail_in = static_cast<uInt>(chunk);
            at += chunk;
        }
        stream.next_out = reinterpret_cast<Bytef*>(block.get());
        stream.avail_out = static_cast<uInt>(kZipBlockSize);
        result = ::deflate(&stream, at == size ? Z_FINISH : Z_NO_FLUSH);
        // Only a stream that deflateInit2 did not set up gives this.
        if (result == Z_STREAM_ERROR)
            return TZipError::OutOfMemory;
        const std::size_t got = kZipBlockSize - stream.avail_out;
        if (got > 0 && !out.Write(block.get(), got))
            return TZipError::WriteFailed;
        written += got;
    }
    return TZipError::None;
}

TZipError CopyRange(TZipSource& source, std::uint64_t from, std::uint64_t to, TPlacedSink& out)
{
    const std::unique_ptr<char[]> block(new (std::nothrow) char[kZipBlockSize]);
    if (!block)
        return TZipError::OutOfMemory;
    while (from < to) {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kZipBlockSize));
        if (!source.ReadAt(from, block.get(), chunk))
            return TZipError::ReadFailed;
        if (!out.Write(block.get(), chunk))
            return TZipError::WriteFailed;
        from += chunk;
    }
    return TZipError::None;
}

// The most that deflate makes of `size` bytes, by zlib's own bound for any settings; deflateBound
// takes a length of 32 bits on Windows.
std::uint64_t MostDeflated(std::uint64_t size)
{
    return size + (size + 7) / 8 + (size + 63) / 64 + 5;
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
        Put16(zip64_field, 16);
        Put64(zip64_field, descriptor ? 0 : written.uncompressedSize);
        Put64(zip64_field, descriptor ? 0 : written.compressedSize);
    }
    const std::string extra = ReplaceZip64Field(std::string_view(name_and_extra).substr(name_size), zip64_field);
    if (extra.size() > 0xffff)
        return TZipError::TooLarge;

    Set16(fixed, 4, std::max(Get16(fixed, 4), written.versionNeeded));
    Set16(fixed, 6, written.flags);
    Set16(fixed, 8, written.method);
    Set32(fixed, 14, descriptor ? 0 : written.crc32);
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

bool HasZip64LocalExtra(TZipSource& source, const TZipMember& member)
{
    const std::size_t name_and_extra
        = static_cast<std::size_t>(member.dataOffset - member.localHeaderOffset) - kLocalHeaderSize;
    std::string bytes(name_and_extra, '\0');
    if (!source.ReadAt(member.localHeaderOffset + kLocalHeaderSize, bytes.data(), bytes.size()))
        return false;
    return FindExtraField(std::string_view(bytes).substr(member.name.size()), kZip64ExtraId).has_value();
}

TZipError WriteReplacement(
    TZipSource& source, const TZipMember& member, TZipSource& content, TPlacedSink& out, TWritten& written)
{
    const bool descriptor = member.descriptor != TZipDescriptor::None;
    written.method = kMethodDeflated;
    // The deflate options say how hard the old data was squeezed, which is no longer so.
    written.flags = member.flags & ~kFlagDeflateOptions;
    written.uncompressedSize = content.Size();

    bool zip64 = HasZip64LocalExtra(source, member) || IsZip64Descriptor(member.descriptor);
    if (descriptor) {
        zip64 = zip64 || MostDeflated(written.uncompressedSize) >= kZip64Marker32;
    } else {
        TZipCountingSink nothing;
        if (const TZipError error = Deflate(content, nothing, written.crc32, written.compressedSize);
            error != TZipError::None)
            return error;
        zip64 = zip64 || written.uncompressedSize >= kZip64Marker32 || written.compressedSize >= kZip64Marker32;
    }
    written.versionNeeded = std::max(member.versionNeeded, zip64 ? kVersionZip64 : kVersionDeflate);

    std::string header;
    if (const TZipError error = LocalHeader(source, member, written, descriptor, zip64, header);
        error != TZipError::None)
        return error;
    if (!out.Write(header))
        return TZipError::WriteFailed;

    const std::uint32_t first_crc = written.crc32;
    const std::uint64_t first_size = written.compressedSize;
    if (const TZipError error = Deflate(content, out, written.crc32, written.compressedSize); error != TZipError::None)
        return error;
    // Content that changed between the passes would leave a header that lies.
    if (!descriptor && (written.crc32 != first_crc || written.compressedSize != first_size))
        return TZipError::ReadFailed;
    if (content.Size() != written.uncompressedSize)
        return TZipError::ReadFailed;

    if (descriptor) {
        std::string record;
        if (member.descriptor == TZipDescriptor::Signed || member.descriptor == TZipDescriptor::Zip64Signed)
            Put32(record, kDataDescriptorSignature);
        Put32(record, written.crc32);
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

// The member's central record with its new offset (and, when replaced, its new data). A value
// that does not fit 32 bits goes into the ZIP64 extra field, and so does every value that was
// there before, so that an archive written with ZIP64 throughout stays so.
TZipError CentralRecord(const TZipMember& member, const TWritten& written, std::string& record)
{
    const bool zip64_uncompressed = member.zip64Uncompressed || written.uncompressedSize >= kZip64Marker32;
    const bool zip64_compressed = member.zip64Compressed || written.compressedSize >= kZip64Marker32;
    const bool zip64_offset = member.zip64Offset || written.offset >= kZip64Marker32;
    const bool zip64 = zip64_uncompressed || zip64_compressed || zip64_offset || member.zip64Disk;

    std::string extra = member.centralExtra;
    if (zip64) {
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
        Put64(records, kZip64EndSize - 12 + end.zip64Extensible.size());
        Put16(records, end.zip64 ? end.zip64VersionMadeBy : kVersionZip64);
        Put16(records, end.zip64 ? end.zip64VersionNeeded : kVersionZip64);
        Put32(records, 0);
        Put32(records, 0);
        Put64(records, entries);
        Put64(records, entries);
        Put64(records, central_size);
        Put64(records, central_offset);
        records += end.zip64Extensible;
        Put32(records, kZip64LocatorSignature);
        Put32(records, 0);
        Put64(records, end_offset);
        Put32(records, 1);
    }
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

TZipError RewriteArchive(const TZipArchive& archive, const std::vector<TZipReplacement>& replacements, TZipSink& out)
{
    const std::vector<TZipMember>& members = archive.Members();
    std::vector<TZipSource*> contents(members.size(), nullptr);
    for (const TZipReplacement& replacement : replacements) {
        if (replacement.member >= members.size() || replacement.content == nullptr
            || contents[replacement.member] != nullptr)
            return TZipError::BadRecord;
        contents[replacement.member] = replacement.content;
    }

    TPlacedSink placed(out);
    std::vector<TWritten> written(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const TZipMember& member = members[i];
        written[i].offset = placed.Position();
        if (contents[i] != nullptr) {
            if (const TZipError error = WriteReplacement(archive.Source(), member, *contents[i], placed, written[i]);
                error != TZipError::None)
                return error;
            continue;
        }
        written[i].crc32 = member.crc32;
        written[i].compressedSize = member.compressedSize;
        written[i].uncompressedSize = member.uncompressedSize;
        written[i].versionNeeded = member.versionNeeded;
        written[i].flags = member.flags;
        written[i].method = member.method;
        if (const TZipError error = CopyRange(archive.Source(), member.localHeaderOffset, member.recordEnd, placed);
            error != TZipError::None)
            return error;
    }

    const std::uint64_t central_offset = placed.Position();
    std::string record;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (const TZipError error = CentralRecord(members[i], written[i], record); error != TZipError::None)
            return error;
        if (!placed.Write(record))
            return TZipError::WriteFailed;
    }
    const std::uint64_t central_size = placed.Position() - central_offset;
    if (!placed.Write(EndRecords(archive, members.size(), central_offset, central_size, placed.Position())))
        return TZipError::WriteFailed;
    return TZipError::None;
}
