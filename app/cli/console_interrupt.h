#pragma once

#include <functional>

#include <windows.h>

// Turns Ctrl+C and Ctrl+Break in the console into a call on the main thread. Windows calls the
// console's handler on a thread of its own, which must not touch the run: the handler only
// posts a message to a window of the main thread, and the message loop that the Winsock client
// turns while the service answers delivers it there, in the middle of the wait, as a click on
// Cancel would come. One object at a time; the console's own handling comes back when it goes.
class TConsoleInterrupt {
public:
    explicit TConsoleInterrupt(std::function<void()> onInterrupt);
    ~TConsoleInterrupt();
    TConsoleInterrupt(const TConsoleInterrupt&) = delete;
    TConsoleInterrupt& operator=(const TConsoleInterrupt&) = delete;

private:
    static BOOL WINAPI HandleControl(DWORD event);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    std::function<void()> onInterrupt_;
    HWND window_ = nullptr;
};
