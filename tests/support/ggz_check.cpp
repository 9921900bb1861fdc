/*
 * Unpacks the whole archive into memory, then holds the index against the data members it names.
 * GgzProblem stops at the first problem, going from the zip to the index and then file by file
 * through presence, CRC and spans.
 */
#include "tests/support/ggz_check.h"

#include "core/rated/ggz_index.h"
#include "core/rated/ggz_span_check.h"
#include "core/zip/zip_archive.h"
#include "core/zip/zip_stream.h"
#include "tests/support/ggz_writer.h"

namespace {

class TKeepingSink : public TZipSink {
public:
    bool Write(const char* data, std::size_t size) override
    {
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
};

// The pointer leads into `members`, so the vector must outlive it unchanged. Of equal names the
// first wins.
const TUnzippedMember* Member(const std::vector<TUnzippedMember>& members, const std::string& name)
{
    for (const TUnzippedMember& member : members) {
        if (member.name == name)
            return &member;
    }
    return nullptr;
}

} // namespace

std::vector<TUnzippedMember> Unzipped(const std::string& archive)
{
    TZipMemorySource source(archive);
    TZipArchive zip;
    if (zip.Open(source) != TZipError::None)
        return {};
    std::vector<TUnzippedMember> members;
    for (std::size_t i = 0; i < zip.Members().size(); ++i) {
        TKeepingSink sink;
        // One failing member drops those already unpacked, so a caller gets the complete archive
        // or nothing.
        if (zip.Inflate(i, sink) != TZipError::None)
            return {};
        members.push_back({zip.Members()[i].name, sink.bytes});
    }
    return members;
}

std::string GgzProblem(const std::string& archive)
{
    const std::vector<TUnzippedMember> members = Unzipped(archive);
    if (members.empty())
        return "the zip does not open, or a member does not inflate";
    const TUnzippedMember* index = Member(members, kGgzIndexName);
    if (index == nullptr)
        return "no index";
    const TGgzIndexReading reading = ReadGgzIndex(index->bytes);
    if (reading.error != TGgzIndexError::None)
        return "the index does not read, at byte " + std::to_string(reading.at);
    for (std::size_t f = 0; f < reading.index.files.size(); ++f) {
        const std::string& name = reading.index.files[f].name;
        // The index names files relative to the data folder: "1.gpx" there is the member
        // "data/1.gpx".
        const TUnzippedMember* data = Member(members, "data/" + name);
        if (data == nullptr)
            return "no data file " + name;
        if (Crc32Of(data->bytes) != reading.index.files[f].crc)
            return "the CRC of " + name + " is not its index's";
        TGgzSpanCheck check(reading.index, f);
        check.Feed(data->bytes);
        // The number from Finish counts through the entries of the whole index, not those of this
        // file.
        if (const auto bad = check.Finish())
            return "the span of " + reading.index.entries[*bad].code + " does not hold it";
    }
    return {};
}
