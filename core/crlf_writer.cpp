#include "core/crlf_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/platform/file_layer.h"

TCrlfWriter::TCrlfWriter(TOutputFile& file, std::size_t block_size)
    : file_(file),
      block_(new (std::nothrow) char[std::max<std::size_t>(block_size, 2)]),
      blockSize_(std::max<std::size_t>(block_size, 2))
{
}

bool TCrlfWriter::Write(std::string_view text)
{
    if (block_ == nullptr)
        failed_ = true;
    while (!failed_ && !text.empty()) {
        // Copy up to the next line feed in one go; the line feed itself becomes two bytes.
        const std::size_t line_feed = text.find('\n');
        const std::size_t plain = std::min(line_feed, text.size());
        std::size_t copied = 0;
        while (!failed_ && copied < plain) {
            if (used_ == blockSize_)
                Flush();
            const std::size_t chunk = std::min(plain - copied, blockSize_ - used_);
            std::memcpy(block_.get() + used_, text.data() + copied, chunk);
            used_ += chunk;
            copied += chunk;
        }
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
    used_ = 0;
    return !failed_;
}

bool TCrlfWriter::ReadInto(std::FILE* source, unsigned long long offset, std::size_t size)
{
    while (!failed_ && size > 0) {
        if (used_ == blockSize_)
            Flush();
        const std::size_t room = std::min(size, blockSize_ - used_);
        const long long got = failed_ ? -1 : ReadFileAt(source, offset, block_.get() + used_, room);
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

bool TCrlfWriter::CopyFrom(std::FILE* source, unsigned long long offset, unsigned long long size, bool bare_line_feeds)
{
    if (block_ == nullptr)
        failed_ = true;
    if (failed_ || size == 0)
        return !failed_;
    if (!bare_line_feeds) {
        if (size < kDirectCopyMinimum)
            return ReadInto(source, offset, static_cast<std::size_t>(size));
        // What was gathered goes first, then the run behind it.
        if (!Flush() || !file_.CopyFrom(source, offset, size))
            failed_ = true;
        return !failed_;
    }
    // One pass over large blocks: the raw bytes are read into the second half of the block and
    // expanded into the first, which a line feed per byte at most doubles.
    bool after_cr = false;
    while (!failed_ && size > 0) {
        Flush();
        const std::size_t half = blockSize_ / 2;
        const std::size_t wanted = static_cast<std::size_t>(std::min<unsigned long long>(size, half));
        char* raw = block_.get() + half;
        const long long got = failed_ ? -1 : ReadFileAt(source, offset, raw, wanted);
        if (got <= 0) {
            failed_ = true;
            break;
        }
        const std::size_t count = static_cast<std::size_t>(got);
        char* out = block_.get();
        for (std::size_t at = 0; at < count;) {
            const auto* line_feed = static_cast<const char*>(std::memchr(raw + at, '\n', count - at));
            const std::size_t plain = (line_feed != nullptr ? static_cast<std::size_t>(line_feed - raw) : count) - at;
            // The output never overtakes the input: it is behind by half the block at the
            // start, less one byte per carriage return put in so far.
            std::memmove(out, raw + at, plain);
            out += plain;
            if (plain > 0)
                after_cr = raw[at + plain - 1] == '\r';
            at += plain;
            if (line_feed == nullptr)
                break;
            if (!after_cr)
                *out++ = '\r';
            *out++ = '\n';
            after_cr = false;
            ++at;
        }
        used_ = static_cast<std::size_t>(out - block_.get());
        offset += count;
        size -= count;
    }
    return !failed_;
}
