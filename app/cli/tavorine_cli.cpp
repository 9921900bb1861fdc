// tavorine-cli [--beginning | --end] PATH...
//
// The Add Ratings run without a window, on Qt's event loop: the counters and status texts go
// to standard output as they change, the messages to standard error, and Ctrl-C acts as the
// Cancel button. The exit statuses are those of cli_session.h.

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <variant>

#include "app/cli/cli_session.h"
#include "app/cli/command_line.h"
#include "app/cli/interrupt_notifier.h"
#include "app/common/job_settings.h"
#include "service/transports/qt_http_cli.h"

namespace {

class TQtTimeoutTimer final : public TTimeoutTimer {
public:
    TQtTimeoutTimer() { timer.setInterval(kRequestTimeoutMilliseconds); }
    void Start() override { timer.start(); }
    void Stop() override { timer.stop(); }

    QTimer timer;
};

int Run(const TCliRun& command)
{
    TQtHttpCli http;
    TQtTimeoutTimer timeouttimer;
    // A wait for another run turns the event loop, where Ctrl-C comes in.
    const auto eventLoopTurn = [](std::chrono::milliseconds pause) {
        QEventLoop loop;
        QTimer::singleShot(pause, &loop, &QEventLoop::quit);
        loop.exec();
    };
    const TOutputKind outputKind = isatty(STDOUT_FILENO) != 0 ? TOutputKind::Terminal : TOutputKind::Stream;
    TCliSession session(
        command, http, timeouttimer, JobSettingsFromEnvironment(), std::cout, std::cerr, eventLoopTurn, outputKind);
    session.SetLanguage(DisplayLanguageFromEnvironment());
    QObject::connect(&timeouttimer.timer, &QTimer::timeout, [&session] { session.TimeOut(); });
    const TInterruptNotifier interrupt([&session] { session.Cancel(); });
    return session.Run();
}

} // namespace

int main(int argc, char** argv)
{
    const TCliCommand command = ParseCommandLine(argc, argv);
    if (const auto answered = AnswerWithoutRun(command, std::cout, std::cerr, DisplayLanguageFromEnvironment()))
        return *answered;

    QCoreApplication application(argc, argv);
    return Run(std::get<TCliRun>(command));
}
