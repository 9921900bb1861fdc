#pragma once

#include <windows.h>

#include <functional>
#include <utility>

// A timer of the thread's message queue with a callback, as a window's time-out timer runs:
// its ticks come only while someone dispatches the thread's messages.
class TThreadTimer {
public:
    TThreadTimer(UINT interval, std::function<void()> tick) : tick_(std::move(tick))
    {
        current_ = this;
        id_ = SetTimer(nullptr, 0, interval, &TThreadTimer::Tick);
    }
    ~TThreadTimer()
    {
        KillTimer(nullptr, id_);
        current_ = nullptr;
    }
    TThreadTimer(const TThreadTimer&) = delete;
    TThreadTimer& operator=(const TThreadTimer&) = delete;

    bool Started() const { return id_ != 0; }
    int ticks = 0;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (current_ != nullptr) {
            ++current_->ticks;
            current_->tick_();
        }
    }

    static inline TThreadTimer* current_ = nullptr;
    std::function<void()> tick_;
    UINT_PTR id_ = 0;
};
