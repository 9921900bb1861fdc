// The headless front end as a user runs it: a separate process, against the local rating
// service with the shipped ratings, on a copy of the shipped sample file.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

#include "app/cli/command_line.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/scripted_rating_service.h"

namespace {

// Runs the built command-line program as a child process and checks its exit code, its two output
// streams and the files it leaves behind. init lays out a fresh scratch folder with a copy of the
// sample and an unstarted process. A test then picks its service (the real one in a second
// process, a scripted one inside the test, or an address where nothing answers), hands the address
// over in TAVORINE_SERVICE_URL and waits for the program to end. cleanup stops the processes
// before the folder goes, so a test that broke off midway leaves nothing running for the next.
const QString kCli = QStringLiteral(TAVORINE_CLI);
const QString kRatingService = QStringLiteral(TAVORINE_RATING_SERVICE);
const QString kProjectData = QStringLiteral(TAVORINE_PROJECT_DATA);
const QString kMakeTestZips = QStringLiteral(TAVORINE_MAKE_TEST_ZIPS);

QByteArray ReadAll(const QString& path)
{
    // fromStdString takes the length from the string itself, so zero bytes, as a zip holds them,
    // do not cut the content short.
    return QByteArray::fromStdString(ReadBytes(path.toStdString()));
}

} // namespace

// Qt Test finds its tests among the private slots and runs a slot once for each row that its
// partner ending in _data adds, with init before and cleanup after each row. A new test must
// therefore be declared in that section, and its data slot must carry exactly its name plus _data.
class CliTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ratesTheSampleAndReportsAsItGoes();
    void wrongCommandLinesExitWithOne_data();
    void wrongCommandLinesExitWithOne();
    void wrongCommandLinesAreSaidInTheLocalesLanguage_data();
    void wrongCommandLinesAreSaidInTheLocalesLanguage();
    void helpSpeaksTheLocalesLanguage_data();
    void helpSpeaksTheLocalesLanguage();
    void warningsSpeakTheLocalesLanguage_data();
    void warningsSpeakTheLocalesLanguage();
    void aRunSpeaksTheLocalesLanguage_data();
    void aRunSpeaksTheLocalesLanguage();
    void fileThatDoesNotOpenExitsWithOne();
    void everyBatchFailingExitsWithOne_data();
    void everyBatchFailingExitsWithOne();
    void someBatchesFailingExitsWithTwo();
    void anUnreachableServiceWarnsOnceOverManyBatches();
    void aTerminalSeesTheSendingProgressOnOneLine();
    void interruptCancelsTheRunAndLeavesTheFile();
    void versionNamesTheProgram();
    void ratesPocketQueryZips_data();
    void ratesPocketQueryZips();

private:
    bool StartRatingService();
    void RunCli(const QStringList& arguments, const QByteArray& serviceUrl);

    // Everything the program is meant to write lies in here: it is the working directory, it holds
    // the input files, and its tmp subfolder serves as TMPDIR.
    std::unique_ptr<QTemporaryDir> scratch;
    QString sample;
    // Null unless the test called StartRatingService, which is why cleanup asks before it kills.
    std::unique_ptr<QProcess> service;
    // Valid only after StartRatingService returned true in the same test. cleanup does not clear
    // it, so the value of an earlier test would still stand here.
    QByteArray serviceUrl;
    // One process object per row. A test may start it a second time once the first run has
    // finished, as ratesPocketQueryZips does.
    std::unique_ptr<QProcess> cli;
    // The zips of ratesPocketQueryZips.
    std::unique_ptr<QTemporaryDir> zipsFolder;
};

void CliTest::init()
{
    scratch = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch->isValid());
    // The program rewrites the file it is given in place, so it gets a copy, and the shipped
    // sample stays as it is for the next row.
    sample = scratch->filePath(QStringLiteral("sample.gpx"));
    QVERIFY(QFile::copy(kProjectData + QStringLiteral("/sample.gpx"), sample));
    // This becomes TMPDIR for the runs. Having the temporary folder to itself is what lets a test
    // say that a run left no file there.
    QVERIFY(QDir(scratch->path()).mkdir(QStringLiteral("tmp")));
    // A new object rather than a reused one, so no output or exit code of the row before can be
    // read by mistake.
    cli = std::make_unique<QProcess>();
    cli->setWorkingDirectory(scratch->path());
}

void CliTest::cleanup()
{
    // A failed QVERIFY or QCOMPARE returns from the test at once, and so does a wait that ran out
    // of time; the program may then still be running.
    if (cli->state() != QProcess::NotRunning) {
        cli->kill();
        // kill only asks for the end. The wait makes sure the process is gone before its working
        // directory is deleted below.
        cli->waitForFinished();
    }
    if (service) {
        service->kill();
        service->waitForFinished();
        service.reset();
    }
    // Comes last because QTemporaryDir deletes the folder with its contents when it is destroyed,
    // and both processes have ended by now.
    scratch.reset();
}

