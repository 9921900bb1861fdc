/*
 * Exercises reading a GGZ index, checking its spans against the data files' bytes, and rewriting
 * it after ratings have gone into those files. MakeGgz supplies an index in one of several text
 * shapes along with the caches it lists; ReadGgzIndex turns that text into files and entries that
 * also carry the byte places of their values, and RewriteGgzIndex and TGgzSpanCheck both work from
 * that reading. RateData is a second, plain way to rate the data, so a rewritten index can be held
 * against one made afresh from the rated bytes. Small hand-written indexes cover refusals and odd
 * input.
 */
#include "core/rated/ggz_index.h"
#include "core/rated/ggz_index_rewrite.h"
#include "core/rated/ggz_span_check.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/gpx_rewrite_stream.h"
#include "tests/support/ggz_writer.h"
#include "tests/support/gpx_builder.h"

namespace {

// One parameter of the GgzIndexShapes suite. PrintTo has to stay in this type's namespace, because
// GoogleTest finds it by argument-dependent lookup.
struct TNamedShape {
    const char* name;
    TGgzShape shape;
};

// Named in the test's output instead of dumped as bytes.
void PrintTo(const TNamedShape& shape, std::ostream* out)
{
    *out << shape.name;
}

// Sets five options by position; the other TGgzShape members, such as the member order and the
// archive comment, keep their defaults.
TGgzShape Shape(bool crlf, bool namespaced, bool indented, bool upper, TGgzSpan span)
{
    TGgzShape shape;
    shape.crlf = crlf;
    shape.namespaced = namespaced;
    shape.indented = indented;
    shape.upperCrc = upper;
    shape.span = span;
    return shape;
}

// Each option is on in two rows and off in the other two. Line ends and CRC case vary together, as
// do namespace, indentation and span kind, and the four rows give every pairing of those two
// groups.
const TNamedShape kShapes[] = {
    {"crlf_namespaced_indented_upper_element", Shape(true, true, true, true, TGgzSpan::Element)},
    {"lf_bare_one_line_lower_up_to_next", Shape(false, false, false, false, TGgzSpan::UpToNextWaypoint)},
    {"lf_namespaced_indented_lower_element", Shape(false, true, true, false, TGgzSpan::Element)},
    {"crlf_bare_one_line_upper_up_to_next", Shape(true, false, false, true, TGgzSpan::UpToNextWaypoint)},
};

// Two data files, each with its own GPX header: a pocket query with child waypoints between
// the caches, and caches whose names need references.
std::vector<std::string> TwoFiles()
{
    // GC77Q sits between two other caches, so its longer name also moves the cache after it.
    std::string second = PocketQueryWith({"GC1A2B", "GC77Q", "GCZZ9"});
    const std::string plain = "<groundspeak:name>Cache GC77Q</groundspeak:name>";
    // The replacement relies on the builder writing exactly this name: if it were not found,
    // replace would get npos and throw std::out_of_range.
    second.replace(second.find(plain), plain.size(), "<groundspeak:name>Mill &amp; Pond &lt;3</groundspeak:name>");
    return {PocketQuery(4, 1600), second};
}

// Cuts the half-open range from begin to end out of the raw bytes, with no references decoded. The
// view points into `bytes`, which must outlive it.
std::string_view At(const std::string& bytes, TGgzTextPlace place)
{
    return std::string_view(bytes).substr(place.begin, place.end - place.begin);
}

// Feeds the data file to the checker in pieces of `piece` bytes, the last one possibly shorter.
// The result is the number of the first entry whose span fails, or nullopt when they all hold.
// `piece` must not be zero for non-empty data, or the loop would never advance.
std::optional<std::size_t> CheckSpans(
    const TGgzIndex& index, std::size_t file, const std::string& data, std::size_t piece)
{
    TGgzSpanCheck check(index, file);
    for (std::size_t at = 0; at < data.size(); at += piece)
        check.Feed(std::string_view(data).substr(at, piece));
    return check.Finish();
}

// What the GPX rewrite does to a data file, done plainly: the rating put into each rated
// cache's name, bare line feeds made CR LF; with the new place of every old byte.
struct TRewrittenData {
    std::string bytes;
    // A TGgzDataRewrite holds a pointer to this map, so the object must stay where it is while a
    // rewrite uses it.
    TOffsetMap map;
};

// Works in two passes over the old bytes: the first gathers each insertion under its old offset,
// the second copies the data and puts the insertions in. Nothing is removed, so old offsets stay
// valid throughout the first pass.
TRewrittenData RateData(
    const std::string& data, const std::map<std::string, std::string>& ratings, TPlacement placement)
{
    TRewrittenData out;
    // Ordered by old offset, which the copying loop needs to move forward only. Texts are added
    // with += so that a rating and a carriage return falling on the same byte are both kept, the
    // rating first.
    std::map<std::uint64_t, std::string> inserted;
    for (const TGgzListedCache& cache : ListCaches(data, TGgzSpan::Element)) {
        const auto rating = ratings.find(cache.code);
        if (rating == ratings.end())
            continue;
        // The opening tag is 18 characters long, so `open` is the first byte of the name's text.
        // Searching from the cache's span start skips the names of earlier caches.
        const std::size_t open = data.find("<groundspeak:name>", cache.span) + 18;
        const std::size_t close = data.find("</groundspeak:name>", open);
        std::string name = data.substr(open, close - open);
        // Kept to tell the added text from the old by length: a name of 8 bytes that grows to 14
        // gained 6, which are its first 6 bytes for the beginning and its last 6 for the end.
        const std::string before = name;
        AddRatingToText(name, rating->second, placement);
        // Both placements only add: in front of the text or behind it.
        if (placement == TPlacement::beginning)
            inserted[open] += name.substr(0, name.size() - before.size());
        else
            inserted[close] += name.substr(before.size());
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The test for i == 0 comes first, so that a line feed opening the data does not look at
        // the byte before it. A line feed already preceded by a carriage return is left as it is.
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            inserted[i] += "\r";
    }
    std::size_t copied = 0;
    for (const auto& [place, text] : inserted) {
        out.bytes.append(data, copied, place - copied);
        // The new place is the output's size before the text is appended, so the edit has to be
        // recorded first. For the data "a\nb" the single edit is old place 1, none removed, new
        // place 1, one byte added, and the output becomes "a\r\nb".
        out.map.AddEdit(place, 0, out.bytes.size(), static_cast<std::uint32_t>(text.size()));
        out.bytes.append(text);
        copied = place;
    }
    // Copies what follows the last insertion, or the whole data when there was none.
    out.bytes.append(data, copied, std::string::npos);
    return out;
}

// Puts the same word in place of each CRC, whatever its width or case, so that two indexes can be
// compared on everything else. Both sides of a comparison have to go through it.
std::string MaskCrcs(std::string index)
{
    // Going on from at + 1 cannot find the same tag again, and the word put in holds no tag, so
    // the loop ends.
    for (std::size_t at = index.find("<crc>"); at != std::string::npos; at = index.find("<crc>", at + 1)) {
        const std::size_t end = index.find("</crc>", at);
        index.replace(at + 5, end - at - 5, "CRC");
    }
    return index;
}

class GgzIndexShapes : public testing::TestWithParam<TNamedShape> { };

TEST_P(GgzIndexShapes, ReadsEveryFileAndEntryWithThePlacesOfItsValues)
{
    // The reading is checked against the writer's own list of caches, which comes in the same
    // order as the index entries.
    const TGgz ggz = MakeGgz(TwoFiles(), GetParam().shape);
    const TGgzIndexReading reading = ReadGgzIndex(ggz.index);
    // Stops the test here, since the checks below index into the reading; reading.at is printed to
    // show where it failed.
    ASSERT_EQ(reading.error, TGgzIndexError::None) << reading.at;
    ASSERT_EQ(reading.index.files.size(), 2u);
    EXPECT_EQ(reading.index.files[0].name, "1.gpx");
    EXPECT_EQ(reading.index.files[1].name, "2.gpx");
    for (std::size_t f = 0; f < 2; ++f)
        EXPECT_EQ(reading.index.files[f].crc, Crc32Of(ggz.data[f]));
    ASSERT_EQ(reading.index.entries.size(), ggz.caches.size());
    // Four caches from the first file and three from the second; without this, an empty list on
    // both sides would pass.
    ASSERT_EQ(ggz.caches.size(), 7u);
    for (std::size_t i = 0; i < ggz.caches.size(); ++i) {
        const TGgzEntry& entry = reading.index.entries[i];
        const TGgzListedCache& cache = ggz.caches[i];
        EXPECT_EQ(entry.file, cache.file);
        EXPECT_EQ(entry.code, cache.code);
        EXPECT_EQ(entry.position, cache.span);
        EXPECT_EQ(entry.length, cache.length);
        ASSERT_TRUE(entry.nameText.has_value());
        EXPECT_EQ(At(ggz.index, *entry.nameText), cache.name);
        EXPECT_EQ(At(ggz.index, entry.positionText), std::to_string(cache.span));
    }
}

TEST_P(GgzIndexShapes, EverySpanHoldsItsWaypointWhateverPiecesTheDataComesIn)
{
    const TGgz ggz = MakeGgz(TwoFiles(), GetParam().shape);
    const TGgzIndexReading reading = ReadGgzIndex(ggz.index);
    ASSERT_EQ(reading.error, TGgzIndexError::None);
    for (std::size_t f = 0; f < 2; ++f) {
        // One byte at a time puts a piece boundary inside every tag and name, while the last size
        // hands over the whole file in one call.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, ggz.data[f].size()})
            EXPECT_EQ(CheckSpans(reading.index, f, ggz.data[f], piece), std::nullopt) << f << " " << piece;
    }
}

TEST_P(GgzIndexShapes, RewriteKeepsEverySpanAndCrcTrueAndRatesTheNamesAsTheGpx)
{
    const TGgz ggz = MakeGgz(TwoFiles(), GetParam().shape);
    const TGgzIndexReading reading = ReadGgzIndex(ggz.index);
    ASSERT_EQ(reading.error, TGgzIndexError::None);
    // Rates some caches in both files and leaves others, GC1A2B among them, without a rating. An
    // unrated cache after a rated one still has to get a new position.
    const std::map<std::string, std::string> ratings
        = {{CacheCode(1), "4.5"}, {CacheCode(3), "2"}, {"GC77Q", "3.5"}, {"GCZZ9", "1"}};
    for (const TPlacement placement : {TPlacement::beginning, TPlacement::end}) {
        std::vector<TRewrittenData> rewritten;
        std::vector<std::optional<TGgzDataRewrite>> rewrites;
        for (std::size_t f = 0; f < 2; ++f)
            rewritten.push_back(RateData(ggz.data[f], ratings, placement));
        // A loop of its own, after `rewritten` is complete: the rewrites point at maps inside that
        // vector, and a later push_back could move its elements and leave the pointers dangling.
        for (std::size_t f = 0; f < 2; ++f) {
            const TRewrittenData& data = rewritten[f];
            rewrites.push_back(TGgzDataRewrite{&data.map, Crc32Of(data.bytes)});
        }
        // Runs parallel to index.entries, one text per entry; an empty one leaves that entry's
        // name alone.
        std::vector<std::string> entry_ratings;
        for (const TGgzEntry& entry : reading.index.entries)
            entry_ratings.push_back(ratings.count(entry.code) != 0 ? ratings.at(entry.code) : std::string());

        const std::string index = RewriteGgzIndex(ggz.index, reading.index, rewrites, entry_ratings, placement);
        // Reads the result back, so the checks that follow rest on the places and values of the
        // new index and not on those of the old.
        const TGgzIndexReading again = ReadGgzIndex(index);
        ASSERT_EQ(again.error, TGgzIndexError::None);
        std::vector<std::string> names;
        std::vector<std::string> data;
        std::vector<TGgzListedCache> caches;
        for (std::size_t f = 0; f < 2; ++f) {
            names.push_back(std::to_string(f + 1) + ".gpx");
            data.push_back(rewritten[f].bytes);
            EXPECT_EQ(again.index.files[f].crc, Crc32Of(data[f]));
            // The new CRC is formatted after the old CRC's text and must match the new index byte
            // for byte. This has to be checked here, because MaskCrcs hides the CRC texts from the
            // comparison at the end.
            EXPECT_EQ(CrcTextLike(again.index.files[f].crc, At(ggz.index, reading.index.files[f].crcText)),
                At(index, again.index.files[f].crcText));
            EXPECT_EQ(CheckSpans(again.index, f, data[f], 4096), std::nullopt);
            // Lists the caches with the span kind of the shape under test, whereas RateData could
            // use either kind, as it needs only where a cache starts. ListCaches sees one file at
            // a time, so the file number is filled in here.
            for (TGgzListedCache cache : ListCaches(data[f], GetParam().shape.span)) {
                cache.file = f;
                caches.push_back(cache);
            }
        }
        // The index that the writer makes of the rated data: the same spans, the rated names as
        // the data files now hold them, and nothing else changed.
        EXPECT_EQ(MaskCrcs(index), MaskCrcs(GgzIndexOf(names, data, caches, GetParam().shape)));
    }
}

TEST_P(GgzIndexShapes, NothingRewrittenGivesTheIndexBack)
{
    const TGgz ggz = MakeGgz(TwoFiles(), GetParam().shape);
    const TGgzIndexReading reading = ReadGgzIndex(ggz.index);
    ASSERT_EQ(reading.error, TGgzIndexError::None);
    // nullopt marks a data file that was not rewritten, and the ratings are all empty, so there is
    // nothing to change.
    EXPECT_EQ(RewriteGgzIndex(ggz.index, reading.index, {std::nullopt, std::nullopt},
                  std::vector<std::string>(reading.index.entries.size()), TPlacement::beginning),
        ggz.index);
    // A rewrite that moved nothing and kept the CRC writes every value as it was.
    const TOffsetMap unmoved;
    // Unlike nullopt, this sends each position, length and CRC through the rewrite, with a map
    // that has no edits.
    std::vector<std::optional<TGgzDataRewrite>> same;
    for (const TGgzDataFile& file : reading.index.files)
        same.push_back(TGgzDataRewrite{&unmoved, file.crc});
    // The empty list of ratings stands for no rating on any entry.
    const std::string index = RewriteGgzIndex(ggz.index, reading.index, same, {}, TPlacement::end);
    if (GetParam().shape.upperCrc)
        EXPECT_EQ(index, ggz.index);
    else
        EXPECT_EQ(MaskCrcs(index), MaskCrcs(ggz.index));
}

// The shape's name becomes part of the test's name, so it has to be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, GgzIndexShapes, testing::ValuesIn(kShapes),
    [](const testing::TestParamInfo<TNamedShape>& info) { return std::string(info.param.name); });

