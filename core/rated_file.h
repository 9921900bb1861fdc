#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/placement.h"
#include "core/platform/file_layer.h"
#include "core/zip/zip_archive.h"

class TMessenger;
class TWaypoints;

// What opening a rated file needs of the world, handed in by the front end.
struct TRatedFileSettings {
    // The system's temporary folder, where this user's private folder holds the copy that
    // replaces the file.
    std::string temporaryFolder;
    // The bounds on what a zip's members may inflate to.
    TZipLimits zipLimits;
};

// What one Add Ratings run rates: a GPX file, a pocket query's zip, a Garmin GGZ. The workflow
// knows only this: it loads the names into the list, sends them, and has the ratings written.
// Each kind lives in core/rated/ and is one row of the recognition table (rated/rated_kinds.cpp).
//
// Whatever a kind holds of its file (the open file, the layout its scan made, an archive's
// directory) it holds from the open to the end of WriteRatings, so that the file replaced is
// the file that was read. Every warning is shown only once the kind has let go of its copies
// and their locks: a message box may stay open for long, and another run must not wait for it.
class TRatedFile {
public:
    virtual ~TRatedFile() = default;

    // Fills `list` with the names of every waypoint, in file order (the first member first).
    // False when the file is refused or cannot be read: a warning said why, or `turn` ended the
    // load (the user's Cancel or Ctrl-C), and then nothing was said. A kind that works for long
    // (a zip's members) takes a turn of no pause between its steps, so that Cancel is heard.
    virtual bool LoadNames(TWaypoints& list, TMessenger& messenger, const TWaitTurn& turn) = 0;

    // Writes the ratings of `list` (which LoadNames filled) at `placement` and puts the new file
    // in the old one's place by the safe replace. Returns whether it did; on every failure the
    // file keeps its old content and a warning was shown. A wait for another run's copy takes
    // turns of `turn`, and so do the steps of a long rewrite and the moment before the replace; a
    // turn that says stop ends the rewrite without a message, the file as it was.
    virtual bool WriteRatings(
        const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& turn)
        = 0;
};

// Opens the file at `path` once, for the whole run: the test that it opens, the resolution of
// links in its path (followed once, so that the file read is the file rewritten, even when a
// link is changed while the service is asked) and the recognition of its kind are this one step.
// Null when it does not open, after the warning "Unable to open GPX file" with the file and why:
// a folder, a pipe or a device says what it is.
std::unique_ptr<TRatedFile> OpenRatedFile(
    const std::string& path, const TRatedFileSettings& settings, TMessenger& messenger);

// The name of the kind that the file at `path` is taken for (a row of the recognition table),
// or empty when it does not open. For tests and messages.
std::string_view RatedFileKind(const std::string& path);
