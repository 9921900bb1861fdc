// The main window's settings between runs: what is read at start, what is written at close,
// and what happens to values that cannot be read or stores that cannot be written. Every
// store lives in a folder of its own that the test makes; the user's settings are never seen.
#include <QDataStream>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "app/qt/main.h"
#include "app/qt/settings_store.h"
#include "core/waypoints.h"

namespace {

// A store format that keeps each value's type as it was stored (the native file on this
// platform keeps only text), so that numbers of the wrong kind can be put in front of the
// window. Its writer refuses any map that holds `refusedValue`, as a full disk would.
QString refusedValue;

bool ReadTyped(QIODevice& device, QSettings::SettingsMap& map)
{
    QDataStream stream(&device);
    stream >> map;
    return stream.status() == QDataStream::Ok;
}

bool WriteTyped(QIODevice& device, const QSettings::SettingsMap& map)
{
    if (!refusedValue.isEmpty() && map.contains(QStringLiteral("main/") + refusedValue))
        return false;
    QDataStream stream(&device);
    stream << map;
    return stream.status() == QDataStream::Ok;
}

struct TWindowState {
    QString path;
    bool beginning = false;
    QPoint position;
    bool closed = false;
};

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstRunStartsCentredAndCloseWritesAllFour();
    void secondRunFindsTheFirstRunsChoices();
    void eachStoredValueIsAppliedOnItsOwn_data();
    void eachStoredValueIsAppliedOnItsOwn();
    void badValueIsReportedOnceAndTheNextCloseMendsIt_data();
    void badValueIsReportedOnceAndTheNextCloseMendsIt();
    void typedValuesFollowTheReadingRules_data();
    void typedValuesFollowTheReadingRules();
    void storeThatCannotBeWrittenIsNeitherReadNorWritten();
    void refusedWriteIsReportedAndTheWindowStillCloses_data();
    void refusedWriteIsReportedAndTheWindowStillCloses();
    void positionOffEveryScreenOpensCentredUntilTheNextClose();
    void storedHalfLeavesTheOtherWhereTheFirstStartCentresIt_data();
    void storedHalfLeavesTheOtherWhereTheFirstStartCentresIt();
    void positionIsKeptInDevicePixels();
    void fileDialogKeepsItsStateOutOfTheSettings();

private:
    QString StoreFile(const QString& extension) const;
    void WriteNativeStore(const QByteArray& mainGroupLines) const;
    QVariant Stored(const QString& name, QSettings::Format format = QSettings::NativeFormat) const;
    TWindowState Start();
    TWindowState StartAndClose(const std::function<void(TWin_Main&)>& change);
    QPoint ShownPosition();
    static QPoint CentredPosition(const TWin_Main& window);

    std::unique_ptr<QTemporaryDir> storeFolder_;
    QStringList reports_;
    TSettingsKey::TReport programReport_;
    TWaypoints waypoints_;
    std::optional<QPoint> centred_;
    // The same files, once writable and once with no writer at all: a store that may be read
    // but not written.
    QSettings::Format kTypedFormat = QSettings::InvalidFormat;
    QSettings::Format kReadOnlyFormat = QSettings::InvalidFormat;
};

void SettingsTest::initTestCase()
{
    kTypedFormat = QSettings::registerFormat(QStringLiteral("typed"), ReadTyped, WriteTyped);
    kReadOnlyFormat = QSettings::registerFormat(QStringLiteral("typed"), ReadTyped, nullptr);
    QVERIFY(kTypedFormat != QSettings::InvalidFormat && kReadOnlyFormat != QSettings::InvalidFormat);
}

void SettingsTest::init()
{
    // A new folder for every test, so that no store a test left behind, nor Qt's memory of
    // it, can reach the next one.
    storeFolder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(storeFolder_->isValid());
    for (const QSettings::Format format : {QSettings::NativeFormat, kTypedFormat, kReadOnlyFormat})
        QSettings::setPath(format, QSettings::UserScope, storeFolder_->path());
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    refusedValue.clear();
    reports_.clear();
    programReport_ = ReplaceSettingsErrorReport([this](const QString& text) { reports_ << text; });
}

void SettingsTest::cleanup()
{
    ReplaceSettingsErrorReport(programReport_);
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    storeFolder_.reset();
}

QString SettingsTest::StoreFile(const QString& extension) const
{
    return storeFolder_->filePath(QStringLiteral("Brackenfell/Tavorine.") + extension);
}