// Starts the real rating service and blocks until it has said where it listens, so the program is
// never started before there is something to connect to. It reports failure by its result, since
// QVERIFY would return without a value; the callers wrap the call in QVERIFY.
bool CliTest::StartRatingService()
{
    service = std::make_unique<QProcess>();
    // Port 0 leaves the choice to the system, so test runs side by side do not fight over a fixed
    // number. The price is that the address must be read back from the service's output.
    service->start(kRatingService,
        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--ratings"),
            kProjectData + QStringLiteral("/ratings.csv")});
    if (!service->waitForStarted())
        return false;
    // Its first line names the port it took: "listening on 127.0.0.1:PORT".
    while (!service->canReadLine()) {
        // One read may bring just part of the line, hence the loop. The wait gives false when the
        // service exits or stays silent past Qt's default of 30 seconds, so the loop cannot hang.
        if (!service->waitForReadyRead())
            return false;
    }
    const QByteArray line = service->readLine().trimmed();
    serviceUrl = "http://" + line.mid(line.lastIndexOf(' ') + 1) + "/api.php";
    // The line is checked after the address was cut from it. With some other first line serviceUrl
    // holds nonsense, but the false result stops the caller before it is used.
    return line.startsWith("listening on 127.0.0.1:");
}

// Starts the program and returns at once; the caller does the waiting, because some tests must
// keep their event loop running meanwhile. The locale variables pass through as the test process
// has them, so a test that is about a language builds its own environment instead.
void CliTest::RunCli(const QStringList& arguments, const QByteArray& url)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVORINE_SERVICE_URL"), QString::fromLatin1(url));
    environment.insert(QStringLiteral("TMPDIR"), scratch->filePath(QStringLiteral("tmp")));
    cli->setProcessEnvironment(environment);
    cli->start(kCli, arguments);
}

void CliTest::ratesTheSampleAndReportsAsItGoes()
{
    QVERIFY(StartRatingService());
    RunCli({QStringLiteral("--end"), sample}, serviceUrl);
    // Blocking is fine here, as the service is a process of its own and needs nothing from this
    // one.
    QVERIFY(cli->waitForFinished());

    QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli->exitCode(), 0);
    // The whole stream is compared, so the order of the lines counts too. The counters come twice,
    // once before the final status and once as the closing summary. 10 rated of 12 waypoints is
    // 0.8333, written as 83.33%.
    QCOMPARE(cli->readAllStandardOutput(),
        QByteArray("Total waypoints: 12\n"
                   "Status: Sending data to site...\n"
                   "Status: Creating GPX File...\n"
                   "Ratings found: 10\n"
                   "Percentage of caches with ratings: 83.33%\n"
                   "Status: Finished...\n"
                   "Total waypoints: 12\n"
                   "Ratings found: 10\n"
                   "Percentage of caches with ratings: 83.33%\n"));
    // The closing message goes to standard error, so standard output holds the counters and
    // statuses alone.
    QCOMPARE(cli->readAllStandardError(), QByteArray("Tavorine: GPX File updated with ratings\n"));
    const QByteArray gpx = ReadAll(sample);
    // The rating is put behind the name in brackets, a whole number without decimals ("5", not
    // "5.0"). A cache without a rating keeps its name as it was, and the lines keep their CR LF
    // ends.
    QVERIFY(gpx.contains("<groundspeak:name>Old Mill Race (4.5)</groundspeak:name>\r\n"));
    QVERIFY(gpx.contains("<groundspeak:name>Lime Kiln Lane (5)</groundspeak:name>\r\n"));
    QVERIFY(gpx.contains("<groundspeak:name>Kingfisher Bend</groundspeak:name>\r\n"));
    // The replies were the run's own business: none is left, here or in the temporary folder.
    QCOMPARE(QDir(scratch->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({QStringLiteral("sample.gpx"), QStringLiteral("tmp")}));
    // Looks through tmp at any depth; the listing above covers only the top of the scratch folder.
    // Files are asked for, so an empty subfolder would pass.
    QDirIterator left(scratch->filePath(QStringLiteral("tmp")), QDir::Files | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    // The name is fetched for the message only when there is one, since next must not be called on
    // an iterator with nothing left.
    QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
}

// A wrong command line writes nothing, like every other run that writes nothing.
void CliTest::wrongCommandLinesExitWithOne_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no file") << QStringList{};
    // An option alone is still a command line without a file.
    QTest::newRow("only a placement") << QStringList{"--end"};
    QTest::newRow("both placements") << QStringList{"--beginning", "--end", "a.gpx"};
    QTest::newRow("unknown option") << QStringList{"--middle", "a.gpx"};
}

void CliTest::wrongCommandLinesExitWithOne()
{
    QFETCH(QStringList, arguments);
    // No row names the sample, yet it lies in the working directory; the comparison at the end
    // shows that the program did not go looking for files by itself.
    const QByteArray before = ReadAll(sample);

    // No service is started: the run is expected to end at its arguments.
    RunCli(arguments, "http://127.0.0.1:9/api.php");
    QVERIFY(cli->waitForFinished());

    QCOMPARE(cli->exitCode(), 1);
    // The usage line is looked for within the output, since the mistake itself is said before it;
    // the test after this one compares the full text.
    QVERIFY(cli->readAllStandardError().contains("Usage: tavorine-cli [--beginning | --end] PATH..."));
    QCOMPARE(ReadAll(sample), before);
}

