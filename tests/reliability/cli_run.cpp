#include "tests/reliability/cli_run.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {

// Lets the test's code run in the child just before exec.
class TModifiedProcess : public QProcess {
public:
    explicit TModifiedProcess(std::function<void()> inChild)
    {
        if (inChild)
            setChildProcessModifier(std::move(inChild));
    }
};

} // namespace

TCliOutcome RunCli(const TCliRun& run)
{
    TCliOutcome outcome;
    TModifiedProcess process(run.inChild);
    process.setProgram(QStringLiteral(TAVORINE_CLI));
    process.setArguments(run.arguments);
    if (!run.workingFolder.isEmpty())
        process.setWorkingDirectory(run.workingFolder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(run.environment);
    process.setProcessEnvironment(environment);

    QByteArray pending;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        const QByteArray arrived = process.readAllStandardOutput();
        outcome.out += arrived;
        pending += arrived;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (run.onOutputLine)
                run.onOutputLine(process, line);
        }
    });

    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        outcome.hung = true;
        process.kill();
    });

    process.start();
    if (!process.waitForStarted(30000))
        return outcome;
    outcome.started = true;
    watchdog.start(run.hangLimitMs);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    watchdog.stop();
    process.waitForFinished(-1);

    outcome.out += process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    outcome.killedBySignal = process.exitStatus() == QProcess::CrashExit;
    outcome.exitCode = process.exitCode();
    return outcome;
}

QProcessEnvironment CliEnvironment(const QByteArray& serviceUrl, const QString& temporaryFolder)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TAVORINE_SERVICE_URL"), QString::fromLatin1(serviceUrl));
    environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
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
