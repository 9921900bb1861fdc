#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/add_ratings.h"
#include "core/messages.h"
#include "core/rated/device_files.h"
#include "core/rated_file.h"

// A run over several files (a device's folders, a folder of pocket queries, files named one by
// one) as one rated file made of several: the names of every file go into one list, in the
// order of the files, and are sent together, so that twenty small files cost the requests of
// one list; then each file that got a rating is written by its own kind, with its own safe
// replace. The counters are the whole run's.
//
// A file fares on its own: one that cannot be read or written is reported by its path and the
// others go on; one that holds no waypoint (a device's track file) is left alone and is no
// failure; one changed during the run is left alone, as its kind leaves it. Cancel ends the
// whole run: the files not yet written keep their content.

// What became of one file of the run.
enum class TFileOutcome {
    Rewritten,     // it now carries its ratings
    NoRatings,     // it held caches, none of them rated: left alone
    NothingToRate, // it held no waypoint: left alone
    Failed,        // it could not be read or written, and `why` says why: left alone
    Cancelled,     // the run was stopped before it was written: left alone
};

// For a failed file, the message that said why: in words, or by its name for the front end
// to put into words.
struct TFileWhy {
    std::string text;
    std::optional<TMessage> message;

    bool Empty() const { return text.empty() && !message; }
};

struct TFileReport {
    std::string path;
    TFileOutcome outcome = TFileOutcome::Cancelled;
    TFileWhy why;
};

class TSeveralFiles final : public TRatedFile {
public:
    // The files that `paths` give (device_files.h). Nothing is opened yet: each file is opened
    // by its kind when the names are loaded.
    TSeveralFiles(std::vector<std::string> paths, TRatedFileSettings settings);
    ~TSeveralFiles() override;

    // Whether the paths gave any file to rate; when they gave none (folders without GPX, zip
    // or GGZ files), the warning "Unable to open GPX file" with the folders, as for a file that
    // does not open: the run must not start.
    bool HasFiles(TMessenger& messenger) const;

    bool LoadNames(TWaypoints& list, TMessenger& messenger, const TWaitTurn& turn) override;
    bool WriteRatings(
        const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& turn) override;

    // What became of each file, in the run's order, once the run ended with `outcome`: a file
    // that was loaded but never written was cancelled, or got no rating.
    std::vector<TFileReport> Reports(TAddRatingsOutcome outcome) const;

private:
    struct TPart;

    const std::vector<std::string> paths_;
    const TRatedFileSettings settings_;
    std::vector<TPart> parts_;
};

// The rated file of a run over `paths` (device_files.h): a single path that names a file is
// that file's own kind, anything else the several files it gives. Null, after its warning,
// when a single file does not open or the paths give no file at all.
std::unique_ptr<TRatedFile> OpenRatedFiles(
    const std::vector<std::string>& paths, const TRatedFileSettings& settings, TMessenger& messenger);
