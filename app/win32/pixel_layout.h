#pragma once

#include <windows.h>

#include "app/win32/gdi_object.h"

// The splash and About windows keep the form's layout to the pixel, as measured on a display
// of 96 DPI: this places their controls at those pixels scaled to the display's DPI.
class TPixelLayout {
public:
    explicit TPixelLayout(int dpi) : dpi_(dpi) { }

    // The DPI of the system, which every window of a program that is aware only of it uses.
    static int SystemDpi();

    int Dpi() const { return dpi_; }
    // `pixels` at 96 DPI, on this display.
    int Scale(int pixels) const { return MulDiv(pixels, dpi_, USER_DEFAULT_SCREEN_DPI); }

    // Moves and sizes `control` to the rectangle given in pixels at 96 DPI.
    void Place(HWND control, int left, int top, int width, int height) const;
    // Sizes `window` so that its client area is `width` x `height` pixels at 96 DPI; the frame
    // keeps its own size and the top left corner stays where it is.
    void SizeClient(HWND window, int width, int height) const;

    // Arial, bold, with characters `height` pixels high at 96 DPI: the version labels' font.
    TFont VersionFont(int height) const;

private:
    int dpi_;
};

// Sizes the label `label` to its text in its font, keeping its top left corner.
void FitToText(HWND label);