// One <gch> in one <file>, with `entry` in place of its body.
std::string IndexWith(const std::string& entry, const std::string& file_head = "<name>1.gpx</name><crc>0A1B2C3D</crc>")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ggz>\n<file>" + file_head + "\n<gch>" + entry
        + "</gch>\n</file>\n</ggz>\n";
}

constexpr const char* kEntry = "<code>GC1</code><name>Old Mill</name><file_pos>10</file_pos><file_len>20</file_len>";

// Where the fault lies: the entry or file by its code or name, or by the byte its block begins
// at while it has none.
struct TRefusedPlace {
    TIndexPart part = TIndexPart::None;
    std::string name;
    std::size_t at = 0;
};

// One index that must be refused, with the error expected and the place it is blamed on. A default
// TRefusedPlace means that no file or entry is named.
struct TRefusal {
    const char* name;
    std::string index;
    TGgzIndexError error;
    TRefusedPlace refused;
};

// An entry's block begins at 89 and a file's at 45 in IndexWith's layout.
TRefusedPlace Entry(std::string code = {})
{
    return {TIndexPart::Entry, std::move(code), 89};
}

TRefusedPlace File(std::string name = {})
{
    return {TIndexPart::File, std::move(name), 45};
}

// The name reported is the one read before the fault: with two codes it is the first, GC1, and
// with none it is empty.
TEST(GgzIndexRead, RefusesWhatItCannotKeepTrueNamingTheEntry)
{
    // Some rows also fix which fault wins or where a limit lies. The comment inside a position is
    // reported as markup although the entry lacks a length as well. In the row past every offset
    // the position itself still fits in 64 bits, being the largest such number, but adding the
    // length of 2 would wrap round to 1. The CRC past 32 bits has nine hex digits.
    const TRefusal cases[] = {
        {"no_code", IndexWith("<name>x</name><file_pos>1</file_pos><file_len>2</file_len>"), TGgzIndexError::EntryCode,
            Entry()},
        {"two_codes", IndexWith(std::string(kEntry) + "<code>GC2</code>"), TGgzIndexError::EntryCode, Entry("GC1")},
        {"no_length", IndexWith("<code>GC1</code><file_pos>1</file_pos>"), TGgzIndexError::EntrySpan, Entry("GC1")},
        {"position_not_decimal", IndexWith("<code>GC1</code><file_pos>0x10</file_pos><file_len>2</file_len>"),
            TGgzIndexError::EntrySpan, Entry("GC1")},
        {"negative_length", IndexWith("<code>GC1</code><file_pos>1</file_pos><file_len>-2</file_len>"),
            TGgzIndexError::EntrySpan, Entry("GC1")},
        {"span_past_every_offset",
            IndexWith("<code>GC1</code><file_pos>18446744073709551615</file_pos><file_len>2</file_len>"),
            TGgzIndexError::EntrySpan, Entry("GC1")},
        {"markup_in_a_name", IndexWith("<code>GC1</code><name>Old <b>Mill</b></name>"), TGgzIndexError::EntryMarkup,
            Entry("GC1")},
        {"comment_in_a_position", IndexWith("<code>GC1</code><file_pos>1<!-- x --></file_pos>"),
            TGgzIndexError::EntryMarkup, Entry("GC1")},
        {"file_without_crc", IndexWith(kEntry, "<name>1.gpx</name>"), TGgzIndexError::FileCrc, File("1.gpx")},
        {"crc_not_hex", IndexWith(kEntry, "<name>1.gpx</name><crc>0A1B2C3G</crc>"), TGgzIndexError::FileCrc,
            File("1.gpx")},
        {"crc_past_32_bits", IndexWith(kEntry, "<name>1.gpx</name><crc>10A1B2C3D</crc>"), TGgzIndexError::FileCrc,
            File("1.gpx")},
        {"file_without_name", IndexWith(kEntry, "<crc>0A1B2C3D</crc>"), TGgzIndexError::FileUnnamed, File()},
        {"entry_outside_a_file", "<ggz><gch>" + std::string(kEntry) + "</gch></ggz>", TGgzIndexError::EntryOutside, {}},
        {"another_root", "<gpx><file></file></gpx>", TGgzIndexError::NotGgz, {}},
        {"tags_that_do_not_pair", IndexWith("<code>GC1</code></file>"), TGgzIndexError::NotXml, Entry("GC1")},
        {"unclosed_root", "<ggz><file>", TGgzIndexError::NotXml, {TIndexPart::File, "", 5}},
        {"unclosed_comment", "<ggz><!-- </ggz>", TGgzIndexError::NotXml, {}},
        {"document_type", "<!DOCTYPE ggz [<!ENTITY x \"GC1\">]><ggz></ggz>", TGgzIndexError::NotXml, {}},
        {"text_outside_the_root", "<ggz></ggz>junk", TGgzIndexError::NotXml, {}},
        {"two_roots", "<ggz></ggz><ggz></ggz>", TGgzIndexError::NotXml, {}},
        {"empty", "", TGgzIndexError::NotXml, {}},
    };
    for (const TRefusal& refusal : cases) {
        const TGgzIndexReading reading = ReadGgzIndex(refusal.index);
        EXPECT_EQ(reading.error, refusal.error) << refusal.name;
        EXPECT_EQ(reading.refusedPart, refusal.refused.part) << refusal.name;
        EXPECT_EQ(reading.refused, refusal.refused.name) << refusal.name;
        // The offset is compared only where a file or entry is blamed; the other rows do not fix
        // it.
        if (refusal.refused.part != TIndexPart::None)
            EXPECT_EQ(reading.refusedAt, refusal.refused.at) << refusal.name;
        // A refused index gives back nothing, not even the files and entries read before the
        // fault.
        EXPECT_TRUE(reading.index.entries.empty() && reading.index.files.empty()) << refusal.name;
    }
}

