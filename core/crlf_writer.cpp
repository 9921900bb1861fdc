#include "core/crlf_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/platform/file_layer.h"

TCrlfWriter::TCrlfWriter(TOutputFile& file, std::size_t block_size)
    : file_(file),
      block_(new (std::nothrow) char[std::max<std::size_t>(block_size, 2)]),
      block_size_(std::max<std::size_t>(block_size, 2))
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
            if (used_ == block_size_)
                Flush();
            const std::size_t chunk = std::min(plain - copied, block_size_ - used_);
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
    if (used_ == block_size_)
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
