#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/common/main_settings.h"

// Why a stored setting could not be used; the report names the value.
enum class TRegistryFault { InvalidDataType, FailedToGetData, FailedToSetData };
std::wstring FaultText(TRegistryFault fault, const std::wstring& name);

// The main window's settings key, below HKEY_CURRENT_USER.
inline constexpr wchar_t kSettingsKeyPath[] = L"Software\\Brackenfell\\Tavorine\\main";

// One key below HKEY_CURRENT_USER, opened for reading and writing and created when it is
// missing; closed when the object goes. A key that cannot be opened so (the user may read it
// but not write it) counts as not open, so that the program never starts from settings that it
// could not save again.
//
// Each value is read by its stored type and size:
// - text: data of size 0 is empty text, whatever its type; otherwise REG_SZ or REG_EXPAND_SZ
//   (left unexpanded), cut at its first zero character;
// - number: data of more than 4 bytes, whatever its type, cannot be fetched; otherwise it must
//   be REG_DWORD, its missing high bytes zero; true/false is a number that is true when not 0.
//   A text's size counts a byte a character, as the program's texts do: a text of up to three
//   characters and its zero is of the wrong type, a longer one cannot be fetched.
// An absent value reads as nullopt. A value that is there but cannot be read, or a write that
// the registry refuses, is handed to `report` with its fault's text, and the read gives nullopt
// as if the value were absent: one bad value never locks the user out, and the next save mends it.
class TRegistryKey final : public TSettingsStore {
public:
    using TReport = std::function<void(const std::wstring& text)>;

    TRegistryKey(const std::wstring& path, TReport report);
    ~TRegistryKey();
    TRegistryKey(const TRegistryKey&) = delete;
    TRegistryKey& operator=(const TRegistryKey&) = delete;

    bool IsOpen() const override { return key_ != nullptr; }

    // The settings store: names in ASCII, texts in UTF-8, read and written as below.
    std::optional<std::string> ReadString(const char* name) override;
    std::optional<std::int32_t> ReadInteger(const char* name) override;
    bool WriteString(const char* name, const std::string& value) override;
    bool WriteInteger(const char* name, std::int32_t value) override;

    std::optional<std::wstring> ReadString(const wchar_t* name);
    std::optional<std::int32_t> ReadInteger(const wchar_t* name);
    std::optional<bool> ReadBool(const wchar_t* name);

    // REG_SZ with its terminating zero; REG_DWORD; REG_DWORD 1 or 0. False, after the report,
    // when the registry refused the value.
    bool WriteString(const wchar_t* name, const std::wstring& value);
    bool WriteInteger(const wchar_t* name, std::int32_t value);
    bool WriteBool(const wchar_t* name, bool value);

private:
    bool Write(const wchar_t* name, DWORD type, const void* data, std::size_t size);
    void Report(TRegistryFault fault, const wchar_t* name) const;

    HKEY key_ = nullptr;
    TReport report_;
};
