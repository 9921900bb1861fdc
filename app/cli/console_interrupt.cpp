/*
 * Carries Ctrl+C from the console's thread to the thread that built the object. HandleControl
 * posts a message to a hidden window, and WindowProc, called when the owning thread dispatches its
 * messages, finds the object through the window's user data and calls back. The two threads share
 * only the atomic window handle. If the constructor fails halfway, window_ stays null, the
 * destructor does nothing and Ctrl+C keeps its earlier handling.
 */
#include "app/cli/console_interrupt.h"

#include <atomic>
#include <utility>

namespace {

constexpr const wchar_t* kWindowClass = L"TavorineConsoleInterrupt";
constexpr UINT kInterruptMessage = WM_APP + 1;

// The window that the handler's thread posts to; none while no object watches.
std::atomic<HWND> watchingWindow{nullptr};

} // namespace

TConsoleInterrupt::TConsoleInterrupt(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt))
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &TConsoleInterrupt::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    // The class stays registered after the object goes; registering it again for a later object
    // fails, and the window is then made from the class already there.
    RegisterClassExW(&windowClass);
    // A message-only window: never shown, it only receives what is posted to it.
    window_
        = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    if (window_ == nullptr)
        return;
    // The object and the window are in place before the handler is installed, since an interrupt
    // may arrive as soon as it is.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    watchingWindow = window_;
    if (!SetConsoleCtrlHandler(&TConsoleInterrupt::HandleControl, TRUE)) {
        watchingWindow = nullptr;
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

TConsoleInterrupt::~TConsoleInterrupt()
{
    if (window_ == nullptr)
        return;
    // The reverse of the constructor: no new interrupts first, then no window to post to, then the
    // window itself. DestroyWindow works only on the thread that created the window.
    SetConsoleCtrlHandler(&TConsoleInterrupt::HandleControl, FALSE);
    watchingWindow = nullptr;
    DestroyWindow(window_);
}

BOOL WINAPI TConsoleInterrupt::HandleControl(DWORD event)
{
    // FALSE passes other events, such as closing the console, on to the next handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    // Read once, so that the handle tested is the handle posted to even if the destructor clears
    // it in between.
    const HWND window = watchingWindow;
    // Handled: the process goes on and the run ends as cancelled.
    return window != nullptr && PostMessageW(window, kInterruptMessage, 0, 0);
}

LRESULT CALLBACK TConsoleInterrupt::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kInterruptMessage) {
        auto* watcher = reinterpret_cast<TConsoleInterrupt*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (watcher != nullptr && watcher->onInterrupt_)
            watcher->onInterrupt_();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
