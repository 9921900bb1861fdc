// tavorine-cli over several files as a user runs it on a GPS device: its root, files named one
// by one, a file that cannot be written among others, and folders with nothing to rate.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/file_layer.h"
#include "core/waypoints.h"
#include "tests/support/device_tree.h"
#include "tests/support/file_contents.h"
#include "tests/support/ggz_check.h"
#include "tests/support/reference_rewrite.h"
#include "tests/support/scripted_rating_service.h"

namespace fs = std::filesystem;

namespace {

const QString kCli = QStringLiteral(TAVORINE_CLI);

// The codes of one request for the files' codes: the list is sent from its newest name, the
// last of the last file, back to the first.
std::vector<std::string> SentCodes(const std::vector<std::vector<std::string>>& codes)
{
    std::vector<std::string> sent;
    for (const std::vector<std::string>& fileCodes : codes)
        sent.insert(sent.begin(), fileCodes.rbegin(), fileCodes.rend());
    return sent;
}

QString Native(const fs::path& path)
{
    return QString::fromStdString(Utf8FromPath(path));
}

} // namespace

class DeviceRunTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void deviceRootRatesEachFileAndTellsWhatItDid();
    void filesNamedOneByOneAreRatedInTheirOrder();
    void fileThatCannotBeWrittenLeavesTheOthersRewritten();
    void pathsWithNothingToRateWriteNothing();
    void interruptLeavesEveryFileAsItWas();

private:
    // Runs tavorine-cli with `arguments` against the scripted service; false when it does not end.
    bool RunCli(const QStringList& arguments);
    // The bytes each of `files` must hold after a run whose one list held all their caches, in
    // this order, each rated "4.5" by the service, the ratings behind the texts.
    std::vector<std::string> Expected(
        const std::vector<fs::path>& files, const std::vector<std::vector<std::string>>& codes) const;
    std::vector<std::string> Expected(
        const std::vector<std::string>& contents, const std::vector<std::vector<std::string>>& codes) const;
    QByteArray SummaryOf(const std::vector<std::pair<fs::path, const char*>>& lines) const;

    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<TScriptedRatingService> service;
    std::unique_ptr<QProcess> cli;
    QByteArray out;
    QByteArray err;
};

void DeviceRunTest::init()
{
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    QVERIFY(QDir(scratch->path()).mkdir(QStringLiteral("tmp")));
    service = std::make_unique<TScriptedRatingService>();
    service->rating = "4.5";
    cli = std::make_unique<QProcess>();
    cli->setWorkingDirectory(scratch->path());
}

void DeviceRunTest::cleanup()
{
    if (cli->state() != QProcess::NotRunning) {
        cli->kill();
        cli->waitForFinished();
    }
    service.reset();
    scratch.reset();
}

bool DeviceRunTest::RunCli(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVORINE_SERVICE_URL"), QString::fromStdString(service->Url()));
    environment.insert(QStringLiteral("TMPDIR"), scratch->filePath(QStringLiteral("tmp")));
    cli->setProcessEnvironment(environment);
    QSignalSpy finished(cli.get(), &QProcess::finished);
    cli->start(kCli, arguments);
    if (!finished.wait(20000))
        return false;
    out = cli->readAllStandardOutput();
    err = cli->readAllStandardError();
    return cli->exitStatus() == QProcess::NormalExit;
}

std::vector<std::string> DeviceRunTest::Expected(
    const std::vector<std::string>& contents, const std::vector<std::vector<std::string>>& codes) const
{
    TWaypoints list;
    for (const std::vector<std::string>& fileCodes : codes) {
        for (const std::string& code : fileCodes)
            list.AddWaypoint(code);
    }
    for (const std::vector<std::string>& fileCodes : codes) {
        for (const std::string& code : fileCodes)
            list.SetRating(code, "4.5");
    }
    std::vector<std::string> expected;
    for (const std::string& content : contents)
        expected.push_back(ReferenceRewrite(content, list, TPlacement::end));
    return expected;
}

