#include "core/pocket_query_zip.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/deferred_messages.h"
#include "core/gpx_rewriter.h"
#include "core/gpx_scanner.h"
#include "core/messenger.h"
#include "core/platform/file_replacement.h"
#include "core/platform/run_folder.h"
#include "core/waypoints.h"
#include "core/zip/zip_rewriter.h"

namespace {

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return text.size() >= end.size()
        && std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
            [&](char a, char b) { return lower(a) == lower(b); });
}

bool IsGpxMemberName(std::string_view name)
{
    return EndsWithNoCase(name, ".gpx");
}

// The length of the well-formed UTF-8 character at the start of `text`, 0 when there is none.
std::size_t Utf8CharacterLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    }
    return length;
}

// A member's name as a message can show it: the name comes from the archive, in UTF-8 or in
// some code page, and may hold anything. Well-formed UTF-8 stays; every other byte, and every
// control character, shows as "?"; a long name is cut.
std::string NameForMessage(std::string_view name)
{
    constexpr std::size_t kMaxShown = 120;
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        if (shown.size() >= kMaxShown)
            return shown + "...";
        const unsigned char c = static_cast<unsigned char>(name[at]);
        if (c >= 0x20 && c < 0x7f) {
            shown += name[at++];
        } else if (const std::size_t length = c >= 0x80 ? Utf8CharacterLength(name.substr(at)) : 0; length > 0) {
            shown.append(name.substr(at, length));
            at += length;
        } else {
            shown += '?';
            ++at;
        }
    }
    return shown;
}

// A bound in the largest unit that states it whole: "4 GB", "64 MB".
std::string SizeText(std::uint64_t bytes)
{
    static constexpr std::array<const char*, 4> kUnits{"bytes", "KB", "MB", "GB"};
    std::size_t unit = 0;
    while (unit + 1 < kUnits.size() && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + kUnits[unit];
}

// The warning for an archive that cannot be rated, and why, in the user's words.
std::string RefusalText(TZipError error, const std::string& member, const TZipLimits& limits)
{
    const std::string named = "member \"" + NameForMessage(member) + "\"";
    const bool about_member = !member.empty();
    std::string reason;
    switch (error) {
    case TZipError::None:
    case TZipError::NotAZip: reason = "it is not a zip archive"; break;
    case TZipError::Truncated: reason = about_member ? named + " is cut short" : "it is cut short"; break;
    case TZipError::MultiDisk: reason = "it is split over several files"; break;
    case TZipError::Encrypted: reason = named + " is encrypted"; break;
    case TZipError::UnsupportedMethod: reason = named + " is compressed by another method than deflate"; break;
    case TZipError::BadRecord:
        reason = about_member ? "the records of " + named + " are damaged" : "its records are damaged";
        break;
    case TZipError::SizeMismatch: reason = named + " is not of the size its records state"; break;
    case TZipError::CrcMismatch: reason = named + " does not match its CRC"; break;
    case TZipError::Overlap: reason = named + " overlaps another member"; break;
    case TZipError::TooLarge:
        reason = about_member ? named + " inflates to more than " + SizeText(limits.maxInflatedSize)
                              : "its directory is larger than " + SizeText(limits.maxCentralDirectorySize);
        break;
    case TZipError::BadData: reason = named + " holds damaged compressed data"; break;
    case TZipError::OutOfMemory: return "Failed to allocate buffer";
    case TZipError::ReadFailed: return "Failed to read zip file";
    case TZipError::WriteFailed: return "Failed to write temporary file";
    }
    return "Unable to open zip file: " + reason;
}

// Where the archive unit writes: a file of the platform's file layer.
class TOutputSink final : public TZipSink {
public:
    explicit TOutputSink(TOutputFile& file) : file_(file) { }
    bool Write(const char* data, std::size_t size) override { return file_.Write(data, size); }

private:
    TOutputFile& file_;
};

// The rewritten members, each read from its file when the new archive takes it in, one file
// open at a time: an archive of many GPX members must not hold a file open for each.
class TMemberFiles {
public:
    TZipFileSource* Source(const std::string& path)
    {
        if (path != openPath_) {
            source_.reset();
            file_.reset(OpenForReadingNoWait(path));
            openPath_ = path;
            if (file_)
                source_.emplace(file_.get());
        }
        return source_ && source_->Valid() ? &*source_ : nullptr;
    }

private:
    struct TFileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::string openPath_;
    std::unique_ptr<std::FILE, TFileCloser> file_;
    std::optional<TZipFileSource> source_;
};

// A rewritten member's content. Its size is learnt once, up front: the archive unit reads a
// content twice when its sizes precede its data, and a size that changed would be caught by
// the unit as a read failure.
class TMemberSource final : public TZipSource {
public:
    TMemberSource(TMemberFiles& files, std::string path) : files_(files), path_(std::move(path))
    {
        if (TZipFileSource* source = files_.Source(path_)) {
            size_ = source->Size();
            valid_ = true;
        }
    }

    bool Valid() const { return valid_; }
    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, char* data, std::size_t size) override
    {
        TZipFileSource* source = valid_ ? files_.Source(path_) : nullptr;
        return source != nullptr && source->Size() == size_ && source->ReadAt(offset, data, size);
    }

private:
    TMemberFiles& files_;
    std::string path_;
    std::uint64_t size_ = 0;
    bool valid_ = false;
};

} // namespace

