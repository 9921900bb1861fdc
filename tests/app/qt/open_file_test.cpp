// A file handed to the main window from outside: on the command line, as a file manager's
// "Open with" starts the program, and dropped on the window. Either goes into the path box
// and nothing runs until Add Ratings.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/file_argument.h"
#include "app/qt/main.h"
#include "core/waypoints.h"
#include "tests/support/device_tree.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scripted_rating_service.h"

namespace {

using TMessages = std::vector<TRecordingMessenger::TMessage>;

// What a drag carries, built from the test's own names: a local file, a folder, an address on
// the web or plain text.
struct TDragged {
    QList<QUrl> urls;
    QString text;
};

} // namespace

class OpenFileTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileArgumentTakesThePlaceOfTheStoredPath_data();
    void fileArgumentTakesThePlaceOfTheStoredPath();
    void withoutAFileArgumentTheStoredPathStays();
    void theRunStillStartsWithAddRatings();
    void theStatusIsSaidInTheWindowsLanguage();
    void aDevicesFolderIsOneRunOverItsFiles();
    void dropsLandOnTheWindowOrThePathBox();
    void dropTakesOnePathThatMeansAllOfTheDrop_data();
    void dropTakesOnePathThatMeansAllOfTheDrop();
    void aRefusedDropIsSaidInTheWindowsLanguage();
    void textDraggedOntoThePathBoxStaysText();

private:
    QString Scratch(const char* name) const { return QDir::toNativeSeparators(scratch->filePath(QLatin1String(name))); }
    QString StoredPath() const
    {
        const QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Brackenfell", "Tavorine");
        return store.value(QStringLiteral("main/gpxpath")).toString();
    }
    void StorePath(const QString& path) const
    {
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Brackenfell", "Tavorine");
        store.setValue(QStringLiteral("main/gpxpath"), path);
    }
    void Open()
    {
        window = std::make_unique<TWin_Main>(
            *waypoints, TAddRatingsSettings{service->Url(), QFile::encodeName(Scratch("tmp")).toStdString()});
        window->SetMessenger(messages);
    }
    // The start-up's own steps: the window built with its settings, then the file it was
    // started with, from the arguments that Qt left.
    void Start(const QStringList& arguments)
    {
        Open();
        std::vector<QByteArray> bytes{"tavorine"};
        for (const QString& argument : arguments)
            bytes.push_back(QFile::encodeName(argument));
        std::vector<const char*> argv;
        for (const QByteArray& argument : bytes)
            argv.push_back(argument.constData());
        window->OpenGpx(FileArgument(int(argv.size()), argv.data()));
    }
    QLineEdit* PathBox() const { return window->findChild<QLineEdit*>(QStringLiteral("gpxpath")); }
    QString Status() const { return window->findChild<QLabel*>(QStringLiteral("status"))->text(); }
    // Drags `data` over `target` at its centre and drops it there, as the window system hands
    // a drag to the widget under the pointer. Tells whether the drag and the drop were taken,
    // and with which action.
    struct TDropResult {
        bool entered = false;
        bool dropped = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };
    static TDropResult DragAndDrop(QWidget* target, const TDragged& dragged, Qt::DropActions offered)
    {
        QMimeData data;
        if (!dragged.urls.isEmpty())
            data.setUrls(dragged.urls);
        if (!dragged.text.isEmpty())
            data.setText(dragged.text);
        const QPointF centre = QRectF(target->rect()).center();
        TDropResult result;
        QDragEnterEvent enter(centre.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        result.entered = enter.isAccepted();
        if (!result.entered)
            return result;
        QDropEvent drop(centre, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        result.dropped = drop.isAccepted();
        result.action = drop.dropAction();
        return result;
    }

    std::unique_ptr<QTemporaryDir> scratch;
    QString previousFolder;
    std::unique_ptr<TScriptedRatingService> service;
    std::unique_ptr<TWaypoints> waypoints;
    std::unique_ptr<TWin_Main> window;
    TRecordingMessenger messages;
};

void OpenFileTest::init()
{
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    QVERIFY(QDir(scratch->path()).mkdir(QStringLiteral("tmp")));
    QVERIFY(QDir(scratch->path()).mkdir(QStringLiteral("caches")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch->filePath(QStringLiteral("settings")));
    previousFolder = QDir::currentPath();
    QDir::setCurrent(scratch->path());
    service = std::make_unique<TScriptedRatingService>();
    service->rating = {};
    waypoints = std::make_unique<TWaypoints>();
    messages.messages.clear();
}

void OpenFileTest::cleanup()
{
    window.reset();
    waypoints.reset();
    service.reset();
    QDir::setCurrent(previousFolder);
    scratch.reset();
}

void OpenFileTest::fileArgumentTakesThePlaceOfTheStoredPath_data()
{
    // Arguments and the path shown are names in the test's scratch folder, the current one;
    // "%1" stands for that folder's full path.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("shown");

    QTest::newRow("a file manager's full path") << QStringList{"%1/1234567.zip"} << "1234567.zip";
    QTest::newRow("a name in the current folder") << QStringList{"pq.gpx"} << "pq.gpx";
    QTest::newRow("a relative path") << QStringList{"caches/pq.gpx"} << "caches/pq.gpx";
    QTest::newRow("a folder, as a device's") << QStringList{"%1/caches"} << "caches";
    QTest::newRow("an option that is not the window's") << QStringList{"-reverse", "pq.gpx"} << "pq.gpx";
    QTest::newRow("the first of two") << QStringList{"a.gpx", "b.gpx"} << "a.gpx";
    QTest::newRow("a name with a dash after --") << QStringList{"--", "-pq.gpx"} << "-pq.gpx";
}

// The file the user opened is what the window shows, and what it shows at close is kept, as
// with a file chosen in the dialog: the next plain start opens on it.
void OpenFileTest::fileArgumentTakesThePlaceOfTheStoredPath()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, shown);
    StorePath(Scratch("stored.gpx"));
    arguments.replaceInStrings(QStringLiteral("%1"), scratch->path());

    Start(arguments);

    QCOMPARE(PathBox()->text(), Scratch(qPrintable(shown)));
    QCOMPARE(Status(), QString());
    window->close();
    QCOMPARE(StoredPath(), Scratch(qPrintable(shown)));
}

