// The entry point: the one waypoint list, the three windows in their order, the message loop.
// The first argument that is no option is the file the window opens with.

#include <windows.h>

#include <commctrl.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/common/job_settings.h"
#include "app/win32/about.h"
#include "app/win32/com_apartment.h"
#include "app/win32/file_argument.h"
#include "app/win32/main.h"
#include "app/win32/message_boxes.h"
#include "app/win32/program_windows.h"
#include "app/win32/splash.h"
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

// Until the main window closes. Each message passes the main window's keyboard first.
void RunMessageLoop(TWin_Main& main)
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (main.TranslateMessageForWindow(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void ShowTheWindows(HINSTANCE instance, TWaypoints& waypoints)
{
    const TComApartment apartment;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    const TForgetWindows forget;
    TWin_Main main(instance, waypoints, JobSettingsFromEnvironment());
    // The resource loader chose the windows' language from the user's; the messages follow it.
    main.SetDisplayLanguage(DisplayLanguageFromEnvironment());
    Win_Main = &main;
    // A file the program was started with ("Open with", a console) takes the stored path's place.
    if (const std::optional<std::wstring> file = FileArgument(GetCommandLineW()))
        main.OpenGpx(*file);
    main.SetOnClosed([] { PostQuitMessage(0); });

    // The splash is shown for its three seconds before anything else of the program.
    TWin_Splash splash(instance, main.Handle());
    Win_Splash = &splash;
    TWin_About about(instance, main.Handle());
    Win_About = &about;

    ShowWindow(main.Handle(), SW_SHOW);
    SetForegroundWindow(main.Handle());
    RunMessageLoop(main);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    const auto waypoints = std::make_unique<TWaypoints>();
    try {
        ShowTheWindows(instance, *waypoints);
    } catch (const std::exception& error) {
        ShowErrorReport(nullptr, WideProgramText(error.what()));
    }
    return 0;
}