std::vector<std::string> DeviceRunTest::Expected(
    const std::vector<fs::path>& files, const std::vector<std::vector<std::string>>& codes) const
{
    std::vector<std::string> contents;
    for (const fs::path& file : files)
        contents.push_back(ReadBytes(file));
    return Expected(contents, codes);
}

QByteArray DeviceRunTest::SummaryOf(const std::vector<std::pair<fs::path, const char*>>& lines) const
{
    QByteArray summary;
    for (const auto& [path, what] : lines)
        summary += QByteArray::fromStdString(Utf8FromPath(path)) + ": " + what + "\n";
    return summary;
}

// The files of the device's two folders are rated in one sending, the track file is passed
// over without a warning, the GGZ's index stays true to its data, and the last lines say what
// became of each file.
void DeviceRunTest::deviceRootRatesEachFileAndTellsWhatItDid()
{
    const TDeviceTree device = MakeDeviceTree(fs::path(scratch->filePath(QStringLiteral("GARMIN")).toStdString()));
    std::vector<std::vector<std::string>> codes = device.codes;
    codes.push_back(device.ggzCodes);
    const std::vector<std::string> expected = Expected(device.rated, codes);
    const std::vector<std::string> expectedGgz = Expected(device.ggzBefore.data, codes);
    const std::string track = ReadBytes(device.track);
    const std::string current = ReadBytes(device.root / "Garmin" / "GPX" / "Current" / "Current.gpx");

    QVERIFY(RunCli({QStringLiteral("--end"), Native(device.root)}));

    QCOMPARE(cli->exitCode(), 0);
    // One list, one request: the names of every file, as one file that held them all would send.
    QCOMPARE(service->RequestCount(), 1);
    QCOMPARE(service->Requests().front().Codes(), SentCodes(codes));
    for (std::size_t i = 0; i < device.rated.size(); ++i)
        QVERIFY(SameBytes(ReadBytes(device.rated[i]), expected[i]));
    const std::string ggz = ReadBytes(device.ggz);
    QCOMPARE(GgzProblem(ggz), std::string());
    const std::vector<TUnzippedMember> members = Unzipped(ggz);
    QCOMPARE(members.size(), std::size_t{2});
    QCOMPARE(members[0].name, device.ggzBefore.dataNames[0]);
    QVERIFY(SameBytes(members[0].bytes, expectedGgz[0]));
    QCOMPARE(ReadBytes(device.track), track);
    QCOMPARE(ReadBytes(device.root / "Garmin" / "GPX" / "Current" / "Current.gpx"), current);
    QVERIFY2(!err.contains("No waypoints found"), err.constData());
    QVERIFY2(out.endsWith("Total waypoints: 7\n"
                          "Ratings found: 7\n"
                          "Percentage of caches with ratings: 100.00%\n"
                 + SummaryOf({{device.rated[0], "rewritten"}, {device.rated[1], "rewritten"},
                     {device.track, "nothing to rate"}, {device.ggz, "rewritten"}})),
        out.constData());
}

void DeviceRunTest::filesNamedOneByOneAreRatedInTheirOrder()
{
    const fs::path first = fs::path(scratch->filePath(QStringLiteral("z.gpx")).toStdString());
    const fs::path second = fs::path(scratch->filePath(QStringLiteral("a.gpx")).toStdString());
    WriteBytes(first, PocketQueryWith({"GCONE1"}));
    WriteBytes(second, WithLineFeeds(PocketQueryWith({"GCTWO1", "GCTWO2"})));
    const std::vector<std::string> expected
        = Expected(std::vector<fs::path>{first, second}, {{"GCONE1"}, {"GCTWO1", "GCTWO2"}});

    QVERIFY(RunCli({Native(first), Native(second)}));

    QCOMPARE(cli->exitCode(), 0);
    QCOMPARE(service->RequestCount(), 1);
    QCOMPARE(service->Requests().front().Codes(), SentCodes({{"GCONE1"}, {"GCTWO1", "GCTWO2"}}));
    QVERIFY(SameBytes(ReadBytes(first), expected[0]));
    QVERIFY(SameBytes(ReadBytes(second), expected[1]));
    QVERIFY2(out.endsWith(SummaryOf({{first, "rewritten"}, {second, "rewritten"}})), out.constData());
}