void CliTest::wrongCommandLinesAreSaidInTheLocalesLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("said");
    QTest::newRow("C, both placements") << QStringLiteral("C") << QStringList{"--beginning", "--end", "a.gpx"}
                                        << QByteArray("tavorine-cli: give --beginning or --end, not both\n");
    QTest::newRow("C, unknown option") << QStringLiteral("C") << QStringList{"--middle", "a.gpx"}
                                       << QByteArray("tavorine-cli: unknown option --middle\n");
    QTest::newRow("C, no file") << QStringLiteral("C") << QStringList{}
                                << QByteArray("tavorine-cli: no GPX file or folder given\n");
    QTest::newRow("German, both placements")
        << QStringLiteral("de_DE.UTF-8") << QStringList{"--end", "--beginning", "a.gpx"}
        << QByteArray("tavorine-cli: gib --beginning oder --end an, nicht beides\n");
    QTest::newRow("German, unknown option") << QStringLiteral("de_DE.UTF-8") << QStringList{"--middle", "a.gpx"}
                                            << QByteArray("tavorine-cli: unbekannte Option --middle\n");
    // The same placement given twice counts as giving both: "--end --end" earns the same message
    // as "--beginning --end".
    QTest::newRow("Czech, both placements") << QStringLiteral("cs_CZ.UTF-8") << QStringList{"--end", "--end", "a.gpx"}
                                            << QByteArray("tavorine-cli: zadejte --beginning, nebo --end, ne obojí\n");
    QTest::newRow("Czech, no file") << QStringLiteral("cs_CZ.UTF-8") << QStringList{"--end"}
                                    << QByteArray("tavorine-cli: nebyl zadán žádný soubor GPX ani složka\n");
}

// The mistake first, then the help, both in the locale's language.
void CliTest::wrongCommandLinesAreSaidInTheLocalesLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, said);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG. Left in place, a setting of the
    // machine that runs the test would beat the row's locale.
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), locale);
    cli->setProcessEnvironment(environment);
    cli->start(kCli, arguments);
    QVERIFY(cli->waitForFinished());

    QCOMPARE(cli->exitCode(), 1);
    // Works out which help text to expect from the first letter, and the comparison respects case:
    // "de_DE.UTF-8" gives German, "cs_CZ.UTF-8" Czech, and "C" with its capital falls through to
    // English. A row with a further locale starting with one of these letters would need a finer
    // test.
    const TDisplayLanguage language = locale.startsWith(u'd') ? TDisplayLanguage::German
        : locale.startsWith(u'c')                             ? TDisplayLanguage::Czech
                                                              : TDisplayLanguage::English;
    // Both parts are on standard error and nothing may stand between or after them. The help is
    // taken from the program's own source, so a change of its wording needs no change here.
    QCOMPARE(cli->readAllStandardError(), said + QByteArray(CliUsage(language)));
}

// A row's locale is a list of NAME=value settings rather than one name, so that rows can set
// several variables against each other or none at all.
void CliTest::helpSpeaksTheLocalesLanguage_data()
{
    QTest::addColumn<QStringList>("locale");
    QTest::addColumn<QByteArray>("help");
    const QByteArray english(kCliUsage);
    QTest::newRow("C") << QStringList{"LANG=C"} << english;
    QTest::newRow("no locale at all") << QStringList{} << english;
    // LANGUAGE picks a translation only where the locale is not C, so German is not used here.
    QTest::newRow("C over a German LANGUAGE") << QStringList{"LANG=C", "LANGUAGE=de"} << english;
    QTest::newRow("French") << QStringList{"LANG=fr_FR.UTF-8"} << english;
    QTest::newRow("German") << QStringList{"LANG=de_DE.UTF-8"} << QByteArray(CliUsage(TDisplayLanguage::German));
    QTest::newRow("Czech") << QStringList{"LANG=cs_CZ.UTF-8"} << QByteArray(CliUsage(TDisplayLanguage::Czech));
    // LC_MESSAGES decides the language of messages and overrides LANG for them, so the German
    // locale around it does not matter.
    QTest::newRow("Czech messages in a German locale")
        << QStringList{"LANG=de_DE.UTF-8", "LC_MESSAGES=cs_CZ.UTF-8"} << QByteArray(CliUsage(TDisplayLanguage::Czech));
}

// --help in the language of the locale's messages; the C locale, and a language without
// texts, give the English help byte for byte, as scripts read it.
void CliTest::helpSpeaksTheLocalesLanguage()
{
    QFETCH(QStringList, locale);
    QFETCH(QByteArray, help);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QLatin1String(name));
    // Splits at the first "=": "LC_MESSAGES=cs_CZ.UTF-8" gives the name from field 0 and the value
    // from field 1 to the end, so a value with a further "=" would stay whole.
    for (const QString& variable : locale)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    cli->setProcessEnvironment(environment);
    cli->start(kCli, {QStringLiteral("--help")});
    QVERIFY(cli->waitForFinished());

    QCOMPARE(cli->exitCode(), 0);
    QCOMPARE(cli->readAllStandardOutput(), help);
    // Help that was asked for goes to standard output with exit code 0. After a wrong command line
    // the same text goes to standard error with exit code 1.
    QCOMPARE(cli->readAllStandardError(), QByteArray());
}

void CliTest::warningsSpeakTheLocalesLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("warning");
    QTest::newRow("German") << QStringLiteral("de_DE.UTF-8")
                            << QByteArray("Tavorine: Die Bewertungen konnten nicht von der Website geholt werden. "
                                          "Bitte versuche es noch einmal.\n"
                                          "http://127.0.0.1:9/api.php: Verbindung abgelehnt\n");
    QTest::newRow("Czech") << QStringLiteral("cs_CZ.UTF-8")
                           << QByteArray("Tavorine: Hodnocení se nepodařilo získat z webu. Zkuste to prosím znovu.\n"
                                         "http://127.0.0.1:9/api.php: Spojení odmítnuto\n");
}

// The messages of the table come in the locale's language, the address as it is.
void CliTest::warningsSpeakTheLocalesLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, warning);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No service is started; the expected texts need the connection to this address to be refused,
    // and they repeat the address word for word.
    environment.insert(QStringLiteral("TAVORINE_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9/api.php"));
    environment.insert(QStringLiteral("TMPDIR"), scratch->filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("LANG"), locale);
    cli->setProcessEnvironment(environment);
    cli->start(kCli, {QStringLiteral("--end"), sample});
    QVERIFY(cli->waitForFinished(20000));

    QCOMPARE(cli->exitCode(), 1);
    // Kept in a variable because reading empties the process's buffer, and the text is needed
    // again for the failure message.
    const QByteArray errors = cli->readAllStandardError();
    // Only the start is compared. The run goes on to say that no ratings were found, as
    // everyBatchFailingExitsWithOne shows for English, and that line is not part of the rows.
    QVERIFY2(errors.startsWith(warning), errors.constData());
}

// The expected texts write "@" for the scratch folder, whose path differs from run to run, so "@"
// cannot be used for anything else in them. The percentage keeps its decimal point in German and
// Czech too.
void CliTest::aRunSpeaksTheLocalesLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    // Under C the English of every script that reads tavorine-cli, byte for byte.
    QTest::newRow("C") << QStringLiteral("C")
                       << QByteArray("Total waypoints: 12\n"
                                     "Status: Sending data to site...\n"
                                     "Status: Creating GPX File...\n"
                                     "Ratings found: 10\n"
                                     "Percentage of caches with ratings: 83.33%\n"
                                     "Status: Finished...\n"
                                     "Total waypoints: 12\n"
                                     "Ratings found: 10\n"
                                     "Percentage of caches with ratings: 83.33%\n"
                                     "@/empty.gpx: nothing to rate\n"
                                     "@/sample.gpx: rewritten\n")
                       << QByteArray("Tavorine: GPX File updated with ratings\n");
    QTest::newRow("German") << QStringLiteral("de_DE.UTF-8")
                            << QByteArray("Wegpunkte: 12\n"
                                          "Status: Daten werden an die Website gesendet...\n"
                                          "Status: GPX-Datei wird erstellt...\n"
                                          "Bewertungen: 10\n"
                                          "Anteil Caches mit Bewertung: 83.33%\n"
                                          "Status: Fertig...\n"
                                          "Wegpunkte: 12\n"
                                          "Bewertungen: 10\n"
                                          "Anteil Caches mit Bewertung: 83.33%\n"
                                          "@/empty.gpx: nichts zu bewerten\n"
                                          "@/sample.gpx: neu geschrieben\n")
                            << QByteArray("Tavorine: Die Bewertungen stehen jetzt in der GPX-Datei\n");
    QTest::newRow("Czech") << QStringLiteral("cs_CZ.UTF-8")
                           << QByteArray("Waypointy: 12\n"
                                         "Stav: Odesílání dat na web...\n"
                                         "Stav: Vytváření souboru GPX...\n"
                                         "Hodnocení: 10\n"
                                         "Podíl keší s hodnocením: 83.33%\n"
                                         "Stav: Hotovo...\n"
                                         "Waypointy: 12\n"
                                         "Hodnocení: 10\n"
                                         "Podíl keší s hodnocením: 83.33%\n"
                                         "@/empty.gpx: není co hodnotit\n"
                                         "@/sample.gpx: přepsán\n")
                           << QByteArray("Tavorine: Hodnocení byla zapsána do souboru GPX\n");
}

