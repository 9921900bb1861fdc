#include "app/win32/resource_text.h"

std::wstring ResourceText(HINSTANCE instance, UINT id)
{
    // With no room given, LoadStringW hands back where the text lies in the loaded resource,
    // which is not ended by a zero, and its length.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text != nullptr ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}