// Writes the store as a person editing it by hand would.
void SettingsTest::WriteNativeStore(const QByteArray& mainGroupLines) const
{
    QVERIFY(QDir().mkpath(storeFolder_->filePath(QStringLiteral("Brackenfell"))));
    QFile file(StoreFile(QStringLiteral("conf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("[main]\n" + mainGroupLines + "\n") > 0);
}

QVariant SettingsTest::Stored(const QString& name, QSettings::Format format) const
{
    const QSettings store(format, QSettings::UserScope, QStringLiteral("Brackenfell"), QStringLiteral("Tavorine"));
    return store.value(QStringLiteral("main/") + name);
}

QPoint SettingsTest::CentredPosition(const TWin_Main& window)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = window.frameGeometry().size();
    return {screen.x() + (screen.width() - outer.width()) / 2, screen.y() + (screen.height() - outer.height()) / 2};
}

// Builds the main window, as the start-up does, and reads what the settings made of it.
TWindowState SettingsTest::Start()
{
    return StartAndClose({});
}

// Builds the main window, lets `change` act on it as a user would, and closes it; without a
// `change` the window is left unclosed, so nothing is written.
TWindowState SettingsTest::StartAndClose(const std::function<void(TWin_Main&)>& change)
{
    TWin_Main window(waypoints_, {});
    centred_ = CentredPosition(window);
    TWindowState state;
    state.path = window.findChild<QLineEdit*>("gpxpath")->text();
    auto* beginning = window.findChild<QRadioButton*>("option_beginning");
    auto* end = window.findChild<QRadioButton*>("option_end");
    state.beginning = beginning->isChecked();
    // Exactly one option is chosen (QVERIFY wants a function without a result).
    [&] { QVERIFY(beginning->isChecked() != end->isChecked()); }();
    state.position = window.pos();
    if (change) {
        change(window);
        state.closed = window.close();
    }
    return state;
}

void SettingsTest::firstRunStartsCentredAndCloseWritesAllFour()
{
    const TWindowState first = StartAndClose([](TWin_Main&) {});
    QCOMPARE(first.path, QString());
    QVERIFY(!first.beginning);
    QCOMPARE(first.position, *centred_);
    QCOMPARE(reports_, QStringList());

    QCOMPARE(Stored("gpxpath"), QVariant(QString()));
    QCOMPARE(Stored("option_beginning").toInt(), 0);
    QCOMPARE(Stored("left").toInt(), centred_->x());
    QCOMPARE(Stored("top").toInt(), centred_->y());
    // Numbers are stored as numbers, not as words or fractions.
    QFile file(StoreFile(QStringLiteral("conf")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY2(text.contains("option_beginning=0\n"), text.constData());
    QVERIFY2(text.contains(QStringLiteral("left=%1\n").arg(centred_->x()).toUtf8()), text.constData());
}

void SettingsTest::secondRunFindsTheFirstRunsChoices()
{
    const QString typed = QStringLiteral("/home/ann/Pocket Queries/2024, June.gpx");
    StartAndClose([&](TWin_Main& window) {
        // A path typed and never used for a run is kept like any other.
        window.findChild<QLineEdit*>("gpxpath")->setText(typed);
        window.findChild<QRadioButton*>("option_beginning")->setChecked(true);
        window.move(123, 45);
    });

    const TWindowState second = Start();
    QCOMPARE(second.path, typed);
    QVERIFY(second.beginning);
    QCOMPARE(second.position, QPoint(123, 45));
    QCOMPARE(reports_, QStringList());
}

void SettingsTest::eachStoredValueIsAppliedOnItsOwn_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("beginning");
    QTest::addColumn<std::optional<int>>("left"); // none: still centred
    QTest::addColumn<std::optional<int>>("top");

    const std::optional<int> centred;
    QTest::newRow("nothing stored") << QByteArray() << QString() << false << centred << centred;
    QTest::newRow("path only") << QByteArray("gpxpath=/data/caches.gpx") << "/data/caches.gpx" << false << centred
                               << centred;
    QTest::newRow("empty path") << QByteArray("gpxpath=") << QString() << false << centred << centred;
    QTest::newRow("path cut at a zero") << QByteArray("gpxpath=/data/a.gpx\\0junk") << "/data/a.gpx" << false << centred
                                        << centred;
    QTest::newRow("beginning 1") << QByteArray("option_beginning=1") << QString() << true << centred << centred;
    QTest::newRow("beginning 2") << QByteArray("option_beginning=2") << QString() << true << centred << centred;
    QTest::newRow("beginning all bits set")
        << QByteArray("option_beginning=-1") << QString() << true << centred << centred;
    QTest::newRow("beginning 0") << QByteArray("option_beginning=0") << QString() << false << centred << centred;
    // All 32 bits set, as a store that keeps the value unsigned writes it.
    QTest::newRow("beginning 4294967295")
        << QByteArray("option_beginning=4294967295") << QString() << true << centred << centred;
    QTest::newRow("left and top 4294967295") << QByteArray("left=4294967295\ntop=4294967295") << QString() << false
                                             << std::optional(-1) << std::optional(-1);
    QTest::newRow("left only, negative") << QByteArray("left=-300") << QString() << false << std::optional(-300)
                                         << centred;
    // A place whose title bar is on no screen (a monitor that has gone) is not taken.
    QTest::newRow("top only, far below the screen")
        << QByteArray("top=40000") << QString() << false << centred << centred;
    QTest::newRow("beyond the screen's right edge")
        << QByteArray("left=3000\ntop=20") << QString() << false << centred << centred;
    QTest::newRow("title bar just on the screen")
        << QByteArray("left=-400\ntop=0") << QString() << false << std::optional(-400) << std::optional(0);
    QTest::newRow("both negative") << QByteArray("left=-5\ntop=-7") << QString() << false << std::optional(-5)
                                   << std::optional(-7);
    QTest::newRow("all four") << QByteArray("gpxpath=x.gpx\noption_beginning=1\nleft=10\ntop=20") << "x.gpx" << true
                              << std::optional(10) << std::optional(20);
}

void SettingsTest::eachStoredValueIsAppliedOnItsOwn()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, path);
    QFETCH(bool, beginning);
    QFETCH(std::optional<int>, left);
    QFETCH(std::optional<int>, top);
    WriteNativeStore(store);

    const TWindowState state = Start();
    QCOMPARE(state.path, path);
    QCOMPARE(state.beginning, beginning);
    QCOMPARE(state.position, QPoint(left.value_or(centred_->x()), top.value_or(centred_->y())));
    QCOMPARE(reports_, QStringList());
}

void SettingsTest::badValueIsReportedOnceAndTheNextCloseMendsIt_data()
{
    // Every store also holds good values, which must still be applied around the bad one.
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("report");

    const QByteArray goodPath = "gpxpath=/data/good.gpx\n";
    const QByteArray goodRest = "option_beginning=1\nleft=11\ntop=22\n";
    QTest::newRow("path stored as bytes")
        << QByteArray("gpxpath=@ByteArray(abc)\n" + goodRest) << "Invalid data type for 'gpxpath'";
    QTest::newRow("option in words") << QByteArray(goodPath + "option_beginning=yes\nleft=11\ntop=22")
                                     << "Invalid data type for 'option_beginning'";
    QTest::newRow("option beyond any number")
        << QByteArray(goodPath + "option_beginning=99999999999999999999999\nleft=11\ntop=22")
        << "Failed to get data for 'option_beginning'";
    QTest::newRow("left a fraction") << QByteArray(goodPath + "option_beginning=1\nleft=1.5\ntop=22")
                                     << "Invalid data type for 'left'";
    QTest::newRow("left in words") << QByteArray(goodPath + "option_beginning=1\nleft=abc\ntop=22")
                                   << "Invalid data type for 'left'";
    QTest::newRow("left empty") << QByteArray(goodPath + "option_beginning=1\nleft=\ntop=22")
                                << "Invalid data type for 'left'";
    QTest::newRow("top past 32 bits") << QByteArray(goodPath + "option_beginning=1\nleft=11\ntop=4294967296")
                                      << "Failed to get data for 'top'";
    QTest::newRow("option past 32 bits") << QByteArray(goodPath + "option_beginning=4294967296\nleft=11\ntop=22")
                                         << "Failed to get data for 'option_beginning'";
    QTest::newRow("top below 32 bits") << QByteArray(goodPath + "option_beginning=1\nleft=11\ntop=-2147483649")
                                       << "Failed to get data for 'top'";
}

void SettingsTest::badValueIsReportedOnceAndTheNextCloseMendsIt()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, report);
    WriteNativeStore(store);

    // The start goes on after the report, with the bad value's default and the good values.
    const TWindowState first = StartAndClose([](TWin_Main&) {});
    QCOMPARE(reports_, QStringList{report});
    const bool badPath = report.endsWith("'gpxpath'");
    const bool badOption = report.endsWith("'option_beginning'");
    QCOMPARE(first.path, badPath ? QString() : QString("/data/good.gpx"));
    QCOMPARE(first.beginning, !badOption);
    QCOMPARE(first.position.x(), report.endsWith("'left'") ? centred_->x() : 11);
    QCOMPARE(first.position.y(), report.endsWith("'top'") ? centred_->y() : 22);

    // The close wrote all four again: the next start reads them without a word.
    reports_.clear();
    const TWindowState second = Start();
    QCOMPARE(reports_, QStringList());
    QCOMPARE(second.path, first.path);
    QCOMPARE(second.beginning, first.beginning);
    QCOMPARE(second.position, first.position);
}

