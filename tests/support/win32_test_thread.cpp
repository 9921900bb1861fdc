// The scripted service's handlers run as window messages of the thread that made the service,
// which the Winsock client under test dispatches while it waits.
#include "tests/support/scripted_rating_service.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>

namespace {

constexpr UINT kWorkMessage = WM_APP + 1;
constexpr wchar_t kWindowClass[] = L"TavorineTestThread";

// A message-only window of the thread that made it, with the work posted to it. Its messages
// only nudge: the work waits in the queue, so none is lost or leaked when the window goes.
class TWorkWindow {
public:
    TWorkWindow()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &TWorkWindow::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassW(&windowClass); // fails harmlessly once the class is there
        window_ = CreateWindowExW(
            0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~TWorkWindow() { DestroyWindow(window_); }
    TWorkWindow(const TWorkWindow&) = delete;
    TWorkWindow& operator=(const TWorkWindow&) = delete;

    void Post(std::function<void()> work)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(work));
        }
        PostMessageW(window_, kWorkMessage, 0, 0);
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != kWorkMessage)
            return DefWindowProcW(window, message, wParam, lParam);
        auto* self = reinterpret_cast<TWorkWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr)
            self->RunOne();
        return 0;
    }

    void RunOne()
    {
        std::function<void()> work;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty())
                return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
    }

    HWND window_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

} // namespace

TTestThreadPoster TestThreadPoster()
{
    auto window = std::make_shared<TWorkWindow>();
    return [window](std::function<void()> work) { window->Post(std::move(work)); };
}
