#include "core/waypoint_index.h"

#include <algorithm>

#include "core/waypoints.h"

namespace {

constexpr std::size_t kSingleBytes = 256;
constexpr std::size_t kShortTextSlots = kSingleBytes + 256 * 256;

// The part of a name that lookups see.
std::string_view LookupName(const TWaypoint& node) {
    const std::string_view name = node.name;
    return name.substr(0, std::min(name.size(), TWaypoints::kTextLength));
}

unsigned Byte(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

std::size_t ShortTextSlot(std::string_view text, std::size_t at, std::size_t length) {
    return length == 1 ? Byte(text, at) : kSingleBytes + (Byte(text, at) << 8 | Byte(text, at + 1));
}

std::uint32_t TrigramAt(std::string_view text, std::size_t at) {
    return Byte(text, at) << 16 | Byte(text, at + 1) << 8 | Byte(text, at + 2);
}

}  // namespace

void TWaypointIndex::Add(TWaypoint* node) {
    const std::string_view name = LookupName(*node);
    const auto sequence = static_cast<TSequence>(nodes_.size());

    // Everything that can fail comes first, and is undone if it does; the short-text updates
    // that follow cannot fail.
    EnsureShortTexts();
    nodes_.push_back(node);
    try {
        AddTrigrams(name, sequence);
    } catch (...) {
        RemoveTrigrams(name, sequence);
        nodes_.pop_back();
        throw;
    }
    AddShortTexts(name, sequence);
}

void TWaypointIndex::Clear() {
    std::vector<TWaypoint*>().swap(nodes_);
    shortTexts_.reset();
    std::unordered_map<std::uint32_t, TPostings>().swap(trigrams_);
}

TWaypoint* TWaypointIndex::Find(std::string_view text) const {
    if (nodes_.empty() || text.size() > TWaypoints::kTextLength) return nullptr;
    if (text.empty()) return nodes_.back();
    return text.size() < 3 ? FindShort(text) : FindLong(text);
}

void TWaypointIndex::EnsureShortTexts() {
    if (shortTexts_) return;
    shortTexts_ = std::make_unique<TSequence[]>(kShortTextSlots);
    std::fill_n(shortTexts_.get(), kShortTextSlots, kNone);
}

void TWaypointIndex::AddTrigrams(std::string_view name, TSequence sequence) {
    for (std::size_t at = 0; at + 3 <= name.size(); ++at) {
        TPostings& postings = trigrams_[TrigramAt(name, at)];
        // A name holding the same three bytes twice is listed once.
        if (postings.empty() || postings.back() != sequence) postings.push_back(sequence);
    }
}

void TWaypointIndex::RemoveTrigrams(std::string_view name, TSequence sequence) noexcept {
    for (std::size_t at = 0; at + 3 <= name.size(); ++at) {
        const auto found = trigrams_.find(TrigramAt(name, at));
        if (found == trigrams_.end()) continue;
        TPostings& postings = found->second;
        if (!postings.empty() && postings.back() == sequence) postings.pop_back();
        if (postings.empty()) trigrams_.erase(found);
    }
}

void TWaypointIndex::AddShortTexts(std::string_view name, TSequence sequence) noexcept {
    // Numbers only grow, so the newest waypoint simply overwrites.
    for (std::size_t at = 0; at < name.size(); ++at) {
        shortTexts_[ShortTextSlot(name, at, 1)] = sequence;
        if (at + 2 <= name.size()) shortTexts_[ShortTextSlot(name, at, 2)] = sequence;
    }
}

TWaypoint* TWaypointIndex::FindShort(std::string_view text) const {
    const TSequence sequence = shortTexts_[ShortTextSlot(text, 0, text.size())];
    return sequence == kNone ? nullptr : nodes_[sequence];
}

TWaypoint* TWaypointIndex::FindLong(std::string_view text) const {
    // Every waypoint that contains the text contains each of its three-byte pieces, so the
    // shortest of their lists holds all candidates.
    const TPostings* candidates = nullptr;
    for (std::size_t at = 0; at + 3 <= text.size(); ++at) {
        const auto found = trigrams_.find(TrigramAt(text, at));
        if (found == trigrams_.end()) return nullptr;
        if (!candidates || found->second.size() < candidates->size()) candidates = &found->second;
    }
    for (auto sequence = candidates->rbegin(); sequence != candidates->rend(); ++sequence) {
        TWaypoint* node = nodes_[*sequence];
        if (LookupName(*node).find(text) != std::string_view::npos) return node;
    }
    return nullptr;
}