TEST(GgzIndexRead, KnowsTheElementsByTheirLocalNamesAndPassesOverTheRest)
{
    // Puts decoys among the real values: a byte order mark, a <gch> inside a comment, a '>' inside
    // an attribute, a <gch> nested in an unknown element, and a <name> nested in a note. Only
    // direct children of the file or entry may count.
    const std::string index = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- <gch> -->\n"
                              "<g:ggz xmlns:g=\"http://www.opencaching.com/xmlschemas/ggz/1/0\">"
                              "<g:file a=\"x>y\"><g:name> 1.gpx </g:name><g:crc> a1b2c3d </g:crc>"
                              "<g:extra><g:gch><g:code>NOT</g:code></g:gch></g:extra>"
                              "<g:gch><g:code>GC&#x31;&amp;</g:code><g:name/><g:note><g:name>inner</g:name></g:note>"
                              "<g:file_pos> 5 </g:file_pos><g:file_len>6</g:file_len></g:gch>"
                              "</g:file></g:ggz>\n";
    const TGgzIndexReading reading = ReadGgzIndex(index);
    ASSERT_EQ(reading.error, TGgzIndexError::None) << reading.at;
    ASSERT_EQ(reading.index.files.size(), 1u);
    EXPECT_EQ(reading.index.files[0].name, "1.gpx");
    EXPECT_EQ(reading.index.files[0].crc, 0xa1b2c3du);
    // The place leaves out the blanks around the value, so a rewrite can replace the digits and
    // keep the spacing.
    EXPECT_EQ(At(index, reading.index.files[0].crcText), "a1b2c3d");
    ASSERT_EQ(reading.index.entries.size(), 1u);
    EXPECT_EQ(reading.index.entries[0].code, "GC1&");
    // The entry's own name is an empty element with no text to point at, and the name inside the
    // note must not be taken in its stead.
    EXPECT_FALSE(reading.index.entries[0].nameText.has_value());
    EXPECT_EQ(reading.index.entries[0].position, 5u);
    EXPECT_EQ(At(index, reading.index.entries[0].positionText), "5");
}

