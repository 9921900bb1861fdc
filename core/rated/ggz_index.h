#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/offset_map.h"
#include "core/placement.h"

// The index of a Garmin GGZ, "index/com/garmin/geocaches/v0/index.xml": a <file> block per
// data file (its <name> and the <crc> of its bytes) holding a <gch> entry per cache (<code>,
// <name>, <file_pos>, <file_len> and more). The device lists caches from the index and reads a
// cache's details at its span, so after a data file is rewritten every span and CRC must be
// made true again, and nothing else may change: the index is read for the byte places of the
// values it needs and rewritten by replacing those bytes alone.

inline constexpr std::string_view kGgzIndexMember = "index/com/garmin/geocaches/v0/index.xml";

// Bytes [begin, end) of the index: where a value's text lies.
struct TGgzTextPlace {
    std::size_t begin = 0;
    std::size_t end = 0;
};

struct TGgzDataFile {
    std::string name;      // its <name>, character references resolved
    TGgzTextPlace crcText; // the hex digits of its <crc>, without blanks around them
    std::uint32_t crc = 0;
};

struct TGgzEntry {
    std::size_t file = 0;                  // its <file> block
    std::string code;                      // its <code>, character references resolved
    std::optional<TGgzTextPlace> nameText; // the content of its <name>, as written
    TGgzTextPlace positionText;            // the digits of <file_pos> and of <file_len>
    TGgzTextPlace lengthText;
    std::uint64_t position = 0; // the byte span of its waypoint in its data file
    std::uint64_t length = 0;
};

struct TGgzIndex {
    std::vector<TGgzDataFile> files;
    std::vector<TGgzEntry> entries; // in the order of the index
};

enum class TGgzIndexError {
    None,
    NotXml,       // not an XML document we can follow: unclosed markup, tags that do not pair
    NotGgz,       // a root element other than <ggz>
    FileUnnamed,  // a <file> without one <name>
    FileCrc,      // a <file> without one <crc> of hex digits that fit 32 bits
    EntryOutside, // a <gch> outside every <file>
    EntryCode,    // a <gch> without one <code>
    EntrySpan,    // a <gch> without one <file_pos> and one <file_len> in decimal digits
    EntryMarkup,  // a value of a <gch> or <file> that holds markup rather than text
    TooLarge,     // an index past kMaxGgzIndexSize
};

// The index is held in memory whole: about 400 bytes per cache, so 200,000 caches (past what
// a device loads) are 80 MB.
inline constexpr std::size_t kMaxGgzIndexSize = std::size_t{256} << 20;

struct TGgzIndexReading {
    TGgzIndexError error = TGgzIndexError::None;
    std::size_t at = 0;  // where in the index the fault lies, for the message
    std::string refused; // the entry or file it lies in: a code or a file name; may be empty
    TGgzIndex index;
};

// Reads `bytes` as a GGZ index. Comments, the declaration and every element it does not know
// are passed over; a <name> written as an empty element has no text to rate.
TGgzIndexReading ReadGgzIndex(std::string_view bytes);

// How far into an entry's span its waypoint's <name> must have closed.
inline constexpr std::size_t kGgzNameLookahead = 64 * 1024;

// Checks the entries of one data file against its bytes as they are fed, in order and in any
// pieces: each span lies inside the file, starts with "<wpt" and holds, as its first <name>,
// the entry's code.
class TGgzSpanCheck {
public:
    TGgzSpanCheck(const TGgzIndex& index, std::size_t file);

    void Feed(std::string_view bytes);
    // After the last byte: the first entry (by its place in the index) whose span does not
    // hold its waypoint, or nothing when all do.
    std::optional<std::size_t> Finish();

private:
    void JudgeReady(bool at_end);
    // Whether the span's first bytes, `window`, hold the entry's waypoint; nothing while a
    // window that is not `whole` yet cannot tell.
    std::optional<bool> Holds(const TGgzEntry& entry, std::string_view window, bool whole) const;

    const TGgzIndex& index_;
    std::vector<std::size_t> order_; // this file's entries by position
    std::size_t next_ = 0;
    std::string buffer_; // the bytes from bufferStart_ on
    std::uint64_t bufferStart_ = 0;
    std::uint64_t fed_ = 0;
    std::optional<std::size_t> firstBad_;
};

// How one data file came out of its rewrite.
struct TGgzDataRewrite {
    const TOffsetMap* map = nullptr; // where each old byte went
    std::uint32_t crc = 0;           // of the new bytes
};

// `bytes` (read as `index`) with each span of a rewritten file mapped through its rewrite, each
// rewritten file's CRC replaced in the old text's case and width, and `ratings[i]`, when not
// empty, put into entry i's name as the GPX rewrite puts it into a cache name. `rewrites[f]`
// is empty for a file that was not rewritten; `ratings` holds one text per entry.
std::string RewriteGgzIndex(std::string_view bytes, const TGgzIndex& index,
    const std::vector<std::optional<TGgzDataRewrite>>& rewrites, const std::vector<std::string>& ratings,
    TPlacement placement);

// The hex digits of `crc` as `old` wrote its CRC: upper or lower case (upper when it had no
// letters), eight digits when it had eight, as few as the value needs otherwise.
std::string CrcTextLike(std::uint32_t crc, std::string_view old);
