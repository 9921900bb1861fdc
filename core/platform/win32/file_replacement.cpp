#include "core/platform/file_replacement.h"

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <aclapi.h>
#include <windows.h>

#include "core/platform/beside_copy.h"
#include "core/platform/win32/attribute_copy_fault.h"
#include "core/platform/win32/win32_file.h"

namespace {

// The name the program has always used, which GetTempFileName forms from the first three
// letters of its name, the number 1 and the extension TMP.
constexpr const wchar_t* kTemporaryFileName = L"tav1.TMP";
// Names with a random end that another run took meanwhile are tried again, up to this often.
constexpr int kBesideAttempts = 100;
// Another program that holds the GPX file (a virus scanner, an indexer, a GPS tool saving it)
// usually lets go within moments: the replace tries again for about a second before it gives up.
constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplaceRetryMilliseconds = 100;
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

// Whether the file open as `file` belongs to the user this process runs for: its owner is the
// user of the process's token. An owner that cannot be read counts as someone else's.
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
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER))
        return false;
    // new[] aligns for any type, as TOKEN_USER with its pointer wants.
    const std::unique_ptr<char[]> user(new (std::nothrow) char[size]);
    return user != nullptr && GetTokenInformation(token, TokenUser, user.get(), size, &size)
        && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.get())->User.Sid);
}

// Copies the whole content of `from` to `to`; false on any read or write failure.
bool CopyContent(const TWin32File& from, TWin32File& to)
{
    constexpr DWORD kBlockSize = DWORD{1} << 20;
    const std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
    LARGE_INTEGER start{};
    if (block == nullptr || !SetFilePointerEx(from.Get(), start, nullptr, FILE_BEGIN))
        return false;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from.Get(), block.get(), kBlockSize, &got, nullptr))
            return false;
        if (got == 0)
            return true;
        if (!to.Write(block.get(), got))
            return false;
    }
}

} // namespace

TAttributeCopyFault::TAttributeCopyFault(DWORD error)
{
    attributeCopyFault = error;
}

TAttributeCopyFault::~TAttributeCopyFault()
{
    attributeCopyFault = ERROR_SUCCESS;
}

class TWin32Replacement final : public TFileReplacement::TImpl {
public:
    TWin32Replacement(std::string temporary_folder, TWaitTurn wait)
        : temporaryFolder_(std::move(temporary_folder)), wait_(std::move(wait))
    {
    }
    ~TWin32Replacement() override
    {
        // Copies that did not take the file's place go; one that did is no longer open.
        file_.RemoveAndClose();
        beside_.RemoveAndClose();
    }
    TWin32Replacement(const TWin32Replacement&) = delete;
    TWin32Replacement& operator=(const TWin32Replacement&) = delete;

    bool SetTarget(const std::string& path, const TFileIdentity& read) override;
    TCreated Create() override;
    TWin32File& file() override { return file_; }
    TResult Replace() override;
    std::string CopyPath() const override { return FromWide(temporaryPath_); }

private:
    enum class TMove { Done, OtherVolume, Failed };

    TResult ReplaceFromBeside(const TKeptTraits& traits);
    TMove MoveIntoPlace(const std::wstring& from);
    bool TargetUnchanged() const;
    // Creates the copy beside the target under a fresh name.
    bool CreateBeside();
    // Removes the copies beside the target that runs left when they were killed.
    void RemoveLeftoversBeside() const;
    // Messages name the file as the user gave it.
    const std::string& TargetForMessages() const { return givenPath_; }
    static std::string Refused(TFileRefusal refusal) { return std::string(ReasonFor(refusal)); }

    std::string temporaryFolder_;
    TWaitTurn wait_;
    std::wstring temporaryPath_;
    TWin32File file_;

    std::string givenPath_;
    std::wstring targetPath_;
    std::wstring targetFolderPath_;
    std::wstring targetName_;
    // The target's folder, held so that it can be neither renamed nor removed before the replace.
    TWin32File targetFolder_;
    TFileIdentity read_;
    TWin32File beside_;
    std::wstring besidePath_;
};

