/*
 * Supplies the POSIX calls over which TReplacementPolicy runs the safe replace; Make joins the
 * two. The functions keep no state: the caller holds the folders, files and traits, and passes
 * them from step to step. A folder is opened once and names are then looked up in it, so a folder
 * renamed meanwhile does not lead a later step elsewhere. Failures come back as a result with a
 * reason, mostly read from errno before another call can change it. A copy's lock goes with its
 * descriptor, so assigning an empty file also gives up the lock.
 */
#include "core/platform/file_replacement.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "core/platform/posix/posix_file.h"
#include "core/platform/replacement_policy.h"

namespace fs = std::filesystem;

namespace {

// A folder held open, and its path for messages.
struct TNamedFolder {
    TFolder held;
    std::string path;
};

TEntryStatus EntryStatusOf(const TFileStatus& status)
{
    TEntryStatus entry;
    entry.identity = status.identity;
    entry.plain = status.regular;
    entry.links = status.links;
    entry.ours = status.owner == ::geteuid();
    // Set only when nobody has a write bit: 0444 & 0222 is 0, but 0464 & 0222 leaves 0020. Whether
    // this user may write is asked in MayWrite.
    entry.readOnly = (status.mode & 0222) == 0;
    entry.mode = status.mode;
    entry.owner = status.owner;
    entry.group = status.group;
    return entry;
}

// The POSIX calls of the safe replace (replacement_policy.h): names are looked up in folders
// held open (openat and its kin), copies are locked with flock, and a copy takes the owner,
// group, extended attributes and permission bits of the file it replaces.
struct TPosixCalls {
    using TFile = TPosixFile;
    using TFolder = TNamedFolder;
    // The target itself, held open, from which its copy takes what it has beside its content.
    struct TTraits {
        // Stays open from InspectTarget to GiveTraits, and goes on leading to the inspected file
        // even if its name comes to lead elsewhere.
        TPosixFile original;
    };

    // Follows every link first and splits the result: a link /a/l.gpx to /b/x.gpx gives the folder
    // /b and the name x.gpx, so the replace changes the file and not the link. `failed_path` is
    // set only when the folder cannot be opened; otherwise it stays as the caller left it.
    static bool HoldTarget(
        const std::string& path, TFolder& folder, std::string& name, std::string& failed_path, std::string& reason)
    {
        try {
            std::error_code error;
            const fs::path target = fs::canonical(path, error);
            if (error) {
                reason = error.message();
                return false;
            }
            // Only the root has no last name here. Another folder passes, and shows later as not
            // plain in its status.
            if (!target.has_filename()) {
                reason = ReasonFor(TFileRefusal::NotAPlainFile);
                return false;
            }
            name = target.filename().string();
            if (!HoldFolder(target.parent_path().string(), folder, reason)) {
                failed_path = folder.path;
                return false;
            }
            return true;
        } catch (const std::bad_alloc&) {
            reason = OutOfMemoryReason();
            return false;
        }
    }

    // The path is noted before the open, so that a message can name the folder even when it fails.
    static bool HoldFolder(const std::string& path, TFolder& folder, std::string& reason)
    {
        folder.path = path;
        folder.held = ::TFolder::Open(path);
        if (!folder.held.IsOpen())
            reason = LastSystemReason();
        return folder.held.IsOpen();
    }

    // A link is described as itself and not followed, so it counts as found but not plain.
    static TLookup StatusByName(
        const TFolder& folder, const std::string& name, TEntryStatus& status, std::string& reason)
    {
        TFileStatus found;
        if (folder.held.Status(name, found)) {
            status = EntryStatusOf(found);
            return TLookup::Found;
        }
        // Read first, since making the reason's text may change errno.
        const bool missing = errno == ENOENT;
        reason = LastSystemReason();
        return missing ? TLookup::Missing : TLookup::Failed;
    }

    static bool StatusOf(const TFile& file, TEntryStatus& status, std::string& reason)
    {
        TFileStatus found;
        if (!file.Status(found)) {
            reason = LastSystemReason();
            return false;
        }
        status = EntryStatusOf(found);
        return true;
    }

    static TCreate CreateExclusive(
        const TFolder& folder, const std::string& name, TVisibility, TFile& file, std::string& reason)
    {
        // A name that begins with a dot is hidden already.
        file = TPosixFile::CreateLockedIn(folder.held, name);
        if (file.IsOpen())
            return TCreate::Created;
        // Already a string kept in the file, so the lookup below may change errno without harm.
        reason = file.FailureReason();
        TFileStatus taken;
        // Another run made it first, or took it for a leftover before it was locked.
        if (folder.held.Status(name, taken) || reason == ReasonFor(TFileRefusal::InUse))
            return TCreate::NameTaken;
        return TCreate::Failed;
    }

    // Opens for reading only, which is enough to inspect, lock and remove a copy but not to write
    // it. A link under the name fails to open. The kind and owner are not looked at here; StatusOf
    // tells them.
    static TTake TakeExisting(const TFolder& folder, const std::string& name, TFile& file, std::string& reason)
    {
        file = TPosixFile::OpenToInspect(folder.held, name);
        if (!file.IsOpen()) {
            const bool missing = errno == ENOENT;
            reason = LastSystemReason();
            return missing ? TTake::Missing : TTake::Failed;
        }
        // A run that is still writing its copy holds the lock; one that was killed holds nothing.
        if (file.TryLock())
            return TTake::Taken;
        // Both uses of errno come before the file is emptied, because the close in that assignment
        // can change it.
        const bool held = errno == EWOULDBLOCK;
        reason = held ? std::string(ReasonFor(TFileRefusal::InUse)) : LastSystemReason();
        file = TPosixFile();
        return held ? TTake::HeldByAnotherRun : TTake::Failed;
    }

