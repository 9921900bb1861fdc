/*
 * Reads and writes single values in one QSettings group and turns each failure into a text for a
 * report callback. A read looks the key up, has ReadAsText or ReadAsNumber turn the QVariant into
 * a value or a fault, and ends in Accept, which reports the fault or lets the value through. Both
 * writers share Write, which judges by the store's status after a sync. A key copies the default
 * report when it is built, so replacing that report reaches only keys built later.
 */
#include "app/qt/settings_store.h"

#include <QByteArray>
#include <QMetaType>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <utility>

#include "app/qt/error_reporting_application.h"

namespace {

const QString kGroup = QStringLiteral("main");

TSettingsKey::TReport& SettingsErrorReport()
{
    static TSettingsKey::TReport report = &TErrorReportingApplication::ShowErrorReport;
    return report;
}

// A stored number is a 32-bit value. Its bits may have been written as an unsigned number
// (all bits set reads 4294967295): such a value is the signed number with the same bits,
// as the registry hands a DWORD to a program that reads it as signed.
bool FitsInNumber(qlonglong number)
{
    return number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<quint32>::max();
}

TStoredRead<qint32> Number(qlonglong number)
{
    if (!FitsInNumber(number))
        return {0, TSettingsFault::FailedToGetData};
    // Going through quint32 keeps the low 32 bits: 4294967295 becomes -1, 2147483648 becomes
    // -2147483648, and -5 comes back as -5.
    return {static_cast<qint32>(static_cast<quint32>(number)), std::nullopt};
}

TStoredRead<qint32> NumberFromDigits(const QString& text)
{
    // The pattern keeps two faults apart: "12.5" or "abc" is of the wrong type, while a run of
    // digits too long for toLongLong is a number that cannot be fetched.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (!wholeNumber.match(text).hasMatch())
        return {0, TSettingsFault::InvalidDataType};
    bool converted = false;
    const qlonglong number = text.toLongLong(&converted);
    if (!converted) // more digits than any number holds
        return {0, TSettingsFault::FailedToGetData};
    return Number(number);
}

TStoredRead<qint32> NumberFromReal(double real)
{
    // Infinity equals its own truncation, so it takes the finite test to turn it away; 3.0 passes
    // both tests, 3.5 fails the second.
    if (!std::isfinite(real) || std::trunc(real) != real)
        return {0, TSettingsFault::InvalidDataType};
    // The range is checked while the value is still a double, because casting one that qlonglong
    // cannot hold is undefined. Both limits are exact as doubles.
    if (real < static_cast<double>(std::numeric_limits<qint32>::min())
        || real > static_cast<double>(std::numeric_limits<quint32>::max()))
        return {0, TSettingsFault::FailedToGetData};
    return Number(static_cast<qlonglong>(real));
}

} // namespace

QString FaultText(TSettingsFault fault, const QString& name)
{
    switch (fault) {
    case TSettingsFault::InvalidDataType: return QStringLiteral("Invalid data type for '%1'").arg(name);
    case TSettingsFault::FailedToGetData: return QStringLiteral("Failed to get data for '%1'").arg(name);
    case TSettingsFault::FailedToSetData: return QStringLiteral("Failed to set data for '%1'").arg(name);
    }
    return {};
}

TStoredRead<QString> ReadAsText(const QVariant& stored)
{
    switch (stored.typeId()) {
    case QMetaType::UnknownType: return {};
    case QMetaType::QString: {
        const QString text = stored.toString();
        const qsizetype end = text.indexOf(QChar(u'\0'));
        return {end < 0 ? text : text.left(end), std::nullopt};
    }
    case QMetaType::QByteArray:
        if (stored.toByteArray().isEmpty())
            return {};
        break;
    case QMetaType::QStringList:
        if (stored.toStringList().isEmpty())
            return {};
        break;
    default: break;
    }
    return {QString(), TSettingsFault::InvalidDataType};
}

// An invalid variant, empty bytes or an empty list is a wrong type here, though ReadAsText takes
// each of them as empty text.
TStoredRead<qint32> ReadAsNumber(const QVariant& stored)
{
    switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return Number(stored.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Compared while still unsigned: as a qlonglong, 18446744073709551615 would turn into -1
        // and pass the range check in Number.
        const qulonglong number = stored.toULongLong();
        if (number > std::numeric_limits<quint32>::max())
            return {0, TSettingsFault::FailedToGetData};
        return Number(static_cast<qlonglong>(number));
    }
    case QMetaType::Double:
    case QMetaType::Float: return NumberFromReal(stored.toDouble());
    case QMetaType::QString: return NumberFromDigits(stored.toString());
    default: return {0, TSettingsFault::InvalidDataType};
    }
}

TSettingsKey::TReport ReplaceSettingsErrorReport(TSettingsKey::TReport report)
{
    return std::exchange(SettingsErrorReport(), std::move(report));
}

TSettingsKey::TSettingsKey() : TSettingsKey(SettingsErrorReport())
{
}

TSettingsKey::TSettingsKey(TReport report) : report_(std::move(report))
{
    settings_.beginGroup(kGroup);
}

bool TSettingsKey::IsOpen() const
{
    return settings_.isWritable() && settings_.status() != QSettings::AccessError;
}

template <typename T> std::optional<T> TSettingsKey::Accept(const QString& name, const TStoredRead<T>& read)
{
    if (read.fault) {
        report_(FaultText(*read.fault, name));
        return std::nullopt;
    }
    return read.value;
}

std::optional<std::string> TSettingsKey::ReadString(const char* name)
{
    const QString key = QString::fromLatin1(name);
    if (!settings_.contains(key))
        return std::nullopt;
    const std::optional<QString> text = Accept(key, ReadAsText(settings_.value(key)));
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

std::optional<std::int32_t> TSettingsKey::ReadInteger(const char* name)
{
    const QString key = QString::fromLatin1(name);
    // Without this check an absent key would yield an invalid variant, which ReadAsNumber calls a
    // wrong type, and a first run would report a fault for a value never stored.
    if (!settings_.contains(key))
        return std::nullopt;
    return Accept(key, ReadAsNumber(settings_.value(key)));
}

bool TSettingsKey::WriteString(const char* name, const std::string& value)
{
    return Write(QString::fromLatin1(name), QString::fromStdString(value));
}

bool TSettingsKey::WriteInteger(const char* name, std::int32_t value)
{
    return Write(QString::fromLatin1(name), value);
}

// Stored value by value, so that a refusal names the value that the store did not take.
bool TSettingsKey::Write(const QString& name, const QVariant& value)
{
    settings_.setValue(name, value);
    // setValue may leave the change waiting in memory; sync pushes it to the store, so that the
    // status read next can tell of a refusal.
    settings_.sync();
    if (settings_.status() != QSettings::AccessError)
        return true;
    report_(FaultText(TSettingsFault::FailedToSetData, name));
    return false;
}
