#include "core/rated/zip_rated_file.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

#include "core/ascii_case.h"
#include "core/byte_source.h"
#include "core/checked_output.h"
#include "core/deferred_messages.h"
#include "core/gpx_rewrite_stream.h"
#include "core/gpx_scanner.h"
#include "core/messages.h"
#include "core/messenger.h"
#include "core/platform/file_error.h"
#include "core/platform/file_replacement.h"
#include "core/rated/zip_refusal.h"
#include "core/waypoints.h"
#include "core/zip/zip_rewriter.h"

namespace {

// Where the archive unit writes: the copy that takes the zip's place.
class TOutputSink final : public TZipSink {
public:
    explicit TOutputSink(TOutputFile& file) : file_(file) { }
    bool Write(const char* data, std::size_t size) override { return file_.Write(data, size); }

private:
    TOutputFile& file_;
};

// Where the GPX rewrite writes a member: the archive unit's deflate stream.
class TMemberOutput final : public TOutputFile {
public:
    explicit TMemberOutput(TZipSink& sink) : sink_(sink) { }
    bool Write(const char* data, std::size_t size) override { return sink_.Write(data, size); }
    bool Close() override { return true; }

private:
    TZipSink& sink_;
};

// A turn between two steps: no pause, only a look at the window's events and its Cancel.
bool GoOn(const TWaitTurn& turn)
{
    return !turn || turn(std::chrono::milliseconds{0});
}

} // namespace

TZipRatedFile::TZipRatedFile(TOpenedFile file, const TRatedFileSettings& settings)
    : file_(std::move(file)), temporaryFolder_(settings.temporaryFolder), limits_(settings.zipLimits)
{
}

bool TZipRatedFile::IsDataMember(const TZipMember& member) const
{
    return EndsWithIgnoringCase(member.name, ".gpx");
}

bool TZipRatedFile::CheckDataMember(std::size_t, std::string_view, TMessenger&)
{
    return true;
}

bool TZipRatedFile::CheckLoaded(TMessenger&)
{
    return true;
}

std::vector<std::size_t> TZipRatedFile::LateMembers() const
{
    return {};
}

bool TZipRatedFile::LateContent(std::size_t, const std::vector<TDataMemberRewrite>&, const TWaypoints&, TPlacement,
    std::string&, TMessenger& messenger)
{
    messenger.Report(TMessage(TMessageId::TemporaryNotWritten));
    return false;
}

bool TZipRatedFile::Refuse(TZipError error, const std::string& member, TMessenger& messenger) const
{
    TMessage refusal = RefusalMessage(error, member, limits_);
    // A read that failed says which file and why, as every file message does.
    if (error == TZipError::ReadFailed)
        refusal.file = {file_.path, source_ ? source_->FailureReason() : std::string()};
    messenger.Report(refusal);
    return false;
}

bool TZipRatedFile::InflateMember(std::size_t member, std::string& bytes, TMessenger& messenger) const
{
    bytes.clear();
    try {
        bytes.reserve(static_cast<std::size_t>(archive_.Members()[member].uncompressedSize));
    } catch (const std::exception&) {
        return Refuse(TZipError::OutOfMemory, {}, messenger);
    }
    TZipStringSink sink(bytes);
    const TZipError error = archive_.Inflate(member, sink);
    if (error == TZipError::WriteFailed)
        return Refuse(TZipError::OutOfMemory, {}, messenger);
    if (error != TZipError::None)
        return Refuse(error, archive_.Members()[member].name, messenger);
    return true;
}

TFileIdentity TZipRatedFile::MemberIdentity(std::size_t member) const
{
    TFileIdentity identity = file_.identity;
    identity.size = static_cast<long long>(archive_.Members()[member].uncompressedSize);
    identity.modified_nanoseconds = static_cast<long long>(member);
    return identity;
}

void TZipRatedFile::LetGo()
{
    source_.reset();
    file_.file.reset();
    data_.clear();
}

bool TZipRatedFile::LoadNames(TWaypoints& list, TMessenger& messenger, const TWaitTurn& turn)
{
    TDeferredMessages held;
    const bool loaded = Load(list, held, turn);
    if (!loaded)
        LetGo();
    held.ShowOn(messenger);
    return loaded;
}

