#include "tests/reliability/cli_run.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace {

// Whether every user may run the program at `path`: it and every folder on the way to it let
// others through.
bool EveryoneReaches(const fs::path& path)
{
    for (fs::path at = path; !at.empty(); at = at.parent_path()) {
        struct stat info { };
        if (::stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return false;
        if (at == at.root_path())
            return true;
    }
    return true;
}

// A copy of tavorine-cli that every user may run, for the tests that run it as another user:
// the build may lie in a folder that only its owner may enter (a clone in a folder that
// `mktemp -d` made). Made once, on first use, and removed with the test program.
class TCliForEveryone {
public:
    TCliForEveryone()
    {
        const fs::path built = QStringLiteral(TAVORINE_CLI).toStdString();
        if (EveryoneReaches(built)) {
            program_ = QString::fromStdString(built.string());
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "tavorine-cli-XXXXXX").string();
        std::error_code error;
        if (::mkdtemp(pattern.data()) != nullptr) {
            folder_ = pattern;
            const fs::path copy = folder_ / built.filename();
            fs::permissions(folder_,
                fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                    | fs::perms::others_exec,
                error);
            if (!error && fs::copy_file(built, copy, error) && EveryoneReaches(copy)) {
                program_ = QString::fromStdString(copy.string());
                return;
            }
        }
        // The program as built: a run as another user then fails to start, and says so.
        program_ = QString::fromStdString(built.string());
    }
    ~TCliForEveryone()
    {
        std::error_code ignored;
        if (!folder_.empty())
            fs::remove_all(folder_, ignored);
    }
    TCliForEveryone(const TCliForEveryone&) = delete;
    TCliForEveryone& operator=(const TCliForEveryone&) = delete;

    const QString& program() const { return program_; }

private:
    fs::path folder_;
    QString program_;
};

// The program as built, or, for a run as another user, a copy that every user may run.
QString CliProgram(const TCliRun& run)
{
    if (!run.asAnotherUser)
        return QStringLiteral(TAVORINE_CLI);
    static const TCliForEveryone forEveryone;
    return forEveryone.program();
}

// One child with what it has said so far. The test's code runs in the child just before exec.
class TCliProcess : public QProcess {
public:
    explicit TCliProcess(const TCliRun& run) : run_(run)
    {
        if (run.inChild)
            setChildProcessModifier(run.inChild);
        setProgram(CliProgram(run));
        setArguments(run.arguments);
        if (!run.workingFolder.isEmpty())
            setWorkingDirectory(run.workingFolder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(run.environment);
        setProcessEnvironment(environment);
        connect(this, &QProcess::readyReadStandardOutput, this, &TCliProcess::TakeOutput);
    }

    TCliOutcome outcome;

    void Collect()
    {
        // Takes the output still unread when the child ended, so this must come after the process
        // has finished.
        TakeOutput();
        outcome.err = readAllStandardError();
        outcome.killedBySignal = exitStatus() == QProcess::CrashExit;
        outcome.exitCode = exitCode();
    }

private:
    void TakeOutput()
    {
        const QByteArray arrived = readAllStandardOutput();
        outcome.out += arrived;
        pending_ += arrived;
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QByteArray line = pending_.left(end);
            // The line leaves the buffer before the callback runs, so it is not handed out again
            // if the callback causes more output to be taken. Of `ab\ncd`, `ab` is passed on and
            // `cd` waits for its newline. A last line without one reaches `outcome.out` but not
            // the callback.
            pending_.remove(0, end + 1);
            if (run_.onOutputLine)
                run_.onOutputLine(*this, line);
        }
    }

    const TCliRun& run_;
    QByteArray pending_;
};

} // namespace

std::vector<TCliOutcome> RunClisTogether(const std::vector<TCliRun>& runs)
{
    std::vector<std::unique_ptr<TCliProcess>> processes;
    for (const TCliRun& run : runs)
        processes.push_back(std::make_unique<TCliProcess>(run));

    QEventLoop loop;
    const auto anyRunning = [&processes] {
        for (const auto& process : processes) {
            if (process->state() != QProcess::NotRunning)
                return true;
        }
        return false;
    };
    for (auto& process : processes) {
        QObject::connect(process.get(), &QProcess::finished, &loop, [&] {
            if (!anyRunning())
                loop.quit();
        });
        process->start();
    }
    // Each gets its own hang limit, counted from the start of all.
    std::vector<std::unique_ptr<QTimer>> watchdogs;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        TCliProcess* process = processes[i].get();
        // A child that fails to start gets no timer and keeps `started` unset, and its outcome is
        // still returned in its place.
        if (!process->waitForStarted(30000))
            continue;
        process->outcome.started = true;
        auto& watchdog = watchdogs.emplace_back(std::make_unique<QTimer>());
        watchdog->setSingleShot(true);
        QObject::connect(watchdog.get(), &QTimer::timeout, process, [process] {
            if (process->state() != QProcess::NotRunning) {
                // Set before the kill, as the killed child also counts as ended by a signal and
                // this flag tells the two cases apart.
                process->outcome.hung = true;
                process->kill();
            }
        });
        watchdog->start(runs[i].hangLimitMs);
    }
    // All children may have ended during the waits above. A quit sent before the loop runs is
    // lost, so entering it then would wait forever.
    if (anyRunning())
        loop.exec();

    std::vector<TCliOutcome> outcomes;
    for (auto& process : processes) {
        if (process->outcome.started) {
            process->waitForFinished(-1);
            process->Collect();
        }
        outcomes.push_back(process->outcome);
    }
    return outcomes;
}

TCliOutcome RunCli(const TCliRun& run)
{
    // The outcome is copied out of the temporary vector before that vector goes away.
    return RunClisTogether({run}).front();
}

QProcessEnvironment CliEnvironment(const std::string& serviceUrl, const QString& temporaryFolder)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TAVORINE_SERVICE_URL"), QString::fromStdString(serviceUrl));
    environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
    // The English texts that the checks read, whatever the machine's locale.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.insert(QLatin1String(name), QString());
    return environment;
}

std::vector<std::string> Messages(const TCliOutcome& outcome)
{
    std::vector<std::string> messages;
    for (const QByteArray& line : outcome.err.split('\n')) {
        // The prefix is 10 characters long, which is what `mid(10)` cuts off. Lines without it are
        // left out, and the rest keep their order.
        if (line.startsWith("Tavorine: "))
            messages.push_back(line.mid(10).toStdString());
    }
    return messages;
}

void KillAtLine(TCliRun& run, const QByteArray& line)
{
    bool seen = false;
    run.onOutputLine = [line, seen](QProcess& process, const QByteArray& printed) mutable {
        if (!seen && printed == line) {
            seen = true;
            process.kill();
        }
    };
}

void KillAfter(TCliRun& run, long long ms)
{
    run.inChild = [ms] {
        itimerval timer{};
        timer.it_value.tv_sec = static_cast<time_t>(ms / 1000);
        timer.it_value.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
        ::signal(SIGALRM, SIG_DFL);
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    };
}
