// Photographs Tavorine's three windows into PNG files: the splash as it shows at start-up,
// the main window after a finished run on the given GPX file (which gets rewritten, so pass a
// copy), and the About window over it. With a pocket query's zip as well (rewritten too, so a
// copy again), the main window is photographed once more after a finished run on it, the zip
// put into the path box with its full path as a file given from outside is. The rating service
// is whatever TAVORINE_SERVICE_URL names. The settings live in a folder of this program's own,
// never the user's.
//
//   tavorine-screenshots OUTPUT_FOLDER GPX_FILE [ZIP_FILE]
//
// With TAVORINE_SCREENSHOT_LANGUAGE set (de, cs), the windows speak that language and only the
// main window and the About window are photographed, as main-window-LANGUAGE.png and
// about-LANGUAGE.png, or with TAVORINE_SCREENSHOT_SUFFIX in place of -LANGUAGE.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <string>

#include "app/qt/about.h"
#include "app/qt/artwork.h"
#include "app/common/job_settings.h"
#include "app/common/message_text.h"
#include "app/qt/main.h"
#include "app/qt/program_windows.h"
#include "app/qt/splash.h"
#include "app/qt/translation.h"
#include "core/messenger.h"
#include "core/waypoints.h"

namespace {

// Keeps the run's messages instead of showing boxes, and echoes them for the person watching.
class TNoteMessenger : public TMessenger {
public:
    void ShowMessage(const std::string& text, TMessageIcon icon) override
    {
        std::fprintf(stderr, "tavorine-screenshots: message: %s\n", text.c_str());
        warned = warned || icon == TMessageIcon::Warning;
    }
    void Report(const TMessage& message) override { ShowInWords(*this, message); }
    bool warned = false;
};

bool Save(QWidget& window, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!window.grab().save(path, "PNG")) {
        std::fprintf(stderr, "tavorine-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::fprintf(stderr, "tavorine-screenshots: wrote %s\n", qPrintable(path));
    return true;
}

// Runs Add Ratings on the file in the path box and tells whether the run finished with ratings
// and without a warning.
bool RunFinished(TWin_Main& main, TNoteMessenger& messenger, TDisplayLanguage language)
{
    messenger.warned = false;
    main.addClick();
    return !messenger.warned
        && main.findChild<QLabel*>(QStringLiteral("status"))->text()
        == QString::fromStdString(StatusText(TStatusId::Finished, language))
        && main.findChild<QLabel*>(QStringLiteral("ratings"))->text() != QStringLiteral("0");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavorine"));
    QApplication::setWindowIcon(ApplicationIcon());
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: tavorine-screenshots OUTPUT_FOLDER GPX_FILE [ZIP_FILE]\n");
        return 2;
    }
    const QDir output(QString::fromLocal8Bit(argv[1]));
    const QString gpx = QString::fromLocal8Bit(argv[2]);
    const QString zip = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QString();

    // A language's photographs: the windows in that language, under names of their own.
    const QString language = qEnvironmentVariable("TAVORINE_SCREENSHOT_LANGUAGE");
    QTranslator translator;
    TDisplayLanguage chosen = TDisplayLanguage::English;
    if (!language.isEmpty()) {
        chosen = language == QStringLiteral("de") ? TDisplayLanguage::German
            : language == QStringLiteral("cs")    ? TDisplayLanguage::Czech
                                                  : TDisplayLanguage::English;
        if (!LoadTranslation(translator, chosen, {QStringLiteral(TAVORINE_SCREENSHOT_TRANSLATIONS)})) {
            std::fprintf(stderr, "tavorine-screenshots: no translation for %s\n", qPrintable(language));
            return 1;
        }
        QCoreApplication::installTranslator(&translator);
    }
    const QString suffix = language.isEmpty()
        ? QString()
        : qEnvironmentVariable("TAVORINE_SCREENSHOT_SUFFIX", QStringLiteral("-") + language);

    QTemporaryDir settings;
    if (!settings.isValid())
        return 1;
    QSettings::setPath(QSettings::defaultFormat(), QSettings::UserScope, settings.path());

    bool saved = true;
    TWaypoints waypoints;
    TWin_Main main(waypoints, JobSettingsFromEnvironment());
    Win_Main = &main;
    // The window's own words (its status field, its messages) in the language photographed.
    main.SetDisplayLanguage(chosen);

    // The splash is photographed while it shows, then let go without waiting out its time.
    QTimer::singleShot(200, [&] {
        if (auto* splash = qobject_cast<TWin_Splash*>(QApplication::activeModalWidget())) {
            if (suffix.isEmpty())
                saved = Save(*splash, output, QStringLiteral("splash.png")) && saved;
            splash->closetimerTimer();
        }
    });
    TWin_Splash splash;
    TWin_About about(&main);
    Win_About = &about;

    TNoteMessenger messenger;
    main.SetMessenger(messenger);
    main.findChild<QLineEdit*>(QStringLiteral("gpxpath"))->setText(gpx);
    main.show();
    bool finished = RunFinished(main, messenger, chosen);
    saved = Save(main, output, QStringLiteral("main-window%1.png").arg(suffix)) && saved;

    about.show();
    saved = Save(about, output, QStringLiteral("about%1.png").arg(suffix)) && saved;
    about.close();

    if (!zip.isEmpty() && suffix.isEmpty()) {
        main.OpenGpx(QDir::toNativeSeparators(QFileInfo(zip).absoluteFilePath()));
        finished = RunFinished(main, messenger, chosen) && finished;
        saved = Save(main, output, QStringLiteral("main-window-zip.png")) && saved;
    }

    Win_About = nullptr;
    Win_Main = nullptr;
    if (!finished) {
        std::fprintf(stderr, "tavorine-screenshots: the run did not finish cleanly\n");
        return 1;
    }
    return saved ? 0 : 1;
}