// `before` and `after` are the whole name element, so a case can also show what happens to its
// tags and CDATA marks.
struct TNameEdit {
    const char* name;
    std::string before;
    std::string rating;
    TPlacement placement;
    std::string after;
};

TEST(GgzIndexRewrite, PutsTheRatingIntoTheNameAsIntoTheGpxName)
{
    // An empty name still gets the blank that follows a rating in front. A rating is escaped in
    // plain text, goes inside the marks of a CDATA section, and loses its line ends. An empty
    // element has no place for text and stays as it was.
    const TNameEdit cases[] = {
        {"beginning", "<name>Old Mill</name>", "4.5", TPlacement::beginning, "<name>(4.5) Old Mill</name>"},
        {"end", "<name>Old Mill</name>", "4.5", TPlacement::end, "<name>Old Mill (4.5)</name>"},
        {"empty", "<name></name>", "4.5", TPlacement::beginning, "<name>(4.5) </name>"},
        {"escaped_rating", "<name>A &amp; B</name>", "<&>", TPlacement::end, "<name>A &amp; B (&lt;&amp;&gt;)</name>"},
        {"cdata", "<name><![CDATA[Old & Mill]]></name>", "4", TPlacement::beginning,
            "<name><![CDATA[(4) Old & Mill]]></name>"},
        {"line_ends_left_out", "<name>Old Mill</name>", "4\r\n5", TPlacement::end, "<name>Old Mill (45)</name>"},
        {"empty_element_stays", "<name/>", "4.5", TPlacement::beginning, "<name/>"},
    };
    for (const TNameEdit& edit : cases) {
        const std::string entry = "<code>GC1</code>" + edit.before + "<file_pos>0</file_pos><file_len>9</file_len>";
        const std::string index = IndexWith(entry);
        const TGgzIndexReading reading = ReadGgzIndex(index);
        ASSERT_EQ(reading.error, TGgzIndexError::None) << edit.name;
        // The data file is passed as not rewritten, so the position, length and CRC must come back
        // unchanged and only the name may differ.
        EXPECT_EQ(RewriteGgzIndex(index, reading.index, {std::nullopt}, {edit.rating}, edit.placement),
            IndexWith("<code>GC1</code>" + edit.after + "<file_pos>0</file_pos><file_len>9</file_len>"))
            << edit.name;
    }
}

