// The entry point: the one waypoint list, the application object, the three windows in
// their order, the event loop. The window takes no command line: beyond --help and
// --version, which answer before any window starts, the arguments go only to Qt.

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <exception>

#include "app/qt/about.h"
#include "app/qt/artwork.h"
#include "app/common/job_settings.h"
#include "app/qt/error_reporting_application.h"
#include "app/qt/main.h"
#include "app/qt/program_windows.h"
#include "app/qt/splash.h"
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

void RunWindows(TErrorReportingApplication& application, TWaypoints& waypoints, const TAddRatingsSettings& settings)
{
    const TForgetWindows forgetWindows;

    // The main window comes first and is built hidden, with its place and settings applied.
    TWin_Main main(waypoints, settings);
    Win_Main = &main;
    // Building the splash shows it, and returns once it has closed itself.
    TWin_Splash splash;
    Win_Splash = &splash;
    TWin_About about(&main);
    Win_About = &about;

    main.show();
    // Closing the main window ends the loop: it is the only window left visible.
    application.exec();
}

const char* const kUsage = "Usage: tavorine [--help | --version]\n"
                           "Opens the Tavorine window, which adds the rating of every cache in a GPX file to its\n"
                           "description and name. The rating service is TAVORINE_SERVICE_URL when set.\n"
                           "\n"
                           "  -h, --help  show this help and exit\n"
                           "  --version   show the version and exit\n";

// Answers --help and --version in a terminal without a display: true when it has answered.
bool AnsweredCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("tavorine " TAVORINE_VERSION);
            return true;
        }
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
    try {
        RunWindows(application, waypoints, settings);
    } catch (const std::exception& error) {
        // An error that escapes the start-up (a window that cannot be built) ends the
        // program after the report, before the main window was ever shown.
        TErrorReportingApplication::ShowErrorReport(QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
