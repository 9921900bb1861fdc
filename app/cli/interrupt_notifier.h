#pragma once

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

// Turns Ctrl-C into a call on the event loop. The signal handler only writes a byte into a
// pipe, the one thing that is safe there; the loop then finds the byte and calls back, in
// the middle of whatever wait is turning it, as a click on Cancel would be.
// One object at a time; it puts the previous handler back when it goes.
class TInterruptNotifier {
public:
    explicit TInterruptNotifier(std::function<void()> onInterrupt);
    ~TInterruptNotifier();
    TInterruptNotifier(const TInterruptNotifier&) = delete;
    TInterruptNotifier& operator=(const TInterruptNotifier&) = delete;

private:
    static void HandleSignal(int);
    void Drain();

    std::function<void()> onInterrupt_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_ { };
};
