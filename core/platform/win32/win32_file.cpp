#include "core/platform/win32/win32_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <knownfolders.h>
#include <shlobj.h>

// Measures first, then converts into a string of that exact length. Malformed UTF-8 fails instead
// of being replaced, so a bad name cannot turn into a different one. Empty input succeeds early
// because MultiByteToWideChar refuses a length of zero.
bool ToWide(const std::string& utf8, std::wstring& wide)
{
    wide.clear();
    if (utf8.empty())
        return true;
    if (utf8.size() > INT_MAX)
        return false;
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length) == length;
}

// An empty result means either empty input or a failed conversion. With no flags set, an unpaired
// surrogate becomes U+FFFD, so a name holding one does not convert back to itself.
std::string FromWide(const std::wstring& wide)
{
    if (wide.empty() || wide.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

TWin32File::~TWin32File()
{
    Close();
}

TWin32File::TWin32File(TWin32File&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)), written_(std::exchange(other.written_, 0))
{
    failureReason_ = std::move(other.failureReason_);
}

TWin32File& TWin32File::operator=(TWin32File&& other) noexcept
{
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        written_ = std::exchange(other.written_, 0);
        failureReason_ = std::move(other.failureReason_);
    }
    return *this;
}

// Returns false so that a failing method can note the reason and give its result in one statement.
bool TWin32File::Failed()
{
    failureReason_ = LastSystemReason();
    return false;
}

void TWin32File::NoteFailure(std::string reason)
{
    failureReason_ = std::move(reason);
}

// Returns the bytes read, 0 at the end of the file, or -1 on failure or a closed handle. One call
// asks for at most 1 GiB, since a DWORD cannot hold every size_t, so callers must loop for more.
long long TWin32File::Read(char* data, std::size_t size)
{
    DWORD got = 0;
    const DWORD wanted = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
    if (!IsOpen() || !ReadFile(handle_, data, wanted, &got, nullptr))
        return -1;
    return got;
}

bool TWin32File::Write(const char* data, std::size_t size)
{
    if (!IsOpen())
        return false;
    while (size > 0) {
        const DWORD chunk = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle_, data, chunk, &written, nullptr))
            return Failed();
        written_ += written;
        // A file on a disk takes a whole write unless the disk is full: a nearly full FAT drive
        // takes part of one, then "takes" the next without storing it.
        if (written < chunk) {
            SetLastError(ERROR_DISK_FULL);
            return Failed();
        }
        data += written;
        size -= written;
    }
    return true;
}

bool TWin32File::Flush()
{
    return (IsOpen() && FlushFileBuffers(handle_)) || Failed();
}

bool TWin32File::HoldsAllWritten()
{
    LARGE_INTEGER size{};
    if (!IsOpen() || !GetFileSizeEx(handle_, &size))
        return Failed();
    if (static_cast<unsigned long long>(size.QuadPart) == written_)
        return true;
    // The drive lost bytes that every call said it had taken: a full disk that would not say so.
    SetLastError(ERROR_DISK_FULL);
    return Failed();
}

// A closed file answers false, so a caller such as HoldFolder can test the open and the query
// together.
bool TWin32File::Information(BY_HANDLE_FILE_INFORMATION& information) const
{
    return IsOpen() && GetFileInformationByHandle(handle_, &information);
}

// The handle must have been opened with DELETE access. The mark takes effect once the handles are
// closed; a folder that still has entries refuses it and stays, while the handle is closed either
// way.
void TWin32File::RemoveAndClose()
{
    if (!IsOpen())
        return;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle_, FileDispositionInfo, &disposition, sizeof disposition);
    Close();
}

bool TWin32File::Close()
{
    if (!IsOpen())
        return true;
    // The member is reset before the outcome is known, so even a failed close is not tried twice
    // on the same handle.
    return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
}

TFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information)
{
    // Times count 100 ns since 1601.
    const unsigned long long written
        = (static_cast<unsigned long long>(information.ftLastWriteTime.dwHighDateTime) << 32)
        | information.ftLastWriteTime.dwLowDateTime;
    TFileIdentity identity;
    identity.device = information.dwVolumeSerialNumber;
    identity.inode = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    identity.size = static_cast<long long>(
        (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
    // 10,000,000 ticks make a second: 10,000,001 ticks give 1 second and 100 nanoseconds. The
    // seconds still count from 1601, not from 1970.
    identity.modified_seconds = static_cast<long long>(written / 10000000);
    identity.modified_nanoseconds = static_cast<long long>(written % 10000000) * 100;
    return identity;
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it must be ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/')
        return folder + name;
    return folder + L'\\' + name;
}

bool IdentifyOpenFile(std::FILE* file, TFileIdentity& identity)
{
    if (file == nullptr)
        return false;
    // The handle is only borrowed: the stream still owns it, so it is not closed here.
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION information;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information))
        return false;
    identity = IdentityOf(information);
    return true;
}

