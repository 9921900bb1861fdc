#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/gpx_layout.h"
#include "core/placement.h"
#include "core/platform/file_layer.h"
#include "core/short_text.h"
#include "core/waypoint_index.h"
#include "core/waypoint_pool.h"

class TMessenger;
class TRatingsExchange;

// One waypoint of the list: its name (the cache code) and the rating the service gave it.
// Both are cut to their first TWaypoints::kTextLength bytes, and held in the node.
struct TWaypoint {
    TShortText name;
    TShortText rating;
    TWaypoint* next = nullptr;
};

// The program's one data object: the waypoint list and the request body being built.
// New waypoints go in front, so a walk from head() meets them newest first, which is
// reverse file order. Lookups take the first waypoint whose name contains the given text.
//
// The work on the list lives in units of its own: the GPX scanner (gpx_scanner.h), the GPX
// rewriter (gpx_rewriter.h) and the ratings exchange (exchange.h). The members below of the
// same names hand the list to them, so that the operations read the same from either side.
class TWaypoints {
public:
    static constexpr std::size_t kTextLength = TShortText::kCapacity;

    TWaypoints() = default;
    ~TWaypoints();
    TWaypoints(const TWaypoints&) = delete;
    TWaypoints& operator=(const TWaypoints&) = delete;

    // The list.
    void Clear();
    void AddWaypoint(std::string_view name);
    int GetCount() const;
    int GetRatedCount() const;
    std::string FindRating(std::string_view text) const;
    void SetRating(std::string_view code, std::string_view rating);
    const TWaypoint* head() const { return head_; }

    // Reading the GPX file: fills the list with the name of every waypoint (ScanGpxNames), and
    // notes where the rewrite will need to look, so that it need not read the file again.
    void LoadGpx(const std::string& path, TMessenger& messenger);

    // Rewriting the GPX file with the ratings (RewriteGpxWithRatings), through a temporary copy
    // in this user's private folder under `temporary_folder`. Returns whether the file was
    // replaced; on every failure the file keeps its old content and a warning was shown. `wait`
    // takes the turns of a wait for another run's copy.
    bool WriteRatings(const std::string& path, TPlacement placement, const std::string& temporary_folder,
        TMessenger& messenger, const TWaitTurn& wait = SleepThrough);
    static void AddRatingToText(std::string& text, std::string_view rating, TPlacement placement);

    // The exchange with the rating service: every name in batches, the replies into the list.
    // `cancel` is the workflow's cancel flag: non-zero means stop.
    void FetchRatings(TRatingsExchange& exchange, const unsigned char* cancel);
    void PostBatch(int count, TRatingsExchange& exchange, const unsigned char* cancel);
    const std::string& postdata() const { return postdata_; }

private:
    // The node FindRating and SetRating act on: the first in list order whose name contains
    // the text. The index answers it, so a file of many names is not walked once per name.
    TWaypoint* FirstContaining(std::string_view text) const;

    // The nodes, which link themselves into the list from head_.
    TWaypointPool nodes_;
    TWaypoint* head_ = nullptr;
    // What LoadGpx learnt of its file for WriteRatings of the same file.
    TGpxLayout layout_;
    // Answers FirstContaining as the walk from head_ would, without the walk.
    TWaypointIndex index_{nodes_};
    std::string postdata_;
};