void SettingsTest::typedValuesFollowTheReadingRules_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("asText");   // the text, or the fault's text for a value named v
    QTest::addColumn<QVariant>("asNumber"); // the number, or the fault's text for a value named v
    QTest::addColumn<bool>("onScreen");     // read as the left edge, the number keeps the window in reach

    const QString invalid = "Invalid data type for 'v'";
    const QString failed = "Failed to get data for 'v'";
    QTest::newRow("text") << QVariant("C:\\caches.gpx") << QVariant("C:\\caches.gpx") << QVariant(invalid) << true;
    QTest::newRow("digits") << QVariant("-42") << QVariant("-42") << QVariant(-42) << true;
    QTest::newRow("digits with plus and zeros") << QVariant("+007") << QVariant("+007") << QVariant(7) << true;
    QTest::newRow("digits past 32 bits") << QVariant("4294967296") << QVariant("4294967296") << QVariant(failed)
                                         << true;
    QTest::newRow("digits with blanks") << QVariant(" 5") << QVariant(" 5") << QVariant(invalid) << true;
    QTest::newRow("whole number") << QVariant(17) << QVariant(invalid) << QVariant(17) << true;
    QTest::newRow("smallest 32-bit number")
        << QVariant(qlonglong(-2147483648LL)) << QVariant(invalid) << QVariant(-2147483647 - 1) << false;
    QTest::newRow("large number") << QVariant(qlonglong(1) << 40) << QVariant(invalid) << QVariant(failed) << true;
    QTest::newRow("largest unsigned") << QVariant(~qulonglong(0)) << QVariant(invalid) << QVariant(failed) << true;
    QTest::newRow("unsigned all bits of 32") << QVariant(0xFFFFFFFFu) << QVariant(invalid) << QVariant(-1) << true;
    QTest::newRow("unsigned top bit of 32")
        << QVariant(0x80000000u) << QVariant(invalid) << QVariant(-2147483647 - 1) << false;
    QTest::newRow("large all bits of 32")
        << QVariant(qlonglong(0xFFFFFFFFLL)) << QVariant(invalid) << QVariant(-1) << true;
    QTest::newRow("digits all bits of 32") << QVariant("4294967295") << QVariant("4294967295") << QVariant(-1) << true;
    QTest::newRow("digits top bit of 32")
        << QVariant("2147483648") << QVariant("2147483648") << QVariant(-2147483647 - 1) << false;
    QTest::newRow("unsigned past 32 bits")
        << QVariant(qulonglong(0x100000000ULL)) << QVariant(invalid) << QVariant(failed) << true;
    QTest::newRow("real all bits of 32") << QVariant(4294967295.0) << QVariant(invalid) << QVariant(-1) << true;
    QTest::newRow("whole real") << QVariant(3.0) << QVariant(invalid) << QVariant(3) << true;
    QTest::newRow("fraction") << QVariant(2.5) << QVariant(invalid) << QVariant(invalid) << true;
    QTest::newRow("real past 32 bits") << QVariant(1e12) << QVariant(invalid) << QVariant(failed) << true;
    QTest::newRow("true/false") << QVariant(true) << QVariant(invalid) << QVariant(invalid) << true;
    QTest::newRow("empty bytes") << QVariant(QByteArray()) << QVariant(QString()) << QVariant(invalid) << true;
    QTest::newRow("bytes") << QVariant(QByteArray("abc")) << QVariant(invalid) << QVariant(invalid) << true;
    QTest::newRow("list") << QVariant(QStringList{"a", "b"}) << QVariant(invalid) << QVariant(invalid) << true;
    QTest::newRow("nothing") << QVariant() << QVariant(QString()) << QVariant(invalid) << true;
}

