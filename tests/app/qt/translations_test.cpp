// The windows in German and in Czech: every text a user meets is translated, and none is cut
// off or runs into its neighbour in the fixed layouts, whose widths were drawn for English.
// (Run at the scale factors of 144 DPI and of 2 too.)
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>
#include <memory>

#include "app/qt/about.h"
#include "app/qt/main.h"
#include "app/qt/open_gpx_dialog.h"
#include "app/qt/translation.h"
#include "core/waypoints.h"

namespace {

// The program's translation in `language`, installed for as long as the object lives.
class TInstalledTranslation {
public:
    explicit TInstalledTranslation(TDisplayLanguage language)
    {
        loaded_ = LoadTranslation(translator_, language, {QStringLiteral(TAVORINE_TRANSLATIONS_DIR)});
        if (loaded_)
            QCoreApplication::installTranslator(&translator_);
    }
    ~TInstalledTranslation() { QCoreApplication::removeTranslator(&translator_); }
    TInstalledTranslation(const TInstalledTranslation&) = delete;
    TInstalledTranslation& operator=(const TInstalledTranslation&) = delete;

    bool Loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};

// Every text of `window` that a user reads, by where it is: captions, options, buttons, group
// titles, hints, menus and their commands.
QMap<QString, QString> TextsOf(const QWidget& window)
{
    QMap<QString, QString> texts;
    texts.insert(QStringLiteral("title"), window.windowTitle());
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // A dialog the window owns (the file dialog) is a window of its own, and Qt's own
        // parts of a control (qt_...) carry Qt's texts.
        if (widget->window() != &window || widget->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        const QString name = widget->objectName();
        if (!widget->toolTip().isEmpty())
            texts.insert(name + QStringLiteral(" hint"), widget->toolTip());
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty())
            texts.insert(name, label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.insert(name, button->text());
        if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            texts.insert(name, group->title());
        if (const auto* menu = qobject_cast<const QMenu*>(widget))
            texts.insert(name, menu->title());
    }
    for (const QAction* action : window.findChildren<QAction*>()) {
        const auto* owner = qobject_cast<const QWidget*>(action->parent());
        if (owner != nullptr && owner->window() != &window)
            continue;
        if (!action->objectName().isEmpty() && !action->text().isEmpty())
            texts.insert(action->objectName(), action->text());
    }
    return texts;
}

// The texts that read the same in the language as in English: names, numbers, and the words
// the languages share.
bool SameInEveryLanguage(const QString& where, const QString& text, TDisplayLanguage language)
{
    if (text == QStringLiteral("Tavorine") || text == QStringLiteral("0") || where == QStringLiteral("version"))
        return true;
    return language == TDisplayLanguage::German
        && (text == QStringLiteral("Status:") || text == QStringLiteral(" Information "));
}

// A control's text must fit it, in the font and at the scale it is drawn with.
void CheckFits(const QWidget& window)
{
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        const QString name = label->objectName();
        if (label->wordWrap()) {
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(name));
        } else {
            QVERIFY2(label->sizeHint().width() <= label->width(),
                qPrintable(
                    QStringLiteral("%1: %2 wide for %3").arg(name).arg(label->width()).arg(label->sizeHint().width())));
            QVERIFY2(label->sizeHint().height() <= label->height(), qPrintable(name));
        }
        QVERIFY2(label->geometry().right() < label->parentWidget()->width(), qPrintable(name));
    }
    for (const QRadioButton* option : window.findChildren<QRadioButton*>())
        QVERIFY2(option->sizeHint().width() <= option->width(), qPrintable(option->objectName()));
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        const int needed = button->fontMetrics().horizontalAdvance(QString(button->text()).remove(QLatin1Char('&')));
        QVERIFY2(needed + 12 <= button->width(),
            qPrintable(
                QStringLiteral("%1: %2 wide for %3").arg(button->objectName()).arg(button->width()).arg(needed)));
    }
    for (const QGroupBox* group : window.findChildren<QGroupBox*>())
        QVERIFY2(group->fontMetrics().horizontalAdvance(group->title()) + 16 <= group->width(),
            qPrintable(group->objectName()));
}

} // namespace

Q_DECLARE_METATYPE(TDisplayLanguage)

class TranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void englishNeedsNoTranslationAndAMissingOneLeavesIt();
    void everyTextIsInTheLanguage_data();
    void everyTextIsInTheLanguage();
    void textsAreTheGlossarysWords_data();
    void textsAreTheGlossarysWords();
    void noTranslatedTextIsCutOffOrRunsIntoItsField_data();
    void noTranslatedTextIsCutOffOrRunsIntoItsField();

private:
    void Languages();

    // The main window reads the settings as it is built: they come from a folder of the test's.
    QTemporaryDir settingsFolder_;
    TWaypoints waypoints_;
};

void TranslationsTest::initTestCase()
{
    QVERIFY(settingsFolder_.isValid());
    QSettings::setPath(QSettings::defaultFormat(), QSettings::UserScope, settingsFolder_.path());
}

void TranslationsTest::Languages()
{
    QTest::addColumn<TDisplayLanguage>("language");
    QTest::newRow("German") << TDisplayLanguage::German;
    QTest::newRow("Czech") << TDisplayLanguage::Czech;
}

