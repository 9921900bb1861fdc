#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <string>

#include "app/common/main_settings.h"

// Why a stored setting could not be used; the report names the value.
enum class TSettingsFault { InvalidDataType, FailedToGetData, FailedToSetData };
QString FaultText(TSettingsFault fault, const QString& name);

// What a stored value reads as: the value, or the fault that keeps it from being one.
template <typename T> struct TStoredRead {
    T value{};
    std::optional<TSettingsFault> fault;
};

// The reading rules. A text is any stored text, cut at its first zero character; empty data
// of any kind reads as empty text. A number is a whole number, stored as one or written out
// in decimal digits, that fits in 32 bits, signed or not; a number from 2147483648 to
// 4294967295 is read by its bits (4294967295, all bits set, is -1). A whole number beyond
// 32 bits cannot be fetched, and anything else (a fraction, words, a list) is of the wrong
// type.
TStoredRead<QString> ReadAsText(const QVariant& stored);
TStoredRead<qint32> ReadAsNumber(const QVariant& stored);

// The main window's settings key: group "main" of the user's settings of Brackenfell's
// Tavorine (on Windows the registry key Software\Brackenfell\Tavorine\main). It is opened
// for reading and writing; a store that cannot be written counts as not open, so that the
// program never starts from settings it could not save again.
//
// A value that is there but cannot be read, or a write that the store refuses, is handed to
// `report` with its fault's text; the caller then goes on as if the value were absent.
class TSettingsKey final : public TSettingsStore {
public:
    using TReport = std::function<void(const QString& text)>;

    // Reports to the program's default error report (or to what a test stood in for it).
    TSettingsKey();
    explicit TSettingsKey(TReport report);
    TSettingsKey(const TSettingsKey&) = delete;
    TSettingsKey& operator=(const TSettingsKey&) = delete;

    bool IsOpen() const override;

    std::optional<std::string> ReadString(const char* name) override;
    std::optional<std::int32_t> ReadInteger(const char* name) override;

    // Each is stored at once.
    bool WriteString(const char* name, const std::string& value) override;
    bool WriteInteger(const char* name, std::int32_t value) override;

private:
    template <typename T> std::optional<T> Accept(const QString& name, const TStoredRead<T>& read);
    bool Write(const QString& name, const QVariant& value);

    // The process's default format is the native store unless a test stands another in.
    QSettings settings_{
        QSettings::defaultFormat(), QSettings::UserScope, QStringLiteral("Brackenfell"), QStringLiteral("Tavorine")};
    TReport report_;
};

// The settings' errors go to the program's default error report, a modal box. A test stands a
// recorder in its place; the call returns the report that was there before.
TSettingsKey::TReport ReplaceSettingsErrorReport(TSettingsKey::TReport report);