bool TZipRatedFile::Load(TWaypoints& list, TMessenger& messenger, const TWaitTurn& turn)
{
    if (file_.file == nullptr)
        return Refuse(TZipError::ReadFailed, {}, messenger);
    source_.emplace(file_.file.get());
    if (!source_->Valid())
        return Refuse(TZipError::ReadFailed, {}, messenger);
    if (!CheckArchive(messenger, turn))
        return false;

    // Each member is scanned as a file of its own, so that one member's last line never runs
    // into the next one's first; the names then go into the run's list in member order.
    std::vector<std::string> names;
    std::string bytes;
    for (std::size_t d = 0; d < data_.size(); ++d) {
        TDataMember& member = data_[d];
        if (!GoOn(turn))
            return false;
        if (!InflateMember(member.index, bytes, messenger) || !CheckDataMember(d, bytes, messenger))
            return false;
        TWaypoints member_list;
        if (!ScanGpxBytes(bytes, MemberIdentity(member.index), member_list, member.layout)) {
            messenger.Report(TMessage(TMessageId::BufferNotAllocated));
            return false;
        }
        const std::size_t first = names.size();
        for (const TWaypoint* node = member_list.head(); node != nullptr; node = node->next)
            names.emplace_back(node->name);
        std::reverse(names.begin() + static_cast<std::ptrdiff_t>(first), names.end());
        member.names = static_cast<int>(names.size() - first);
    }
    bytes.clear();
    bytes.shrink_to_fit();
    if (!CheckLoaded(messenger))
        return false;
    list.Clear();
    for (const std::string& name : names)
        list.AddWaypoint(name);
    return true;
}

bool TZipRatedFile::CheckArchive(TMessenger& messenger, const TWaitTurn& turn)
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
        messenger.Report(TMessage(TMessageId::ZipDataOutsideMembers));
        return false;
    }

    std::uint64_t data_bytes = 0;
    std::vector<bool> is_data(members.size(), false);
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].uncompressedSize > limits_.maxInflatedSize)
            return Refuse(TZipError::TooLarge, members[i].name, messenger);
        if (IsDataMember(members[i])) {
            is_data[i] = true;
            data_.emplace_back().index = i;
            dataIndices_.push_back(i);
            data_bytes += members[i].uncompressedSize;
        }
    }
    if (data_.empty()) {
        messenger.Report(TMessage(TMessageId::NoGpxInZip));
        return false;
    }
    if (data_bytes > limits_.maxInflatedTotal) {
        TMessage too_large(TMessageId::ZipGpxTooLarge);
        too_large.size = limits_.maxInflatedTotal;
        messenger.Report(too_large);
        return false;
    }
    // The data members are checked as they are inflated; every other one here, so that nothing
    // is replaced on the strength of a member that was never read.
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (is_data[i])
            continue;
        if (!GoOn(turn))
            return false;
        if (const TZipError error = archive_.Verify(i); error != TZipError::None)
            return Refuse(error, members[i].name, messenger);
    }
    return true;
}

std::vector<bool> TZipRatedFile::RatedMembers(const TWaypoints& list) const
{
    int names = 0;
    for (const TDataMember& member : data_)
        names += member.names;
    // A list that is not the one the members gave (a name dropped for want of memory): every
    // member is rewritten, which puts in every rating there is.
    if (list.GetCount() != names)
        return std::vector<bool>(data_.size(), true);

    // A member gets a rating where one of its names finds one, by the rewriter's own lookup: a
    // code that stands in two members is rated in both, as in one file that held both.
    std::vector<bool> rated(data_.size(), false);
    const TWaypoint* node = list.head();
    for (std::size_t m = data_.size(); m-- > 0;) {
        for (int k = 0; k < data_[m].names; ++k, node = node->next) {
            if (!rated[m] && !list.FindRating(node->name).empty())
                rated[m] = true;
        }
    }
    return rated;
}

bool TZipRatedFile::WriteRatings(
    const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& turn)
{
    TDeferredMessages held;
    const bool rewritten = Rewrite(list, placement, held, turn);
    LetGo();
    held.ShowOn(messenger);
    return rewritten;
}

