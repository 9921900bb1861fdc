/*
 * Copies a visible window's pixels into a bitmap in memory and writes them out as a BMP file. One
 * info header describes both, so the bits go to the file without conversion. The bits belong to
 * the bitmap, which must live until WriteBmp has read them.
 */
#include "app/win32/window_snapshot.h"

#include <cstdint>

#include "app/win32/gdi_object.h"
#include "core/platform/win32/win32_file.h"

namespace {

// A bottom-up 24-bit DIB section, the layout that a BMP file holds as it is.
TBitmap MakeBmpSection(int width, int height, BITMAPINFOHEADER& header, void*& bits)
{
    header = {};
    header.biSize = sizeof(header);
    header.biWidth = width;
    // A positive height is what makes the rows run from the bottom up.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    BITMAPINFO info{};
    info.bmiHeader = header;
    bits = nullptr;
    return TBitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
}

// The window's pixels as the screen shows them, copied into `target`.
bool CopyWindowPixels(HWND window, HDC target, int width, int height)
{
    const HDC source = GetWindowDC(window);
    if (source == nullptr)
        return false;
    // The window DC starts at the corner of the frame, so both origins are 0, 0.
    const bool copied = BitBlt(target, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
    ReleaseDC(window, source);
    return copied;
}

bool WriteBmp(const std::wstring& path, BITMAPINFOHEADER header, const void* bits, std::uint32_t size)
{
    header.biSizeImage = size;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    // 14 + 40 = 54 bytes precede the pixels.
    file.bfOffBits = sizeof(file) + sizeof(header);
    file.bfSize = file.bfOffBits + size;

    TWin32File output(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output.IsOpen())
        return false;
    const bool written = output.Write(reinterpret_cast<const char*>(&file), sizeof(file))
        && output.Write(reinterpret_cast<const char*>(&header), sizeof(header))
        && output.Write(static_cast<const char*>(bits), size) && output.Close();
    if (!written) {
        // The file was opened without sharing, so it must be closed before DeleteFileW can remove
        // it.
        output.Close();
        DeleteFileW(path.c_str());
    }
    return written;
}

} // namespace

bool SaveWindowSnapshot(HWND window, const std::wstring& bmpPath)
{
    RECT frame{};
    if (!IsWindowVisible(window) || !GetWindowRect(window, &frame))
        return false;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0)
        return false;

    BITMAPINFOHEADER header{};
    void* bits = nullptr;
    const TBitmap picture = MakeBmpSection(width, height, header, bits);
    if (!picture)
        return false;
    {
        const TBitmapDC target(nullptr, picture.Get());
        if (!target || !CopyWindowPixels(window, target.Get(), width, height))
            return false;
    }
    // GDI may still hold the copy in its batch; the bits may be read directly only after the
    // flush.
    GdiFlush();
    // Each row of a BMP is padded to a multiple of 4 bytes.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    // A width of 101 takes 303 bytes, padded to 304; with 50 rows that is 15200 bytes of pixels.
    return WriteBmp(bmpPath, header, bits, stride * static_cast<std::uint32_t>(height));
}