std::unique_ptr<TFileReplacement::TImpl> TFileReplacement::TImpl::Make(std::string temporary_folder, TWaitTurn wait)
{
    return std::make_unique<TWin32Replacement>(std::move(temporary_folder), std::move(wait));
}

bool TWin32Replacement::SetTarget(const std::string& path, const TFileIdentity& read)
{
    givenPath_ = path;
    try {
        std::wstring wide;
        if (path.empty())
            return false;
        if (!ToWide(path, wide))
            return Fail(false, path, ReasonOf(ERROR_NO_UNICODE_TRANSLATION));
        // Links are followed here, once; from now on the file's own path is used.
        const TWin32File target(
            CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION information;
        if (!target.Information(information))
            return Fail(false, path, LastSystemReason());
        // The file opened for reading must be the one at the end of the links: a link changed
        // in between would make another file the target.
        if (!IdentityOf(information).SameFile(read))
            return Fail(false, path, Refused(TFileRefusal::ChangedSinceRead));
        const std::optional<std::wstring> final_path = FinalPathOf(target);
        if (!final_path)
            return Fail(false, path, LastSystemReason());
        const std::size_t separator = final_path->find_last_of(L"\\/");
        if (separator == std::wstring::npos || separator + 1 == final_path->size())
            return Fail(false, path, Refused(TFileRefusal::NotAPlainFile));
        targetPath_ = *final_path;
        targetName_ = final_path->substr(separator + 1);
        targetFolderPath_ = final_path->substr(0, separator + 1);
        if (targetFolderPath_.size() > 1 && targetFolderPath_[targetFolderPath_.size() - 2] != L':')
            targetFolderPath_.pop_back();
    } catch (const std::bad_alloc&) {
        return Fail(false, path, ReasonOf(ERROR_NOT_ENOUGH_MEMORY));
    }
    // Held for listing, since a handle for attributes alone would bind no one to its sharing.
    targetFolder_ = TWin32File(CreateFileW(targetFolderPath_.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!targetFolder_.IsOpen()) {
        const std::string reason = LastSystemReason();
        return Fail(false, ForMessages(targetFolderPath_), reason);
    }
    read_ = read;
    RemoveLeftoversBeside();
    return true;
}

TFileReplacement::TCreated TWin32Replacement::Create()
{
    TFileError folderError;
    const std::optional<std::string> folder = EnsureUserPrivateFolder(temporaryFolder_, &folderError);
    if (!folder)
        return Fail(TCreated::Failed, folderError.path, folderError.reason);
    std::wstring wide_folder;
    if (!ToWide(*folder, wide_folder))
        return Fail(TCreated::Failed, *folder, ReasonOf(ERROR_NO_UNICODE_TRANSLATION));
    try {
        temporaryPath_ = JoinPath(wide_folder, kTemporaryFileName);
    } catch (const std::bad_alloc&) {
        return Fail(TCreated::Failed, *folder, ReasonOf(ERROR_NOT_ENOUGH_MEMORY));
    }
    // A link at the name is opened as itself, and refused below. Another run writing its copy
    // under the same name shares no writing, so the open fails and its copy stays as it is;
    // this run waits a bounded while for that run to put its copy in place. Each try opens the
    // name afresh: the file that the other run held has become that run's GPX file by then.
    const ULONGLONG deadline
        = GetTickCount64() + std::chrono::duration_cast<std::chrono::milliseconds>(kTemporaryCopyWait).count();
    for (;;) {
        file_ = TWin32File(CreateFileW(temporaryPath_.c_str(), kCopyAccess, kCopySharing, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file_.IsOpen())
            break;
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION || GetTickCount64() >= deadline)
            return Fail(TCreated::Failed, CopyPath(),
                error == ERROR_SHARING_VIOLATION ? Refused(TFileRefusal::InUse) : ReasonOf(error));
        if (!wait_(kWaitLookInterval))
            return TCreated::Cancelled;
    }
    BY_HANDLE_FILE_INFORMATION information;
    FILE_END_OF_FILE_INFO empty{};
    // A copy written over the file being read would empty it. Never removed: it may be
    // anything but our own copy.
    if (!IsPlainFileOfOneName(file_)) {
        file_.Close();
        return Fail(TCreated::Failed, CopyPath(), Refused(TFileRefusal::NotAPlainFile));
    }
    if (!file_.Information(information) || IdentityOf(information).SameFile(read_)) {
        file_.Close();
        return Fail(TCreated::Failed, CopyPath(), Refused(TFileRefusal::FileBeingRead));
    }
    if (!SetFileInformationByHandle(file_.Get(), FileEndOfFileInfo, &empty, sizeof empty)) {
        const std::string reason = LastSystemReason();
        file_.Close();
        return Fail(TCreated::Failed, CopyPath(), reason);
    }
    return TCreated::Created;
}

TFileReplacement::TResult TWin32Replacement::Replace()
{
    TKeptTraits traits;
    BY_HANDLE_FILE_INFORMATION target;
    {
        // Closed again before the replace: Windows replaces no file that is open.
        const TWin32File original = OpenToInspect(targetPath_);
        if (!file_.IsOpen())
            return Fail(TResult::WriteFailed, CopyPath(), ReasonOf(ERROR_INVALID_HANDLE));
        if (!original.Information(target))
            return Fail(TResult::ReplaceFailed, TargetForMessages(), LastSystemReason());
        if (IsLinkOrFolder(target))
            return Fail(TResult::ReplaceFailed, TargetForMessages(), Refused(TFileRefusal::NotAPlainFile));
        if (IdentityOf(target) != read_)
            return Fail(TResult::ReplaceFailed, TargetForMessages(), Refused(TFileRefusal::ChangedSinceRead));
        if ((target.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
            return Fail(TResult::ReplaceFailed, TargetForMessages(), Refused(TFileRefusal::ReadOnly));
        traits.ReadFrom(original, target);
    }

    BY_HANDLE_FILE_INFORMATION copy;
    if (!file_.Information(copy)) {
        const std::string reason = LastSystemReason();
        return Fail(TResult::WriteFailed, CopyPath(), reason);
    }
    if (copy.dwVolumeSerialNumber != target.dwVolumeSerialNumber)
        return ReplaceFromBeside(traits);
    if (!traits.GiveAttributesTo(file_)) {
        const std::string reason = LastSystemReason();
        return Fail(TResult::WriteFailed, CopyPath(), reason);
    }
    if (!file_.Flush())
        return Fail(TResult::WriteFailed, CopyPath(), file_.FailureReason());
    switch (MoveIntoPlace(temporaryPath_)) {
    case TMove::Done:
        // The handle now holds the new content in the file's place.
        traits.GiveAccessRightsTo(file_);
        file_.Close();
        return TResult::Replaced;
    case TMove::OtherVolume:
        // Two volumes that tell the same serial number, or one reached by two paths.
        return ReplaceFromBeside(traits);
    case TMove::Failed: break;
    }
    return TResult::ReplaceFailed;
}

TFileReplacement::TResult TWin32Replacement::ReplaceFromBeside(const TKeptTraits& traits)
{
    if (!CreateBeside()) {
        const std::string reason = LastSystemReason();
        return Fail(TResult::ReplaceFailed, ForMessages(besidePath_), reason);
    }
    if (!CopyContent(file_, beside_)) {
        const std::string reason = beside_.FailureReason().empty() ? LastSystemReason() : beside_.FailureReason();
        return Fail(TResult::WriteFailed, ForMessages(besidePath_), reason);
    }
    if (!traits.GiveAttributesTo(beside_)) {
        const std::string reason = LastSystemReason();
        return Fail(TResult::WriteFailed, ForMessages(besidePath_), reason);
    }
    if (!beside_.Flush())
        return Fail(TResult::WriteFailed, ForMessages(besidePath_), beside_.FailureReason());
    if (MoveIntoPlace(besidePath_) != TMove::Done)
        return TResult::ReplaceFailed;
    traits.GiveAccessRightsTo(beside_);
    beside_.Close();
    return TResult::Replaced;
}

// One rename that replaces the target in one step: never a removal followed by a move.
TWin32Replacement::TMove TWin32Replacement::MoveIntoPlace(const std::wstring& from)
{
    for (int attempt = 1;; ++attempt) {
        if (!TargetUnchanged()) {
            Fail(false, TargetForMessages(), Refused(TFileRefusal::ChangedSinceRead));
            return TMove::Failed;
        }
        if (MoveFileExW(from.c_str(), targetPath_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return TMove::Done;
        const DWORD error = GetLastError();
        if (error == ERROR_NOT_SAME_DEVICE)
            return TMove::OtherVolume;
        // A file that another program holds open is refused as a sharing violation, or as
        // access denied when the holder lets others delete it.
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
            || error == ERROR_ACCESS_DENIED || error == ERROR_USER_MAPPED_FILE;
        if (!held || attempt == kReplaceAttempts) {
            Fail(false, TargetForMessages(), ReasonOf(error));
            return TMove::Failed;
        }
        Sleep(kReplaceRetryMilliseconds);
    }
}

bool TWin32Replacement::TargetUnchanged() const
{
    const TWin32File target = OpenToInspect(targetPath_);
    BY_HANDLE_FILE_INFORMATION information;
    // A file made read-only since the replace began is not replaced.
    return target.Information(information) && !IsLinkOrFolder(information) && IdentityOf(information) == read_
        && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
}

bool TWin32Replacement::CreateBeside()
{
    try {
        const std::string target = FromWide(targetName_);
        for (int attempt = 0; attempt < kBesideAttempts; ++attempt) {
            std::wstring name;
            if (!ToWide(BesideCopyName(target, RandomNameEnd()), name))
                return false;
            besidePath_ = JoinPath(targetFolderPath_, name);
            // Hidden until it takes the file's attributes, just before it takes the file's place.
            beside_ = TWin32File(CreateFileW(besidePath_.c_str(), kCopyAccess, kCopySharing, nullptr, CREATE_NEW,
                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            if (beside_.IsOpen())
                return true;
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
                return false;
        }
    } catch (const std::exception&) {
        // No memory for a name, or no source of random names.
    }
    return false;
}

void TWin32Replacement::RemoveLeftoversBeside() const
{
    try {
        const std::string target = FromWide(targetName_);
        WIN32_FIND_DATAW found;
        const HANDLE first
            = FindFirstFileW(JoinPath(targetFolderPath_, L"." + targetName_ + L".tavorine*.TMP").c_str(), &found);
        if (first == INVALID_HANDLE_VALUE)
            return;
        const std::unique_ptr<std::remove_pointer_t<HANDLE>, TSearchCloser> search(first);
        do {
            if (!IsBesideCopyName(target, FromWide(found.cFileName)))
                continue;
            // Shared with no one: a run that is still writing its copy holds it, and the open
            // fails; one that was killed holds nothing.
            TWin32File leftover(CreateFileW(JoinPath(targetFolderPath_, found.cFileName).c_str(),
                DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                nullptr));
            // The folder may be shared (a network drive, a stick passed round), and a copy that
            // another user's run left is theirs to clear away, as on Linux.
            if (IsPlainFileOfOneName(leftover) && IsOwnedByThisUser(leftover))
                leftover.RemoveAndClose();
        } while (FindNextFileW(search.get(), &found));
    } catch (const std::bad_alloc&) {
    }
}
