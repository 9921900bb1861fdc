// Closing the main window while a run is sending, with the application's event loop running
// as in the program: the run stops as if cancelled, and the loop ends once it has returned.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/qt/error_reporting_application.h"
#include "app/qt/main.h"
#include "core/waypoints.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scripted_rating_service.h"

class ShutdownTest : public QObject {
    Q_OBJECT

private slots:
    void closingWhileSendingEndsTheProgramAfterTheRun();
};

void ShutdownTest::closingWhileSendingEndsTheProgramAfterTheRun()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.filePath(QStringLiteral("settings")));
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(scratch.path());
    const QString path = scratch.filePath(QStringLiteral("caches.gpx"));
    const std::string localPath = QFile::encodeName(path).toStdString();
    const std::string gpx = PocketQueryWith({"GCTAV01"});
    WriteBytes(localPath, gpx);
    TScriptedRatingService service;
    service.answer = SayNothing;

    TWaypoints waypoints;
    TWin_Main window(waypoints, {service.Url(), QDir::tempPath().toStdString()});
    TRecordingMessenger messages;
    window.SetMessenger(messages);
    window.findChild<QLineEdit*>("gpxpath")->setText(path);
    service.onRequest = [&window](const TRatingRequest&) { window.close(); };
    bool runReturned = false;
    QTimer::singleShot(0, &window, [&] {
        QTest::mouseClick(window.findChild<QPushButton*>("add"), Qt::LeftButton);
        runReturned = true;
    });
    // Only a guard against a loop that never ends; the run needs no time of its own.
    QTimer::singleShot(20000, &window, [] { QCoreApplication::exit(1); });

    window.show();
    const int exitCode = QCoreApplication::exec();

    QCOMPARE(exitCode, 0);
    QVERIFY(runReturned);
    QCOMPARE(window.findChild<QLabel*>("status")->text(), QStringLiteral("Cancelled..."));
    QVERIFY(messages.messages.empty());
    QCOMPARE(QByteArray::fromStdString(ReadBytes(localPath)), QByteArray::fromStdString(gpx));
    QDir::setCurrent(previousFolder);
}

int main(int argc, char** argv)
{
    TErrorReportingApplication application(argc, argv);
    ShutdownTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "shutdown_test.moc"
