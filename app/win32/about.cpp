#include "app/win32/about.h"

#include <algorithm>
#include <string>
#include <system_error>

#include <commctrl.h>

#include "app/win32/about_resource.h"
#include "app/win32/banner.h"
#include "app/win32/modal_display.h"
#include "app/win32/resource_text.h"
#include "app/win32/window_text.h"
#include "app/common/version.h"

namespace {

// The form's layout, in pixels at 96 DPI: the banner with the version on it, a black line
// over the picture's last row, and below it a white panel whose controls sit relative to it.
constexpr int kClientWidth = 378;
constexpr int kClientHeight = 197;
constexpr int kVersionLeft = 21;
constexpr int kVersionTop = 99;
constexpr int kVersionFontHeight = 13;
constexpr int kLineTop = 127;
constexpr int kPanelTop = 128;
constexpr int kLabelLeft = 5;
constexpr int kLabelTop = 5;
constexpr int kLabelWidth = 331;
constexpr int kLabelHeight = 26;
constexpr int kCloseLeft = 295;
constexpr int kCloseTop = 36;
constexpr int kCloseWidth = 75;
constexpr int kCloseHeight = 25;

// The height that `label` needs for its text, wrapped at its width, in its font.
int WrappedTextHeight(HWND label)
{
    const std::wstring text = WindowText(label);
    RECT area{};
    GetClientRect(label, &area);
    const HDC dc = GetDC(label);
    if (dc == nullptr)
        return 0;
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    return area.bottom - area.top;
}

} // namespace

TWin_About::TWin_About(HINSTANCE instance, HWND owner)
    : instance_(instance), owner_(owner), layout_(TPixelLayout::SystemDpi())
{
    CreateDialogParamW(
        instance, MAKEINTRESOURCEW(IDD_ABOUT), owner, &DialogProcedure<TWin_About>, reinterpret_cast<LPARAM>(this));
    if (window_ == nullptr)
        throw std::system_error(
            static_cast<int>(GetLastError()), std::system_category(), "The About window could not be made");
    SetWindowTextW(window_, ResourceText(instance, IDS_ABOUT_TITLE).c_str());
    SetWindowTextW(version, (ResourceText(instance, IDS_VERSION) + L"" TAVORINE_VERSION).c_str());
    FitToText(version);
}

TWin_About::~TWin_About()
{
    if (window_ != nullptr)
        DestroyWindow(window_);
}

void TWin_About::ShowModal()
{
    // Only the first time: afterwards it opens where the user left it, wherever the main
    // window has gone since.
    if (!placed_) {
        CentreOverOwner();
        placed_ = true;
    }
    closed_ = false;
    RunModal(window_, owner_, closed_);
}

void TWin_About::closeClick()
{
    closed_ = true;
}

INT_PTR TWin_About::OnMessage(UINT message, WPARAM wParam, [[maybe_unused]] LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        LayOut();
        AddHint();
        // The dialog manager gives the focus to its first control that takes it: Close.
        return TRUE;
    case WM_COMMAND:
        // The button itself, Enter (Close is the default button) and Esc.
        if (LOWORD(wParam) == IDC_ABOUT_CLOSE || LOWORD(wParam) == IDCANCEL) {
            closeClick();
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE: closeClick(); return TRUE;
    case WM_CTLCOLORSTATIC: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        if (reinterpret_cast<HWND>(lParam) == version) {
            // The version stands on the picture: white letters, no background of its own.
            SetTextColor(dc, RGB(255, 255, 255));
            SetBkMode(dc, TRANSPARENT);
            return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
        }
        SetTextColor(dc, RGB(0, 0, 0));
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    }
    case WM_CTLCOLORBTN:
        // What shows around the button's rounded corners: the white panel.
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        const HDC dc = BeginPaint(window_, &paint);
        Paint(dc);
        EndPaint(window_, &paint);
        return TRUE;
    }
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return TRUE;
    default: return FALSE;
    }
}

void TWin_About::LayOut()
{
    version = GetDlgItem(window_, IDC_ABOUT_VERSION);
    Label1 = GetDlgItem(window_, IDC_ABOUT_LABEL1);
    close = GetDlgItem(window_, IDC_ABOUT_CLOSE);
    Image1 = LoadBanner(instance_, layout_.Dpi());
    versionFont_ = layout_.VersionFont(kVersionFontHeight);

    layout_.SizeClient(window_, kClientWidth, kClientHeight);
    layout_.Place(version, kVersionLeft, kVersionTop, 0, 0);
    SendMessageW(version, WM_SETFONT, reinterpret_cast<WPARAM>(versionFont_.Get()), FALSE);
    layout_.Place(Label1, kLabelLeft, kPanelTop + kLabelTop, kLabelWidth, kLabelHeight);
    // The two lines of thanks keep their descenders whatever the dialog font's line height
    // turns out to be on this system.
    const int labelHeight = std::max(layout_.Scale(kLabelHeight), WrappedTextHeight(Label1));
    SetWindowPos(
        Label1, nullptr, 0, 0, layout_.Scale(kLabelWidth), labelHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    layout_.Place(close, kCloseLeft, kPanelTop + kCloseTop, kCloseWidth, kCloseHeight);
}

// The hint that shows when the mouse rests on Close. The tip window belongs to the dialog and
// goes with it.
void TWin_About::AddHint()
{
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance_, nullptr);
    if (tip == nullptr)
        return;
    TTTOOLINFOW tool{};
    // The size that every version of the common controls takes, with or without a manifest.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(close);
    // The tip keeps a copy of the text.
    std::wstring hint = ResourceText(instance_, IDS_ABOUT_CLOSE_HINT);
    tool.lpszText = hint.data();
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TWin_About::Paint(HDC dc) const
{
    DrawBitmap(dc, Image1.Get(), 0, 0);
    const RECT line{0, layout_.Scale(kLineTop), layout_.Scale(kClientWidth), layout_.Scale(kPanelTop)};
    FillRect(dc, &line, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const RECT panel{0, layout_.Scale(kPanelTop), layout_.Scale(kClientWidth), layout_.Scale(kClientHeight)};
    FillRect(dc, &panel, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

// Over the middle of the owner, by its outer frame, never above or left of the screen's corner.
void TWin_About::CentreOverOwner()
{
    if (owner_ == nullptr)
        return;
    RECT main{};
    if (GetWindowRect(owner_, &main))
        CentreOn(window_, main);
}
