// The entry point: the one waypoint list, the application object, the three windows in
// their order, the event loop. --help and --version answer before any window starts; Qt takes
// its own options, and the first argument left is the file the window opens with.

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/qt/about.h"
#include "app/qt/artwork.h"
#include "app/common/job_settings.h"
#include "app/common/window_command_line.h"
#include "app/qt/error_reporting_application.h"
#include "app/qt/file_argument.h"
#include "app/qt/main.h"
#include "app/qt/program_windows.h"
#include "app/qt/splash.h"
#include "app/qt/translation.h"
#include "app/qt/window_usage.h"
#include "core/waypoints.h"
#include "app/common/version.h"

namespace {

// Forgets the windows when they go, so that nothing can reach a window that is gone.
struct TForgetWindows {
    ~TForgetWindows()
    {
        Win_About = nullptr;
        Win_Splash = nullptr;
        Win_Main = nullptr;
    }
};

void RunWindows(TErrorReportingApplication& application, TWaypoints& waypoints, const TAddRatingsSettings& settings,
    const QString& file, TDisplayLanguage language)
{
    const TForgetWindows forgetWindows;

    // The main window comes first and is built hidden, with its place and settings applied;
    // a file it was started with takes the stored path's place.
    TWin_Main main(waypoints, settings);
    main.SetDisplayLanguage(language);
    Win_Main = &main;
    main.OpenGpx(file);
    // Building the splash shows it, and returns once it has closed itself.
    TWin_Splash splash;
    Win_Splash = &splash;
    TWin_About about(&main);
    Win_About = &about;

    main.show();
    // Closing the main window ends the loop: it is the only window left visible.
    application.exec();
}

// Answers --help and --version in a terminal without a display: true when it has answered.
bool AnsweredCommandLine(int argc, char** argv)
{
    const TWindowCommandLine line
        = ParseWindowCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (line.help) {
        std::fputs(WindowUsage(DisplayLanguageFromEnvironment()), stdout);
        return true;
    }
    if (line.version) {
        std::puts("tavorine " TAVORINE_VERSION);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (AnsweredCommandLine(argc, argv))
        return 0;
    const TAddRatingsSettings settings = JobSettingsFromEnvironment();
    TWaypoints waypoints;
    TErrorReportingApplication application(argc, argv);
    // The name only: a display name would be added to every caption that does not end in
    // it, "Select GPX File" included.
    QApplication::setApplicationName(QStringLiteral("Tavorine"));
    QApplication::setWindowIcon(ApplicationIcon());
    // The windows speak the locale's language where there are texts for it, Qt's own
    // buttons and dialogs included when Qt's translations are installed.
    QTranslator ownTexts;
    QTranslator qtTexts;
    TDisplayLanguage language = DisplayLanguageFromEnvironment();
    // The messages speak the windows' language: English too when its translation is missing.
    if (!LoadTranslation(ownTexts, language, TranslationFolders(QCoreApplication::applicationDirPath())))
        language = TDisplayLanguage::English;
    if (language != TDisplayLanguage::English) {
        QCoreApplication::installTranslator(&ownTexts);
        if (qtTexts.load(QStringLiteral("qtbase_") + QLatin1String(LanguageCode(language)),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(&qtTexts);
    }
    // Read once Qt has taken its own options (-platform, -style...) out of the arguments.
    const QString file = FileArgument(argc, argv);
    try {
        RunWindows(application, waypoints, settings, file, language);
    } catch (const std::exception& error) {
        // An error that escapes the start-up (a window that cannot be built) ends the
        // program after the report, before the main window was ever shown.
        TErrorReportingApplication::ShowErrorReport(QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
