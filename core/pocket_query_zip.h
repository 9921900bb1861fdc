#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/gpx_layout.h"
#include "core/placement.h"
#include "core/platform/file_layer.h"
#include "core/zip/zip_archive.h"
#include "core/zip/zip_stream.h"

class TMessenger;
class TRunFolder;
class TWaypoints;

// Whether the file at `path` is taken for a zip archive rather than a GPX file: it begins as an
// archive does (with a member's record, the end record of an empty archive, or the mark of a
// split archive), or its name ends in ".zip" in any case. The first bytes decide for a zip
// whatever its name; the name makes a damaged zip, or something else called .zip, refused as a
// zip with its reason instead of scanned for waypoints. No GPX file begins with "PK".
bool IsZipArchive(const std::string& path);

// A pocket query's zip as one Add Ratings run: every GPX member (a name ending in ".gpx" in any
// case) scanned, in member order, into the one waypoint list, and each member that got a rating
// rewritten by the GPX rewriter exactly as the same GPX file on its own, while every other
// member and everything around the members stay as they were (RewriteArchive). The new zip
// takes the old one's place by the same safe replace as a GPX file.
//
// The archive is refused whole, before any name goes out and with a warning that says why (and
// which member, where it is one), when any member is encrypted, compressed by another method
// than deflate, of a size or CRC that does not match its records, overlapping another, or
// inflating past the bound; also when it is split over several files, when it holds bytes
// outside its members (a self-extracting program in front, say, which a rewrite would drop), and
// when its GPX members together inflate past the bound. Every member is checked before the
// service is asked, so nothing is replaced on the strength of a member that was never read.
//
// GPX members are inflated into files of a folder of this run's own, under names made here
// (never the member's name, which may be "../../x"), and the folder goes with the object, or
// as soon as a load fails or the rewrite ends. Every warning is shown only once the zip, that
// folder, the copies and their locks are let go: a message box may stay open for long, and
// another run must not wait for it.
class TPocketQueryZip {
public:
    // `temporary_folder` is the system's temporary folder, as the GPX rewriter takes it.
    TPocketQueryZip(std::string path, std::string temporary_folder, TZipLimits limits = {});
    ~TPocketQueryZip();
    TPocketQueryZip(const TPocketQueryZip&) = delete;
    TPocketQueryZip& operator=(const TPocketQueryZip&) = delete;

    // Opens and checks the archive, inflates its GPX members and fills `list` with their names,
    // first member first. False when the archive is refused or cannot be read; a warning said
    // why and the list is as it was.
    bool LoadGpx(TWaypoints& list, TMessenger& messenger);

    // Rewrites the members that hold a rated waypoint of `list` (which LoadGpx filled) and puts
    // the new archive in the zip's place. Returns whether it did; on every failure the zip keeps
    // its old content and a warning was shown. While another run writes its copy, the rewrite
    // waits a turn of `wait` at a time, as the GPX rewriter does; a turn that ends the wait ends
    // the rewrite without a message, the zip as it was. Either way the run's hold on the zip
    // ends here.
    bool WriteRatings(
        const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& wait = SleepThrough);

private:
    struct TFileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // A GPX member: its place in the archive, the file it was inflated into (its name in the
    // run's folder and its path), how many waypoint names it gave, and the layout its scan made
    // for its rewrite, which spares reading it twice.
    struct TGpxMember {
        std::size_t index = 0;
        std::string fileName;
        std::string file;
        int names = 0;
        TGpxLayout layout;
    };

    bool Load(TWaypoints& list, TMessenger& messenger);
    bool Rewrite(const TWaypoints& list, TPlacement placement, TMessenger& messenger, const TWaitTurn& wait);
    // Closes the zip and removes the members' files with their folder.
    void LetGo();
    bool Refuse(TZipError error, const std::string& member, TMessenger& messenger) const;
    bool CheckArchive(TMessenger& messenger);
    bool InflateGpxMembers(TMessenger& messenger);
    // Which GPX members hold a waypoint that got a rating: the list holds each member's names
    // together, the last member's first.
    std::vector<bool> RatedMembers(const TWaypoints& list) const;

    const std::string path_;
    const std::string temporaryFolder_;
    const TZipLimits limits_;
    // The zip as it was opened, held open until its replace: the bytes copied into the new zip
    // are those that were checked, and the replace takes only that very file's place.
    std::unique_ptr<std::FILE, TFileCloser> file_;
    TFileIdentity read_;
    std::optional<TZipFileSource> source_;
    TZipArchive archive_;
    std::unique_ptr<TRunFolder> folder_;
    std::vector<TGpxMember> gpxMembers_;
};
