#include "core/waypoint_index.h"

#include <algorithm>
#include <bit>

#include "core/waypoint_pool.h"
#include "core/waypoints.h"

namespace {

constexpr std::size_t kSingleBytes = 256;
constexpr std::size_t kShortTextSlots = kSingleBytes + 256 * 256;

// The name that lookups see: the node holds no more than its first TWaypoints::kTextLength bytes.
std::string_view LookupName(const TWaypoint& node)
{
    return node.name;
}

std::uint32_t Byte(std::string_view text, std::size_t at)
{
    return static_cast<unsigned char>(text[at]);
}

std::size_t SingleSlot(std::string_view text, std::size_t at)
{
    return Byte(text, at);
}

std::size_t PairSlot(std::string_view text, std::size_t at)
{
    return kSingleBytes + (Byte(text, at) << 8 | Byte(text, at + 1));
}

std::uint32_t TrigramAt(std::string_view text, std::size_t at)
{
    return Byte(text, at) << 16 | Byte(text, at + 1) << 8 | Byte(text, at + 2);
}

std::uint32_t QuadGramAt(std::string_view text, std::size_t at)
{
    return Byte(text, at) << 24 | Byte(text, at + 1) << 16 | Byte(text, at + 2) << 8 | Byte(text, at + 3);
}

std::size_t PiecesOf(std::string_view text, std::size_t length)
{
    return text.size() >= length ? text.size() - length + 1 : 0;
}

// Grows a vector's room by doubling, so that the push_backs that follow cannot fail.
template <typename T> void ReserveFor(std::vector<T>& items, std::size_t more)
{
    const std::size_t needed = items.size() + more;
    if (needed > items.capacity())
        items.reserve(std::max({needed, 2 * items.capacity(), std::size_t{64}}));
}

} // namespace

void TWaypointIndex::AddNext()
{
    const std::string_view name = LookupName(nodes_[count_]);
    MakeRoom(name);
    Record(name, static_cast<TSequence>(count_));
    ++count_;
}

void TWaypointIndex::Clear()
{
    count_ = 0;
    std::vector<std::uint32_t>().swap(firstOccurrence_);
    shortTexts_.reset();
    trigrams_.Clear();
    quadGrams_.Clear();
    std::vector<TOccurrence>().swap(occurrences_);
    std::vector<std::uint8_t>().swap(newerSteps_);
    lastName_ = kNone;
}

TWaypoint* TWaypointIndex::Find(std::string_view text) const
{
    if (count_ == 0 || text.size() > TWaypoints::kTextLength)
        return nullptr;
    if (text.empty())
        return &nodes_[count_ - 1];
    if (text.size() < 4) {
        const TSequence answer = FindShort(text);
        return answer == kNone ? nullptr : &nodes_[answer];
    }
    // The next lookup will most likely be for a neighbour of the waypoint named by this one,
    // even when a newer name answers it.
    const TSequence named = NeighbourNamed(text);
    if (named != kNone) {
        lastName_ = named;
        if (NoNewerNameContains(named, text))
            return &nodes_[named];
    }
    const TSequence answer = FindByRarestQuadGram(text);
    if (answer == kNone)
        return nullptr;
    if (named == kNone)
        lastName_ = answer;
    return &nodes_[answer];
}

// Everything that can fail happens here, before the index changes.
void TWaypointIndex::MakeRoom(std::string_view name)
{
    if (!shortTexts_) {
        shortTexts_ = std::make_unique<TSequence[]>(kShortTextSlots);
        std::fill_n(shortTexts_.get(), kShortTextSlots, kNone);
    }
    ReserveFor(firstOccurrence_, 1);
    ReserveFor(occurrences_, PiecesOf(name, 4));
    ReserveFor(newerSteps_, PiecesOf(name, 4));
    trigrams_.Reserve(PiecesOf(name, 3));
    quadGrams_.Reserve(PiecesOf(name, 4));
}

void TWaypointIndex::Record(std::string_view name, TSequence sequence) noexcept
{
    // Numbers only grow, so the newest waypoint simply takes over every short text it contains.
    for (std::size_t at = 0; at < name.size(); ++at)
        shortTexts_[SingleSlot(name, at)] = sequence;
    for (std::size_t at = 0; at < PiecesOf(name, 2); ++at)
        shortTexts_[PairSlot(name, at)] = sequence;
    for (std::size_t at = 0; at < PiecesOf(name, 3); ++at) {
        TPiece& piece = trigrams_.Insert(TrigramAt(name, at));
        piece.SetNewest(sequence);
        piece.SetCount(1);
    }
    // One occurrence per position, even where a name repeats a quad-gram, so that the
    // occurrence of position p is simply the name's first plus p.
    firstOccurrence_.push_back(static_cast<std::uint32_t>(occurrences_.size()));
    for (std::size_t at = 0; at < PiecesOf(name, 4); ++at) {
        TPiece& piece = quadGrams_.Insert(QuadGramAt(name, at));
        const auto occurrence = static_cast<std::uint32_t>(occurrences_.size());
        const std::uint32_t older = piece.count() != 0 ? piece.newest() : kNone;
        occurrences_.push_back({sequence, older});
        newerSteps_.push_back(kNoNewer);
        if (older != kNone)
            newerSteps_[older] = static_cast<std::uint8_t>(std::min<std::uint32_t>(occurrence - older, kFarNewer));
        piece.SetNewest(occurrence);
        if (piece.count() < kManyOccurrences)
            piece.SetCount(static_cast<std::uint8_t>(piece.count() + 1));
    }
}