// A run over two files, one without caches and one rated: the counters' captions, the
// statuses, the messages and each file's last line in the locale's language ("@" is the
// scratch folder).
void CliTest::aRunSpeaksTheLocalesLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QVERIFY(StartRatingService());
    const QString empty = scratch->filePath(QStringLiteral("empty.gpx"));
    QFile emptyFile(empty);
    QVERIFY(emptyFile.open(QIODevice::WriteOnly));
    // A well-formed GPX file without a single waypoint: it opens without a warning but gives the
    // service nothing to rate.
    emptyFile.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx version=\"1.0\"></gpx>\n");
    emptyFile.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("TAVORINE_SERVICE_URL"), QString::fromLatin1(serviceUrl));
    environment.insert(QStringLiteral("TMPDIR"), scratch->filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("LANG"), locale);
    cli->setProcessEnvironment(environment);
    // With two files a line on the outcome of each closes the output, in the order given here; the
    // runs on a single file elsewhere in these tests end with the counters. The totals span both
    // files: 0 and 12 waypoints make 12.
    cli->start(kCli, {QStringLiteral("--end"), empty, sample});
    QVERIFY(cli->waitForFinished(20000));

    const QByteArray folder = scratch->path().toUtf8();
    // Puts the real folder in before comparing: with the scratch folder at /tmp/x, "@/empty.gpx"
    // is compared as "/tmp/x/empty.gpx". The replacement works on a copy, as replace changes the
    // array it is called on.
    QCOMPARE(cli->readAllStandardOutput(), QByteArray(out).replace('@', folder));
    QCOMPARE(cli->readAllStandardError(), QByteArray(err).replace('@', folder));
    // A file with nothing to rate is no failure, so the run still counts as a full success.
    QCOMPARE(cli->exitCode(), 0);
}

// The usual text comes first, for scripts that look for it; the file and why follow.
void CliTest::fileThatDoesNotOpenExitsWithOne()
{
    // The name is only made up, never written, so opening it must fail.
    const QString missing = scratch->filePath(QStringLiteral("missing.gpx"));
    RunCli({missing}, "http://127.0.0.1:9/api.php");
    QVERIFY(cli->waitForFinished());

    QCOMPARE(cli->exitCode(), 1);
    QCOMPARE(cli->readAllStandardError(),
        QByteArray("Tavorine: Unable to open GPX file\n") + missing.toUtf8() + ": No such file or directory\n");
    // The counters are printed even though no file was read. The percentage is a bare "0" here and
    // after a cancelled run, while a run that got to its end without ratings prints "0.00%".
    QCOMPARE(cli->readAllStandardOutput(),
        QByteArray("Total waypoints: 0\n"
                   "Ratings found: 0\n"
                   "Percentage of caches with ratings: 0\n"));
}

// A script must tell an outage from a file without rated caches: a run in which every request
// failed warned, and so exits with 1, although it ends with "No ratings found".
void CliTest::everyBatchFailingExitsWithOne_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("cause");
    // An empty reply marks the row without a service; the test then uses the dead address instead
    // of the scripted service's.
    QTest::newRow("service down") << QByteArray() << QByteArray("Connection refused");
    QTest::newRow("status 500") << QByteArray("HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n")
                                << QByteArray("HTTP 500 Internal Server Error");
}

void CliTest::everyBatchFailingExitsWithOne()
{
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, cause);
    // Created for both rows, though the row without a service never sends the program there.
    TScriptedRatingService failingService;
    // The reply is converted and captured by value, so the handler holds its own copy for as long
    // as the service may call it.
    failingService.answer = [reply = reply.toStdString()](const TRatingRequest&, TServiceConnection& connection) {
        SendAndClose(connection, reply);
    };
    const QByteArray url
        = reply.isEmpty() ? "http://127.0.0.1:9/api.php" : QByteArray::fromStdString(failingService.Url());
    const QByteArray before = ReadAll(sample);
    // Set up before the program starts, so its end cannot be missed. Waiting on the spy runs this
    // thread's event loop, which QProcess::waitForFinished does not, so whatever lives on events
    // in this process goes on working meanwhile.
    QSignalSpy finished(cli.get(), &QProcess::finished);

    RunCli({QStringLiteral("--end"), sample}, url);
    QVERIFY(finished.wait(20000));

    QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli->exitCode(), 1);
    // Two messages in this order: the failed request with its address and cause, then the usual
    // ending of a run without ratings. The address is the row's own, as the scripted service's
    // differs from run to run.
    QCOMPARE(cli->readAllStandardError(),
        "Tavorine: Failed to get ratings data from the web site. Please try again.\n" + url + ": " + cause + "\n"
            + "Tavorine: No ratings found for the waypoints in the GPX file\n");
    // The last lines give the counters also when nothing was rated, and how many batches
    // failed.
    const QByteArray out = cli->readAllStandardOutput();
    // Only the end is compared, since the statuses come before it. The sample's 12 waypoints fit
    // in one batch, hence "1 of 1".
    QVERIFY2(out.endsWith("Total waypoints: 12\nRatings found: 0\nPercentage of caches with ratings: 0.00%\n"
                          "Failed batches: 1 of 1\n"),
        out.constData());
    // Not a terminal: no progress line, and nothing written over.
    QVERIFY(!out.contains('\r'));
    QCOMPARE(ReadAll(sample), before);
}

