// Inflating a member: TZipArchive::Inflate and Verify.
#include <algorithm>
#include <memory>
#include <new>

#include <zlib.h>

#include "core/zip/zip_archive.h"
#include "core/zip/zip_block.h"
#include "core/zip/zip_stream.h"

namespace {

// Owns zlib's inflate state for one member.
class TInflater {
public:
    // Negative window bits ask zlib for raw deflate, without a zlib header or trailer, which is
    // how zip stores it. zlib then checks no checksum itself, so the CRC is computed block by
    // block below.
    TInflater() { ok_ = ::inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
    ~TInflater()
    {
        if (ok_)
            ::inflateEnd(&stream_);
    }
    // A copy would end the same zlib state twice.
    TInflater(const TInflater&) = delete;
    TInflater& operator=(const TInflater&) = delete;

    bool Ok() const { return ok_; }
    z_stream& Stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

TZipError CopyStored(TZipSource& source, const TZipMember& member, TZipSink& sink, char* block, std::uint32_t& crc)
{
    std::uint64_t left = member.compressedSize;
    std::uint64_t at = member.dataOffset;
    while (left > 0) {
        // A member of 150,000 bytes goes as blocks of 65,536, 65,536 and 18,928.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, kZipBlockSize));
        if (!source.ReadAt(at, block, chunk))
            return TZipError::ReadFailed;
        crc = zip_block::Crc32(crc, block, chunk);
        if (!sink.Write(block, chunk))
            return TZipError::WriteFailed;
        at += chunk;
        left -= chunk;
    }
    return TZipError::None;
}

TZipError InflateDeflated(
    TZipSource& source, const TZipMember& member, TZipSink& sink, char* in, char* out, std::uint32_t& crc)
{
    TInflater inflater;
    if (!inflater.Ok())
        return TZipError::OutOfMemory;
    z_stream& stream = inflater.Stream();
    std::uint64_t unread = member.compressedSize;
    std::uint64_t at = member.dataOffset;
    std::uint64_t produced = 0;
    for (;;) {
        // Refill only once zlib has used up the whole block: next_in points into `in`, so reading
        // earlier would overwrite bytes still waiting.
        if (stream.avail_in == 0 && unread > 0) {
            const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(unread, kZipBlockSize));
            if (!source.ReadAt(at, in, chunk))
                return TZipError::ReadFailed;
            stream.next_in = reinterpret_cast<Bytef*>(in);
            stream.avail_in = static_cast<uInt>(chunk);
            at += chunk;
            unread -= chunk;
        }
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = static_cast<uInt>(kZipBlockSize);
        const int result = ::inflate(&stream, Z_NO_FLUSH);
        if (result == Z_MEM_ERROR)
            return TZipError::OutOfMemory;
        // Z_BUF_ERROR only says that this call could make no progress. The test at the end of the
        // loop decides whether the stream has stalled for good.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            return TZipError::BadData;
        const std::size_t got = kZipBlockSize - stream.avail_out;
        // The stated size is within the bound, so stopping here stops a bomb before the sink
        // gets a byte more than the bound.
        if (got > member.uncompressedSize - produced)
            return TZipError::SizeMismatch;
        // `produced` never passes the stated size, so the subtraction above cannot wrap. With
        // 100,000 bytes stated, a first full block leaves 34,464, and a second block larger than
        // that is refused before it is written.
        produced += got;
        crc = zip_block::Crc32(crc, out, got);
        if (got > 0 && !sink.Write(out, got))
            return TZipError::WriteFailed;
        if (result == Z_STREAM_END)
            break;
        // Nothing more to give and nothing came out: the deflate stream stops short.
        if (unread == 0 && stream.avail_in == 0 && got == 0)
            return TZipError::BadData;
    }
    // The deflate stream marks its own end, which must fall on the last compressed byte and give
    // exactly the stated size. Input left over is a mismatch even when the output is right.
    if (unread > 0 || stream.avail_in > 0 || produced != member.uncompressedSize)
        return TZipError::SizeMismatch;
    return TZipError::None;
}

} // namespace

TZipError TZipArchive::Inflate(std::size_t index, TZipSink& sink) const
{
    if (source_ == nullptr || index >= members_.size())
        return TZipError::BadRecord;
    const TZipMember& member = members_[index];
    // A member of exactly the bound passes. InflateDeflated relies on this check, since it
    // compares its output with the stated size alone.
    if (member.uncompressedSize > limits_.maxInflatedSize)
        return TZipError::TooLarge;
    // The nothrow form gives null on failure, so lack of memory comes back as an error code, not
    // an exception.
    const std::unique_ptr<char[]> in(new (std::nothrow) char[kZipBlockSize]);
    const std::unique_ptr<char[]> out(new (std::nothrow) char[kZipBlockSize]);
    if (!in || !out)
        return TZipError::OutOfMemory;
    std::uint32_t crc = zip_block::Crc32(0, nullptr, 0);
    const TZipError error = member.stored() ? CopyStored(*source_, member, sink, in.get(), crc)
                                            : InflateDeflated(*source_, member, sink, in.get(), out.get(), crc);
    if (error != TZipError::None)
        return error;
    // The CRC is known only after the last block, so on CrcMismatch the sink has already got all
    // the data.
    return crc == member.crc32 ? TZipError::None : TZipError::CrcMismatch;
}

TZipError TZipArchive::Verify(std::size_t index) const
{
    // Goes the same way as a real extraction, so it reports the same read, size, data and CRC
    // errors.
    TZipCountingSink nothing;
    return Inflate(index, nothing);
}
