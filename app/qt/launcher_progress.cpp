/*
 * Turns the progress of a run's sending into one D-Bus signal, sent without waiting for any
 * answer.
 */
#include "app/qt/launcher_progress.h"

#include <QDBusMessage>
#include <QVariantMap>

namespace {

// Any object path will do; this one is the launchers' own convention.
constexpr const char* kPath = "/com/canonical/unity/launcherentry/tavorine";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

} // namespace

TLauncherProgress::TLauncherProgress(QDBusConnection bus) : bus_(std::move(bus))
{
}

void TLauncherProgress::Show(const TSendingProgress& progress)
{
    if (!bus_.isConnected())
        return;
    QVariantMap properties;
    properties.insert(QStringLiteral("progress-visible"), progress.Sending());
    // The cast comes before the division, so 3 of 4 batches gives 0.75 and keeps its fraction.
    // When nothing is being sent the division is skipped, whatever the batch count is.
    properties.insert(
        QStringLiteral("progress"), progress.Sending() ? static_cast<double>(progress.sent) / progress.batches : 0.0);
    QDBusMessage update = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("Update"));
    update << QStringLiteral("application://") + QString::fromLatin1(kDesktopEntry) << properties;
    bus_.send(update);
}