// A file that cannot be replaced is told by its path, in its message and in its line; the run
// goes on with the others, and exits 2 since it wrote some and not all.
void DeviceRunTest::fileThatCannotBeWrittenLeavesTheOthersRewritten()
{
    const TDeviceTree device = MakeDeviceTree(fs::path(scratch->filePath(QStringLiteral("GARMIN")).toStdString()));
    const std::vector<std::string> expected = Expected(device.rated, device.codes);
    const std::string locked = ReadBytes(device.rated[0]);
    fs::permissions(device.rated[0], fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    QVERIFY(RunCli({QStringLiteral("--end"), Native(device.root)}));
    fs::permissions(device.rated[0], fs::perms::owner_read | fs::perms::owner_write);

    QCOMPARE(cli->exitCode(), 2);
    QCOMPARE(ReadBytes(device.rated[0]), locked);
    QVERIFY(SameBytes(ReadBytes(device.rated[1]), expected[1]));
    const QByteArray path = QByteArray::fromStdString(Utf8FromPath(device.rated[0]));
    QVERIFY2(err.contains("Tavorine: Failed to replace GPX file\n" + path + ": "), err.constData());
    QVERIFY2(out.contains(path + ": failed: Failed to replace GPX file: " + path + ": "), out.constData());
    QVERIFY2(out.endsWith(SummaryOf(
                 {{device.rated[1], "rewritten"}, {device.track, "nothing to rate"}, {device.ggz, "rewritten"}})),
        out.constData());
}

// Nothing was written and something was missing: exit 1, as for one file that does not open.
void DeviceRunTest::pathsWithNothingToRateWriteNothing()
{
    QVERIFY(QDir(scratch->path()).mkpath(QStringLiteral("empty/Garmin/GPX")));
    const QString empty = scratch->filePath(QStringLiteral("empty"));

    QVERIFY(RunCli({empty}));
    QCOMPARE(cli->exitCode(), 1);
    QCOMPARE(
        err, "Tavorine: Unable to open GPX file\n" + empty.toUtf8() + ": The folder holds no GPX, zip or GGZ file\n");
    QCOMPARE(service->RequestCount(), 0);

    const QString missing = scratch->filePath(QStringLiteral("missing.gpx"));
    QVERIFY(RunCli({empty, missing}));
    QCOMPARE(cli->exitCode(), 1);
    QVERIFY2(out.endsWith(missing.toUtf8() + ": failed: Unable to open GPX file: " + missing.toUtf8()
                 + ": No such file or directory\n"),
        out.constData());
    QCOMPARE(service->RequestCount(), 0);
}

// Ctrl-C while the service keeps silent: no file is written, each says so, and the run exits 1.
void DeviceRunTest::interruptLeavesEveryFileAsItWas()
{
    const TDeviceTree device = MakeDeviceTree(fs::path(scratch->filePath(QStringLiteral("GARMIN")).toStdString()));
    std::vector<std::string> before;
    for (const fs::path& file : device.rated)
        before.push_back(ReadBytes(file));
    service->answer = SayNothing;
    service->onRequest = [this](const TRatingRequest&) { ::kill(static_cast<pid_t>(cli->processId()), SIGINT); };

    QVERIFY(RunCli({Native(device.root)}));

    QCOMPARE(cli->exitCode(), 1);
    for (std::size_t i = 0; i < device.rated.size(); ++i)
        QCOMPARE(ReadBytes(device.rated[i]), before[i]);
    QCOMPARE(ReadBytes(device.ggz), device.ggzBefore.archive);
    QVERIFY2(out.endsWith(SummaryOf({{device.rated[0], "cancelled"}, {device.rated[1], "cancelled"},
                 {device.track, "nothing to rate"}, {device.ggz, "cancelled"}})),
        out.constData());
}

QTEST_GUILESS_MAIN(DeviceRunTest)
#include "device_run_test.moc"