void SettingsTest::typedValuesFollowTheReadingRules()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, asText);
    QFETCH(QVariant, asNumber);
    QFETCH(bool, onScreen);

    const TStoredRead<QString> text = ReadAsText(stored);
    QCOMPARE(text.fault ? QVariant(FaultText(*text.fault, "v")) : QVariant(text.value), asText);
    const TStoredRead<qint32> number = ReadAsNumber(stored);
    QCOMPARE(number.fault ? QVariant(FaultText(*number.fault, "v")) : QVariant(number.value), asNumber);

    // The window meets the same rules through the store, with the value's own name.
    QSettings::setDefaultFormat(kTypedFormat);
    {
        QSettings store(kTypedFormat, QSettings::UserScope, QStringLiteral("Brackenfell"), QStringLiteral("Tavorine"));
        store.setValue(QStringLiteral("main/left"), stored);
        store.sync();
        QCOMPARE(store.status(), QSettings::NoError);
    }
    const TWindowState state = Start();
    if (number.fault) {
        QCOMPARE(reports_, QStringList{FaultText(*number.fault, "left")});
        QCOMPARE(state.position.x(), centred_->x());
    } else {
        QCOMPARE(reports_, QStringList());
        QCOMPARE(state.position.x(), onScreen ? number.value : centred_->x());
    }
}