void OpenFileTest::withoutAFileArgumentTheStoredPathStays()
{
    StorePath(Scratch("stored.gpx"));
    Start({"-reverse"});
    QCOMPARE(PathBox()->text(), Scratch("stored.gpx"));
    window->close();
    QCOMPARE(StoredPath(), Scratch("stored.gpx"));
}

void OpenFileTest::theRunStillStartsWithAddRatings()
{
    const QString path = Scratch("pq.gpx");
    const std::string original = PocketQueryWith({"GCTAV01", "GCTAV02"});
    WriteBytes(QFile::encodeName(path).toStdString(), original);
    service->ratings = {{"GCTAV02", "4.5"}};
    int requests = 0;
    service->onRequest = [&](const TRatingRequest&) { ++requests; };

    Start({path});
    QTest::qWait(50);
    QCOMPARE(requests, 0);
    QCOMPARE(ReadBytes(QFile::encodeName(path).toStdString()), original);

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("add")), Qt::LeftButton);
    QCOMPARE(requests, 1);
    QCOMPARE(messages.messages, (TMessages{{"GPX File updated with ratings", TMessageIcon::Information}}));
    QVERIFY(ReadBytes(QFile::encodeName(path).toStdString()).find("Cache GCTAV02 (4.5)") != std::string::npos);
}

