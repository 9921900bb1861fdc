#include "core/rated/ggz_file.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/messenger.h"
#include "core/rated/ggz_index.h"
#include "core/rated/ggz_index_rewrite.h"
#include "core/rated/ggz_span_check.h"
#include "core/rated/zip_rated_file.h"
#include "core/rated/zip_refusal.h"
#include "core/waypoints.h"

namespace {

constexpr std::string_view kDataFolder = "data/";

bool InDataFolder(const TZipMember& member)
{
    return member.name.size() > kDataFolder.size() && member.name.compare(0, kDataFolder.size(), kDataFolder) == 0
        && member.name.back() != '/';
}

// The member that an index <file> means: its name under "data/", as writers put it, or the
// whole path where a writer gave that.
bool Names(const TGgzDataFile& file, const TZipMember& member)
{
    return member.name.size() == kDataFolder.size() + file.name.size()
        ? member.name.compare(0, kDataFolder.size(), kDataFolder) == 0
            && member.name.compare(kDataFolder.size(), std::string::npos, file.name) == 0
        : member.name == file.name;
}

// An index larger than the program reads.
TMessage IndexTooLarge()
{
    TMessage too_large(TMessageId::GgzIndexTooLarge);
    too_large.size = kMaxGgzIndexSize;
    return too_large;
}

// A refusal of the GGZ file, about its data file `member` where it names one.
TMessage Refusal(TMessageId id, std::string member = {})
{
    TMessage refusal(id);
    refusal.member = std::move(member);
    return refusal;
}

// The fault the index reader found, and where in the index it lies.
TMessage IndexFault(const TGgzIndexReading& reading)
{
    const auto at = [&reading](TMessageId id) {
        TMessage fault(id);
        fault.about = reading.refused;
        fault.at = reading.at;
        return fault;
    };
    switch (reading.error) {
    case TGgzIndexError::None:
    case TGgzIndexError::NotXml: return at(TMessageId::GgzIndexNotXml);
    case TGgzIndexError::NotGgz: return Refusal(TMessageId::GgzNotAGgzIndex);
    case TGgzIndexError::FileUnnamed: return at(TMessageId::GgzFileUnnamed);
    case TGgzIndexError::FileCrc: return at(TMessageId::GgzFileCrcMissing);
    case TGgzIndexError::EntryOutside: return at(TMessageId::GgzEntryOutside);
    case TGgzIndexError::EntryCode: return at(TMessageId::GgzEntryCodeMissing);
    case TGgzIndexError::EntrySpan: return at(TMessageId::GgzEntrySpanMissing);
    case TGgzIndexError::EntryMarkup: return at(TMessageId::GgzEntryMarkup);
    case TGgzIndexError::TooLarge: break;
    }
    return IndexTooLarge();
}

class TGgzRatedFile final : public TZipRatedFile {
public:
    using TZipRatedFile::TZipRatedFile;

protected:
    bool IsDataMember(const TZipMember& member) const override { return InDataFolder(member); }
    bool CheckDataMember(std::size_t data, std::string_view bytes, TMessenger& messenger) override;
    bool CheckLoaded(TMessenger& messenger) override;
    std::vector<std::size_t> LateMembers() const override;
    bool LateContent(std::size_t member, const std::vector<TDataMemberRewrite>& rewrites, const TWaypoints& list,
        TPlacement placement, std::string& content, TMessenger& messenger) override;

private:
    std::optional<std::size_t> IndexMember() const;
    bool ReadIndex(TMessenger& messenger);
    bool Refused(const TMessage& refusal, TMessenger& messenger) const
    {
        messenger.Report(refusal);
        return false;
    }

    std::string indexBytes_;
    std::optional<TGgzIndex> index_;
    // Which data member (by its place among the data members) each <file> of the index means.
    std::vector<std::optional<std::size_t>> dataOfFile_;
};

std::optional<std::size_t> TGgzRatedFile::IndexMember() const
{
    const std::vector<TZipMember>& members = Archive().Members();
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].name == kGgzIndexMember)
            return i;
    }
    return std::nullopt;
}