    static bool RemoveByName(const TFolder& folder, const std::string& name, std::string& reason)
    {
        // A name that is already gone counts as removed. Linux answers EISDIR when a folder is
        // unlinked as a file; the second call then removes it, but only if it is empty.
        if (folder.held.RemoveFile(name) || (errno == EISDIR && folder.held.RemoveFolder(name)))
            return true;
        reason = LastSystemReason();
        return false;
    }

    // The name goes while the lock is still held. Closed first, the file could be taken by another
    // run in between, and there would be no descriptor left to compare with what the name leads
    // to.
    static void RemoveOpen(const TFolder& folder, const std::string& name, TFile& file)
    {
        folder.held.RemoveIfNames(name, file);
        file = TPosixFile();
    }

    // A failed open needs no test of its own: Status fails on a file that is not open without
    // making a call, so errno still tells why.
    static bool InspectTarget(
        const TFolder& folder, const std::string& name, TEntryStatus& status, TTraits& traits, std::string& reason)
    {
        traits.original = TPosixFile::OpenToInspect(folder.held, name);
        return StatusOf(traits.original, status, reason);
    }

    static bool MayWrite(const TFolder& folder, const std::string& name, std::string& reason)
    {
        if (folder.held.MayWrite(name))
            return true;
        reason = LastSystemReason();
        return false;
    }

    static bool GiveTraits(const TTraits& traits, TFile& file) { return file.TakeAttributesOf(traits.original); }

    // The size is compared with the bytes counted by this object from 0, so the file must have
    // started empty. If 5000 bytes were counted and 4096 are there, the flush fails as a full
    // disk. A failed Sync ends it first and keeps its own reason.
    static bool Flush(TFile& file) { return file.Sync() && file.HoldsAllWritten(); }

    static bool CopyContent(
        const TFolder& from_folder, const std::string& from_name, const TFile& from, TFile& to, std::string& reason)
    {
        // The copy is open for writing only: it is read again through its name, which must still
        // be that very file.
        TPosixFile source = TPosixFile::OpenToReadIn(from_folder.held, from_name);
        TFileStatus read;
        TFileStatus written;
        if (!source.Status(read) || !from.Status(written)) {
            reason = LastSystemReason();
            return false;
        }
        if (!read.identity.SameFile(written.identity)) {
            reason = ReasonFor(TFileRefusal::ChangedSinceRead);
            return false;
        }
        constexpr std::size_t kBlockSize = std::size_t{1} << 20;
        const std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
        if (block == nullptr) {
            reason = OutOfMemoryReason();
            return false;
        }
        // Only a count of 0 is the end; a short read just goes round again. A file of 2.5 MiB
        // typically takes reads of 1, 1 and 0.5 MiB, then the 0.
        for (;;) {
            const long long got = source.Read(block.get(), kBlockSize);
            if (got < 0) {
                reason = LastSystemReason();
                return false;
            }
            if (got == 0)
                return true;
            if (!to.Write(block.get(), static_cast<std::size_t>(got))) {
                reason = to.FailureReason();
                return false;
            }
        }
    }

    // An existing file under `to_name` is replaced in one step. OtherVolume is told apart from
    // Failed because a copy beside the target can still succeed there.
    static TMove Rename(const TFolder& from_folder, const std::string& from_name, const TFolder& to_folder,
        const std::string& to_name, std::string& reason)
    {
        const TRenameResult renamed = from_folder.held.RenameTo(from_name, to_folder.held, to_name);
        if (renamed == TRenameResult::Done)
            return TMove::Done;
        reason = LastSystemReason();
        return renamed == TRenameResult::OtherFileSystem ? TMove::OtherVolume : TMove::Failed;
    }

    static void AfterReplace(const TFolder& folder, const TTraits&, TFile&)
    {
        // The new content is in place; a failing flush of the folder entry cannot undo that.
        folder.held.Sync();
    }

    // A folder that cannot be listed gives an empty list, just as an empty one does.
    static std::vector<std::string> Names(const TFolder& folder) { return folder.held.Names(); }

    static void RemoveLeftover(const TFolder& folder, const std::string& name) { folder.held.RemoveLeftover(name); }

    // The path is as it was when the folder was opened, so it suits messages; files are reached
    // through the held folder.
    static std::string PathForMessages(const TFolder& folder, const std::string& name)
    {
        return (fs::path(folder.path) / name).string();
    }

    // Fixed words for cases where errno may hold nothing relevant, from the same category as
    // LastSystemReason.
    static std::string NotOpenReason() { return std::generic_category().message(EBADF); }
    static std::string OutOfMemoryReason() { return std::generic_category().message(ENOMEM); }
};

} // namespace

std::unique_ptr<TFileReplacement::TImpl> TFileReplacement::TImpl::Make(std::string temporary_folder, TWaitTurn wait)
{
    return std::make_unique<TReplacementPolicy<TPosixCalls>>(std::move(temporary_folder), std::move(wait));
}