bool IsZipArchive(const std::string& path)
{
    if (EndsWithNoCase(path, ".zip"))
        return true;
    struct TFileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, TFileCloser> file(OpenForReadingNoWait(path));
    std::array<char, 4> start{};
    if (file == nullptr || std::fread(start.data(), 1, start.size(), file.get()) != start.size())
        return false;
    const std::string_view signature(start.data(), start.size());
    // A member's record, the end record of an empty archive, the first part of a split archive,
    // and a spanned archive that fitted in one part.
    return signature == std::string_view("PK\x03\x04", 4) || signature == std::string_view("PK\x05\x06", 4)
        || signature == std::string_view("PK\x07\x08", 4) || signature == "PK00";
}

TPocketQueryZip::TPocketQueryZip(std::string path, std::string temporary_folder, TZipLimits limits)
    : path_(std::move(path)), temporaryFolder_(std::move(temporary_folder)), limits_(limits)
{
}

TPocketQueryZip::~TPocketQueryZip()
{
    LetGo();
}

void TPocketQueryZip::LetGo()
{
    source_.reset();
    file_.reset();
    // The folder goes only empty: its files first.
    if (folder_) {
        for (const TGpxMember& member : gpxMembers_) {
            if (!member.file.empty())
                folder_->RemoveFile(member.fileName);
        }
    }
    folder_.reset();
    gpxMembers_.clear();
}

bool TPocketQueryZip::Refuse(TZipError error, const std::string& member, TMessenger& messenger) const
{
    messenger.ShowMessage(RefusalText(error, member, limits_), TMessageIcon::Warning);
    return false;
}

bool TPocketQueryZip::LoadGpx(TWaypoints& list, TMessenger& messenger)
{
    TDeferredMessages held;
    const bool loaded = Load(list, held);
    if (!loaded)
        LetGo();
    held.ShowOn(messenger);
    return loaded;
}