TEST(GgzIndexRewrite, MapsTheFirstAndLastByteOfEachSpan)
{
    // The blanks and line feeds around the numbers must survive, although 20 grows to three
    // digits.
    const std::string index = IndexWith("<code>GC1</code><file_pos> 10 </file_pos><file_len>\n20\n</file_len>");
    const TGgzIndexReading reading = ReadGgzIndex(index);
    ASSERT_EQ(reading.error, TGgzIndexError::None);
    // Everything before byte 15 moves by 3, everything from it on by 100: a span of 20 bytes
    // from 10 now runs from 13 to one past 129.
    TOffsetMap map;
    map.AddEdit(0, 0, 0, 3);
    // The second edit's new place is 15 + 3 = 18, and its 97 bytes bring the shift to 100. The
    // span's first byte goes from 10 to 13 and its last from 29 to 129, so the new length is 129 +
    // 1 - 13 = 117.
    map.AddEdit(15, 0, 18, 97);
    const TGgzDataRewrite rewrite{&map, 0x1234};
    EXPECT_EQ(RewriteGgzIndex(index, reading.index, {rewrite}, {}, TPlacement::end),
        IndexWith("<code>GC1</code><file_pos> 13 </file_pos><file_len>\n117\n</file_len>",
            "<name>1.gpx</name><crc>00001234</crc>"));
}

