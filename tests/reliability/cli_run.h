#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QProcess;

// One run of tavorine-cli in a child process, waited for with the event loop, so that a rating
// service in the test's own process goes on answering meanwhile.
struct TCliRun {
    QStringList arguments;
    QString workingFolder;
    // Added to the test's own environment (TAVORINE_SERVICE_URL, TMPDIR...).
    QProcessEnvironment environment;
    // Runs in the child between fork and exec: limits, signals, another user.
    std::function<void()> inChild;
    // Whether `inChild` makes the run another user's, who may not reach the build's folder.
    bool asAnotherUser = false;
    // Runs for every line the program prints on its standard output, as it comes.
    std::function<void(QProcess& process, const QByteArray& line)> onOutputLine;
    // A run still going after this long is taken for hung, killed and reported so.
    int hangLimitMs = 120000;
};

struct TCliOutcome {
    bool started = false;
    bool hung = false;
    bool killedBySignal = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

TCliOutcome RunCli(const TCliRun& run);

// Kills the run where it stands the first time it prints `line` on its standard output.
void KillAtLine(TCliRun& run, const QByteArray& line);
// Kills the run `ms` milliseconds after it was started, wherever it is: a timer set in the child
// outlives the exec, and the signal's default action ends the program with no handler and no
// clean-up, as SIGKILL does.
void KillAfter(TCliRun& run, long long ms);

// Several runs started together, each waited for to its end; outcomes in the order of `runs`.
std::vector<TCliOutcome> RunClisTogether(const std::vector<TCliRun>& runs);

// The environment that points the program at a service and keeps its temporary files in a
// folder of the test's.
QProcessEnvironment CliEnvironment(const std::string& serviceUrl, const QString& temporaryFolder);

// The messages the program showed, one per line, without the "Tavorine: " caption.
std::vector<std::string> Messages(const TCliOutcome& outcome);
