#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/messages.h"

// The index of a Garmin GGZ, "index/com/garmin/geocaches/v0/index.xml": a <file> block per
// data file (its <name> and the <crc> of its bytes) holding a <gch> entry per cache (<code>,
// <name>, <file_pos>, <file_len> and more). The device lists caches from the index and reads a
// cache's details at its span, so after a data file is rewritten every span and CRC must be
// made true again, and nothing else may change: the index is read for the byte places of the
// values it needs (here), checked against its data (ggz_span_check.h) and rewritten by
// replacing those bytes alone (ggz_index_rewrite.h).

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
    std::size_t at = 0; // where in the index the fault lies, for the message
    // The entry or file it lies in, if any: its code or file name where it has one so far, and
    // the byte its block begins at, for one that has none.
    TIndexPart refusedPart = TIndexPart::None;
    std::string refused;
    std::size_t refusedAt = 0;
    TGgzIndex index;
};

// Reads `bytes` as a GGZ index. Comments, the declaration and every element it does not know
// are passed over; a <name> written as an empty element has no text to rate.
TGgzIndexReading ReadGgzIndex(std::string_view bytes);

// Element content as the text it stands for: CDATA sections opened, character references
// resolved. For codes and file names, in the index and in a span's waypoint alike.
std::string GgzText(std::string_view content);
