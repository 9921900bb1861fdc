/*
 * Turns an encoded picture into a GDI bitmap and puts it on a device context. LoadBanner finds the
 * resource bytes for the display's DPI and hands them to DecodePicture, which chains stream,
 * decoder, frame, scaler where needed and converter, then copies the result into a DIB section. A
 * failed step returns an empty TBitmap instead of throwing, and DrawBitmap and BitmapSize accept a
 * null bitmap, so callers may pass the result on unchecked.
 */
#include "app/win32/banner.h"

#include <wincodec.h>
#include <wrl/client.h>

#include "app/win32/com_apartment.h"

using Microsoft::WRL::ComPtr;

namespace {

// A top-down 32-bit DIB section, and where its pixels are.
TBitmap MakeDibSection(int width, int height, void*& bits)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height puts the top row first in memory, the order in which CopyPixels writes; a
    // positive one would show the picture upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    bits = nullptr;
    return TBitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
}

} // namespace

TBitmap DecodePicture(const void* data, std::size_t size, int width, int height)
{
    // The stream takes its length as a DWORD, so a larger size would be cut short by the cast
    // below.
    if (data == nullptr || size == 0 || size > MAXDWORD || width <= 0 || height <= 0)
        return {};
    // Declared before the interface pointers, so it is destroyed after them: each must be released
    // before COM is uninitialised.
    const TComApartment com;

    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))))
        return {};
    ComPtr<IWICStream> stream;
    // The stream only reads the bytes; the cast is the interface's, not a write.
    if (FAILED(factory->CreateStream(&stream))
        || FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size))))
        return {};
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, &decoder))
        || FAILED(decoder->GetFrame(0, &frame)))
        return {};

    UINT ownWidth = 0;
    UINT ownHeight = 0;
    if (FAILED(frame->GetSize(&ownWidth, &ownHeight)))
        return {};
    ComPtr<IWICBitmapSource> source = frame;
    if (ownWidth != static_cast<UINT>(width) || ownHeight != static_cast<UINT>(height)) {
        ComPtr<IWICBitmapScaler> scaler;
        if (FAILED(factory->CreateBitmapScaler(&scaler))
            || FAILED(scaler->Initialize(frame.Get(), width, height, WICBitmapInterpolationModeFant)))
            return {};
        source = scaler;
    }
    // Premultiplied BGRA is the layout of a 32-bit DIB; a JPEG is opaque, so every pixel
    // comes out with full alpha and draws the same with BitBlt and AlphaBlend.
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(&converter))
        || FAILED(converter->Initialize(source.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
            0.0, WICBitmapPaletteTypeCustom)))
        return {};

    void* bits = nullptr;
    TBitmap bitmap = MakeDibSection(width, height, bits);
    if (!bitmap)
        return {};
    // Four bytes a pixel keep every row on the 4-byte boundary that a DIB requires, so no padding
    // is needed: 378 pixels make 1512 bytes.
    const UINT stride = static_cast<UINT>(width) * 4;
    if (FAILED(converter->CopyPixels(nullptr, stride, stride * static_cast<UINT>(height), static_cast<BYTE*>(bits))))
        return {};
    return bitmap;
}

TBitmap LoadBanner(HINSTANCE instance, int dpi)
{
    const wchar_t* name = dpi > USER_DEFAULT_SCREEN_DPI ? kFineBannerResource : kBannerResource;
    const HRSRC resource = FindResourceW(instance, name, MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (resource == nullptr)
        return {};
    // Resource memory belongs to the module and is never freed by the program.
    const HGLOBAL loaded = LoadResource(instance, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return {};
    // MulDiv rounds to the nearest pixel: 144 DPI gives 567 x 192, and 120 DPI gives 473 x 160,
    // from 472.5.
    return DecodePicture(bytes, SizeofResource(instance, resource), MulDiv(kBannerWidth, dpi, USER_DEFAULT_SCREEN_DPI),
        MulDiv(kBannerHeight, dpi, USER_DEFAULT_SCREEN_DPI));
}

void DrawBitmap(HDC dc, HBITMAP bitmap, int x, int y)
{
    if (bitmap == nullptr)
        return;
    // A bitmap can be selected into only one device context at a time, so this one lets go of it
    // on return.
    const TBitmapDC source(dc, bitmap);
    if (!source)
        return;
    const SIZE size = BitmapSize(bitmap);
    BitBlt(dc, x, y, size.cx, size.cy, source.Get(), 0, 0, SRCCOPY);
}

SIZE BitmapSize(HBITMAP bitmap)
{
    BITMAP description{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(description), &description) == 0)
        return SIZE{0, 0};
    return SIZE{description.bmWidth, description.bmHeight};
}
