#pragma once

#include <string>
#include <vector>

// What a run over several files did to each of them, as tavorine-cli's last lines tell it,
// and the exit status that follows from them. The words live here, beside the terminal that
// prints them.
enum class TFileOutcome {
    Rewritten,     // the file now carries its ratings
    NoRatings,     // it held caches, none of them rated: left alone
    NothingToRate, // it held no cache (a device's track file): left alone, and no failure
    Failed,        // it could not be read or written: left alone, and `why` says why
    Cancelled,     // the run was stopped before or while this file was rated: left alone
};

struct TFileReport {
    std::string path;
    TFileOutcome outcome = TFileOutcome::Failed;
    // For a failed file, the message that said why, its lines joined.
    std::string why;
};

// "/media/GARMIN/Garmin/GPX/pq.gpx: rewritten", "...: failed: Unable to open GPX file: ...".
std::string ReportLine(const TFileReport& report);

// 0 when every file is fine and no batch failed; 2 when a file was written but another file
// or a batch failed (running it again would rate the written files twice); 1 when nothing was
// written and something failed.
int ExitStatusOfFiles(const std::vector<TFileReport>& reports, bool batchFailed);

// The message of a run whose paths gave no file at all (folders without GPX, zip or GGZ files).
extern const char* const kNoFilesToRate;
// What a file of several holding no waypoint says, which in a run over a whole device is no
// failure: the device's own track files hold none.
extern const char* const kNoWaypointsFound;
// The message about a folder whose files could not be listed; its path and why follow.
extern const char* const kUnableToListFolder;