TWaypointIndex::TSequence TWaypointIndex::FindShort(std::string_view text) const
{
    switch (text.size()) {
    case 1: return shortTexts_[SingleSlot(text, 0)];
    case 2: return shortTexts_[PairSlot(text, 0)];
    default: {
        const TPiece* piece = trigrams_.Find(TrigramAt(text, 0));
        return piece ? piece->newest() : kNone;
    }
    }
}

TWaypointIndex::TSequence TWaypointIndex::NeighbourNamed(std::string_view text) const
{
    if (lastName_ == kNone)
        return kNone;
    // Forward for the names in file order; backward for the replies' codes in list order, which
    // skip the unrated codes and the child waypoints between them.
    static constexpr int kSteps[]
        = {1, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16, 0, 2, 3, 4};
    for (int step : kSteps) {
        const std::int64_t candidate = static_cast<std::int64_t>(lastName_) + step;
        if (candidate < 0 || candidate >= static_cast<std::int64_t>(count_))
            continue;
        const auto sequence = static_cast<TSequence>(candidate);
        if (LookupName(nodes_[sequence]) == text)
            return sequence;
    }
    return kNone;
}

bool TWaypointIndex::NoNewerNameContains(TSequence sequence, std::string_view name) const
{
    // A newer name containing this one holds every quad-gram of it. So when, for one of them, every
    // newer occurrence is known not to contain the name, no newer name does. Only occurrences
    // close behind this name's own are looked at: they are in memory next to it, and they are
    // where its child waypoints, which repeat most of its code, put theirs.
    constexpr std::uint32_t kNearOccurrences = 64;
    // So a step of kFarNewer always leads past the near occurrences.
    static_assert(kNearOccurrences + TWaypoints::kTextLength < kFarNewer);
    const std::uint32_t first = firstOccurrence_[sequence];
    const std::uint32_t end = first + static_cast<std::uint32_t>(PiecesOf(name, 4));
    for (std::uint32_t own = first; own < end; ++own) {
        bool settled = true;
        for (std::uint32_t at = own; newerSteps_[at] != kNoNewer;) {
            const std::uint8_t step = newerSteps_[at];
            at += step;
            if (step == kFarNewer || at >= end + kNearOccurrences) {
                settled = false;
                break;
            }
            const TSequence holder = occurrences_[at].sequence;
            if (holder != sequence && LookupName(nodes_[holder]).find(name) != std::string_view::npos)
                return false;
        }
        if (settled)
            return true;
    }
    return false;
}

TWaypointIndex::TSequence TWaypointIndex::FindByRarestQuadGram(std::string_view text) const
{
    // Every waypoint that contains the text contains each of its quad-grams, so the chain of any
    // one of them holds all candidates, newest first; the shortest chain is the cheapest. Cache
    // codes share their first bytes, so their rarest quad-gram is usually the last.
    const TPiece* rarest = nullptr;
    for (std::size_t at = PiecesOf(text, 4); at-- > 0;) {
        const TPiece* piece = quadGrams_.Find(QuadGramAt(text, at));
        if (!piece)
            return kNone;
        if (!rarest || piece->count() < rarest->count())
            rarest = piece;
        if (rarest->count() == 1)
            break;
    }
    for (std::uint32_t at = rarest->newest(); at != kNone; at = occurrences_[at].older) {
        const TSequence sequence = occurrences_[at].sequence;
        if (LookupName(nodes_[sequence]).find(text) != std::string_view::npos)
            return sequence;
    }
    return kNone;
}

void TWaypointIndex::TPieceTable::Reserve(std::size_t more)
{
    // At most 70% full, so that probes stay short.
    const std::size_t needed = used_ + more;
    if (needed * 10 <= slots_.size() * 7)
        return;
    std::size_t size = std::max<std::size_t>(slots_.size(), 256);
    while (needed * 10 > size * 7)
        size *= 2;

    TPieceTable grown;
    grown.slots_.resize(size);
    for (const TPiece& piece : slots_)
        if (piece.count() != 0)
            grown.Insert(piece.key()) = piece;
    *this = std::move(grown);
}

TWaypointIndex::TPiece& TWaypointIndex::TPieceTable::Insert(std::uint32_t key) noexcept
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = SlotOf(key);; slot = (slot + 1) & mask) {
        TPiece& piece = slots_[slot];
        if (piece.count() != 0 && piece.key() == key)
            return piece;
        if (piece.count() == 0) {
            piece.SetKey(key);
            ++used_;
            return piece;
        }
    }
}

const TWaypointIndex::TPiece* TWaypointIndex::TPieceTable::Find(std::uint32_t key) const noexcept
{
    if (slots_.empty())
        return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = SlotOf(key);; slot = (slot + 1) & mask) {
        const TPiece& piece = slots_[slot];
        if (piece.count() == 0)
            return nullptr;
        if (piece.key() == key)
            return &piece;
    }
}

void TWaypointIndex::TPieceTable::Clear()
{
    std::vector<TPiece>().swap(slots_);
    used_ = 0;
}

std::size_t TWaypointIndex::TPieceTable::SlotOf(std::uint32_t key) const noexcept
{
    // Fibonacci hashing: spreads keys that differ only in their last byte over the whole table.
    const int shift = 64 - std::countr_zero(slots_.size());
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
}