// The status field speaks the window's language.
void OpenFileTest::theStatusIsSaidInTheWindowsLanguage()
{
    const QString path = Scratch("pq.gpx");
    WriteBytes(QFile::encodeName(path).toStdString(), PocketQueryWith({"GCTAV01", "GCTAV02"}));
    service->ratings = {{"GCTAV02", "4.5"}};
    Start({path});
    window->SetDisplayLanguage(TDisplayLanguage::Czech);

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("add")), Qt::LeftButton);

    QCOMPARE(Status(), QStringLiteral("Hotovo..."));
}

// "tavorine /media/GARMIN": the device's files in one run, one request for all their caches,
// each file rewritten, and the counters the run's.
void OpenFileTest::aDevicesFolderIsOneRunOverItsFiles()
{
    const TDeviceTree device = MakeDeviceTree(QFile::encodeName(Scratch("GARMIN")).toStdString());
    service->rating = "4.5";
    int requests = 0;
    service->onRequest = [&](const TRatingRequest&) { ++requests; };
    const std::string track = ReadBytes(device.track);

    Start({Scratch("GARMIN")});
    QCOMPARE(PathBox()->text(), Scratch("GARMIN"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("add")), Qt::LeftButton);

    QCOMPARE(requests, 1);
    QCOMPARE(messages.messages, (TMessages{{"GPX File updated with ratings", TMessageIcon::Information}}));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("waypoints"))->text(), QStringLiteral("7"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("ratings"))->text(), QStringLiteral("7"));
    for (const std::filesystem::path& file : device.rated)
        QVERIFY(ReadBytes(file).find("(4.5)</groundspeak:name>") != std::string::npos);
    QVERIFY(ReadBytes(device.ggz) != device.ggzBefore.archive);
    QCOMPARE(ReadBytes(device.track), track);
}

// A drop on any part of the window reaches one of the two places that take files: the window
// itself, where the labels, buttons and frames hand their drops on, or the path box.
void OpenFileTest::dropsLandOnTheWindowOrThePathBox()
{
    Open();
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // The menus and the file dialog are windows of their own.
        if (control->window() != window.get())
            continue;
        QWidget* target = control;
        while (target != nullptr && !target->acceptDrops() && !target->isWindow())
            target = target->parentWidget();
        QVERIFY2(target == window.get() || target == PathBox(), qPrintable(control->objectName()));
    }
    QVERIFY(window->acceptDrops());
}

void OpenFileTest::dropTakesOnePathThatMeansAllOfTheDrop_data()
{
    // Names in the test's scratch folder, dragged as local files; a name with a scheme is
    // dragged as it stands; "." is the scratch folder itself. `shown` is empty when the drop
    // must be left alone or refused, and `refused` tells the user why.
    QTest::addColumn<QString>("on");
    QTest::addColumn<QStringList>("dragged");
    QTest::addColumn<int>("offered");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("refused");

    const int all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QTest::newRow("a zip on the window") << "window" << QStringList{"1234567.zip"} << all << "1234567.zip" << false;
    QTest::newRow("a GPX file on the path box") << "gpxpath" << QStringList{"pq.gpx"} << all << "pq.gpx" << false;
    QTest::newRow("a copy or a move offered")
        << "window" << QStringList{"pq.gpx"} << int(Qt::CopyAction | Qt::MoveAction) << "pq.gpx" << false;
    QTest::newRow("two files give their folder")
        << "window" << QStringList{"1234567.zip", "pq.gpx"} << all << "." << false;
    QTest::newRow("two files on the path box")
        << "gpxpath" << QStringList{"1234567.zip", "pq.gpx"} << all << "." << false;
    QTest::newRow("a folder") << "window" << QStringList{"caches"} << all << "caches" << false;
    QTest::newRow("files of two folders") << "window" << QStringList{"pq.gpx", "caches/more.gpx"} << all << "" << true;
    QTest::newRow("a folder beside a file") << "gpxpath" << QStringList{"pq.gpx", "caches"} << all << "" << true;
    QTest::newRow("a web address") << "window" << QStringList{"http://www.tavorine.example/pq.zip"} << all << ""
                                   << false;
    QTest::newRow("only a move offered") << "window" << QStringList{"1234567.zip"} << int(Qt::MoveAction) << ""
                                         << false;
}

