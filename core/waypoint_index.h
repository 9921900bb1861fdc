#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

struct TWaypoint;
class TWaypointPool;

// Finds "the first waypoint in list order whose name contains the text" without walking the
// list, so that looking up every name of a large file costs time in proportion to its size
// rather than to its square. It gives exactly the walk's answer: names count as their first
// TWaypoints::kTextLength bytes, the empty text matches the newest waypoint, a text longer than
// that never matches, and of two waypoints that both contain the text the one added later wins.
//
// The index sits beside the list and must see every waypoint as it is put in front of the list
// (Add) and every emptying of the list (Clear). It knows the waypoints by their number in the pool
// that holds them, never owns them, and relies on a waypoint's name staying as it was when added;
// ratings may change freely.
//
// How it answers: waypoints are numbered in the order they were added, so a higher number comes
// earlier in list order. For every text of up to four bytes that occurs in some name the index
// knows the newest waypoint containing it, which is the answer itself. A longer text is answered
// from the four-byte pieces (quad-grams) of the names: each piece keeps the chain of its
// occurrences, newest first; the chain of the text's rarest piece holds every candidate, and the
// first candidate that really contains the text is the answer. Four bytes make pieces rare enough
// that cache codes, which share their first bytes, find their own waypoint at once.
//
// The program looks names up in file order while it rewrites the file, and codes in list order
// while it reads replies, so each name looked up is usually a neighbour of the one before. Find
// tries those neighbours first: a neighbour whose name is the text is the answer unless a newer
// name contains it, and that is settled by one quad-gram of the text whose newer occurrences, if
// any, all lie in the few names after the neighbour (its child waypoints, typically), which are
// checked. This touches memory next to the last lookup only, so a large file costs as little per
// name as a small one, instead of a cache miss per name in tables of many megabytes.
//
// Memory grows with the total length of the names, about ten bytes per name byte (for each
// quad-gram a byte of newer link, eight of older link and waypoint, and its slot of nine bytes in
// a table at most 70% full), not with the number of their substrings (less than a fifth of what
// a map of those would take).
class TWaypointIndex {
public:
    // Indexes nodes of `nodes`, which must outlive the index.
    explicit TWaypointIndex(TWaypointPool& nodes) : nodes_(nodes) { }
    TWaypointIndex(const TWaypointIndex&) = delete;
    TWaypointIndex& operator=(const TWaypointIndex&) = delete;

    // Records the pool's next node (the node numbered size()), which has just become the head of
    // the list. When memory runs out the index stays exactly as it was and std::bad_alloc passes
    // on, so the caller can drop the node.
    void AddNext();

    // Forgets every waypoint and releases the index's memory; the pool is its owner's to clear.
    void Clear();

    // The first waypoint in list order whose name contains `text`, or nullptr when none does.
    // Remembers which waypoint the text named, to speed up the next call; so, like the list
    // itself, the index is for one thread at a time.
    TWaypoint* Find(std::string_view text) const;

    std::size_t size() const { return count_; }

private:
    using TSequence = std::uint32_t;
    static constexpr std::uint32_t kNone = UINT32_MAX;

    // What the index knows of one piece of three or four bytes, in nine bytes without padding:
    // the table of a large file's quad-grams is most of the index, and nine bytes a slot instead
    // of twelve is a quarter of it. The numbers are copied in and out, never referred to where
    // they lie, since they lie at any address.
    class TPiece {
    public:
        // The bytes, first byte highest.
        std::uint32_t key() const noexcept { return Number(0); }
        // Trigrams: the newest waypoint; quad-grams: its newest occurrence.
        std::uint32_t newest() const noexcept { return Number(4); }
        // Trigrams: 1; quad-grams: the length of the chain, up to kManyOccurrences; 0 marks a free
        // slot.
        std::uint8_t count() const noexcept { return bytes_[8]; }
        void SetKey(std::uint32_t key) noexcept { SetNumber(0, key); }
        void SetNewest(std::uint32_t newest) noexcept { SetNumber(4, newest); }
        void SetCount(std::uint8_t count) noexcept { bytes_[8] = count; }

    private:
        std::uint32_t Number(std::size_t at) const noexcept
        {
            std::uint32_t number;
            std::memcpy(&number, bytes_ + at, sizeof number);
            return number;
        }
        void SetNumber(std::size_t at, std::uint32_t number) noexcept
        {
            std::memcpy(bytes_ + at, &number, sizeof number);
        }

        unsigned char bytes_[9] = {};
    };
    static_assert(sizeof(TPiece) == 9);
    static constexpr std::uint8_t kManyOccurrences = UINT8_MAX;

    // An open-addressing table of pieces: one probe, usually one cache line, per lookup.
    class TPieceTable {
    public:
        // Makes room for `more` new pieces, so that Insert cannot fail.
        void Reserve(std::size_t more);
        // The piece's entry, made empty (count 0) when it is new. Needs room reserved.
        TPiece& Insert(std::uint32_t key) noexcept;
        const TPiece* Find(std::uint32_t key) const noexcept;
        void Clear();

    private:
        std::size_t SlotOf(std::uint32_t key) const noexcept;
        std::vector<TPiece> slots_;
        std::size_t used_ = 0;
    };

    // The quad-gram at one position of one name, linked to the same quad-gram in the next older
    // name. A name's occurrences are stored together, in name order.
    struct TOccurrence {
        TSequence sequence;
        std::uint32_t older; // index into occurrences_, or kNone
    };
    // How far behind an occurrence the same quad-gram occurs next, in a name newer than its own
    // (a byte per occurrence in newerSteps_): kNoNewer when it does not, kFarNewer when that is
    // kFarNewer occurrences behind or more. Lookups only follow these links for a few dozen
    // occurrences, so a byte tells them all they need.
    static constexpr std::uint8_t kNoNewer = 0;
    static constexpr std::uint8_t kFarNewer = UINT8_MAX;

    void MakeRoom(std::string_view name);
    void Record(std::string_view name, TSequence sequence) noexcept;
    TSequence FindShort(std::string_view text) const;
    TSequence NeighbourNamed(std::string_view text) const;
    bool NoNewerNameContains(TSequence sequence, std::string_view name) const;
    TSequence FindByRarestQuadGram(std::string_view text) const;

    // Every waypoint by its number, oldest first; how many of them are recorded, and where
    // their occurrences start.
    TWaypointPool& nodes_;
    std::size_t count_ = 0;
    std::vector<std::uint32_t> firstOccurrence_;
    // For each byte and each pair of bytes: the newest waypoint containing it, or kNone.
    std::unique_ptr<TSequence[]> shortTexts_;
    // For each three bytes that occur in some name: the newest waypoint containing them.
    TPieceTable trigrams_;
    // For each four bytes that occur in some name: the newest of their occurrences.
    TPieceTable quadGrams_;
    std::vector<TOccurrence> occurrences_;
    std::vector<std::uint8_t> newerSteps_;
    // The waypoint of the last name looked up (or the last answer, when no waypoint is named
    // so): the next lookup tries its neighbours first. kNone when there was none.
    mutable TSequence lastName_ = kNone;
};
