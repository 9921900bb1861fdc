/*
 * Forwards each block before tallying it.
 */
#include "core/checked_output.h"

#include "core/zip/zip_block.h"

bool TCheckedOutput::Write(const char* data, std::size_t size)
{
    if (!out_.Write(data, size)) {
        failureReason_ = out_.FailureReason();
        return false;
    }
    // A failed write leaves both totals as they were.
    crc_ = zip_block::Crc32(crc_, data, size);
    size_ += size;
    return true;
}
