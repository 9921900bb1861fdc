// `tavorine --help` in the language of the locale's messages, answered in a terminal before
// any window: the C locale, and a language without texts, give the English help byte for byte.
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "app/qt/window_usage.h"

// Each data row pairs the locale variables for a child process with the exact bytes it must print;
// the test function starts the real program once per row.
class WindowHelpTest : public QObject {
    Q_OBJECT

private slots:
    void helpSpeaksTheLocalesLanguage_data();
    void helpSpeaksTheLocalesLanguage();
};

void WindowHelpTest::helpSpeaksTheLocalesLanguage_data()
{
    QTest::addColumn<QStringList>("locale");
    QTest::addColumn<QByteArray>("help");
    const QByteArray english(WindowUsage(TDisplayLanguage::English));
    // The expected texts come from WindowUsage itself, so this literal pins down at least the
    // English opening independently.
    QVERIFY(english.startsWith("Usage: tavorine [--help | --version] [FILE]\n"));
    QTest::newRow("C") << QStringList{"LANG=C"} << english;
    QTest::newRow("no locale at all") << QStringList{} << english;
    QTest::newRow("French") << QStringList{"LANG=fr_FR.UTF-8"} << english;
    QTest::newRow("German") << QStringList{"LANG=de_DE.UTF-8"} << QByteArray(WindowUsage(TDisplayLanguage::German));
    QTest::newRow("Czech") << QStringList{"LANG=cs_CZ.UTF-8"} << QByteArray(WindowUsage(TDisplayLanguage::Czech));
    // LANGUAGE outranks LANG for messages, so Czech is expected although LANG names German.
    QTest::newRow("Czech first in LANGUAGE")
        << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=cs:de"} << QByteArray(WindowUsage(TDisplayLanguage::Czech));
}

void WindowHelpTest::helpSpeaksTheLocalesLanguage()
{
    QFETCH(QStringList, locale);
    QFETCH(QByteArray, help);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tester's own settings must go first: an inherited LC_ALL, for instance, would override
    // the row's LANG.
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        environment.remove(QLatin1String(name));
    // Splits at the first equals sign: "LANGUAGE=cs:de" gives the name LANGUAGE and the value
    // "cs:de".
    for (const QString& variable : locale)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TAVORINE_WINDOW_PROGRAM), {QStringLiteral("--help")});
    // False if the program fails to start or is still running after Qt's default 30 seconds, as
    // when it stays open in a window.
    QVERIFY(program.waitForFinished());

    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(program.readAllStandardOutput(), help);
    QCOMPARE(program.readAllStandardError(), QByteArray());
}

QTEST_GUILESS_MAIN(WindowHelpTest)
#include "window_help_test.moc"
