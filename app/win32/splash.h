#pragma once

#include <windows.h>

#include "app/win32/dialog_procedure.h"
#include "app/win32/gdi_object.h"
#include "app/win32/pixel_layout.h"

// The window that shows the banner for a moment at start-up. Building it shows it: the
// constructor returns only once the window has closed itself, so the main window, which the
// start-up shows next, never appears while the splash is on the screen. Afterwards the window
// stays, hidden, until the object goes.
class TWin_Splash {
public:
    // How long the splash stays on the screen. Tests pass a shorter time.
    static constexpr UINT kShowMilliseconds = 3000;

    // Shows the splash from the dialog IDD_SPLASH of `instance` until its time is up; `owner`
    // (the main window, or nullptr) takes no input meanwhile. Throws std::system_error when the
    // window cannot be made.
    TWin_Splash(HINSTANCE instance, HWND owner, UINT showMilliseconds = kShowMilliseconds);
    ~TWin_Splash();
    TWin_Splash(const TWin_Splash&) = delete;
    TWin_Splash& operator=(const TWin_Splash&) = delete;

    HWND Handle() const { return window_; }

    // The close timer's tick: the time on screen is over.
    void closetimerTimer();

private:
    friend INT_PTR CALLBACK DialogProcedure<TWin_Splash>(HWND, UINT, WPARAM, LPARAM);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void LayOut();
    void Paint(HDC dc) const;
    void CentreOnDesktop();

    HINSTANCE instance_;
    UINT showMilliseconds_;
    TPixelLayout layout_;
    HWND window_ = nullptr;
    HWND version = nullptr;
    TBitmap Image1;
    TFont versionFont_;
    bool closed_ = false;
};
