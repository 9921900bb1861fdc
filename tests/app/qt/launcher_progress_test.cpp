// The sending's progress on the program's launcher: the launcher-entry signal as a desktop's
// task manager hears it, on a session bus of the test's own.
#include <QtTest>

#include "app/qt/launcher_progress.h"
#include "tests/support/session_bus.h"

#include <vector>

namespace {

// Every launcher-entry "Update" signal that reaches its bus connection.
class TLauncherUpdates : public QObject {
    Q_OBJECT

public:
    struct TUpdate {
        QString application;
        QVariantMap properties;
    };

    bool Listen(QDBusConnection bus)
    {
        // The empty service and path match any sender and any object, so the interface and signal
        // name alone select. The slot is looked up by its text at run time; a mismatch shows as a
        // false result, which the test checks.
        return bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
            QStringLiteral("Update"), this, SLOT(Update(QString, QVariantMap)));
    }

    // In order of arrival, which the test's indexes rely on.
    std::vector<TUpdate> updates;

public slots:
    void Update(const QString& application, const QVariantMap& properties)
    {
        updates.push_back({application, properties});
    }
};

} // namespace

class LauncherProgressTest : public QObject {
    Q_OBJECT

private slots:
    void eachReportReachesTheBusForTheProgramsEntry();
};

void LauncherProgressTest::eachReportReachesTheBusForTheProgramsEntry()
{
    // Declared first and so destroyed last, after the listener and the launcher that use its
    // connections. Listening must begin before the first Show, since a signal sent earlier would
    // be missed.
    TSessionBus bus;
    QVERIFY2(bus.IsUp(), "no dbus-daemon");
    TLauncherUpdates heard;
    QVERIFY(heard.Listen(bus.Listener()));
    TLauncherProgress launcher(bus.Sender());

    launcher.Show(TSendingProgress{0, 4, 0, 0});
    launcher.Show(TSendingProgress{1, 4, 120, 0});
    launcher.Show(TSendingProgress{});

    // Signals arrive through the event loop, which this macro keeps turning until three are in. If
    // they do not come it leaves the test, so the indexes below stay in range.
    QTRY_COMPARE(heard.updates.size(), std::size_t{3});
    for (const auto& update : heard.updates)
        QCOMPARE(update.application, QStringLiteral("application://tavorine.desktop"));
    QCOMPARE(heard.updates[0].properties.value(QStringLiteral("progress")).toDouble(), 0.0);
    QCOMPARE(heard.updates[0].properties.value(QStringLiteral("progress-visible")).toBool(), true);
    // One of four sent: 1 / 4 = 0.25.
    QCOMPARE(heard.updates[1].properties.value(QStringLiteral("progress")).toDouble(), 0.25);
    // The default-constructed progress hides the bar.
    QCOMPARE(heard.updates[2].properties.value(QStringLiteral("progress-visible")).toBool(), false);
}

QTEST_MAIN(LauncherProgressTest)
#include "launcher_progress_test.moc"
