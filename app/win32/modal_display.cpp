/*
 * Runs a window in a nested message loop and works out centred positions. The loop ends by the
 * caller's flag, the window's destruction, a quit message or a failed fetch, and each of these
 * passes through the same restoring steps.
 */
#include "app/win32/modal_display.h"

#include <algorithm>

void RunModal(HWND window, HWND owner, const bool& ended)
{
    // An owner that is already disabled (under another modal window) stays so afterwards.
    const bool enableOwner = owner != nullptr && IsWindowEnabled(owner);
    if (enableOwner)
        EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOW);

    bool quit = false;
    WPARAM quitCode = 0;
    MSG message{};
    // The flag is read again only after a message has been handled, so it should be set from a
    // handler on this thread: setting it alone does not wake GetMessageW.
    while (!ended && IsWindow(window)) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == -1)
            break;
        if (got == 0) {
            quit = true;
            quitCode = message.wParam;
            break;
        }
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    if (enableOwner)
        EnableWindow(owner, TRUE);
    if (IsWindow(window))
        ShowWindow(window, SW_HIDE);
    if (enableOwner && IsWindowVisible(owner))
        SetActiveWindow(owner);
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
}

int CentredStart(int areaStart, int areaSize, int ownSize)
{
    // An area from 100 of size 1000 puts a window of 400 at 100 + 300 = 400.
    return std::max(0, areaStart + (areaSize - ownSize) / 2);
}

void CentreOn(HWND window, const RECT& area)
{
    RECT own{};
    GetWindowRect(window, &own);
    SetWindowPos(window, nullptr, CentredStart(area.left, area.right - area.left, own.right - own.left),
        CentredStart(area.top, area.bottom - area.top, own.bottom - own.top), 0, 0,
        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