bool TGgzRatedFile::ReadIndex(TMessenger& messenger)
{
    const std::optional<std::size_t> member = IndexMember();
    if (!member)
        return Refused(Refusal(TMessageId::GgzNoIndex), messenger);
    if (Archive().Members()[*member].uncompressedSize > kMaxGgzIndexSize)
        return Refused(IndexTooLarge(), messenger);
    if (!InflateMember(*member, indexBytes_, messenger))
        return false;
    TGgzIndexReading reading = ReadGgzIndex(indexBytes_);
    if (reading.error != TGgzIndexError::None)
        return Refused(IndexFault(reading), messenger);
    index_ = std::move(reading.index);

    const std::vector<TZipMember>& members = Archive().Members();
    const std::vector<std::size_t>& data = DataMembers();
    for (const TGgzDataFile& file : index_->files) {
        std::optional<std::size_t> found;
        for (std::size_t d = 0; d < data.size() && !found; ++d) {
            if (Names(file, members[data[d]]))
                found = d;
        }
        if (!found)
            return Refused(Refusal(TMessageId::GgzFileMissing, file.name), messenger);
        if (members[data[*found]].crc32 != file.crc)
            return Refused(Refusal(TMessageId::GgzFileCrcWrong, members[data[*found]].name), messenger);
        dataOfFile_.push_back(found);
    }
    return true;
}

bool TGgzRatedFile::CheckDataMember(std::size_t data, std::string_view bytes, TMessenger& messenger)
{
    if (!index_ && !ReadIndex(messenger))
        return false;
    for (std::size_t f = 0; f < index_->files.size(); ++f) {
        if (dataOfFile_[f] != data)
            continue;
        TGgzSpanCheck check(*index_, f);
        check.Feed(bytes);
        if (const std::optional<std::size_t> bad = check.Finish()) {
            TMessage misplaced = Refusal(TMessageId::GgzEntryMisplaced, Archive().Members()[DataMembers()[data]].name);
            misplaced.about = index_->entries[*bad].code;
            return Refused(misplaced, messenger);
        }
    }
    return true;
}

bool TGgzRatedFile::CheckLoaded(TMessenger& messenger)
{
    // Every data member was checked against the index as it was read; the index was read with
    // the first of them.
    return index_.has_value() || ReadIndex(messenger);
}

std::vector<std::size_t> TGgzRatedFile::LateMembers() const
{
    // The index follows the data files' rewrites, wherever it lies in the archive.
    const std::optional<std::size_t> member = IndexMember();
    return member ? std::vector<std::size_t>{*member} : std::vector<std::size_t>{};
}

bool TGgzRatedFile::LateContent(std::size_t, const std::vector<TDataMemberRewrite>& rewrites, const TWaypoints& list,
    TPlacement placement, std::string& content, TMessenger& messenger)
{
    if (!index_) {
        messenger.Report(TMessage(TMessageId::TemporaryNotWritten));
        return false;
    }
    std::vector<std::optional<TGgzDataRewrite>> files;
    for (std::size_t f = 0; f < index_->files.size(); ++f) {
        const TDataMemberRewrite& rewrite = rewrites[*dataOfFile_[f]];
        if (rewrite.rewritten)
            files.push_back(TGgzDataRewrite{&rewrite.map, rewrite.crc32});
        else
            files.emplace_back();
    }
    // An entry's waypoint was checked to be named by its code, so the rating that the data
    // file's rewrite gave that waypoint is the one its code finds.
    std::vector<std::string> ratings(index_->entries.size());
    for (std::size_t i = 0; i < index_->entries.size(); ++i) {
        const TGgzEntry& entry = index_->entries[i];
        if (files[entry.file])
            ratings[i] = list.FindRating(entry.code);
    }
    try {
        content = RewriteGgzIndex(indexBytes_, *index_, files, ratings, placement);
    } catch (const std::bad_alloc&) {
        messenger.Report(TMessage(TMessageId::BufferNotAllocated));
        return false;
    }
    return true;
}

} // namespace

bool IsGgzFile(TOpenedFile& file)
{
    if (file.file == nullptr || file.start.compare(0, 2, "PK") != 0)
        return false;
    TZipFileSource source(file.file.get());
    TZipArchive archive;
    bool found = false;
    if (source.Valid() && archive.Open(source) == TZipError::None) {
        for (const TZipMember& member : archive.Members())
            found = found || member.name == kGgzIndexMember;
    }
    // Reads by offset move the stream on Windows: the next row finds the file at its start.
    std::rewind(file.file.get());
    return found;
}

std::unique_ptr<TRatedFile> MakeGgzFile(TOpenedFile file, const TRatedFileSettings& settings)
{
    return std::make_unique<TGgzRatedFile>(std::move(file), settings);
}