long long ReadFileAt(std::FILE* file, unsigned long long offset, char* data, std::size_t size)
{
    const auto handle
        = file == nullptr ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    // The offset goes with the call; the stream reads its own way, unbuffered, from wherever
    // it stands, so the handle's position that this moves is not its concern.
    OVERLAPPED at{};
    // The offset is split into 32-bit halves: 4294967301 becomes 5 here and 1 in OffsetHigh.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD wanted = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    // Given an explicit offset, a read at or past the end fails with ERROR_HANDLE_EOF instead of
    // succeeding with no bytes; it is turned into the usual 0.
    if (!ReadFile(handle, data, wanted, &got, &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return got;
}

std::FILE* OpenForReadingNoWait(const std::string& path, std::string* reason)
{
    const auto failed = [reason](std::string why) -> std::FILE* {
        if (reason != nullptr)
            *reason = std::move(why);
        return nullptr;
    };
    std::wstring wide;
    if (path.empty())
        return nullptr;
    if (!ToWide(path, wide))
        return failed(ReasonOf(ERROR_NO_UNICODE_TRANSLATION));
    // A folder opens too (backup semantics), as on POSIX; its first read fails. Other programs
    // keep every right to the file: they may even replace it, which the replace later notices.
    TWin32File file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.IsOpen())
        return failed(LastSystemReason());
    // A pipe's reads wait for a writer, and a device (NUL, CON, COM1, which every folder holds
    // under those names) may never end.
    if (GetFileType(file.Get()) != FILE_TYPE_DISK)
        return failed(std::string(ReasonFor(TFileRefusal::NotAPlainFile)));
    // Until this succeeds, `file` still owns the handle and closes it on return. Binary mode keeps
    // line ends and Ctrl+Z as they are.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_RDONLY | _O_BINARY);
    if (descriptor < 0)
        return failed(std::generic_category().message(errno));
    // The descriptor owns the handle from here on.
    static_cast<void>(file.Release());
    std::FILE* stream = _fdopen(descriptor, "rb");
    if (stream == nullptr) {
        // The message is taken before _close, which may change errno and which also closes the
        // handle underneath.
        const std::string why = std::generic_category().message(errno);
        _close(descriptor);
        return failed(why);
    }
    return stream;
}

std::string SystemTemporaryFolder()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    // On success the length leaves out the closing null; when the buffer is too small it is the
    // size needed, null included. Only the second case can exceed the buffer.
    if (length > folder.size()) {
        folder.resize(length);
        length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    }
    // A failed call, or a path that outgrew the buffer again, leaves the string empty, which
    // IsFolder rejects, so the fallback below takes over.
    folder.resize(length < folder.size() ? length : 0);
    // GetTempPath gives TMP or TEMP without looking whether they name a folder: one that does
    // not leaves the user's own temporary folder, where Windows keeps it by default, made when
    // missing.
    if (!IsFolder(folder)) {
        PWSTR local = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local))) {
            folder = JoinPath(local, L"Temp");
            CreateDirectoryW(folder.c_str(), nullptr);
        }
        CoTaskMemFree(local);
    }
    // Without its closing backslash, as paths of folders are joined; a drive's root keeps it.
    if (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return FromWide(folder);
}

// Creates nothing and changes no rights: it accepts an existing folder and returns its path as
// given. `error` may be null.
std::optional<std::string> EnsureUserPrivateFolder(const std::string& temporary_folder, TFileError* error)
{
    std::wstring wide;
    if (!ToWide(temporary_folder, wide) || !IsFolder(wide)) {
        if (error != nullptr)
            *error = {temporary_folder, ReasonOf(ERROR_DIRECTORY)};
        return std::nullopt;
    }
    return temporary_folder;
}

std::string ReasonOf(DWORD error)
{
    wchar_t* text = nullptr;
    // The system allocates the text, hence the pointer to a pointer and the LocalFree below.
    // Inserts are ignored because no arguments are there to fill them.
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason(text != nullptr ? text : L"", length);
    LocalFree(text);
    // The system's text ends its line itself.
    while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' || reason.back() == L' '))
        reason.pop_back();
    // A code without a system text leaves length 0 and ends up here, so the reason is still not
    // empty.
    if (reason.empty())
        return "Error " + std::to_string(error);
    return FromWide(reason);
}

std::string LastSystemReason()
{
    return ReasonOf(GetLastError());
}
