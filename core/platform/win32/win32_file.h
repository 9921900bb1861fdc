#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include <windows.h>

#include "core/platform/file_layer.h"

// The Windows side of the file layer (file_layer.h), and what the Windows file code of core/
// and service/ shares: handles that close themselves, checked writes, and the program's paths,
// which are UTF-8, turned into the UTF-16 of the wide file functions at the call, so that a
// name in any script opens whatever the system's code page. File contents are never converted.
// Only the Windows build has it.

// The UTF-16 form of the UTF-8 text `utf8`; false when `utf8` is not UTF-8.
bool ToWide(const std::string& utf8, std::wstring& wide);
// The UTF-8 form of the UTF-16 text `wide`.
std::string FromWide(const std::wstring& wide);

// A file or folder handle, closed when the object goes.
class TWin32File final : public TOutputFile {
public:
    TWin32File() = default;
    // Takes `handle`, as CreateFileW gives it (INVALID_HANDLE_VALUE for none).
    explicit TWin32File(HANDLE handle) : handle_(handle) { }
    ~TWin32File() override;
    TWin32File(TWin32File&& other) noexcept;
    TWin32File& operator=(TWin32File&& other) noexcept;
    TWin32File(const TWin32File&) = delete;
    TWin32File& operator=(const TWin32File&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return handle_; }

    // Writes all of `data`, or reports failure.
    bool Write(const char* data, std::size_t size) override;
    // Reads up to `size` bytes; the count, 0 at the end, -1 on failure.
    long long Read(char* data, std::size_t size);
    // Flushes the content and the file's entry to the disk; the file stays open.
    bool Flush();
    // Whether the file is as long as everything written through this handle, as the drive
    // reports it: a drive that drops writes it said it took fails here. Only for a file written
    // from its start.
    bool HoldsAllWritten();
    bool Information(BY_HANDLE_FILE_INFORMATION& information) const;
    // Removes the file while it is still held, so that its name goes with the handle and
    // nothing else can be taken for it; the handle needs the right to delete.
    void RemoveAndClose();
    // Closes now; false when the system reports that the close failed.
    bool Close() override;
    // Gives up the handle without closing it.
    HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    // Notes why this file failed (FailureReason): the reason GetLastError gives, or `reason`.
    // Failed gives false, for the caller to return.
    bool Failed();
    void NoteFailure(std::string reason);

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    // How much was written through this handle.
    unsigned long long written_ = 0;
};

TFileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information);

// The system's words for the error `error` (FormatMessage), without the line end.
std::string ReasonOf(DWORD error);

// Whether `path` is a folder.
bool IsFolder(const std::wstring& path);

// `name` inside `folder`.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);
