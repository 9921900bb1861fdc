#include "tests/reliability/cli_run.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace {

// One child with what it has said so far. The test's code runs in the child just before exec.
class TCliProcess : public QProcess {
public:
    explicit TCliProcess(const TCliRun& run) : run_(run)
    {
        if (run.inChild)
            setChildProcessModifier(run.inChild);
        setProgram(QStringLiteral(TAVORINE_CLI));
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
        if (!process->waitForStarted(30000))
            continue;
        process->outcome.started = true;
        auto& watchdog = watchdogs.emplace_back(std::make_unique<QTimer>());
        watchdog->setSingleShot(true);
        QObject::connect(watchdog.get(), &QTimer::timeout, process, [process] {
            if (process->state() != QProcess::NotRunning) {
                process->outcome.hung = true;
                process->kill();
            }
        });
        watchdog->start(runs[i].hangLimitMs);
    }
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
        if (line.startsWith("Tavorine: "))
            messages.push_back(line.mid(10).toStdString());
    }
    return messages;
}