TEST(GgzIndexRewrite, WritesTheCrcInTheOldTextsCaseAndWidth)
{
    // Eight old digits are padded back to eight, while a shorter text gets no padding and may
    // grow, as A1B2C3D does for a CRC that needs eight. Old text without letters gives capitals.
    const struct {
        const char* old;
        std::uint32_t crc;
        const char* written;
    } cases[] = {
        {"0A1B2C3D", 0xabc, "00000ABC"},
        {"0a1b2c3d", 0xabc, "00000abc"},
        {"a1b2c3d", 0xabc, "abc"},
        {"A1B2C3D", 0xdeadbeef, "DEADBEEF"},
        {"1234", 0xabc, "ABC"},
        {"12345678", 0xabc, "00000ABC"},
        {"ffffffff", 0, "00000000"},
        {"f", 0, "0"},
    };
    for (const auto& row : cases)
        EXPECT_EQ(CrcTextLike(row.crc, row.old), row.written) << row.old;
}

struct TBadSpan {
    const char* name;
    std::string entry; // the body of the <gch>
};

TEST(GgzSpanCheck, FindsTheFirstEntryWhoseSpanDoesNotHoldItsWaypoint)
{
    const std::string data = "<gpx>\n<wpt lat=\"1\">\n<time>t</time><name>GC1</name>\n</wpt>\n<wptx>"
                             "<name>GC2</name></wptx>\n<wpt><name>GC3 </name></wpt>\n</gpx>\n";
    // The blank in the search text picks the waypoint with the attribute. It starts at byte 6 and
    // its closing tag at 51, so the right length is 51 + 6 - 6 = 51.
    const std::size_t first = data.find("<wpt ");
    const std::string good = "<code>GC1</code><file_pos>" + std::to_string(first) + "</file_pos><file_len>"
        + std::to_string(data.find("</wpt>") + 6 - first) + "</file_len>";
    const auto span = [](std::size_t position, std::size_t length) {
        return "<file_pos>" + std::to_string(position) + "</file_pos><file_len>" + std::to_string(length)
            + "</file_len>";
    };
    // Each row breaks one entry. The span of 30 from byte 6 stops at 36, two bytes into the <name>
    // tag that starts at 34. <wptx> begins like a waypoint but is another element, and the blank
    // after GC3 counts as part of the name.
    const TBadSpan cases[] = {
        {"off_by_one", "<code>GC1</code>" + span(first + 1, 30)},
        {"another_code", "<code>GC9</code>" + span(first, 40)},
        {"code_only_a_prefix", "<code>GC</code>" + span(first, 40)},
        {"not_a_wpt_element", "<code>GC2</code>" + span(data.find("<wptx>"), 20)},
        {"name_with_a_blank", "<code>GC3</code>" + span(data.find("<wpt>"), 25)},
        {"name_outside_the_span", "<code>GC1</code>" + span(first, 30)},
        {"past_the_end", "<code>GC1</code>" + span(first, data.size())},
        {"at_the_end", "<code>GC1</code>" + span(data.size(), 0)},
        {"far_past_the_end", "<code>GC1</code>" + span(data.size() + 1000, 10)},
    };
    for (const TBadSpan& bad : cases) {
        // The bad entry stands between two copies of a good one, so an answer of 1 shows that the
        // first copy passed and the fault was pinned on the right entry. The entries are also out
        // of data order in several rows, as the last copy starts at byte 6 again.
        const std::string index = "<ggz><file><name>1.gpx</name><crc>0</crc><gch>" + good + "</gch><gch>" + bad.entry
            + "</gch><gch>" + good + "</gch></file></ggz>";
        const TGgzIndexReading reading = ReadGgzIndex(index);
        ASSERT_EQ(reading.error, TGgzIndexError::None) << bad.name;
        for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, data.size()})
            EXPECT_EQ(CheckSpans(reading.index, 0, data, piece), std::optional<std::size_t>(1)) << bad.name << piece;
    }
}

