#include "app/win32/splash.h"

#include <system_error>

#include "app/win32/banner.h"
#include "app/win32/modal_display.h"
#include "app/win32/resource_text.h"
#include "app/win32/splash_resource.h"
#include "app/win32/about_resource.h"
#include "app/common/version.h"

namespace {

constexpr UINT_PTR kCloseTimer = 1;

// The form's layout, in pixels at 96 DPI: the banner in a black frame 4 pixels wide, and the
// version text over the picture's lower left.
constexpr int kClientWidth = 386;
constexpr int kClientHeight = 136;
constexpr int kImageLeft = 4;
constexpr int kImageTop = 4;
constexpr int kVersionLeft = 25;
constexpr int kVersionTop = 97;
constexpr int kVersionFontHeight = 13;

} // namespace

TWin_Splash::TWin_Splash(HINSTANCE instance, HWND owner, UINT showMilliseconds)
    : instance_(instance), showMilliseconds_(showMilliseconds), layout_(TPixelLayout::SystemDpi())
{
    // The time on screen counts from here, when the window is made, not from when it shows.
    CreateDialogParamW(
        instance, MAKEINTRESOURCEW(IDD_SPLASH), owner, &DialogProcedure<TWin_Splash>, reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr)
        throw std::system_error(
            static_cast<int>(GetLastError()), std::system_category(), "The splash window could not be made");
    SetWindowTextW(version, (ResourceText(instance, IDS_VERSION) + L"" TAVORINE_VERSION).c_str());
    FitToText(version);
    CentreOnDesktop();
    RunModal(window_, owner, closed_);
}

TWin_Splash::~TWin_Splash()
{
    if (window_ != nullptr)
        DestroyWindow(window_);
}

void TWin_Splash::closetimerTimer()
{
    KillTimer(window_, kCloseTimer);
    closed_ = true;
}

INT_PTR TWin_Splash::OnMessage(UINT message, WPARAM wParam, [[maybe_unused]] LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        SetTimer(window_, kCloseTimer, showMilliseconds_, nullptr);
        LayOut();
        return FALSE;
    case WM_TIMER:
        if (wParam != kCloseTimer)
            return FALSE;
        closetimerTimer();
        return TRUE;
    case WM_CTLCOLORDLG: return reinterpret_cast<INT_PTR>(GetStockObject(BLACK_BRUSH));
    case WM_CTLCOLORSTATIC: {
        // The version stands on the picture: white letters, no background of its own.
        const HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
    }
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        const HDC dc = BeginPaint(window_, &paint);
        Paint(dc);
        EndPaint(window_, &paint);
        return TRUE;
    }
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return TRUE;
    case WM_COMMAND:
        // The splash takes no input: Esc and Enter do nothing while it counts; only its own
        // timer closes it.
        return TRUE;
    case WM_CLOSE: return TRUE;
    default: return FALSE;
    }
}

void TWin_Splash::LayOut()
{
    version = GetDlgItem(window_, IDC_SPLASH_VERSION);
    Image1 = LoadBanner(instance_, layout_.Dpi());
    versionFont_ = layout_.VersionFont(kVersionFontHeight);
    layout_.SizeClient(window_, kClientWidth, kClientHeight);
    layout_.Place(version, kVersionLeft, kVersionTop, 0, 0);
    SendMessageW(version, WM_SETFONT, reinterpret_cast<WPARAM>(versionFont_.Get()), FALSE);
}

void TWin_Splash::Paint(HDC dc) const
{
    DrawBitmap(dc, Image1.Get(), layout_.Scale(kImageLeft), layout_.Scale(kImageTop));
}

// The middle of the area that spans all monitors, never above or left of its corner.
void TWin_Splash::CentreOnDesktop()
{
    const RECT desktop{0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    CentreOn(window_, desktop);
}
