#pragma once

#include <windows.h>

#include "app/win32/dialog_procedure.h"
#include "app/win32/gdi_object.h"
#include "app/win32/pixel_layout.h"

// The window that names the product and its version, opened from the Help menu. One object
// lives for the whole run and is shown again each time; the first time it opens centred over
// its owner, the main window, and afterwards where the user last left it.
class TWin_About {
public:
    // Makes the window, hidden, from the dialog IDD_ABOUT of `instance`, owned by `owner`.
    // Throws std::system_error when the window cannot be made.
    TWin_About(HINSTANCE instance, HWND owner);
    ~TWin_About();
    TWin_About(const TWin_About&) = delete;
    TWin_About& operator=(const TWin_About&) = delete;

    HWND Handle() const { return window_; }

    // Shows the window and returns when it has closed; the owner takes no input meanwhile and
    // is active again afterwards.
    void ShowModal();

    // The Close button's click (also Esc, Enter and the close box): closes the window.
    void closeClick();

private:
    friend INT_PTR CALLBACK DialogProcedure<TWin_About>(HWND, UINT, WPARAM, LPARAM);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void LayOut();
    void AddHint();
    void Paint(HDC dc) const;
    void CentreOverOwner();

    HINSTANCE instance_;
    HWND owner_;
    TPixelLayout layout_;
    HWND window_ = nullptr;
    HWND version = nullptr;
    HWND Label1 = nullptr;
    HWND close = nullptr;
    TBitmap Image1;
    TFont versionFont_;
    bool placed_ = false;
    bool closed_ = false;
};