bool TPocketQueryZip::Load(TWaypoints& list, TMessenger& messenger)
{
    file_.reset(OpenForReadingNoWait(path_));
    if (file_ == nullptr || !IdentifyOpenFile(file_.get(), read_)) {
        messenger.ShowMessage("Unable to open zip file", TMessageIcon::Warning);
        return false;
    }
    source_.emplace(file_.get());
    if (!source_->Valid())
        return Refuse(TZipError::ReadFailed, {}, messenger);
    if (!CheckArchive(messenger) || !InflateGpxMembers(messenger))
        return false;

    // Each member is scanned as a file of its own, so that one member's last line never runs
    // into the next one's first; the names then go into the run's list in member order.
    std::vector<std::string> names;
    for (TGpxMember& member : gpxMembers_) {
        TWaypoints member_list;
        ScanGpxNames(member.file, member_list, messenger, &member.layout);
        const std::size_t first = names.size();
        for (const TWaypoint* node = member_list.head(); node != nullptr; node = node->next)
            names.emplace_back(node->name);
        std::reverse(names.begin() + static_cast<std::ptrdiff_t>(first), names.end());
        member.names = static_cast<int>(names.size() - first);
    }
    list.Clear();
    for (const std::string& name : names)
        list.AddWaypoint(name);
    return true;
}

bool TPocketQueryZip::CheckArchive(TMessenger& messenger)
{
    if (const TZipError error = archive_.Open(*source_, limits_); error != TZipError::None)
        return Refuse(error, archive_.RefusedMember(), messenger);
    const std::vector<TZipMember>& members = archive_.Members();

    // The new archive is written from its first member to its end: bytes before the first
    // member or between two would be lost by the rewrite.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> records;
    for (const TZipMember& member : members)
        records.emplace_back(member.localHeaderOffset, member.recordEnd);
    std::sort(records.begin(), records.end());
    std::uint64_t covered = 0;
    for (const auto& [begin, end] : records) {
        if (begin != covered)
            break;
        covered = end;
    }
    if (covered != archive_.End().centralOffset) {
        messenger.ShowMessage("Unable to open zip file: it holds data outside its members", TMessageIcon::Warning);
        return false;
    }

    std::uint64_t gpx_bytes = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].uncompressedSize > limits_.maxInflatedSize)
            return Refuse(TZipError::TooLarge, members[i].name, messenger);
        if (IsGpxMemberName(members[i].name)) {
            gpxMembers_.emplace_back().index = i;
            gpx_bytes += members[i].uncompressedSize;
        }
    }
    if (gpxMembers_.empty()) {
        messenger.ShowMessage("No GPX file found in zip file", TMessageIcon::Warning);
        return false;
    }
    // Each GPX member is written out whole while the run lasts: the bound holds for them all.
    if (gpx_bytes > limits_.maxInflatedSize) {
        messenger.ShowMessage("Unable to open zip file: its GPX files inflate to more than "
                + SizeText(limits_.maxInflatedSize) + " together",
            TMessageIcon::Warning);
        return false;
    }
    // The GPX members are checked as they are inflated; every other one here, so that nothing
    // is replaced on the strength of a member that was never read.
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (IsGpxMemberName(members[i].name))
            continue;
        if (const TZipError error = archive_.Verify(i); error != TZipError::None)
            return Refuse(error, members[i].name, messenger);
    }
    return true;
}

bool TPocketQueryZip::InflateGpxMembers(TMessenger& messenger)
{
    if (const std::optional<std::string> private_folder = EnsureUserPrivateFolder(temporaryFolder_))
        folder_ = TRunFolder::MakeIn(*private_folder);
    if (!folder_) {
        messenger.ShowMessage("Failed to create temporary file", TMessageIcon::Warning);
        return false;
    }
    for (TGpxMember& member : gpxMembers_) {
        // A name of our own: the member's may climb out of any folder ("../../x.gpx").
        const std::string name = std::to_string(member.index) + ".gpx";
        std::unique_ptr<TOutputFile> file = folder_->Create(name);
        if (!file) {
            messenger.ShowMessage("Failed to create temporary file", TMessageIcon::Warning);
            return false;
        }
        member.fileName = name;
        member.file = Utf8FromPath(PathFromUtf8(folder_->Path()) / PathFromUtf8(name));
        TOutputSink sink(*file);
        const TZipError error = archive_.Inflate(member.index, sink);
        if (error != TZipError::None)
            return Refuse(error, archive_.Members()[member.index].name, messenger);
        if (!file->Close())
            return Refuse(TZipError::WriteFailed, {}, messenger);
    }
    return true;
}

