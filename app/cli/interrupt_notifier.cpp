#include "app/cli/interrupt_notifier.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler can reach nothing but globals: this is where it finds the pipe.
volatile std::sig_atomic_t signalWriteEnd = -1;

} // namespace

TInterruptNotifier::TInterruptNotifier(std::function<void()> onInterrupt) : onInterrupt_(std::move(onInterrupt))
{
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    signalWriteEnd = writeEnd_;

    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Drain(); });

    struct sigaction action { };
    action.sa_handler = &TInterruptNotifier::HandleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous_);
}

TInterruptNotifier::~TInterruptNotifier()
{
    if (readEnd_ < 0)
        return;
    sigaction(SIGINT, &previous_, nullptr);
    signalWriteEnd = -1;
    notifier_.reset();
    close(readEnd_);
    close(writeEnd_);
}

void TInterruptNotifier::HandleSignal(int)
{
    const int savedErrno = errno;
    const int writeEnd = signalWriteEnd;
    if (writeEnd >= 0) {
        const char byte = 1;
        // A full pipe already holds an interrupt that has not been seen: nothing is lost.
        [[maybe_unused]] const ssize_t written = write(writeEnd, &byte, 1);
    }
    errno = savedErrno;
}

void TInterruptNotifier::Drain()
{
    char bytes[64];
    while (read(readEnd_, bytes, sizeof bytes) > 0) {
    }
    onInterrupt_();
}
