#pragma once

#include <utility>

#include <windows.h>

// A GDI object (bitmap, font, brush) with one owner, deleted when the owner goes.
template <typename Handle> class TGdiObject {
public:
    TGdiObject() = default;
    explicit TGdiObject(Handle handle) : handle_(handle) { }
    ~TGdiObject()
    {
        if (handle_ != nullptr)
            DeleteObject(handle_);
    }
    TGdiObject(TGdiObject&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) { }
    TGdiObject& operator=(TGdiObject&& other) noexcept
    {
        TGdiObject taken(std::move(other));
        std::swap(handle_, taken.handle_);
        return *this;
    }
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;

    Handle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    Handle handle_ = nullptr;
};

using TBitmap = TGdiObject<HBITMAP>;
using TFont = TGdiObject<HFONT>;
using TBrush = TGdiObject<HBRUSH>;

// A memory device context with `bitmap` selected into it, put back as it was when it goes.
class TBitmapDC {
public:
    TBitmapDC(HDC compatibleWith, HBITMAP bitmap)
        : dc_(CreateCompatibleDC(compatibleWith)), previous_(dc_ != nullptr ? SelectObject(dc_, bitmap) : nullptr)
    {
    }
    ~TBitmapDC()
    {
        if (dc_ != nullptr) {
            SelectObject(dc_, previous_);
            DeleteDC(dc_);
        }
    }
    TBitmapDC(const TBitmapDC&) = delete;
    TBitmapDC& operator=(const TBitmapDC&) = delete;

    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr && previous_ != nullptr; }

private:
    HDC dc_;
    HGDIOBJ previous_;
};
