#pragma once

// What the archive tests share: the archives in tests/data/zip, sinks that keep or refuse what
// they get, and the raw bytes of a member's record and of its central record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/zip/zip_archive.h"
#include "core/zip/zip_format.h"
#include "core/zip/zip_stream.h"
#include "tests/support/file_contents.h"

inline std::string ZipFixture(std::string_view name)
{
    return ReadBytes(std::string(TAVORINE_ZIP_TEST_DATA) + "/" + std::string(name));
}

// Keeps everything it is given.
class TStringSink : public TZipSink {
public:
    bool Write(const char* data, std::size_t size) override
    {
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
};

// Takes `budget` bytes, then refuses every write, as a full disk does.
class TFullSink : public TZipSink {
public:
    explicit TFullSink(std::size_t budget) : budget_(budget) { }
    bool Write(const char* data, std::size_t size) override
    {
        if (size > budget_)
            return false;
        budget_ -= size;
        bytes.append(data, size);
        return true;
    }
    std::string bytes;

private:
    std::size_t budget_;
};

// A member's local header, data and descriptor, as they lie in the archive.
inline std::string RawRecord(std::string_view archive_bytes, const TZipMember& member)
{
    return std::string(archive_bytes.substr(member.localHeaderOffset, member.recordEnd - member.localHeaderOffset));
}

// Where the central record of member `index` begins in `archive_bytes`, found by walking the
// directory from the start the end record gives.
inline std::size_t CentralRecordAt(std::string_view archive_bytes, std::size_t index)
{
    using namespace zip_format;
    const std::size_t end = archive_bytes.rfind(std::string_view("PK\x05\x06", 4));
    std::size_t at = Get32(archive_bytes, end + 16);
    if (at == kZip64Marker32)
        at = Get64(archive_bytes, archive_bytes.rfind(std::string_view("PK\x06\x06", 4)) + 48);
    for (std::size_t i = 0; i < index; ++i)
        at += kCentralHeaderSize + Get16(archive_bytes, at + 28) + Get16(archive_bytes, at + 30)
            + Get16(archive_bytes, at + 32);
    return at;
}

inline std::size_t LocalRecordAt(std::string_view archive_bytes, std::size_t index)
{
    return zip_format::Get32(archive_bytes, CentralRecordAt(archive_bytes, index) + 42);
}