bool TZipRatedFile::Rewrite(const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& turn)
{
    // A message about the new zip names the file and why, as the replacement found it.
    const auto fail = [&messenger](TMessageId id, const TFileError& error = {}) {
        messenger.Report(TMessage(id, error));
        return false;
    };
    if (!source_ || data_.empty())
        return fail(TMessageId::ZipNotOpened, {file_.path, ""});

    // Another program that wrote into the zip while the service was asked made it another zip:
    // the members checked are no longer there to be copied or rewritten.
    const auto changed = [this] {
        TFileIdentity now;
        return !IdentifyOpenFile(file_.file.get(), now) || now != file_.identity;
    };
    const TFileError changed_error{file_.path, std::string(ReasonFor(TFileRefusal::ChangedSinceRead))};
    if (changed())
        return fail(TMessageId::ZipNotReplaced, changed_error);

    const std::vector<TZipMember>& members = archive_.Members();
    const std::vector<bool> rated = RatedMembers(list);
    const std::vector<std::size_t> late = LateMembers();
    // Offset maps cost memory per edit; only a member written from them needs them.
    const bool keep_maps = !late.empty();
    std::vector<std::size_t> data_of(members.size(), data_.size());
    for (std::size_t d = 0; d < data_.size(); ++d)
        data_of[data_[d].index] = d;
    std::vector<bool> is_late(members.size(), false);
    for (const std::size_t member : late) {
        if (member >= members.size() || is_late[member] || data_of[member] != data_.size())
            return fail(TMessageId::TemporaryNotWritten);
        is_late[member] = true;
    }

    TFileReplacement replacement(temporaryFolder_, turn ? turn : TWaitTurn(SleepThrough));
    if (!replacement.SetTarget(file_.path, file_.identity))
        return fail(TMessageId::ZipNotReplaced, replacement.Error());
    switch (replacement.Create()) {
    case TFileReplacement::TCreated::Created: break;
    case TFileReplacement::TCreated::Failed: return fail(TMessageId::TemporaryNotCreated, replacement.Error());
    case TFileReplacement::TCreated::Cancelled: return false;
    }
    const auto written = [&](TZipError error) {
        switch (error) {
        case TZipError::None: return true;
        case TZipError::OutOfMemory: return fail(TMessageId::BufferNotAllocated);
        case TZipError::ReadFailed:
            return changed() ? fail(TMessageId::ZipNotReplaced, changed_error)
                             : fail(TMessageId::ZipNotRead, {file_.path, source_->FailureReason()});
        default: return fail(TMessageId::TemporaryNotWritten, replacement.Error());
        }
    };

    TOutputSink out(replacement.file());
    TZipWriter writer(archive_, out);
    std::vector<TDataMemberRewrite> rewrites(data_.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (is_late[i])
            continue;
        // Cancel and Ctrl-C are heard between members: a zip of many takes a while.
        if (!GoOn(turn))
            return false;
        const std::size_t d = data_of[i];
        if (d == data_.size() || !rated[d]) {
            if (d != data_.size())
                rewrites[d] = {i, false, {}, members[i].crc32, members[i].uncompressedSize};
            if (!written(writer.Copy(i)))
                return false;
            continue;
        }
        TDataMemberRewrite& rewrite = rewrites[d];
        rewrite.member = i;
        rewrite.rewritten = true;
        const TGpxLayout& layout = data_[d].layout;
        const TZipError error = writer.Write(i, [&](TZipSink& sink) {
            // The member as it was checked: inflated again into memory, never to disk.
            std::string bytes;
            TZipStringSink inflated(bytes);
            if (const TZipError inflate = archive_.Inflate(i, inflated); inflate != TZipError::None)
                return inflate == TZipError::WriteFailed ? TZipError::OutOfMemory : TZipError::ReadFailed;
            TMemoryBytes source(bytes);
            TMemberOutput member_output(sink);
            TCheckedOutput checked(member_output);
            const TGpxRewriteResult result
                = RewriteGpxStream({source, layout}, list, placement, checked, keep_maps ? &rewrite.map : nullptr);
            rewrite.crc32 = checked.Crc32();
            rewrite.size = checked.Size();
            switch (result) {
            case TGpxRewriteResult::Written: return TZipError::None;
            case TGpxRewriteResult::ReadFailed: return TZipError::ReadFailed;
            case TGpxRewriteResult::OutOfMemory:
            case TGpxRewriteResult::WriteFailed: break;
            }
            // The deflate stream lives in memory: a write it refuses is memory that ran out.
            return TZipError::OutOfMemory;
        });
        if (!written(error))
            return false;
    }
    for (const std::size_t member : late) {
        if (!GoOn(turn))
            return false;
        std::string content;
        if (!LateContent(member, rewrites, list, placement, content, messenger))
            return false;
        const TZipError error = writer.Write(member, [&content](TZipSink& sink) {
            return sink.Write(content.data(), content.size()) ? TZipError::None : TZipError::OutOfMemory;
        });
        if (!written(error))
            return false;
    }
    if (!written(writer.Finish()))
        return false;
    // The last moment to stop: after it, the new zip takes the old one's place.
    if (!GoOn(turn))
        return false;
    // Windows replaces no file that is open; the archive is not read again.
    source_.reset();
    file_.file.reset();
    switch (replacement.Replace()) {
    case TFileReplacement::TResult::Replaced: return true;
    case TFileReplacement::TResult::WriteFailed: return fail(TMessageId::TemporaryNotWritten, replacement.Error());
    case TFileReplacement::TResult::ReplaceFailed: break;
    }
    return fail(TMessageId::ZipNotReplaced, replacement.Error());
}
