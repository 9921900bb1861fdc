/*
 * Widens narrow program text, trying UTF-8 before the system code page, and shows it in modal
 * boxes that hold the caller until dismissed.
 */
#include "app/win32/message_boxes.h"

#include "app/common/message_text.h"
#include "core/platform/win32/win32_file.h"

std::wstring WideProgramText(const std::string& text)
{
    std::wstring wide;
    if (ToWide(text, wide))
        return wide;
    const int size = static_cast<int>(text.size());
    // This call only measures: given an explicit byte count, it adds no terminator, so "abc"
    // yields 3.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    wide.assign(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), length);
    return wide;
}

void TMessageBoxMessenger::Report(const TMessage& message)
{
    ShowInWords(*this, message, language_);
}

void TMessageBoxMessenger::ShowMessage(const std::string& text, TMessageIcon icon)
{
    // Any icon other than Warning falls back to the information style.
    const UINT iconStyle = icon == TMessageIcon::Warning ? MB_ICONWARNING : MB_ICONINFORMATION;
    MessageBoxW(owner_, WideProgramText(text).c_str(), L"Tavorine", MB_OK | iconStyle);
}

void ShowErrorReport(HWND owner, const std::wstring& text)
{
    MessageBoxW(owner, text.c_str(), L"Tavorine", MB_OK | MB_ICONERROR);
}