// A run whose file was rewritten although a batch failed tells a script not to run it again:
// the second run would rate every cache of the other batches twice.
void CliTest::someBatchesFailingExitsWithTwo()
{
    // 150 caches and their parking waypoints: two batches.
    const QString pocketQuery = scratch->filePath(QStringLiteral("pq.gpx"));
    WriteBytes(pocketQuery.toStdString(), PocketQuery(150, 600));
    TScriptedRatingService halfDown;
    halfDown.answer = [](const TRatingRequest& request, TServiceConnection& connection) {
        // Requests are counted from 0, so the first batch fails and the second is rated with 3.5.
        // That way round also shows that the run goes on after a failure.
        if (request.index == 0)
            SendAndClose(connection, "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
        else
            SendAndClose(connection, HttpReply("200 OK", TScriptedRatingService::RatingsLine(request, "3.5") + "\r\n"));
    };
    QSignalSpy finished(cli.get(), &QProcess::finished);

    RunCli({QStringLiteral("--end"), pocketQuery}, QByteArray::fromStdString(halfDown.Url()));
    QVERIFY(finished.wait(20000));

    QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
    // 0 means all went well and 1 that nothing was written; 2 is kept apart for a file that was
    // rewritten with some of its batches missing.
    QCOMPARE(cli->exitCode(), 2);
    QCOMPARE(cli->readAllStandardError(),
        "Tavorine: Failed to get ratings data from the web site. Please try again.\n"
            + QByteArray::fromStdString(halfDown.Url()) + ": HTTP 500 Internal Server Error\n"
            + "Tavorine: GPX File updated with ratings\n");
    QVERIFY(cli->readAllStandardOutput().endsWith("Failed batches: 1 of 2\n"));
    // The second batch's ratings reached the file although the first batch brought none.
    QVERIFY(ReadAll(pocketQuery).contains(" (3.5)"));
}

// Nothing listens at the address: every one of the 16 batches fails, one warning says where and
// why, and the last line counts them.
void CliTest::anUnreachableServiceWarnsOnceOverManyBatches()
{
    const QString pocketQuery = scratch->filePath(QStringLiteral("pq.gpx"));
    // The size is tied to the program's batch size, like the 150 and 300 caches of the
    // neighbouring tests: a change of that size moves the "16 of 16" below and the batch counts
    // there.
    WriteBytes(pocketQuery.toStdString(), PocketQuery(2000, 600));
    const QByteArray before = ReadAll(pocketQuery);
    // The port is looked up for this run, and the address is kept in a variable because the
    // warning must repeat it exactly.
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(UnusedPort()) + "/api.php";
    QSignalSpy finished(cli.get(), &QProcess::finished);

    RunCli({QStringLiteral("--end"), pocketQuery}, url);
    QVERIFY(finished.wait(20000));

    QCOMPARE(cli->exitCode(), 1);
    // The comparison is of the whole stream, so a second warning for one of the other 15 batches
    // would fail it.
    QCOMPARE(cli->readAllStandardError(),
        "Tavorine: Failed to get ratings data from the web site. Please try again.\n" + url
            + ": Connection refused\nTavorine: No ratings found for the waypoints in the GPX file\n");
    QVERIFY(cli->readAllStandardOutput().endsWith("Failed batches: 16 of 16\n"));
    QCOMPARE(ReadAll(pocketQuery), before);
}

// On a terminal one line, written over, says which batch is out and how many caches are rated;
// it is blanked before the next lines, which stay as a script reads them from a pipe.
void CliTest::aTerminalSeesTheSendingProgressOnOneLine()
{
    // 300 caches and their parking waypoints: three batches.
    const QString pocketQuery = scratch->filePath(QStringLiteral("pq.gpx"));
    WriteBytes(pocketQuery.toStdString(), PocketQuery(300, 600));
    TScriptedRatingService rating;
    rating.answer = [](const TRatingRequest& request, TServiceConnection& connection) {
        SendAndClose(connection, HttpReply("200 OK", TScriptedRatingService::RatingsLine(request, "3.5") + "\r\n"));
    };
    QSignalSpy finished(cli.get(), &QProcess::finished);
    // Built here rather than through RunCli, which would start the program directly and so without
    // a terminal; the environment passes on through script.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVORINE_SERVICE_URL"), QString::fromStdString(rating.Url()));
    environment.insert(QStringLiteral("TMPDIR"), scratch->filePath(QStringLiteral("tmp")));
    cli->setProcessEnvironment(environment);
    // script(1) gives tavorine-cli a terminal of its own and copies what it writes there.
    cli->start(QStringLiteral("script"),
        {QStringLiteral("-qfec"), kCli + QStringLiteral(" --end ") + pocketQuery, QStringLiteral("/dev/null")});
    QVERIFY(finished.wait(20000));

    // This is the exit code of tavorine-cli: the "e" among script's options makes script end with
    // the code of the command it ran.
    QCOMPARE(cli->exitCode(), 0);
    const QByteArray screen = cli->readAllStandardOutput();
    // The terminal turns each line end into CR LF; the CR after it belongs to the progress line,
    // which starts by going back to the first column. No batch has been answered yet at that
    // point, hence 0 caches rated.
    QVERIFY2(screen.contains("Status: Sending data to site...\r\n\rSending batch 1 of 3, 0 caches rated so far"),
        screen.constData());
    // The number of rated caches is left out from here on, so the test does not depend on how the
    // caches are spread over the batches.
    QVERIFY2(screen.contains("\rSending batch 2 of 3, "), screen.constData());
    QVERIFY2(screen.contains("\rSending batch 3 of 3, "), screen.constData());
    // Blanked and gone back to its start before the next status.
    QVERIFY2(
        QString::fromLatin1(screen).contains(QRegularExpression(QStringLiteral("\r {40,}\rStatus: Creating GPX File"))),
        screen.constData());
    // The caches are rated and their parking waypoints are not: 300 of 600 is 50.00%. Ending right
    // there also means that no line about failed batches followed.
    QVERIFY2(screen.endsWith("Percentage of caches with ratings: 50.00%\r\n"), screen.constData());
}

// Ctrl-C while the service keeps silent acts as Cancel: the request ends at once.
void CliTest::interruptCancelsTheRunAndLeavesTheFile()
{
    TScriptedRatingService silentService;
    silentService.answer = SayNothing;
    // The signal is sent when the request has arrived, not after a delay, so it always meets the
    // program while it waits for a reply. processId is read at that moment, when the program is
    // sure to be running.
    silentService.onRequest = [this](const TRatingRequest&) { ::kill(static_cast<pid_t>(cli->processId()), SIGINT); };
    const QByteArray before = ReadAll(sample);
    QSignalSpy finished(cli.get(), &QProcess::finished);

    RunCli({QStringLiteral("--beginning"), sample}, QByteArray::fromStdString(silentService.Url()));
    QVERIFY(finished.wait(20000));

    // The default action of SIGINT would show as a crash exit; a normal one proves that the
    // program caught the signal and ended by itself.
    QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli->exitCode(), 1);
    QCOMPARE(cli->readAllStandardOutput(),
        QByteArray("Total waypoints: 12\n"
                   "Status: Sending data to site...\n"
                   "Status: Cancelled...\n"
                   "Total waypoints: 12\n"
                   "Ratings found: 0\n"
                   "Percentage of caches with ratings: 0\n"));
    // Cancelling is the user's wish, not a fault, so no warning goes with the exit code 1.
    QCOMPARE(cli->readAllStandardError(), QByteArray());
    QCOMPARE(ReadAll(sample), before);
}