void SettingsTest::storeThatCannotBeWrittenIsNeitherReadNorWritten()
{
    {
        QSettings store(kTypedFormat, QSettings::UserScope, QStringLiteral("Brackenfell"), QStringLiteral("Tavorine"));
        store.setValue(QStringLiteral("main/gpxpath"), QStringLiteral("/data/stored.gpx"));
        store.setValue(QStringLiteral("main/option_beginning"), 1);
        store.setValue(QStringLiteral("main/left"), 1);
        store.setValue(QStringLiteral("main/top"), QStringLiteral("not a number"));
    }
    QFile file(StoreFile(QStringLiteral("typed")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    QVERIFY(!before.isEmpty());

    QSettings::setDefaultFormat(kReadOnlyFormat);
    const TWindowState state = StartAndClose([](TWin_Main& window) {
        window.findChild<QLineEdit*>("gpxpath")->setText(QStringLiteral("/data/typed.gpx"));
        window.move(300, 300);
    });
    QCOMPARE(state.path, QString());
    QVERIFY(!state.beginning);
    QCOMPARE(state.position, *centred_);
    QCOMPARE(reports_, QStringList()); // not even for the bad top, which was never read

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void SettingsTest::refusedWriteIsReportedAndTheWindowStillCloses_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QStringList>("storedBefore");

    QTest::newRow("gpxpath") << "gpxpath" << QStringList();
    QTest::newRow("option_beginning") << "option_beginning" << QStringList{"gpxpath"};
    QTest::newRow("left") << "left" << QStringList{"gpxpath", "option_beginning"};
    QTest::newRow("top") << "top" << QStringList{"gpxpath", "left", "option_beginning"};
}

void SettingsTest::refusedWriteIsReportedAndTheWindowStillCloses()
{
    QFETCH(QString, refused);
    QFETCH(QStringList, storedBefore);
    QSettings::setDefaultFormat(kTypedFormat);
    refusedValue = refused;

    const TWindowState state = StartAndClose([](TWin_Main& window) { window.show(); });
    QVERIFY(state.closed);
    QCOMPARE(reports_, QStringList{"Failed to set data for '" + refused + "'"});

    // The store holds the values written before the refused one, and none that comes after.
    QFile file(StoreFile(QStringLiteral("typed")));
    QSettings::SettingsMap onDisk;
    if (file.open(QIODevice::ReadOnly))
        QVERIFY(ReadTyped(file, onDisk));
    QStringList names;
    for (const QString& key : onDisk.keys())
        names << key.section('/', 1);
    QCOMPARE(names, storedBefore);
}

// A place stored on a monitor that has gone: the window opens where the user can reach it,
// the stored values are left as they are, and the close stores where the window is.
void SettingsTest::positionOffEveryScreenOpensCentredUntilTheNextClose()
{
    WriteNativeStore("left=3000\ntop=2000");
    QVariant leftWhileOpen, topWhileOpen;
    const TWindowState state = StartAndClose([&](TWin_Main&) {
        leftWhileOpen = Stored("left");
        topWhileOpen = Stored("top");
    });
    QCOMPARE(state.position, *centred_);
    QCOMPARE(leftWhileOpen.toInt(), 3000);
    QCOMPARE(topWhileOpen.toInt(), 2000);
    QCOMPARE(reports_, QStringList());

    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    QCOMPARE(Stored("left").toInt(), qRound(centred_->x() * ratio));
    QCOMPARE(Stored("top").toInt(), qRound(centred_->y() * ratio));
}

// Builds the main window, shows it as the start-up does and reads where it stands once the
// window system has put its frame around it.
QPoint SettingsTest::ShownPosition()
{
    TWin_Main window(waypoints_, {});
    window.show();
    [&] { QVERIFY(QTest::qWaitForWindowExposed(&window)); }();
    QCoreApplication::processEvents();
    return window.pos();
}

void SettingsTest::storedHalfLeavesTheOtherWhereTheFirstStartCentresIt_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<bool>("leftStored");
    QTest::newRow("left only") << QByteArray("left=37") << true;
    QTest::newRow("top only") << QByteArray("top=41") << false;
}

// The half that is not stored is the first start's centre, by the window's frame as the
// window system draws it, not by the window alone.
void SettingsTest::storedHalfLeavesTheOtherWhereTheFirstStartCentresIt()
{
    QFETCH(QByteArray, store);
    QFETCH(bool, leftStored);
    const QPoint firstStart = ShownPosition();

    WriteNativeStore(store);
    const QPoint place = ShownPosition();
    if (leftStored)
        QCOMPARE(place, QPoint(37, firstStart.y()));
    else
        QCOMPARE(place, QPoint(firstStart.x(), 41));
    QCOMPARE(reports_, QStringList());
}

// The place is stored in device pixels, so that a run at another scale factor finds the
// window where the user left it. (Run at a scale factor of 2 too.)
void SettingsTest::positionIsKeptInDevicePixels()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    StartAndClose([](TWin_Main& window) { window.move(100, 60); });
    QCOMPARE(Stored("left").toInt(), qRound(100 * ratio));
    QCOMPARE(Stored("top").toInt(), qRound(60 * ratio));
    QCOMPARE(Start().position, QPoint(100, 60));

    // Stored by a run at scale 1: the same place on the screen.
    WriteNativeStore("left=240\ntop=180");
    QCOMPARE(Start().position, QPoint(qRound(240 / ratio), qRound(180 / ratio)));
    QCOMPARE(reports_, QStringList());
}

