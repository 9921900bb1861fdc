// Photographs the Windows program's three windows as 24-bit BMP files, for the README: the
// splash as it shows at start-up, the main window after a finished run on the given GPX file
// (which gets rewritten, so pass a copy) against the given rating service, and the About window
// over it. The run's messages are kept and printed instead of shown in boxes, so nothing waits
// for a click. Run by scripts/screenshots-windows.sh under Wine on a virtual display.
//
//   windows-screenshots OUTPUT_FOLDER GPX_FILE SERVICE_ADDRESS
//
// writes OUTPUT_FOLDER\windows-splash.bmp, windows-main-window.bmp and windows-about.bmp. The
// window's settings are those of the Wine prefix it runs in.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <exception>
#include <string>

#include "app/common/job_settings.h"
#include "app/common/message_text.h"
#include "app/win32/about.h"
#include "app/win32/com_apartment.h"
#include "app/win32/main.h"
#include "app/win32/main_resource.h"
#include "app/win32/program_windows.h"
#include "app/win32/splash.h"
#include "app/win32/window_snapshot.h"
#include "app/win32/window_text.h"
#include "core/messenger.h"
#include "core/waypoints.h"
#include "core/platform/win32/win32_file.h"

namespace {

// Long enough for a window to have painted itself after it shows, short enough not to wait.
constexpr UINT kSettleMilliseconds = 700;
// The splash's time on screen: the shot is taken well inside it.
constexpr UINT kSplashMilliseconds = 2000;

void Say(const std::string& text)
{
    std::fprintf(stderr, "windows-screenshots: %s\n", text.c_str());
    std::fflush(stderr);
}

// Keeps the run's messages instead of showing boxes, and echoes them for the person watching.
class TNoteMessenger : public TMessenger {
public:
    void ShowMessage(const std::string& text, TMessageIcon icon) override
    {
        Say("message: " + text);
        warned = warned || icon == TMessageIcon::Warning;
    }
    void Report(const TMessage& message) override { ShowInWords(*this, message); }
    bool warned = false;
};

// What the timer callbacks, which get no pointer of ours, work with.
struct TShots {
    std::wstring folder;
    bool saved = true;
};
TShots* Shots = nullptr;

void Snap(HWND window, const wchar_t* name)
{
    // Whatever is still to be drawn, frame included, is drawn before the copy.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    GdiFlush();
    const std::wstring path = Shots->folder + L"\\" + name;
    if (SaveWindowSnapshot(window, path)) {
        Say("wrote " + FromWide(path));
    } else {
        Say("cannot photograph the window into " + FromWide(path));
        Shots->saved = false;
    }
}

// The splash is the one window of this thread on the screen while it counts: the main window
// is still hidden then.
BOOL CALLBACK FindShownDialog(HWND window, LPARAM found)
{
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (IsWindowVisible(window) && std::wstring(className) == L"#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK SnapSplash(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    HWND splash = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindShownDialog, reinterpret_cast<LPARAM>(&splash));
    if (splash == nullptr) {
        Say("the splash is not on the screen");
        Shots->saved = false;
        return;
    }
    Snap(splash, L"windows-splash.bmp");
}

void CALLBACK SnapAbout(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    Snap(Win_About->Handle(), L"windows-about.bmp");
    Win_About->closeClick();
}

// Forgets the windows when they go, so that nothing can reach a window that is gone.
struct TForgetWindows {
    ~TForgetWindows()
    {
        Win_About = nullptr;
        Win_Splash = nullptr;
        Win_Main = nullptr;
        Shots = nullptr;
    }
};

// Lets the windows paint what the last steps changed.
void Settle()
{
    const DWORD until = GetTickCount() + kSettleMilliseconds;
    MSG message;
    while (static_cast<int>(until - GetTickCount()) > 0) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(20);
    }
}

int Photograph(const std::wstring& folder, const std::wstring& gpx, const std::wstring& serviceAddress)
{
    const TComApartment apartment;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    TShots shots{folder};
    const TForgetWindows forget;
    Shots = &shots;

    TAddRatingsSettings settings = JobSettingsFromEnvironment();
    settings.serviceAddress = FromWide(serviceAddress);
    TWaypoints waypoints;
    TWin_Main main(instance, waypoints, settings);
    Win_Main = &main;
    TNoteMessenger messenger;
    main.SetMessenger(messenger);

    // The splash shows itself from its constructor until its time is up; the thread's timer
    // fires inside its loop.
    SetTimer(nullptr, 0, kSettleMilliseconds, &SnapSplash);
    TWin_Splash splash(instance, main.Handle(), kSplashMilliseconds);
    Win_Splash = &splash;
    TWin_About about(instance, main.Handle());
    Win_About = &about;

    ShowWindow(main.Handle(), SW_SHOW);
    SetForegroundWindow(main.Handle());
    SetDlgItemTextW(main.Handle(), IDC_GPXPATH, gpx.c_str());
    Settle();
    // Add Ratings clicked, and focused as the mouse's click would; the run turns the message
    // loop itself and returns when it is over.
    SendMessageW(main.Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(main.Handle(), IDC_ADD)), TRUE);
    SendMessageW(main.Handle(), WM_COMMAND, MAKEWPARAM(IDC_ADD, BN_CLICKED),
        reinterpret_cast<LPARAM>(GetDlgItem(main.Handle(), IDC_ADD)));
    const std::wstring status = WindowText(GetDlgItem(main.Handle(), IDC_STATUS));
    const bool finished = !messenger.warned && status == L"Finished...";
    Settle();
    Snap(main.Handle(), L"windows-main-window.bmp");

    SetTimer(nullptr, 0, kSettleMilliseconds, &SnapAbout);
    about.ShowModal();

    if (!finished) {
        Say("the run did not finish cleanly: the status reads \"" + FromWide(status) + "\"");
        return 1;
    }
    return shots.saved ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: windows-screenshots OUTPUT_FOLDER GPX_FILE SERVICE_ADDRESS\n");
        return 2;
    }
    try {
        return Photograph(argv[1], argv[2], argv[3]);
    } catch (const std::exception& error) {
        Say(error.what());
        return 1;
    }
}