void CliTest::versionNamesTheProgram()
{
    RunCli({QStringLiteral("--version")}, "http://127.0.0.1:9/api.php");
    QVERIFY(cli->waitForFinished());
    QCOMPARE(cli->exitCode(), 0);
    // Compares the full line, so a new version number must be entered here as well.
    QCOMPARE(cli->readAllStandardOutput(), QByteArray("tavorine-cli 1.01\n"));
}

// Pocket-query zips that Info-ZIP's zip and Python's zipfile make here, of the sample, a
// waypoints file and a note: each rated zip passes unzip -t, its caches member is the sample as
// a run on the GPX file alone rates it, and the rest lies as it was; each refused one stays as
// it was, with its reason.
void CliTest::ratesPocketQueryZips_data()
{
    QTest::addColumn<QString>("zip");
    // The name of the member that is to be rated, as the zip spells it. Empty marks a zip that
    // must be refused, and the test branches on that.
    QTest::addColumn<QString>("caches");
    QTest::addColumn<QByteArray>("message");
    const QByteArray updated = "Tavorine: GPX File updated with ratings\n";
    QTest::newRow("Info-ZIP") << "infozip.zip"
                              << "1234567.gpx" << updated;
    QTest::newRow("Info-ZIP, comment") << "infozip_comment.zip"
                                       << "1234567.gpx" << updated;
    QTest::newRow("Info-ZIP, streamed") << "infozip_streamed.zip"
                                        << "1234567.gpx" << updated;
    QTest::newRow("Info-ZIP, ZIP64") << "infozip_zip64.zip"
                                     << "1234567.gpx" << updated;
    QTest::newRow("Info-ZIP, stored") << "infozip_stored.zip"
                                      << "1234567.gpx" << updated;
    QTest::newRow("zipfile") << "zipfile.zip"
                             << "1234567.gpx" << updated;
    QTest::newRow("zipfile, streamed") << "zipfile_streamed.zip"
                                       << "1234567.gpx" << updated;
    // The name would lead out of the folder if it were used as a path. It must stay as it is
    // inside the zip and yet never decide where something is written on disk.
    QTest::newRow("zipfile, ../ name") << "zipfile_dotdot.zip"
                                       << "../../1234567.gpx" << updated;
    QTest::newRow("encrypted") << "refused_encrypted.zip" << QString()
                               << QByteArray(
                                      "Tavorine: Unable to open zip file: member \"1234567.gpx\" is encrypted\n");
    QTest::newRow("bomb") << "refused_bomb.zip" << QString()
                          << QByteArray("Tavorine: Unable to open zip file: member \"bomb.gpx\" inflates to more "
                                        "than 1 GB\n");
    QTest::newRow("truncated") << "refused_truncated.zip" << QString()
                               << QByteArray("Tavorine: Unable to open zip file: it is cut short\n");
}

