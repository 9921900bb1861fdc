// The entry point: the one waypoint list, the application object, the three windows in
// their order, the event loop. There is no command line; the arguments go only to Qt.

#include <QApplication>

#include <exception>

#include "app/about.h"
#include "app/artwork.h"
#include "app/error_reporting_application.h"
#include "app/main.h"
#include "app/program_windows.h"
#include "app/splash.h"
#include "core/waypoints.h"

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

void RunWindows(TErrorReportingApplication& application, TWaypoints& waypoints)
{
    const TForgetWindows forgetWindows;

    // The main window comes first and is built hidden, with its place and settings applied.
    TWin_Main main(waypoints);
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

}  // namespace

int main(int argc, char** argv)
{
    TWaypoints waypoints;
    TErrorReportingApplication application(argc, argv);
    // The name only: a display name would be added to every caption that does not end in
    // it, "Select GPX File" included.
    QApplication::setApplicationName(QStringLiteral("Tavorine"));
    QApplication::setWindowIcon(ApplicationIcon());
    try {
        RunWindows(application, waypoints);
    } catch (const std::exception& error) {
        // An error that escapes the start-up (a window that cannot be built) ends the
        // program after the report, before the main window was ever shown.
        TErrorReportingApplication::ShowErrorReport(QString::fromLocal8Bit(error.what()));
    }
    return 0;
}