QTEST_MAIN(SettingsTest)

// The settings hold Tavorine's four values and nothing else. Qt's file dialog keeps what it
// saw (folders visited, column widths) in the user's settings of its own and starts the next
// dialog from them; this program's dialog neither reads nor leaves any: it opens on the current
// folder the first time in a run, and the files of the user's settings stay as they were.
void SettingsTest::fileDialogKeepsItsStateOutOfTheSettings()
{
    QTemporaryDir visited;
    QVERIFY(visited.isValid());
    const QString sharedStore = storeFolder_->filePath(QStringLiteral("QtProject.conf"));
    const QByteArray shared = "[FileDialog]\nhistory=" + QUrl::fromLocalFile(visited.path()).toEncoded()
        + "\nlastVisited=" + QUrl::fromLocalFile(visited.path()).toEncoded() + "\n";
    {
        QFile file(sharedStore);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(shared) == shared.size());
    }

    QString openedOn;
    StartAndClose([&](TWin_Main& window) {
        auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("Win_OpenGPX"));
        QVERIFY(dialog != nullptr);
        auto* poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [&, poll, dialog] {
            if (!dialog->isVisible())
                return;
            poll->stop();
            openedOn = dialog->directory().absolutePath();
            // A visit, for the dialog to remember.
            dialog->setDirectory(visited.path());
            dialog->reject();
        });
        poll->start(5);
        window.BrowseGpx();
    });

    QCOMPARE(openedOn, QDir::current().absolutePath());
    QStringList files;
    for (QDirIterator entry(storeFolder_->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         entry.hasNext();)
        files << QDir(storeFolder_->path()).relativeFilePath(entry.next());
    files.sort();
    QCOMPARE(files, (QStringList{QStringLiteral("Brackenfell/Tavorine.conf"), QStringLiteral("QtProject.conf")}));
    QFile file(sharedStore);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), shared);
    const QSettings store(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Brackenfell"), QStringLiteral("Tavorine"));
    QCOMPARE(store.childGroups(), QStringList{QStringLiteral("main")});
    QCOMPARE(reports_, QStringList());
}

#include "settings_test.moc"