void CliTest::ratesPocketQueryZips()
{
    QFETCH(QString, zip);
    QFETCH(QString, caches);
    QFETCH(QByteArray, message);
    // Made once, for every row.
    if (!zipsFolder) {
        // Kept in a member that cleanup leaves alone, unlike the scratch folder: making the zips
        // is slow, and later rows reuse them.
        zipsFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(zipsFolder->isValid());
        // One parking waypoint and no cache. It adds one to the waypoint total and must come out
        // of the rated zip unchanged, down to its CR LF line ends.
        WriteBytes(zipsFolder->filePath(QStringLiteral("waypoints.gpx")).toStdString(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<gpx version=\"1.0\">\r\n  <wpt lat=\"51.1\" "
            "lon=\"-2.1\">\r\n    <name>PKTAV01</name>\r\n    <desc>Parking</desc>\r\n  </wpt>\r\n</gpx>\r\n");
        QProcess maker;
        maker.start(QStringLiteral("python3"),
            {kMakeTestZips, zipsFolder->path(), kProjectData + QStringLiteral("/sample.gpx"),
                zipsFolder->filePath(QStringLiteral("waypoints.gpx"))});
        QVERIFY(maker.waitForFinished(120000));
        QCOMPARE(maker.exitCode(), 0);
    }
    const QString zips = zipsFolder->path();
    const QString waypoints = zipsFolder->filePath(QStringLiteral("waypoints.gpx"));
    // The run gets a copy under a fixed name, while the original stays in the shared folder, to be
    // compared with later.
    const QString path = scratch->filePath(QStringLiteral("1234567.zip"));
    QVERIFY(QFile::copy(zips + "/" + zip, path));
    const QByteArray before = ReadAll(path);

    QVERIFY(StartRatingService());
    RunCli({QStringLiteral("--end"), path}, serviceUrl);
    QVERIFY(cli->waitForFinished(60000));
    // Checked before the exit code, so that a failing row shows the program's own reason first.
    QCOMPARE(cli->readAllStandardError(), message);

    if (caches.isEmpty()) {
        QCOMPARE(cli->exitCode(), 1);
        // A refusal must come before the first write: the zip is compared byte for byte with its
        // state before the run.
        QCOMPARE(ReadAll(path), before);
        return;
    }
    QCOMPARE(cli->exitCode(), 0);
    // The sample's 12 waypoints and the one of the waypoints file make 13. 10 rated of 13 is
    // 76.92%, against 83.33% for the sample alone.
    QVERIFY(cli->readAllStandardOutput().endsWith(
        "Total waypoints: 13\nRatings found: 10\nPercentage of caches with ratings: 76.92%\n"));
    // Gives back what unzip printed, or a marker text when it ended with an error. The marker
    // equals no member's content, so a failed unzip also fails the comparisons with a file.
    const auto unzip = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("unzip"), arguments);
        process.waitForFinished();
        return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray("(unzip failed)");
    };
    // unzip -t reads the members and checks their checksums. Its output does not matter here, only
    // whether it ended without an error.
    QVERIFY(unzip({QStringLiteral("-tqq"), path}) != "(unzip failed)");
    QCOMPARE(unzip({QStringLiteral("-p"), path, QStringLiteral("1234567-wpts.gpx")}), ReadAll(waypoints));
    // The sample rated on its own, as a GPX file.
    RunCli({QStringLiteral("--end"), sample}, serviceUrl);
    // The same process object and the same service serve this second run, which may start because
    // the first was waited for above.
    QVERIFY(cli->waitForFinished(60000));
    QCOMPARE(cli->exitCode(), 0);
    // Both went through the same service with the same ratings and placement, so the member and
    // the file must agree byte for byte.
    QCOMPARE(unzip({QStringLiteral("-p"), path, caches}), ReadAll(sample));
    if (zip != QStringLiteral("zipfile_dotdot.zip"))
        QCOMPARE(unzip({QStringLiteral("-p"), path, QStringLiteral("readme.txt")}),
            unzip({QStringLiteral("-p"), zips + "/" + zip, QStringLiteral("readme.txt")}));
    // Nothing was written by a member's name, here, above or in the temporary folder.
    QCOMPARE(QDir(scratch->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({QStringLiteral("1234567.zip"), QStringLiteral("sample.gpx"), QStringLiteral("tmp")}));
    // The place "../../1234567.gpx" would reach if unpacked in the temporary folder: from tmp one
    // step up is the scratch folder, two steps up its parent.
    QVERIFY(!QFile::exists(scratch->filePath(QStringLiteral("../1234567.gpx"))));
    QDirIterator left(scratch->filePath(QStringLiteral("tmp")), QDir::Files | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
}

// Runs the tests under a QCoreApplication, which supplies the event loop that the spies need,
// without asking for a display.
QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
