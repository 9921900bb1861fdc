#include "core/crlf_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "core/byte_source.h"
#include "core/offset_map.h"
#include "core/platform/file_layer.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TAVORINE_EXPAND_SSE2 1
#endif

namespace {

// Copies `count` bytes from `in` to `out`, a carriage return put before every line feed that
// lacks one; `after_cr` says whether the byte before `in` was a carriage return, and says it of
// the last byte afterwards. `out` has room for twice `count` bytes. Returns the bytes written.
//
// Every byte of an LF file passes here, so it goes sixteen at a time: a group without a line
// feed is stored as it is, and a group with some is stored in the stretches between them, each
// by one store of the sixteen bytes from where it starts. A store may reach up to sixteen bytes
// past what it needed, never past the room, and the loads never past `count`.
std::size_t ExpandLineFeeds(const char* in, std::size_t count, char* out, bool& after_cr)
{
    std::size_t at = 0;
    std::size_t written = 0;
#ifdef TAVORINE_EXPAND_SSE2
    constexpr std::size_t kGroup = 16;
    const __m128i line_feed = _mm_set1_epi8('\n');
    const auto copy_group_from = [&](std::size_t from) {
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out + written), _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + from)));
    };
    // A group writes at most twice its size, and its stores reach a group further.
    while (count - at >= 2 * kGroup && 2 * count - written >= 3 * kGroup) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
        auto line_feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feed)));
        std::size_t from = at;
        for (; line_feeds != 0; line_feeds &= line_feeds - 1) {
            const std::size_t feed = at + static_cast<std::size_t>(std::countr_zero(line_feeds));
            copy_group_from(from);
            written += feed - from;
            if (!(feed == 0 ? after_cr : in[feed - 1] == '\r'))
                out[written++] = '\r';
            out[written++] = '\n';
            from = feed + 1;
        }
        copy_group_from(from);
        written += at + kGroup - from;
        at += kGroup;
        after_cr = in[at - 1] == '\r';
    }
#endif
    for (; at < count; ++at) {
        const char c = in[at];
        if (c == '\n' && !after_cr)
            out[written++] = '\r';
        out[written++] = c;
        after_cr = c == '\r';
    }
    return written;
}

} // namespace

void TCrlfWriter::NoteInsertions(const char* in, std::size_t count, unsigned long long offset, bool after_cr)
{
    // Each bare line feed before this one in the piece has put its carriage return in front.
    unsigned long long inserted = 0;
    for (const char* feed = static_cast<const char*>(std::memchr(in, '\n', count)); feed != nullptr; feed
         = static_cast<const char*>(std::memchr(feed + 1, '\n', static_cast<std::size_t>(in + count - feed - 1)))) {
        const std::size_t at = static_cast<std::size_t>(feed - in);
        if (at == 0 ? after_cr : in[at - 1] == '\r')
            continue;
        insertions_->AddEdit(offset + at, 0, Written() + at + inserted, 1);
        ++inserted;
    }
}

TCrlfWriter::TCrlfWriter(TOutputFile& file, std::size_t block_size)
    : file_(file),
      block_(new (std::nothrow) char[std::max<std::size_t>(block_size, 2)]),
      blockSize_(std::max<std::size_t>(block_size, 2)),
      raw_(new (std::nothrow) char[blockSize_ / 2]),
      expanded_(new (std::nothrow) char[blockSize_]),
      rawSize_(blockSize_ / 2)
{
}

void TCrlfWriter::Append(const char* data, std::size_t size)
{
    while (!failed_ && size > 0) {
        if (used_ == blockSize_)
            Flush();
        const std::size_t chunk = std::min(size, blockSize_ - used_);
        std::memcpy(block_.get() + used_, data, chunk);
        used_ += chunk;
        data += chunk;
        size -= chunk;
    }
}

bool TCrlfWriter::Write(std::string_view text)
{
    if (block_ == nullptr)
        failed_ = true;
    while (!failed_ && !text.empty()) {
        // Copy up to the next line feed in one go; the line feed itself becomes two bytes.
        const std::size_t line_feed = text.find('\n');
        const std::size_t plain = std::min(line_feed, text.size());
        Append(text.data(), plain);
        if (line_feed == std::string_view::npos)
            break;
        Put('\r');
        Put('\n');
        text.remove_prefix(line_feed + 1);
    }
    return !failed_;
}

void TCrlfWriter::Put(char byte)
{
    if (used_ == blockSize_)
        Flush();
    if (!failed_)
        block_[used_++] = byte;
}

bool TCrlfWriter::Flush()
{
    if (!failed_ && used_ > 0 && !file_.Write(block_.get(), used_))
        failed_ = true;
    handed_ += used_;
    used_ = 0;
    return !failed_;
}

bool TCrlfWriter::ReadInto(TByteSource& source, unsigned long long offset, std::size_t size)
{
    while (!failed_ && size > 0) {
        if (used_ == blockSize_)
            Flush();
        const std::size_t room = std::min(size, blockSize_ - used_);
        const long long got = failed_ ? -1 : source.ReadAt(offset, block_.get() + used_, room);
        if (got <= 0)
            failed_ = true;
        else {
            used_ += static_cast<std::size_t>(got);
            offset += static_cast<unsigned long long>(got);
            size -= static_cast<std::size_t>(got);
        }
    }
    return !failed_;
}

bool TCrlfWriter::CopyFrom(
    TByteSource& source, unsigned long long offset, unsigned long long size, bool bare_line_feeds)
{
    if (!HasBuffer())
        failed_ = true;
    if (failed_ || size == 0)
        return !failed_;
    if (!bare_line_feeds) {
        if (size < kDirectCopyMinimum || source.file() == nullptr)
            return ReadInto(source, offset, static_cast<std::size_t>(size));
        // What was gathered goes first, then the run behind it.
        if (!Flush() || !file_.CopyFrom(source.file(), offset, size))
            failed_ = true;
        handed_ += size;
        return !failed_;
    }
    // One pass over large pieces: the raw bytes are read, expanded, and added to the block.
    bool after_cr = false;
    while (!failed_ && size > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<unsigned long long>(size, rawSize_));
        const long long got = failed_ ? -1 : source.ReadAt(offset, raw_.get(), wanted);
        if (got <= 0) {
            failed_ = true;
            break;
        }
        const std::size_t count = static_cast<std::size_t>(got);
        if (insertions_ != nullptr)
            NoteInsertions(raw_.get(), count, offset, after_cr);
        Append(expanded_.get(), ExpandLineFeeds(raw_.get(), count, expanded_.get(), after_cr));
        offset += count;
        size -= count;
    }
    return !failed_;
}