void OpenFileTest::dropTakesOnePathThatMeansAllOfTheDrop()
{
    QFETCH(QString, on);
    QFETCH(QStringList, dragged);
    QFETCH(int, offered);
    QFETCH(QString, shown);
    QFETCH(bool, refused);
    WriteBytes(QFile::encodeName(Scratch("1234567.zip")).toStdString(), "PK\5\6" + std::string(18, '\0'));
    WriteBytes(QFile::encodeName(Scratch("pq.gpx")).toStdString(), PocketQueryWith({"GCTAV01"}));
    WriteBytes(QFile::encodeName(Scratch("caches/more.gpx")).toStdString(), PocketQueryWith({"GCTAV02"}));
    TDragged drag;
    for (const QString& name : dragged) {
        drag.urls << (name.contains(QStringLiteral("://")) ? QUrl(name)
                                                           : QUrl::fromLocalFile(Scratch(qPrintable(name))));
    }
    // A file manager's drag often carries the addresses as text too.
    drag.text = drag.urls.first().toString();
    Open();
    PathBox()->setText(QStringLiteral("typed.gpx"));
    window->findChild<QLabel*>(QStringLiteral("status"))->setText(QStringLiteral("Finished..."));
    QWidget* target = on == QLatin1String("window") ? static_cast<QWidget*>(window.get()) : PathBox();

    const TDropResult result = DragAndDrop(target, drag, Qt::DropActions(offered));

    const bool taken = !shown.isEmpty();
    const QString expected
        = shown == QLatin1String(".") ? QDir::toNativeSeparators(scratch->path()) : Scratch(qPrintable(shown));
    QCOMPARE(PathBox()->text(), taken ? expected : QStringLiteral("typed.gpx"));
    QCOMPARE(result.dropped, taken || refused);
    // The file stays where it is: a move would have its source delete it.
    if (taken || refused) {
        QVERIFY(result.entered);
        QVERIFY(result.action == Qt::LinkAction || result.action == Qt::CopyAction);
    }
    QCOMPARE(Status(), taken ? QString() : QStringLiteral("Finished..."));
    // The refusal comes once the drop has ended, and is the only message.
    const TMessages said = refused
        ? TMessages{{"Drop one file, one folder, or files of one folder", TMessageIcon::Warning}}
        : TMessages{};
    QTRY_COMPARE(messages.messages, said);
    QTest::qWait(20);
    QCOMPARE(messages.messages, said);
}

// The refusal is said in the window's language, as its other messages are.
void OpenFileTest::aRefusedDropIsSaidInTheWindowsLanguage()
{
    WriteBytes(QFile::encodeName(Scratch("pq.gpx")).toStdString(), PocketQueryWith({"GCTAV01"}));
    WriteBytes(QFile::encodeName(Scratch("caches/more.gpx")).toStdString(), PocketQueryWith({"GCTAV02"}));
    TDragged drag;
    drag.urls << QUrl::fromLocalFile(Scratch("pq.gpx")) << QUrl::fromLocalFile(Scratch("caches/more.gpx"));
    Open();
    window->SetDisplayLanguage(TDisplayLanguage::Czech);

    const TDropResult result = DragAndDrop(window.get(), drag, Qt::CopyAction);

    QVERIFY(result.dropped);
    QTRY_COMPARE(messages.messages,
        (TMessages{{"Přetáhněte jeden soubor, jednu složku nebo soubory z jedné složky", TMessageIcon::Warning}}));
}

void OpenFileTest::textDraggedOntoThePathBoxStaysText()
{
    Open();
    const TDropResult result = DragAndDrop(PathBox(), TDragged{{}, QStringLiteral("pq.gpx")}, Qt::CopyAction);
    QVERIFY(result.dropped);
    QCOMPARE(PathBox()->text(), QStringLiteral("pq.gpx"));
}

QTEST_MAIN(OpenFileTest)
#include "open_file_test.moc"