TEST(GgzSpanCheck, ANameBeyondTheLookaheadIsNotLookedFor)
{
    // The span covers the whole element and the code is right; the blanks alone push the name's
    // opening tag past the lookahead.
    const std::string data = "<wpt>" + std::string(kGgzNameLookahead, ' ') + "<name>GC1</name></wpt>";
    const std::string index = "<ggz><file><name>1.gpx</name><crc>0</crc><gch><code>GC1</code><file_pos>0</file_pos>"
                              "<file_len>"
        + std::to_string(data.size()) + "</file_len></gch></file></ggz>";
    const TGgzIndexReading reading = ReadGgzIndex(index);
    ASSERT_EQ(reading.error, TGgzIndexError::None);
    EXPECT_EQ(CheckSpans(reading.index, 0, data, 1000), std::optional<std::size_t>(0));
}

TEST(GgzSpanCheck, EntriesOfOtherFilesAreNotItsConcern)
{
    const TGgz ggz = MakeGgz(TwoFiles());
    const TGgzIndexReading reading = ReadGgzIndex(ggz.index);
    ASSERT_EQ(reading.error, TGgzIndexError::None);
    // The second file's bytes under the first file's entries do not hold them.
    EXPECT_NE(CheckSpans(reading.index, 0, ggz.data[1], 100), std::nullopt);
    // The same bytes pass under their own file number, so the failure above comes from the entries
    // chosen and not from the data.
    EXPECT_EQ(CheckSpans(reading.index, 1, ggz.data[1], 100), std::nullopt);
}

} // namespace

