/*
 * Asks for the length, then copies the text.
 */
#include "app/win32/window_text.h"

std::wstring WindowText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    // The length leaves out the terminating zero.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}
