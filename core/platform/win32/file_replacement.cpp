#include "core/platform/file_replacement.h"

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <type_traits>

#include <aclapi.h>
#include <windows.h>

#include "core/platform/replacement_policy.h"
#include "core/platform/win32/attribute_copy_fault.h"
#include "core/platform/win32/win32_file.h"

namespace {

// The attributes a file keeps across its rewrite. Read-only never comes: such a file is not
// replaced. Compression and encryption belong to the file system and come with the copy's
// folder.
constexpr DWORD kKeptAttributes
    = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// What the copy and the copy beside the target are opened for: written, read back (the copy,
// for the copy beside the target), removed through the handle, and given the target's access
// rights once in its place. Others may read them, and rename them, which the replace does
// through its own call; no one else may write them meanwhile.
constexpr DWORD kCopyAccess = GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC;
constexpr DWORD kCopySharing = FILE_SHARE_READ | FILE_SHARE_DELETE;

// Opens `path` itself (a link is not followed) to read its attributes, identity and access
// rights, whoever else holds it open and however they share it.
TWin32File OpenToInspect(const std::wstring& path)
{
    return TWin32File(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool IsLinkOrFolder(const BY_HANDLE_FILE_INFORMATION& information)
{
    return (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

// A plain file of one name: what the copies must be.
bool IsPlainFileOfOneName(const TWin32File& file)
{
    BY_HANDLE_FILE_INFORMATION information;
    return file.Information(information) && !IsLinkOrFolder(information) && information.nNumberOfLinks == 1
        && GetFileType(file.Get()) == FILE_TYPE_DISK;
}

// `path` as messages show it: without the \\?\ that begins the system's final paths, which
// lifts the limit on their length but means nothing to the user.
std::string ForMessages(const std::wstring& path)
{
    constexpr std::wstring_view kLong = L"\\\\?\\";
    constexpr std::wstring_view kLongShare = L"\\\\?\\UNC\\";
    const std::wstring_view whole(path);
    if (whole.starts_with(kLongShare))
        return FromWide(L"\\\\" + std::wstring(whole.substr(kLongShare.size())));
    if (whole.starts_with(kLong))
        return FromWide(std::wstring(whole.substr(kLong.size())));
    return FromWide(path);
}

// The full path of the file open as `file`, every link on the way resolved.
std::optional<std::wstring> FinalPathOf(const TWin32File& file)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file.Get(), path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
}

// The error that a test's TAttributeCopyFault stands in for the system's answer; 0, as always
// outside the tests, lets the call through.
DWORD attributeCopyFault = ERROR_SUCCESS;

bool SetBasicInformation(const TWin32File& file, FILE_BASIC_INFO& basic)
{
    if (attributeCopyFault != ERROR_SUCCESS) {
        SetLastError(attributeCopyFault);
        return false;
    }
    return SetFileInformationByHandle(file.Get(), FileBasicInfo, &basic, sizeof basic);
}

// What a file has beside its content, carried over to the copy that takes its place: its
// attributes, its time of creation and its access rights.
class TKeptTraits {
public:
    TKeptTraits() = default;
    ~TKeptTraits()
    {
        if (descriptor_ != nullptr)
            LocalFree(descriptor_);
    }
    TKeptTraits(const TKeptTraits&) = delete;
    TKeptTraits& operator=(const TKeptTraits&) = delete;

    void ReadFrom(const TWin32File& original, const BY_HANDLE_FILE_INFORMATION& information)
    {
        attributes_ = information.dwFileAttributes & kKeptAttributes;
        created_.LowPart = information.ftCreationTime.dwLowDateTime;
        created_.HighPart = static_cast<LONG>(information.ftCreationTime.dwHighDateTime);
        // Without them (a drive that keeps none, FAT32 or exFAT) the copy keeps its own.
        PACL list = nullptr;
        if (GetSecurityInfo(original.Get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                &descriptor_)
            != ERROR_SUCCESS) {
            descriptor_ = nullptr;
            return;
        }
        accessList_ = list;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        inheritanceBlocked_
            = GetSecurityDescriptorControl(descriptor_, &control, &revision) != 0 && (control & SE_DACL_PROTECTED) != 0;
    }

    // The attributes and the time of creation, set on the copy before it takes the file's
    // place. A drive that cannot keep them is no failure.
    bool GiveAttributesTo(const TWin32File& copy) const
    {
        FILE_BASIC_INFO basic{};
        basic.CreationTime = created_;
        // Zero leaves an attribute or a time as it is; NORMAL stands for none at all.
        basic.FileAttributes = attributes_ != 0 ? attributes_ : FILE_ATTRIBUTE_NORMAL;
        if (SetBasicInformation(copy, basic))
            return true;
        // A FAT drive mapped under Wine answers ERROR_GEN_FAILURE: on Linux the same drive
        // refuses the time and the bits with ENOSYS or EPERM, and the rewrite goes on there.
        const DWORD error = GetLastError();
        return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_INVALID_PARAMETER
            || error == ERROR_GEN_FAILURE;
    }

    // The access rights, given to the new content once it stands in the file's place, so that
    // rights the file inherited come from its own folder again and not from the temporary
    // folder. Until then it has the rights of this user's temporary folder, which let no one
    // else in; so a failure here never lets in anyone whom the file kept out.
    void GiveAccessRightsTo(const TWin32File& replaced) const
    {
        if (descriptor_ == nullptr)
            return;
        const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION
            | (inheritanceBlocked_ ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
        SetSecurityInfo(replaced.Get(), SE_FILE_OBJECT, what, nullptr, nullptr, accessList_, nullptr);
    }

private:
    DWORD attributes_ = 0;
    LARGE_INTEGER created_{};
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    PACL accessList_ = nullptr;
    bool inheritanceBlocked_ = false;
};

struct TSearchCloser {
    void operator()(HANDLE search) const { FindClose(search); }
};

struct THandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};

struct TLocalMemoryFreer {
    void operator()(void* memory) const { LocalFree(memory); }
};

// The SID that the token's information of class `which` begins with (TOKEN_USER and TOKEN_OWNER
// both begin with theirs), held in `buffer`; null when it cannot be read.
PSID TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS which, std::unique_ptr<char[]>& buffer)
{
    DWORD size = 0;
    GetTokenInformation(token, which, nullptr, 0, &size);
    if (size < sizeof(PSID))
        return nullptr;
    // new[] aligns for any type, as the structures with their pointers want.
    buffer.reset(new (std::nothrow) char[size]);
    if (buffer == nullptr || !GetTokenInformation(token, which, buffer.get(), size, &size))
        return nullptr;
    return which == TokenUser ? reinterpret_cast<const TOKEN_USER*>(buffer.get())->User.Sid
                              : reinterpret_cast<const TOKEN_OWNER*>(buffer.get())->Owner;
}

// Whether the file open as `file` belongs to the user this process runs for: its owner is the
// user of the process's token, or the owner that the token gives the files it creates (the
// Administrators group, for an elevated administrator). An owner that cannot be read counts as
// someone else's.
bool IsOwnedByThisUser(const TWin32File& file)
{
    // A drive that keeps no owners (FAT and exFAT: the USB sticks and GPS devices that the copy
    // beside the file is for) names some made-up owner for every file, and anyone who reaches it
    // may remove anything on it: there every copy counts as this user's, as Linux shows them.
    DWORD flags = 0;
    if (GetVolumeInformationByHandleW(file.Get(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)
        && (flags & FILE_PERSISTENT_ACLS) == 0)
        return true;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(
            file.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, TLocalMemoryFreer> heldDescriptor(descriptor);
    HANDLE token = nullptr;
    if (owner == nullptr || !IsValidSid(owner) || !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    const std::unique_ptr<std::remove_pointer_t<HANDLE>, THandleCloser> heldToken(token);
    std::unique_ptr<char[]> user;
    std::unique_ptr<char[]> creator;
    const PSID userSid = TokenSid(token, TokenUser, user);
    if (userSid != nullptr && EqualSid(owner, userSid))
        return true;
    const PSID creatorSid = TokenSid(token, TokenOwner, creator);
    return creatorSid != nullptr && EqualSid(owner, creatorSid);
}

// A folder held open, and its path.
struct TNamedFolder {
    TWin32File held;
    std::wstring path;
};

// The path of the entry `name` of `folder`; false when `name` is not UTF-8.
bool EntryPath(const TNamedFolder& folder, const std::string& name, std::wstring& path, std::string& reason)
{
    std::wstring wide;
    if (!ToWide(name, wide)) {
        reason = ReasonOf(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    path = JoinPath(folder.path, wide);
    return true;
}

bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The Windows calls of the safe replace (replacement_policy.h): files are found by their paths
// below a folder held open, so that the folder can be neither renamed nor removed meanwhile;
// a copy is held by sharing no writing with anyone, and takes the attributes, the time of
// creation and the access rights of the file it replaces.
struct TWin32Calls {
    using TFile = TWin32File;
    using TFolder = TNamedFolder;
    struct TTraits {
        TKeptTraits kept;
    };

    static bool HoldTarget(
        const std::string& path, TFolder& folder, std::string& name, std::string& failed_path, std::string& reason)
    {
        try {
            std::wstring wide;
            if (path.empty())
                return false;
            if (!ToWide(path, wide)) {
                reason = ReasonOf(ERROR_NO_UNICODE_TRANSLATION);
                return false;
            }
            const TWin32File target(
                CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            const std::optional<std::wstring> final_path = target.IsOpen() ? FinalPathOf(target) : std::nullopt;
            if (!final_path) {
                reason = LastSystemReason();
                return false;
            }
            const std::size_t separator = final_path->find_last_of(L"\\/");
            if (separator == std::wstring::npos || separator + 1 == final_path->size()) {
                reason = ReasonFor(TFileRefusal::NotAPlainFile);
                return false;
            }
            name = FromWide(final_path->substr(separator + 1));
            std::wstring folder_path = final_path->substr(0, separator + 1);
            // A drive's root keeps its backslash.
            if (folder_path.size() > 1 && folder_path[folder_path.size() - 2] != L':')
                folder_path.pop_back();
            folder.path = folder_path;
            // Held for listing, since a handle for attributes alone would bind no one to its
            // sharing; shared with no one who would remove or rename it.
            folder.held = TWin32File(CreateFileW(folder_path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            if (!folder.held.IsOpen()) {
                reason = LastSystemReason();
                failed_path = ForMessages(folder_path);
                return false;
            }
            return true;
        } catch (const std::bad_alloc&) {
            reason = OutOfMemoryReason();
            return false;
        }
    }

    static bool HoldFolder(const std::string& path, TFolder& folder, std::string& reason)
    {
        if (!ToWide(path, folder.path)) {
            reason = ReasonOf(ERROR_NO_UNICODE_TRANSLATION);
            return false;
        }
        folder.held = TWin32File(CreateFileW(folder.path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
            nullptr));
        if (!folder.held.IsOpen())
            reason = LastSystemReason();
        return folder.held.IsOpen();
    }

    static bool StatusOf(const TFile& file, TEntryStatus& status, std::string& reason)
    {
        BY_HANDLE_FILE_INFORMATION information;
        if (!file.Information(information)) {
            reason = LastSystemReason();
            return false;
        }
        status = TEntryStatus{};
        status.identity = IdentityOf(information);
        status.plain = !IsLinkOrFolder(information) && GetFileType(file.Get()) == FILE_TYPE_DISK;
        status.links = information.nNumberOfLinks;
        status.ours = IsOwnedByThisUser(file);
        status.readOnly = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        return true;
    }

    static TLookup StatusByName(
        const TFolder& folder, const std::string& name, TEntryStatus& status, std::string& reason)
    {
        std::wstring path;
        if (!EntryPath(folder, name, path, reason))
            return TLookup::Failed;
        const TWin32File entry = OpenToInspect(path);
        if (!entry.IsOpen()) {
            const DWORD error = GetLastError();
            reason = ReasonOf(error);
            return IsMissing(error) ? TLookup::Missing : TLookup::Failed;
        }
        return StatusOf(entry, status, reason) ? TLookup::Found : TLookup::Failed;
    }

    static TCreate CreateExclusive(
        const TFolder& folder, const std::string& name, TVisibility visibility, TFile& file, std::string& reason)
    {
        std::wstring path;
        if (!EntryPath(folder, name, path, reason))
            return TCreate::Failed;
        // The copy beside the target is hidden until it takes the file's attributes, just before
        // it takes the file's place.
        const DWORD attributes = visibility == TVisibility::Hidden ? FILE_ATTRIBUTE_HIDDEN : FILE_ATTRIBUTE_NORMAL;
        file = TWin32File(CreateFileW(path.c_str(), kCopyAccess, kCopySharing, nullptr, CREATE_NEW,
            attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.IsOpen())
            return TCreate::Created;
        const DWORD error = GetLastError();
        reason = ReasonOf(error);
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_SHARING_VIOLATION
            ? TCreate::NameTaken
            : TCreate::Failed;
    }

    static TTake TakeExisting(const TFolder& folder, const std::string& name, TFile& file, std::string& reason)
    {
        std::wstring path;
        if (!EntryPath(folder, name, path, reason))
            return TTake::Failed;
        // A link is opened as itself. Another run writing its copy shares no writing, so the
        // open fails and its copy stays as it is.
        file = TWin32File(CreateFileW(path.c_str(), kCopyAccess, kCopySharing, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.IsOpen())
            return TTake::Taken;
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            reason = ReasonFor(TFileRefusal::InUse);
            return TTake::HeldByAnotherRun;
        }
        reason = ReasonOf(error);
        return IsMissing(error) ? TTake::Missing : TTake::Failed;
    }

    static bool RemoveByName(const TFolder& folder, const std::string& name, std::string& reason)
    {
        std::wstring path;
        if (!EntryPath(folder, name, path, reason))
            return false;
        TWin32File entry(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (!entry.IsOpen()
            || !SetFileInformationByHandle(entry.Get(), FileDispositionInfo, &disposition, sizeof disposition)) {
            const DWORD error = GetLastError();
            reason = ReasonOf(error);
            return IsMissing(error);
        }
        return true;
    }

    // The handle is the file's own: its name goes with it, whatever became of the path.
    static void RemoveOpen(const TFolder&, const std::string&, TFile& file) { file.RemoveAndClose(); }

    static bool InspectTarget(
        const TFolder& folder, const std::string& name, TEntryStatus& status, TTraits& traits, std::string& reason)
    {
        std::wstring path;
        if (!EntryPath(folder, name, path, reason))
            return false;
        // Closed again before the replace: Windows replaces no file that is open.
        const TWin32File original = OpenToInspect(path);
        BY_HANDLE_FILE_INFORMATION information;
        if (!original.Information(information)) {
            reason = LastSystemReason();
            return false;
        }
        if (!StatusOf(original, status, reason))
            return false;
        traits.kept.ReadFrom(original, information);
        return true;
    }

    // Who may write the file is in its access rights, which the rename itself checks.
    static bool MayWrite(const TFolder&, const std::string&, std::string&) { return true; }

    static bool GiveTraits(const TTraits& traits, TFile& file)
    {
        return traits.kept.GiveAttributesTo(file) || file.Failed();
    }

    static bool Flush(TFile& file) { return file.Flush() && file.HoldsAllWritten(); }

    static bool CopyContent(const TFolder&, const std::string&, const TFile& from, TFile& to, std::string& reason)
    {
        constexpr DWORD kBlockSize = DWORD{1} << 20;
        const std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
        LARGE_INTEGER start{};
        if (block == nullptr) {
            reason = OutOfMemoryReason();
            return false;
        }
        if (!SetFilePointerEx(from.Get(), start, nullptr, FILE_BEGIN)) {
            reason = LastSystemReason();
            return false;
        }
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(from.Get(), block.get(), kBlockSize, &got, nullptr)) {
                reason = LastSystemReason();
                return false;
            }
            if (got == 0)
                return true;
            if (!to.Write(block.get(), got)) {
                reason = to.FailureReason();
                return false;
            }
        }
    }

    static TMove Rename(const TFolder& from_folder, const std::string& from_name, const TFolder& to_folder,
        const std::string& to_name, std::string& reason)
    {
        std::wstring from;
        std::wstring to;
        if (!EntryPath(from_folder, from_name, from, reason) || !EntryPath(to_folder, to_name, to, reason))
            return TMove::Failed;
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return TMove::Done;
        const DWORD error = GetLastError();
        reason = ReasonOf(error);
        if (error == ERROR_NOT_SAME_DEVICE)
            return TMove::OtherVolume;
        // A file that another program holds open is refused as a sharing violation, or as
        // access denied when the holder lets others delete it.
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
            || error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
        return held ? TMove::TargetHeld : TMove::Failed;
    }

    // The handle now holds the new content in the file's place.
    static void AfterReplace(const TFolder&, const TTraits& traits, TFile& file)
    {
        traits.kept.GiveAccessRightsTo(file);
    }

    static std::vector<std::string> Names(const TFolder& folder)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found;
        const HANDLE first = FindFirstFileW(JoinPath(folder.path, L"*").c_str(), &found);
        if (first == INVALID_HANDLE_VALUE)
            return names;
        const std::unique_ptr<std::remove_pointer_t<HANDLE>, TSearchCloser> search(first);
        do {
            const std::wstring_view name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(FromWide(found.cFileName));
        } while (FindNextFileW(search.get(), &found));
        return names;
    }

    static void RemoveLeftover(const TFolder& folder, const std::string& name)
    {
        std::wstring path;
        std::string ignored;
        if (!EntryPath(folder, name, path, ignored))
            return;
        // Shared with no one: a run that is still writing its copy holds it, and the open
        // fails; one that was killed holds nothing.
        TWin32File leftover(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL, 0, nullptr,
            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        // The folder may be shared (a network drive, a stick passed round), and a copy that
        // another user's run left is theirs to clear away, as on Linux.
        if (IsPlainFileOfOneName(leftover) && IsOwnedByThisUser(leftover))
            leftover.RemoveAndClose();
    }

    static std::string PathForMessages(const TFolder& folder, const std::string& name)
    {
        std::wstring path;
        std::string ignored;
        return EntryPath(folder, name, path, ignored) ? ForMessages(path) : name;
    }

    static std::string NotOpenReason() { return ReasonOf(ERROR_INVALID_HANDLE); }
    static std::string OutOfMemoryReason() { return ReasonOf(ERROR_NOT_ENOUGH_MEMORY); }
};

} // namespace

TAttributeCopyFault::TAttributeCopyFault(DWORD error)
{
    attributeCopyFault = error;
}

TAttributeCopyFault::~TAttributeCopyFault()
{
    attributeCopyFault = ERROR_SUCCESS;
}

std::unique_ptr<TFileReplacement::TImpl> TFileReplacement::TImpl::Make(std::string temporary_folder, TWaitTurn wait)
{
    return std::make_unique<TReplacementPolicy<TWin32Calls>>(std::move(temporary_folder), std::move(wait));
}