namespace {

// Found by the fuzz target: a span whose name holds a CDATA section that never closes.
TEST(GgzSpanCheck, ANameWithAnUnclosedSectionIsJudgedAndEnds)
{
    const auto check = [](const std::string& data) {
        const std::string index = "<ggz><file><name>1.gpx</name><crc>0</crc><gch><code>GC1</code><file_pos>0</file_pos>"
                                  "<file_len>"
            + std::to_string(data.size()) + "</file_len></gch></file></ggz>";
        const TGgzIndexReading reading = ReadGgzIndex(index);
        // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and this
        // lambda returns one.
        EXPECT_EQ(reading.error, TGgzIndexError::None);
        // Pieces of three bytes split the CDATA marks across several calls.
        return CheckSpans(reading.index, 0, data, 3);
    };
    EXPECT_EQ(check("<wpt><name><![CDATA[GC1]]></name></wpt>"), std::nullopt);
    // The open section swallows the closing tags, so the name has no end within the span and the
    // entry is refused.
    EXPECT_EQ(check("<wpt><name><![CDATA[GC1</name></wpt>"), std::optional<std::size_t>(0));
}

// Found by the fuzz target: a closing tag before the name's opening one is not the name's end,
// whatever pieces the data comes in.
TEST(GgzSpanCheck, AClosingTagBeforeTheNameIsNotItsEnd)
{
    const std::string data = "<wpt><x></name></x><time>t</time><name>GC1</name></wpt>";
    const std::string index = "<ggz><file><name>1.gpx</name><crc>0</crc><gch><code>GC1</code><file_pos>0</file_pos>"
                              "<file_len>"
        + std::to_string(data.size()) + "</file_len></gch></file></ggz>";
    const TGgzIndexReading reading = ReadGgzIndex(index);
    ASSERT_EQ(reading.error, TGgzIndexError::None);
    // The first 17 bytes hold the stray </name>, which ends at byte 15, but not yet the <name>
    // that starts at 33, so that piece size offers the wrong end before the right beginning.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4}, std::size_t{17}, data.size()})
        EXPECT_EQ(CheckSpans(reading.index, 0, data, piece), std::nullopt) << piece;
}

} // namespace
