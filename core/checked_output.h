#pragma once

#include <cstddef>
#include <cstdint>

#include "core/platform/file_layer.h"

// Passes what it is given on to another output and keeps the size and CRC-32 of it all, as a
// zip member's records and a GGZ index's <crc> need them of a rewritten file. Every byte is seen
// here, so a run that the other output could copy inside the system goes through memory.
class TCheckedOutput final : public TOutputFile {
public:
    explicit TCheckedOutput(TOutputFile& out) : out_(out) { }

    bool Write(const char* data, std::size_t size) override;
    bool Close() override { return out_.Close(); }

    std::uint64_t Size() const { return size_; }
    std::uint32_t Crc32() const { return crc_; }

private:
    TOutputFile& out_;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
};
