/*
 * Scales a layout given in 96 DPI pixels to the display and applies it to windows, controls and
 * fonts. FitToText stands apart: it measures text in the label's current font, so the font must be
 * set before it is called.
 */
#include "app/win32/pixel_layout.h"

#include <string>

#include "app/win32/window_text.h"

int TPixelLayout::SystemDpi()
{
    const HDC screen = GetDC(nullptr);
    if (screen == nullptr)
        return USER_DEFAULT_SCREEN_DPI;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

void TPixelLayout::Place(HWND control, int left, int top, int width, int height) const
{
    SetWindowPos(control, nullptr, Scale(left), Scale(top), Scale(width), Scale(height), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TPixelLayout::SizeClient(HWND window, int width, int height) const
{
    RECT outer{};
    RECT client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // The frame is measured in real pixels and so is added after scaling: at 144 DPI a client
    // width of 200 with a 16 pixel frame becomes 300 + 16 = 316.
    const int frameWidth = (outer.right - outer.left) - (client.right - client.left);
    const int frameHeight = (outer.bottom - outer.top) - (client.bottom - client.top);
    SetWindowPos(window, nullptr, 0, 0, Scale(width) + frameWidth, Scale(height) + frameHeight,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TFont TPixelLayout::VersionFont(int height) const
{
    // A negative height asks for the height of the characters themselves, without the
    // font's room above them, as the form gives it.
    return TFont(CreateFontW(-Scale(height), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial"));
}

void FitToText(HWND label)
{
    const std::wstring text = WindowText(label);
    const HDC dc = GetDC(label);
    if (dc == nullptr)
        return;
    // A fresh DC does not carry the label's font, so without this selection the text would be
    // measured in another one.
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    RECT extent{};
    // DT_CALCRECT fills the rectangle without drawing, and DT_NOPREFIX measures an ampersand as a
    // character instead of an underline mark.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    SetWindowPos(label, nullptr, 0, 0, extent.right - extent.left, extent.bottom - extent.top,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
