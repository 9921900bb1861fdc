// tavorine-cli [--beginning | --end] PATH..., for Windows
//
// The Add Ratings run without a window, on the Windows message loop: the counters and status
// texts go to standard output as they change, the messages to standard error, and Ctrl+C or
// Ctrl+Break acts as the Cancel button. The Winsock client turns the thread's message loop
// while the service answers, and delivers the time-out and the interrupt there. The arguments,
// the output and the exit statuses are those of the Linux program (cli_session.h); a console
// is written in UTF-16, so that it shows every path as it is (console_output.h).

#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "app/cli/cli_session.h"
#include "app/cli/command_line.h"
#include "app/cli/console_interrupt.h"
#include "app/cli/console_output.h"
#include "app/win32/message_pump.h"
#include "app/common/job_settings.h"
#include "core/platform/win32/win32_file.h"
#include "service/ratings_job.h"
#include "service/transports/winsock_http_cli.h"

namespace {

// The time-out timer as a timer of the thread's message queue: its tick comes only while the
// Winsock client dispatches the thread's messages, that is while a request waits.
class TWin32TimeoutTimer final : public TTimeoutTimer {
public:
    TWin32TimeoutTimer() { current_ = this; }
    ~TWin32TimeoutTimer() override
    {
        Stop();
        current_ = nullptr;
    }
    TWin32TimeoutTimer(const TWin32TimeoutTimer&) = delete;
    TWin32TimeoutTimer& operator=(const TWin32TimeoutTimer&) = delete;

    void Start() override
    {
        Stop();
        id_ = SetTimer(nullptr, 0, kRequestTimeoutMilliseconds, &TWin32TimeoutTimer::Tick);
    }
    void Stop() override
    {
        if (id_ != 0)
            KillTimer(nullptr, id_);
        id_ = 0;
    }

    TCliSession* session = nullptr;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR id, DWORD)
    {
        if (current_ == nullptr || id != current_->id_)
            return;
        if (current_->session != nullptr)
            current_->session->TimeOut();
    }

    static inline TWin32TimeoutTimer* current_ = nullptr;
    UINT_PTR id_ = 0;
};

// The arguments as UTF-8, whatever the system's code page: a path in any script reaches the
// file layer whole.
std::vector<std::string> Utf8Arguments()
{
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

int Run(const TCliRun& command, std::ostream& out, std::ostream& err, TOutputKind outputKind)
{
    TWinsockHttpCli http;
    TWin32TimeoutTimer timeouttimer;
    // A wait for another run turns the message loop, where Ctrl+C comes in.
    const auto eventLoopTurn = [](std::chrono::milliseconds pause) { DispatchMessagesFor(pause); };
    TCliSession session(command, http, timeouttimer, JobSettingsFromEnvironment(), out, err, eventLoopTurn, outputKind);
    session.SetLanguage(DisplayLanguageFromEnvironment());
    timeouttimer.session = &session;
    const TConsoleInterrupt interrupt([&session] { session.Cancel(); });
    return session.Run();
}

} // namespace

int main()
{
    const std::vector<std::string> arguments = Utf8Arguments();
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    const TCliCommand command = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    TStandardOutput outBuffer(GetStdHandle(STD_OUTPUT_HANDLE));
    TStandardOutput errBuffer(GetStdHandle(STD_ERROR_HANDLE));
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    // A console is written in UTF-16, and a pipe or a file in UTF-8: every language's letters
    // come out whole.
    if (const auto answered = AnswerWithoutRun(command, out, err, DisplayLanguageFromEnvironment())) {
        out.flush();
        err.flush();
        return *answered;
    }
    const int status = Run(
        std::get<TCliRun>(command), out, err, outBuffer.IsConsole() ? TOutputKind::Terminal : TOutputKind::Stream);
    out.flush();
    err.flush();
    return status;
}