std::vector<bool> TPocketQueryZip::RatedMembers(const TWaypoints& list) const
{
    int names = 0;
    for (const TGpxMember& member : gpxMembers_)
        names += member.names;
    // A list that is not the one the members gave (a name dropped for want of memory): every
    // member is rewritten, which puts in every rating there is.
    if (list.GetCount() != names)
        return std::vector<bool>(gpxMembers_.size(), true);

    // A member gets a rating where one of its names finds one, by the rewriter's own lookup: a
    // code that stands in two members is rated in both, as in one file that held both.
    std::vector<bool> rated(gpxMembers_.size(), false);
    const TWaypoint* node = list.head();
    for (std::size_t m = gpxMembers_.size(); m-- > 0;) {
        for (int k = 0; k < gpxMembers_[m].names; ++k, node = node->next) {
            if (!rated[m] && !list.FindRating(node->name).empty())
                rated[m] = true;
        }
    }
    return rated;
}

bool TPocketQueryZip::WriteRatings(
    const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& wait)
{
    TDeferredMessages held;
    const bool rewritten = Rewrite(list, placement, held, wait);
    LetGo();
    held.ShowOn(messenger);
    return rewritten;
}

bool TPocketQueryZip::Rewrite(
    const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& wait)
{
    // A message about the new zip names the file and why, as the replacement found it.
    const auto fail = [&messenger](const char* text, const TFileError& error = {}) {
        messenger.ShowMessage(FileMessage(text, error), TMessageIcon::Warning);
        return false;
    };
    if (!source_ || !folder_)
        return fail("Unable to open zip file");

    // Each rated member exactly as the same GPX file on its own: by the GPX rewriter, in place
    // of its inflated file.
    const std::vector<bool> rated = RatedMembers(list);
    TMemberFiles files;
    std::vector<std::unique_ptr<TMemberSource>> contents;
    std::vector<TZipReplacement> replacements;
    for (std::size_t m = 0; m < gpxMembers_.size(); ++m) {
        if (!rated[m])
            continue;
        const TGpxMember& member = gpxMembers_[m];
        if (!RewriteGpxWithRatings(member.file, placement, list, temporaryFolder_, messenger, &member.layout, wait))
            return false;
        contents.push_back(std::make_unique<TMemberSource>(files, member.file));
        if (!contents.back()->Valid())
            return fail("Failed to read GPX file");
        replacements.push_back({member.index, contents.back().get()});
    }

    TFileReplacement replacement(temporaryFolder_, wait);
    if (!replacement.SetTarget(path_, read_))
        return fail("Failed to replace zip file", replacement.Error());
    switch (replacement.Create()) {
    case TFileReplacement::TCreated::Created: break;
    case TFileReplacement::TCreated::Failed: return fail("Failed to create temporary file", replacement.Error());
    case TFileReplacement::TCreated::Cancelled: return false;
    }
    TOutputSink out(replacement.file());
    switch (RewriteArchive(archive_, replacements, out)) {
    case TZipError::None: break;
    case TZipError::OutOfMemory: return fail("Failed to allocate buffer");
    case TZipError::ReadFailed: return fail("Failed to read zip file");
    default: return fail("Failed to write temporary file", replacement.Error());
    }
    // Windows replaces no file that is open; the archive is not read again.
    source_.reset();
    file_.reset();
    switch (replacement.Replace()) {
    case TFileReplacement::TResult::Replaced: return true;
    case TFileReplacement::TResult::WriteFailed: return fail("Failed to write temporary file", replacement.Error());
    case TFileReplacement::TResult::ReplaceFailed: break;
    }
    return fail("Failed to replace zip file", replacement.Error());
}
