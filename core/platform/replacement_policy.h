#pragma once

#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/platform/beside_copy.h"
#include "core/platform/file_replacement.h"

// How a file is replaced without ever being cut or taken from its owner (file_replacement.h),
// written once over a dozen calls of the platform's. Each platform hands in its calls as
// `TCalls` (posix/file_replacement.cpp, win32/file_replacement.cpp) and makes the one TImpl
// with them; what they must do is said at TReplacementCalls below.

// A file or folder entry as the replace looks at it, found by its name in a folder held open
// (never through a link) or through a file open.
struct TEntryStatus {
    TFileIdentity identity;
    // A plain file: no link, folder, pipe or device.
    bool plain = false;
    // How many names the file has.
    unsigned long links = 0;
    // Whether the user this process runs for owns it.
    bool ours = false;
    // Whether it carries no write permission at all (POSIX: no write bit; Windows: the
    // read-only attribute).
    bool readOnly = false;
    // Who else may write it: the permission bits, owner and group on POSIX; Windows keeps who
    // may write a file in its access rights, which the replace gives back afterwards, and
    // leaves these 0.
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
};

// What became of a look-up by name.
enum class TLookup { Found, Missing, Failed };
// What became of an exclusive create.
enum class TCreate { Created, NameTaken, Failed };
// What became of an attempt to take a file that some run may still be writing.
enum class TTake { Taken, HeldByAnotherRun, Missing, Failed };
// What became of a rename that replaces its target.
enum class TMove { Done, OtherVolume, TargetHeld, Failed };
// Whether the file made is one that the user is not shown.
enum class TVisibility { Shown, Hidden };

