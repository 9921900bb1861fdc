#include "app/win32/registry_key.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/platform/win32/win32_file.h"

namespace {

// Another program may change a value between the call that tells its size and the call that
// fetches it; a value that keeps growing under us is given up on after a few tries.
constexpr int kFetchTries = 4;

struct TStoredData {
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// The type and every byte of the value; false when the registry would not hand them over.
bool FetchData(HKEY key, const wchar_t* name, DWORD size, TStoredData& stored)
{
    for (int attempt = 0; attempt < kFetchTries; ++attempt) {
        try {
            // One character more than told, so that the buffer is never null: with a null buffer
            // the registry reports success for any size instead of saying it has more.
            stored.bytes.resize(std::size_t(size) + sizeof(wchar_t));
        } catch (const std::bad_alloc&) {
            return false;
        }
        DWORD fetched = static_cast<DWORD>(stored.bytes.size());
        const LSTATUS status = RegQueryValueExW(key, name, nullptr, &stored.type, stored.bytes.data(), &fetched);
        if (status == ERROR_SUCCESS) {
            stored.bytes.resize(fetched);
            return true;
        }
        if (status != ERROR_MORE_DATA)
            return false;
        size = fetched;
    }
    return false;
}

// The text in `bytes`: whole UTF-16 characters up to the first zero. A stray last byte of an
// odd size and a missing terminator are both taken in their stride.
std::wstring TextOf(const std::vector<BYTE>& bytes)
{
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    const std::size_t end = text.find(L'\0');
    if (end != std::wstring::npos)
        text.resize(end);
    return text;
}

// The size of a value as the program's texts count it, one byte a character: a text is
// stored in UTF-16, two bytes a character, and a short text ("123" and its zero) is a
// number's size however the registry keeps it.
DWORD NarrowSize(DWORD type, DWORD size)
{
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
        return (size + 1) / sizeof(wchar_t);
    return size;
}

} // namespace

std::wstring FaultText(TRegistryFault fault, const std::wstring& name)
{
    switch (fault) {
    case TRegistryFault::InvalidDataType: return L"Invalid data type for '" + name + L"'";
    case TRegistryFault::FailedToGetData: return L"Failed to get data for '" + name + L"'";
    case TRegistryFault::FailedToSetData: return L"Failed to set data for '" + name + L"'";
    }
    return {};
}

TRegistryKey::TRegistryKey(const std::wstring& path, TReport report) : report_(std::move(report))
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
            nullptr, &key, nullptr)
        == ERROR_SUCCESS)
        key_ = key;
}

TRegistryKey::~TRegistryKey()
{
    if (key_ != nullptr)
        RegCloseKey(key_);
}

void TRegistryKey::Report(TRegistryFault fault, const wchar_t* name) const
{
    if (report_)
        report_(FaultText(fault, name));
}

std::optional<std::wstring> TRegistryKey::ReadString(const wchar_t* name)
{
    // A value exists when the registry can tell its size; one that it cannot is taken as absent.
    DWORD size = 0;
    if (!IsOpen() || RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    TStoredData stored;
    if (!FetchData(key_, name, size, stored)) {
        Report(TRegistryFault::FailedToGetData, name);
        return std::nullopt;
    }
    if (stored.bytes.empty())
        return std::wstring();
    // Environment references in REG_EXPAND_SZ stay as they are: the user typed the text.
    if (stored.type != REG_SZ && stored.type != REG_EXPAND_SZ) {
        Report(TRegistryFault::InvalidDataType, name);
        return std::nullopt;
    }
    return TextOf(stored.bytes);
}

std::optional<std::int32_t> TRegistryKey::ReadInteger(const wchar_t* name)
{
    if (!IsOpen() || RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return std::nullopt;
    // Only 4 bytes are fetched: a longer value of any type, a 64-bit number among them, cannot be.
    // When they do not hold it all, the registry still tells the value's type and whole size.
    DWORD type = REG_NONE;
    BYTE bytes[sizeof(std::int32_t)] = {};
    DWORD size = sizeof(bytes);
    const LSTATUS status = RegQueryValueExW(key_, name, nullptr, &type, bytes, &size);
    if ((status != ERROR_SUCCESS && status != ERROR_MORE_DATA) || NarrowSize(type, size) > sizeof(bytes)) {
        Report(TRegistryFault::FailedToGetData, name);
        return std::nullopt;
    }
    if (status != ERROR_SUCCESS || type != REG_DWORD) {
        Report(TRegistryFault::InvalidDataType, name);
        return std::nullopt;
    }
    // The bytes as stored, lowest first; a shorter value leaves its high bytes zero.
    std::uint32_t bits = 0;
    for (DWORD i = 0; i < size; ++i)
        bits |= std::uint32_t(bytes[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

std::optional<bool> TRegistryKey::ReadBool(const wchar_t* name)
{
    const std::optional<std::int32_t> number = ReadInteger(name);
    if (!number)
        return std::nullopt;
    return *number != 0;
}

bool TRegistryKey::WriteString(const wchar_t* name, const std::wstring& value)
{
    return Write(name, REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

bool TRegistryKey::WriteInteger(const wchar_t* name, std::int32_t value)
{
    const DWORD bits = static_cast<DWORD>(value);
    return Write(name, REG_DWORD, &bits, sizeof(bits));
}

bool TRegistryKey::WriteBool(const wchar_t* name, bool value)
{
    return WriteInteger(name, value ? 1 : 0);
}

bool TRegistryKey::Write(const wchar_t* name, DWORD type, const void* data, std::size_t size)
{
    if (IsOpen() && size <= MAXDWORD
        && RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size))
            == ERROR_SUCCESS)
        return true;
    Report(TRegistryFault::FailedToSetData, name);
    return false;
}

namespace {

std::wstring WideName(const char* name)
{
    return std::wstring(name, name + std::strlen(name));
}

} // namespace

std::optional<std::string> TRegistryKey::ReadString(const char* name)
{
    const std::optional<std::wstring> text = ReadString(WideName(name).c_str());
    if (!text)
        return std::nullopt;
    return FromWide(*text);
}

std::optional<std::int32_t> TRegistryKey::ReadInteger(const char* name)
{
    return ReadInteger(WideName(name).c_str());
}

bool TRegistryKey::WriteString(const char* name, const std::string& value)
{
    const std::wstring wideName = WideName(name);
    std::wstring text;
    if (!ToWide(value, text)) {
        Report(TRegistryFault::FailedToSetData, wideName.c_str());
        return false;
    }
    return WriteString(wideName.c_str(), text);
}

bool TRegistryKey::WriteInteger(const char* name, std::int32_t value)
{
    return WriteInteger(WideName(name).c_str(), value);
}
