/*
 * Keeps the waypoint list: nodes live in the pool, are linked newest first from head_, and are
 * mirrored in the index. Adding and clearing must change all three together, because ratings are
 * found through the index while counts walk the links. LoadGpx and WriteRatings share layout_, and
 * the two exchange calls share postdata_.
 */
#include "core/waypoints.h"

#include <new>

#include "core/exchange.h"
#include "core/gpx_rewriter.h"
#include "core/gpx_scanner.h"

TWaypoints::~TWaypoints()
{
    Clear();
}

void TWaypoints::Clear()
{
    index_.Clear();
    head_ = nullptr;
    nodes_.Clear();
}

void TWaypoints::AddWaypoint(std::string_view name)
{
    // Without memory for the node the name is dropped quietly; the list keeps what it has.
    TWaypoint* node = nullptr;
    try {
        node = &nodes_.Add();
        node->name = name;
        node->next = head_;
        // Indexing needs the name already stored, and comes before head_ moves so that a bad_alloc
        // here leaves the list without the node.
        index_.AddNext();
        head_ = node;
    } catch (const std::bad_alloc&) {
        // A null node means Add itself threw, so there is nothing to take back.
        if (node != nullptr)
            nodes_.RemoveLast();
    }
}

int TWaypoints::GetCount() const
{
    int count = 0;
    for (const TWaypoint* node = head_; node != nullptr; node = node->next)
        ++count;
    return count;
}

int TWaypoints::GetRatedCount() const
{
    int count = 0;
    for (const TWaypoint* node = head_; node != nullptr; node = node->next) {
        if (!node->rating.empty())
            ++count;
    }
    return count;
}

std::string TWaypoints::FindRating(std::string_view text) const
{
    const TWaypoint* node = FirstContaining(text);
    // An unrated match and no match both give the empty string.
    return node != nullptr ? std::string(node->rating) : std::string();
}

void TWaypoints::SetRating(std::string_view code, std::string_view rating)
{
    // Only the newest match is rated: after adding GC12 and then GC123, a rating for GC12 lands on
    // GC123.
    if (TWaypoint* node = FirstContaining(code))
        node->rating = rating;
}

TWaypoint* TWaypoints::FirstContaining(std::string_view text) const
{
    return index_.Find(text);
}

void TWaypoints::LoadGpx(const std::string& path, TMessenger& messenger)
{
    ScanGpxNames(path, *this, messenger, &layout_);
}

bool TWaypoints::WriteRatings(const std::string& path, TPlacement placement, const std::string& temporary_folder,
    TMessenger& messenger, const TWaitTurn& wait)
{
    return RewriteGpxWithRatings(path, placement, *this, temporary_folder, messenger, &layout_, wait);
}

void TWaypoints::AddRatingToText(std::string& text, std::string_view rating, TPlacement placement)
{
    ::AddRatingToText(text, rating, placement);
}

void TWaypoints::FetchRatings(TRatingsExchange& exchange, const unsigned char* cancel)
{
    exchange.FetchRatings(*this, postdata_, cancel);
}

void TWaypoints::PostBatch(int count, TRatingsExchange& exchange, const unsigned char* cancel)
{
    exchange.PostBatch(*this, postdata_, count, cancel);
}
