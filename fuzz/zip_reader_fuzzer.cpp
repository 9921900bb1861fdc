// The zip reader on any bytes: it refuses or reads, never reads outside the input and never
// inflates past its bound; what it reads, it can write again, and the archive written opens
// with the same members, their records copied byte for byte; a member replaced in it inflates
// to its new bytes.
//
// Input: the archive.

#include <cstdint>
#include <string>
#include <vector>

#include "core/zip/zip_archive.h"
#include "core/zip/zip_rewriter.h"
#include "core/zip/zip_stream.h"
#include "fuzz/fuzz_support.h"

namespace {

class TStringSink : public TZipSink {
public:
    bool Write(const char* data, std::size_t size) override
    {
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
};

// Small bounds, so that a bomb costs the fuzzer milliseconds.
constexpr TZipLimits kLimits{std::uint64_t{1} << 20, std::uint64_t{1} << 20};
// Members past this are read but not inflated, for speed.
constexpr std::size_t kMembersInflated = 16;

std::string_view RawRecord(std::string_view archive, const TZipMember& member)
{
    return archive.substr(member.localHeaderOffset, member.recordEnd - member.localHeaderOffset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = fuzz::AsText(data, size);
    TZipMemorySource source(input);
    TZipArchive archive;
    if (archive.Open(source, kLimits) != TZipError::None) {
        FUZZ_REQUIRE(archive.Members().empty());
        return 0;
    }

    std::vector<bool> whole(archive.Members().size(), false);
    for (std::size_t i = 0; i < archive.Members().size() && i < kMembersInflated; ++i) {
        const TZipMember& member = archive.Members()[i];
        FUZZ_REQUIRE(member.localHeaderOffset < member.dataOffset && member.dataOffset <= member.recordEnd);
        FUZZ_REQUIRE(member.recordEnd <= size);
        TStringSink inflated;
        const TZipError error = archive.Inflate(i, inflated);
        FUZZ_REQUIRE(inflated.bytes.size() <= kLimits.maxInflatedSize);
        FUZZ_REQUIRE(inflated.bytes.size() <= member.uncompressedSize);
        whole[i] = error == TZipError::None;
        if (whole[i])
            FUZZ_REQUIRE(inflated.bytes.size() == member.uncompressedSize);
    }

    // Written again as it is: the same members, each record as it lay.
    TStringSink copy;
    FUZZ_REQUIRE(RewriteArchive(archive, {}, copy) == TZipError::None);
    TZipMemorySource copy_source(copy.bytes);
    TZipArchive copied;
    FUZZ_REQUIRE(copied.Open(copy_source, kLimits) == TZipError::None);
    FUZZ_REQUIRE(copied.Members().size() == archive.Members().size());
    FUZZ_REQUIRE(copied.Comment() == archive.Comment());
    for (std::size_t i = 0; i < archive.Members().size(); ++i) {
        const TZipMember& before = archive.Members()[i];
        const TZipMember& after = copied.Members()[i];
        FUZZ_REQUIRE(after.name == before.name && after.comment == before.comment);
        FUZZ_REQUIRE(after.crc32 == before.crc32 && after.uncompressedSize == before.uncompressedSize);
        FUZZ_REQUIRE(RawRecord(copy.bytes, after) == RawRecord(input, before));
    }

    // The first member replaced: it inflates to its new bytes, and every other member that
    // was whole still is.
    if (archive.Members().empty())
        return 0;
    const std::string content = "<gpx>\n  <desc>(4.5) Old Mill</desc>\n</gpx>\n";
    TZipMemorySource content_source(content);
    TStringSink rewritten;
    FUZZ_REQUIRE(RewriteArchive(archive, {{0, &content_source}}, rewritten) == TZipError::None);
    TZipMemorySource rewritten_source(rewritten.bytes);
    TZipArchive replaced;
    FUZZ_REQUIRE(replaced.Open(rewritten_source, kLimits) == TZipError::None);
    FUZZ_REQUIRE(replaced.Members().size() == archive.Members().size());
    TStringSink first;
    FUZZ_REQUIRE(replaced.Inflate(0, first) == TZipError::None && first.bytes == content);
    for (std::size_t i = 1; i < archive.Members().size() && i < kMembersInflated; ++i) {
        if (whole[i])
            FUZZ_REQUIRE(replaced.Verify(i) == TZipError::None);
    }
    return 0;
}
