#pragma once

#include <cstddef>

#include <windows.h>

#include "app/win32/gdi_object.h"

// The product's banner at the top of the splash and About windows: 378 x 128 pixels on a
// display of 96 DPI. It is kept as JPEG in the program's resources (banner.rc) and decoded by
// the Windows Imaging Component, which every Windows since Vista has, so the program needs no
// picture library of its own.
inline constexpr int kBannerWidth = 378;
inline constexpr int kBannerHeight = 128;

// The banner's resources (RCDATA), as banner.rc names them: the banner and the same banner
// drawn twice as fine, for displays above 96 DPI.
inline constexpr wchar_t kBannerResource[] = L"TAVORINE_BANNER";
inline constexpr wchar_t kFineBannerResource[] = L"TAVORINE_BANNER_2X";

// The picture in `data` (any format that Windows decodes), as a top-down 32-bit DIB section of
// `width` x `height` pixels, scaled when its own size differs. Empty when the bytes hold no
// picture that Windows can decode. Initialises COM on this thread for the call if the caller
// has not.
TBitmap DecodePicture(const void* data, std::size_t size, int width, int height);

// The banner for a display of `dpi` dots per inch: 378 x 128 pixels scaled by dpi / 96, from
// the finer drawing above 96 DPI. Empty when it cannot be loaded; the windows then show their
// background where the banner would be.
TBitmap LoadBanner(HINSTANCE instance, int dpi);

// Draws `bitmap` at its own size with its top left corner at `x`, `y`.
void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y);

// The width and height of `bitmap`; 0 x 0 for none.
SIZE BitmapSize(HBITMAP bitmap);
