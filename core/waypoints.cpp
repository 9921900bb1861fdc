/*
 * Keeps the waypoint list and its index in step and hands both to the scanner, the rewriter and
 * the exchange. Names enter through AddWaypoint, and every lookup goes through FirstContaining to
 * the index, so FindRating and SetRating act on the same node for the same text. The list owns the
 * nodes while the index only points at them, which fixes the order of steps in Clear and
 * AddWaypoint. LoadGpx and WriteRatings share layout_, and FetchRatings and PostBatch share
 * postdata_.
 */
#include "core/waypoints.h"

#include <memory>
#include <new>

#include "core/exchange.h"
#include "core/gpx_rewriter.h"
#include "core/gpx_scanner.h"

namespace {

std::string_view FirstTextBytes(std::string_view text)
{
    return text.substr(0, TWaypoints::kTextLength);
}

} // namespace

TWaypoints::~TWaypoints()
{
    Clear();
}

void TWaypoints::Clear()
{
    // The index goes first because it points at the nodes that the loop deletes.
    index_.Clear();
    // A loop, not a chain of owning pointers: a list of 100,000 nodes would overflow the
    // stack if each node's destructor released the next one.
    while (head_ != nullptr) {
        TWaypoint* next = head_->next;
        delete head_;
        head_ = next;
    }
}

void TWaypoints::AddWaypoint(std::string_view name)
{
    // Without memory for the node the name is dropped quietly; the list keeps what it has.
    try {
        auto node = std::make_unique<TWaypoint>();
        node->name = FirstTextBytes(name);
        node->next = head_;
        // The name must be set by now, as the index reads it. If Add throws, the unique_ptr frees
        // the node and head_ is still the old head, so list and index agree; nothing after Add can
        // throw.
        index_.Add(node.get());
        head_ = node.release();
    } catch (const std::bad_alloc&) {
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
    // An empty result means either that no name contains the text or that the waypoint found has
    // no rating yet.
    return node != nullptr ? node->rating : std::string();
}

void TWaypoints::SetRating(std::string_view code, std::string_view rating)
{
    if (TWaypoint* node = FirstContaining(code))
        node->rating = FirstTextBytes(rating);
}

TWaypoint* TWaypoints::FirstContaining(std::string_view text) const
{
    return index_.Find(text);
}

void TWaypoints::LoadGpx(const std::string& path, TMessenger& messenger)
{
    ScanGpxNames(path, *this, messenger, &layout_);
}

bool TWaypoints::WriteRatings(
    const std::string& path, TPlacement placement, const std::string& temporary_folder, TMessenger& messenger)
{
    return RewriteGpxWithRatings(path, placement, *this, temporary_folder, messenger, &layout_);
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