void TranslationsTest::englishNeedsNoTranslationAndAMissingOneLeavesIt()
{
    QTranslator translator;
    QVERIFY(!LoadTranslation(translator, TDisplayLanguage::English, {QStringLiteral(TAVORINE_TRANSLATIONS_DIR)}));
    const QTemporaryDir empty;
    QVERIFY(!LoadTranslation(translator, TDisplayLanguage::German, {empty.path()}));
    // The first folder that has the texts is the one taken.
    QVERIFY(LoadTranslation(
        translator, TDisplayLanguage::Czech, {empty.path(), QStringLiteral(TAVORINE_TRANSLATIONS_DIR)}));
    QCOMPARE(translator.language(), QStringLiteral("cs_CZ"));
}

void TranslationsTest::everyTextIsInTheLanguage_data()
{
    Languages();
}

// Each text of the main window, the About window and the file dialog differs from its English,
// but for the few that the languages share.
void TranslationsTest::everyTextIsInTheLanguage()
{
    QFETCH(TDisplayLanguage, language);
    QList<QMap<QString, QString>> english;
    {
        TWin_Main main(waypoints_, {});
        TWin_About about;
        TOpenGpxDialog dialog(nullptr);
        english = {TextsOf(main), TextsOf(about), TextsOf(dialog)};
        english[2].insert(QStringLiteral("filters"), dialog.nameFilters().join(u'|'));
    }
    const TInstalledTranslation translation(language);
    QVERIFY(translation.Loaded());
    TWin_Main main(waypoints_, {});
    TWin_About about;
    TOpenGpxDialog dialog(nullptr);
    QList<QMap<QString, QString>> translated = {TextsOf(main), TextsOf(about), TextsOf(dialog)};
    translated[2].insert(QStringLiteral("filters"), dialog.nameFilters().join(u'|'));

    // The main window and the About window are ours through and through; of the file
    // dialog, only what we gave it.
    const QStringList dialogTexts = {QStringLiteral("title"), QStringLiteral("filters")};
    for (int window = 0; window < english.size(); ++window) {
        QCOMPARE(translated[window].keys(), english[window].keys());
        for (auto text = english[window].cbegin(); text != english[window].cend(); ++text) {
            if (window == 2 && !dialogTexts.contains(text.key()))
                continue;
            const QString now = translated[window].value(text.key());
            QVERIFY2(!now.isEmpty(), qPrintable(text.key()));
            if (!SameInEveryLanguage(text.key(), text.value(), language))
                QVERIFY2(now != text.value(), qPrintable(text.key() + QStringLiteral(": ") + now));
        }
    }
}

void TranslationsTest::textsAreTheGlossarysWords_data()
{
    QTest::addColumn<TDisplayLanguage>("language");
    QTest::addColumn<QString>("ratings");
    QTest::addColumn<QString>("add");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("aboutTitle");
    QTest::addColumn<QString>("version");
    QTest::newRow("German") << TDisplayLanguage::German << QStringLiteral("Bewertungen:")
                            << QStringLiteral("Bewertungen hinzufügen")
                            << QStringLiteral("Bewertung hinter den Cache-Namen") << QStringLiteral("Über Tavorine")
                            << QStringLiteral("Version ");
    QTest::newRow("Czech") << TDisplayLanguage::Czech << QStringLiteral("Hodnocení:")
                           << QStringLiteral("Přidat hodnocení") << QStringLiteral("Hodnocení za název keše")
                           << QStringLiteral("O programu Tavorine") << QStringLiteral("Verze ");
}

// A few texts word for word, in the words of docs/glossary.md, with their letters as they are
// written (UTF-8 all the way from the sources to the screen).
void TranslationsTest::textsAreTheGlossarysWords()
{
    QFETCH(TDisplayLanguage, language);
    QFETCH(QString, ratings);
    QFETCH(QString, add);
    QFETCH(QString, end);
    QFETCH(QString, aboutTitle);
    QFETCH(QString, version);
    const TInstalledTranslation translation(language);
    QVERIFY(translation.Loaded());
    TWin_Main main(waypoints_, {});
    TWin_About about;
    QCOMPARE(main.findChild<QLabel*>("Label3")->text(), ratings);
    QCOMPARE(main.findChild<QPushButton*>("add")->text(), add);
    QCOMPARE(main.findChild<QRadioButton*>("option_end")->text(), end);
    QCOMPARE(about.windowTitle(), aboutTitle);
    QVERIFY(about.findChild<QLabel*>("version")->text().startsWith(version));
}

void TranslationsTest::noTranslatedTextIsCutOffOrRunsIntoItsField_data()
{
    Languages();
}

void TranslationsTest::noTranslatedTextIsCutOffOrRunsIntoItsField()
{
    QFETCH(TDisplayLanguage, language);
    const TInstalledTranslation translation(language);
    QVERIFY(translation.Loaded());
    TWin_Main main(waypoints_, {});
    main.ensurePolished();
    CheckFits(*main.centralWidget());
    const QList<std::pair<const char*, const char*>> captions = {{"Label1", "gpxpath"}, {"Label2", "waypoints"},
        {"Label3", "ratings"}, {"Label4", "pcent"}, {"Label5", "status"}};
    for (const auto& [caption, field] : captions)
        QVERIFY2(main.findChild<QWidget*>(caption)->geometry().right() < main.findChild<QWidget*>(field)->x(), caption);
    // The percentage's caption ends before the field of ratings' numbers reaches it.
    QVERIFY(main.findChild<QWidget*>("ratings")->geometry().right() < main.findChild<QWidget*>("Label4")->x());

    TWin_About about;
    about.ensurePolished();
    CheckFits(about);
    // The thanks end above the Close button's row.
    QVERIFY(about.findChild<QLabel*>("Label1")->geometry().bottom() < about.findChild<QPushButton*>("close")->y());
}

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