// The calls of one platform, as the policy uses them. Every call that fails gives the
// system's words for why in `reason`, taken where it failed.
//
//   using TFile     an open file, a TOutputFile; closed when it goes
//   using TFolder   a folder held open, in which names are looked up whatever happens to the
//                   path that led to it
//   using TTraits   what a file has beside its content, read from the target for its copy
//
//   HoldTarget(path, folder, name, failed_path, reason)
//                   follows the links of `path` once, and holds the folder of the file they
//                   lead to, whose name there is `name`
//   HoldFolder(path, folder, reason)
//   StatusByName(folder, name, status, reason) -> TLookup     the entry itself, never a link's end
//   StatusOf(file, status, reason)
//   CreateExclusive(folder, name, visibility, file, reason) -> TCreate
//                   a new plain file, never through a link, held so that no other run takes it
//                   (locked, or shared with no other writer)
//   TakeExisting(folder, name, file, reason) -> TTake
//                   opens the entry itself, never through a link, and takes it from any
//                   later run (locked, or open for writing), unless another run holds it
//   RemoveByName(folder, name, reason)
//   RemoveOpen(folder, name, file)                           removes it while it still is `name`
//   InspectTarget(folder, name, status, traits, reason)      the target's status, and its traits
//   MayWrite(folder, name, reason)                           whether the system lets this user write it
//   GiveTraits(traits, file)                                 what the file had beside its content
//   Flush(file)         to the disk, and the file as long as all that was written to it
//   CopyContent(from_folder, from_name, from, to, reason)
//   Rename(from_folder, from_name, to_folder, to_name, reason) -> TMove   in one step
//   AfterReplace(folder, traits, file)                       `file` now stands in the target's place
//   Names(folder)                                            its entries' names
//   RemoveLeftover(folder, name)                             when it is this user's unheld plain file
//   PathForMessages(folder, name)
//   NotOpenReason(), OutOfMemoryReason()                     the system's words for these
template <typename TCalls> class TReplacementPolicy final : public TFileReplacement::TImpl {
public:
    using TFile = typename TCalls::TFile;
    using TFolder = typename TCalls::TFolder;
    using TTraits = typename TCalls::TTraits;

    TReplacementPolicy(std::string temporary_folder, TWaitTurn wait)
        : temporaryFolder_(std::move(temporary_folder)), wait_(std::move(wait))
    {
    }
    ~TReplacementPolicy() override
    {
        // Copies that did not take the file's place go, while they are still held, so that
        // another run never takes a copy that is being thrown away; one that took it is closed.
        if (copy_.IsOpen())
            TCalls::RemoveOpen(privateFolder_, kTemporaryFileName, copy_);
        if (beside_.IsOpen())
            TCalls::RemoveOpen(targetFolder_, besideName_, beside_);
    }
    TReplacementPolicy(const TReplacementPolicy&) = delete;
    TReplacementPolicy& operator=(const TReplacementPolicy&) = delete;

    bool SetTarget(const std::string& path, const TFileIdentity& read) override
    {
        // Messages name the file as the user gave it.
        targetPath_ = path;
        std::string failedPath = path;
        std::string reason;
        // Links are followed here, once; from now on the name is looked up in the folder held.
        if (!TCalls::HoldTarget(path, targetFolder_, targetName_, failedPath, reason))
            return Fail(false, failedPath, reason);
        // The file opened for reading must be the one at the end of the links: a link changed
        // in between would make another file the target.
        TEntryStatus status;
        if (TCalls::StatusByName(targetFolder_, targetName_, status, reason) != TLookup::Found)
            return Fail(false, path, reason);
        if (!status.identity.SameFile(read))
            return Fail(false, path, Refused(TFileRefusal::ChangedSinceRead));
        read_ = read;
        RemoveLeftoversBeside();
        return true;
    }

    TCreated Create() override
    {
        TFileError folderError;
        const std::optional<std::string> folder = EnsureUserPrivateFolder(temporaryFolder_, &folderError);
        if (!folder)
            return Fail(TCreated::Failed, folderError.path, folderError.reason);
        std::string reason;
        if (!TCalls::HoldFolder(*folder, privateFolder_, reason))
            return Fail(TCreated::Failed, *folder, reason);
        try {
            copyPath_ = TCalls::PathForMessages(privateFolder_, kTemporaryFileName);
        } catch (const std::bad_alloc&) {
            return Fail(TCreated::Failed, *folder, std::string(TCalls::OutOfMemoryReason()));
        }
        // Another run of this user may hold the copy until it has put it in place; this run
        // waits for that, a bounded while, rather than fail at once. Each try looks at the name
        // afresh: the file the other run held has become that run's GPX file by then.
        const auto deadline = std::chrono::steady_clock::now() + kTemporaryCopyWait;
        for (;;) {
            // Always a new file: one found under the name may still be open elsewhere, and
            // whoever holds it would write into the user's file once it took that file's place.
            switch (TCalls::CreateExclusive(privateFolder_, kTemporaryFileName, TVisibility::Shown, copy_, reason)) {
            case TCreate::Created: return CheckCreatedCopy();
            case TCreate::Failed: return Fail(TCreated::Failed, copyPath_, reason);
            case TCreate::NameTaken: break;
            }
            const TTake cleared = ClearTheCopysName(reason);
            if (cleared == TTake::Failed)
                return Fail(TCreated::Failed, copyPath_, reason);
            if (std::chrono::steady_clock::now() >= deadline)
                return Fail(TCreated::Failed, copyPath_, Refused(TFileRefusal::InUse));
            if (cleared == TTake::HeldByAnotherRun && !wait_(kWaitLookInterval))
                return TCreated::Cancelled;
        }
    }

    TFile& file() override { return copy_; }

    TResult Replace() override
    {
        std::string reason;
        if (!copy_.IsOpen())
            return Fail(TResult::WriteFailed, copyPath_, std::string(TCalls::NotOpenReason()));
        TTraits traits;
        if (!TCalls::InspectTarget(targetFolder_, targetName_, found_, traits, reason))
            return Fail(TResult::ReplaceFailed, targetPath_, reason);
        if (!found_.plain)
            return Fail(TResult::ReplaceFailed, targetPath_, Refused(TFileRefusal::NotAPlainFile));
        if (found_.identity != read_)
            return Fail(TResult::ReplaceFailed, targetPath_, Refused(TFileRefusal::ChangedSinceRead));
        if (found_.readOnly)
            return Fail(TResult::ReplaceFailed, targetPath_, Refused(TFileRefusal::ReadOnly));
        if (!TCalls::MayWrite(targetFolder_, targetName_, reason))
            return Fail(TResult::ReplaceFailed, targetPath_, reason);

        TEntryStatus copy;
        if (!TCalls::StatusOf(copy_, copy, reason))
            return Fail(TResult::WriteFailed, copyPath_, reason);
        if (copy.identity.device != found_.identity.device)
            return ReplaceFromBeside(traits);
        // The copy stays open, and so held, until it has taken the file's place: another run of
        // this user waiting for the same temporary name must not take it before then.
        if (!TCalls::GiveTraits(traits, copy_) || !TCalls::Flush(copy_))
            return Fail(TResult::WriteFailed, copyPath_, copy_.FailureReason());
        switch (MoveIntoPlace(privateFolder_, kTemporaryFileName, reason)) {
        case TMove::Done:
            TCalls::AfterReplace(targetFolder_, traits, copy_);
            copy_ = TFile();
            return TResult::Replaced;
        case TMove::OtherVolume:
            // One file system mounted in two places, or two volumes that tell the same serial
            // number: no rename crosses from one to the other.
            return ReplaceFromBeside(traits);
        case TMove::TargetHeld:
        case TMove::Failed: break;
        }
        return TResult::ReplaceFailed;
    }

    std::string CopyPath() const override { return copyPath_; }

private:
    // The name the program has always used, which Windows' GetTempFileName forms from the first
    // three letters of its name, the number 1 and the extension TMP.
    static constexpr const char* kTemporaryFileName = "tav1.TMP";
    // Names with a random end that another run took meanwhile are tried again, up to this often.
    static constexpr int kBesideAttempts = 100;
    // Another program that holds the GPX file (a virus scanner, an indexer, a GPS tool saving
    // it) usually lets go within moments: the replace tries again for about a second before it
    // gives up. Only Windows refuses to replace a file that is open.
    static constexpr int kReplaceAttempts = 10;
    static constexpr std::chrono::milliseconds kReplaceRetry{100};

    static std::string Refused(TFileRefusal refusal) { return std::string(ReasonFor(refusal)); }

    // The new copy must be a plain file of one name of this user's own.
    TCreated CheckCreatedCopy()
    {
        std::string reason;
        TEntryStatus made;
        const bool known = TCalls::StatusOf(copy_, made, reason);
        if (known && made.plain && made.links == 1 && made.ours)
            return TCreated::Created;
        if (known)
            reason = Refused(made.plain && made.links == 1 ? TFileRefusal::NotYours : TFileRefusal::NotAPlainFile);
        TCalls::RemoveOpen(privateFolder_, kTemporaryFileName, copy_);
        return Fail(TCreated::Failed, copyPath_, reason);
    }

    // Clears what has the copy's name out of the way: Taken when it is gone, HeldByAnotherRun
    // while a run of this user writes it, Failed when it stays. Only this user may enter the
    // private folder, but it may once have been left open to others: what is not this user's
    // goes, whoever still holds it, since it would take the user's file from them.
    TTake ClearTheCopysName(std::string& reason)
    {
        TEntryStatus named;
        switch (TCalls::StatusByName(privateFolder_, kTemporaryFileName, named, reason)) {
        case TLookup::Missing: return TTake::Taken;
        case TLookup::Failed: return TTake::Failed;
        case TLookup::Found: break;
        }
        if (!named.ours)
            return TCalls::RemoveByName(privateFolder_, kTemporaryFileName, reason) ? TTake::Taken : TTake::Failed;
        // This user's own: never written through a link, nor over the file being read.
        TFile existing;
        const TTake taken = TCalls::TakeExisting(privateFolder_, kTemporaryFileName, existing, reason);
        if (taken != TTake::Taken)
            return taken;
        TEntryStatus held;
        if (!TCalls::StatusOf(existing, held, reason))
            return TTake::Failed;
        if (!held.plain || held.links != 1) {
            // Never removed: it may be anything but a copy of ours.
            reason = Refused(TFileRefusal::NotAPlainFile);
            return TTake::Failed;
        }
        if (held.identity.SameFile(read_)) {
            reason = Refused(TFileRefusal::FileBeingRead);
            return TTake::Failed;
        }
        if (!held.ours) {
            reason = Refused(TFileRefusal::NotYours);
            return TTake::Failed;
        }
        // The copy of a run that was killed: it holds nothing any more.
        TCalls::RemoveOpen(privateFolder_, kTemporaryFileName, existing);
        return TTake::Taken;
    }

    // When the temporary folder lies on another volume than the target, no rename reaches it:
    // the copy is first copied to a file beside the target, under a name of its own.
    TResult ReplaceFromBeside(const TTraits& traits)
    {
        std::string reason;
        // The user knows the file, not the copy that never came to be: a drive that takes no new
        // file is the file's.
        if (!CreateBeside(reason))
            return Fail(TResult::ReplaceFailed, targetPath_, reason);
        const std::string besidePath = TCalls::PathForMessages(targetFolder_, besideName_);
        if (!TCalls::CopyContent(privateFolder_, kTemporaryFileName, copy_, beside_, reason))
            return Fail(TResult::WriteFailed, besidePath, reason);
        if (!TCalls::GiveTraits(traits, beside_) || !TCalls::Flush(beside_))
            return Fail(TResult::WriteFailed, besidePath, beside_.FailureReason());
        TEntryStatus named;
        TEntryStatus held;
        if (TCalls::StatusByName(targetFolder_, besideName_, named, reason) != TLookup::Found
            || !TCalls::StatusOf(beside_, held, reason) || !named.identity.SameFile(held.identity))
            return Fail(TResult::ReplaceFailed, targetPath_, Refused(TFileRefusal::ChangedSinceRead));
        switch (MoveIntoPlace(targetFolder_, besideName_, reason)) {
        case TMove::Done:
            TCalls::AfterReplace(targetFolder_, traits, beside_);
            beside_ = TFile();
            return TResult::Replaced;
        case TMove::OtherVolume: return Fail(TResult::ReplaceFailed, targetPath_, reason);
        case TMove::TargetHeld:
        case TMove::Failed: break;
        }
        return TResult::ReplaceFailed;
    }

    // Puts the entry `name` of `folder` in the target's place with one rename that replaces it:
    // never a removal followed by a move. Just before, the target must still be the file that
    // was read; a target that another program holds is tried again a few times.
    TMove MoveIntoPlace(const TFolder& folder, const std::string& name, std::string& reason)
    {
        for (int attempt = 1;; ++attempt) {
            if (!TargetUnchanged()) {
                Fail(false, targetPath_, Refused(TFileRefusal::ChangedSinceRead));
                return TMove::Failed;
            }
            const TMove moved = TCalls::Rename(folder, name, targetFolder_, targetName_, reason);
            if (moved == TMove::TargetHeld && attempt < kReplaceAttempts) {
                std::this_thread::sleep_for(kReplaceRetry);
                continue;
            }
            if (moved == TMove::TargetHeld || moved == TMove::Failed)
                Fail(false, targetPath_, reason);
            return moved;
        }
    }

    // Whether the target's name still leads to the file that was read, unchanged, with the
    // permission bits and owner that the replace found, and whether this user may still write
    // it: a file made read-only or given away meanwhile is not replaced.
    bool TargetUnchanged() const
    {
        TEntryStatus now;
        std::string ignored;
        return TCalls::StatusByName(targetFolder_, targetName_, now, ignored) == TLookup::Found && now.plain
            && now.identity == read_ && !now.readOnly && now.mode == found_.mode && now.owner == found_.owner
            && now.group == found_.group && TCalls::MayWrite(targetFolder_, targetName_, ignored);
    }

    // Creates the copy beside the target under a fresh name, held while it exists.
    bool CreateBeside(std::string& reason)
    {
        try {
            for (int attempt = 0; attempt < kBesideAttempts; ++attempt) {
                besideName_ = BesideCopyName(targetName_, RandomNameEnd());
                const TCreate made
                    = TCalls::CreateExclusive(targetFolder_, besideName_, TVisibility::Hidden, beside_, reason);
                if (made == TCreate::Created)
                    return true;
                if (made == TCreate::Failed)
                    return false;
            }
            reason = Refused(TFileRefusal::InUse);
        } catch (const std::bad_alloc&) {
            reason = TCalls::OutOfMemoryReason();
        } catch (const std::exception& error) {
            // No source of random names.
            reason = error.what();
        }
        return false;
    }

    // Removes the copies beside the target that runs of this user left when they were killed.
    // A folder that may be shared (a sticky /tmp, a network drive) keeps the copies of others.
    void RemoveLeftoversBeside() const
    {
        try {
            for (const std::string& name : TCalls::Names(targetFolder_)) {
                if (IsBesideCopyName(targetName_, name))
                    TCalls::RemoveLeftover(targetFolder_, name);
            }
        } catch (const std::bad_alloc&) {
        }
    }

    std::string temporaryFolder_;
    TWaitTurn wait_;
    TFolder privateFolder_;
    std::string copyPath_;
    TFile copy_;

    // The target's folder, held from SetTarget on, its name there, and its path as given.
    TFolder targetFolder_;
    std::string targetName_;
    std::string targetPath_;
    TFileIdentity read_;
    // The target as the replace found it, once it began.
    TEntryStatus found_;
    // The copy beside the target and its name, held while it exists.
    TFile beside_;
    std::string besideName_;
};
