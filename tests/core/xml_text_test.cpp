/*
 * Checks the two steps that fit a rating to an XML file: reading which encoding the file declares,
 * and leaving out of the rating what a file in that encoding may not hold. DeclaredEncoding judges
 * a piece of text from the start of the file and may answer that it needs more.
 * TEncodingDeclaration takes the lines one by one until the answer is settled. XmlSafeRating then
 * filters by that encoding, and one test joins it to the waypoint list, whose cut at 20 bytes can
 * split a character.
 */
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/waypoints.h"
#include "core/xml_text.h"

using namespace std::string_literals;

namespace {

constexpr auto kUtf8 = TTextEncoding::Utf8;
constexpr auto kSingleByte = TTextEncoding::SingleByte;
constexpr auto kAscii = TTextEncoding::Ascii;

struct TRatingCase {
    const char* title;
    std::string rating;
    std::string in_utf8;        // what a UTF-8 file may hold of it
    std::string in_single_byte; // what a windows-1252 file may hold of it
};

void PrintTo(const TRatingCase& c, std::ostream* out)
{
    *out << c.title;
}

class XmlSafeRatingTest : public testing::TestWithParam<TRatingCase> { };

TEST_P(XmlSafeRatingTest, LeavesOutWhatTheFileMayNotHold)
{
    const TRatingCase& c = GetParam();
    EXPECT_EQ(XmlSafeRating(c.rating, kUtf8), c.in_utf8);
    EXPECT_EQ(XmlSafeRating(c.rating, kSingleByte), c.in_single_byte);
}

// In an ASCII file every byte above 0x7F goes, whatever it would have been in UTF-8.
TEST(XmlSafeRatingInAsciiTest, KeepsOnlyAsciiCharacters)
{
    // Literals such as "\xe9" and "4" are kept apart because a hex escape goes on for as long as
    // hex digits follow.
    const std::pair<std::string, std::string> cases[] = {{"4.5", "4.5"}, {"3/5", "3/5"}, {"★★★", ""}, {"4 ★", "4 "},
        {"\xe9"
         "4",
            "4"},
        {"4\t5\x7f", "4\t5\x7f"},
        {"4\x1b"
         "5",
            "45"},
        {"\xff\xfe", ""}};
    for (const auto& [rating, kept] : cases)
        EXPECT_EQ(XmlSafeRating(rating, kAscii), kept) << rating;
}

// Only the offending bytes go, not what follows them: \xc3 before a 4 is dropped and the 4 stays,
// and of the broken star \xe2\x98 goes while the whole star after it is kept. Encoded U+FFFE and
// U+FFFF are well-formed UTF-8 but not XML characters, so a UTF-8 file loses them too. In a
// single-byte file each high byte is a character of its own and stays.
INSTANTIATE_TEST_SUITE_P(Ratings, XmlSafeRatingTest,
    testing::Values(
        // As the service sends them.
        TRatingCase{"Decimal", "4.5", "4.5", "4.5"}, TRatingCase{"Fraction", "3/5", "3/5", "3/5"},
        TRatingCase{"Stars", "★★★", "★★★", "★★★"}, TRatingCase{"Empty", "", "", ""},
        TRatingCase{"TabAndDeleteAreCharacters", "4\t5\x7f", "4\t5\x7f", "4\t5\x7f"},
        TRatingCase{"MarkupIsLeftToTheEscaping", "<&]]>", "<&]]>", "<&]]>"},
        TRatingCase{"LargestCharacters", "\xef\xbf\xbd\xf4\x8f\xbf\xbf", "\xef\xbf\xbd\xf4\x8f\xbf\xbf",
            "\xef\xbf\xbd\xf4\x8f\xbf\xbf"},
        // Control characters, in every file.
        TRatingCase{"StartOfHeading", "\x01", "", ""}, TRatingCase{"Escape", "\x1b", "", ""},
        TRatingCase{"EscapeInside",
            "4\x1b"
            "5",
            "45", "45"},
        TRatingCase{"Nul",
            "4\0"
            "5"s,
            "45", "45"},
        TRatingCase{"LineEnds", "4\r\n5", "45", "45"},
        TRatingCase{"UnitSeparator",
            "\x1f"
            "3",
            "3", "3"},
        // Not UTF-8: left out of a UTF-8 file, characters of a single-byte one.
        TRatingCase{"ByteFF", "\xff", "", "\xff"}, TRatingCase{"LeadWithoutContinuation", "\xc3", "", "\xc3"},
        TRatingCase{"LeadBeforeAscii",
            "\xc3"
            "4",
            "4",
            "\xc3"
            "4"},
        TRatingCase{"StrayContinuation",
            "4\x80"
            "5",
            "45",
            "4\x80"
            "5"},
        TRatingCase{"OverlongSlash", "\xc0\xaf", "", "\xc0\xaf"},
        TRatingCase{"OverlongThreeBytes", "\xe0\x80\xaf", "", "\xe0\x80\xaf"},
        TRatingCase{"OverlongFourBytes", "\xf0\x80\x80\xaf", "", "\xf0\x80\x80\xaf"},
        TRatingCase{"Surrogate", "\xed\xa0\x80", "", "\xed\xa0\x80"},
        TRatingCase{"BeyondUnicode", "\xf4\x90\x80\x80", "", "\xf4\x90\x80\x80"},
        TRatingCase{"NotACharacterFFFE", "\xef\xbf\xbe", "", "\xef\xbf\xbe"},
        TRatingCase{"NotACharacterFFFF", "\xef\xbf\xbf", "", "\xef\xbf\xbf"},
        TRatingCase{"BrokenStarBetweenWholeOnes", "★\xe2\x98★", "★★", "★\xe2\x98★"},
        TRatingCase{"Latin1Accent", "caf\xe9", "caf", "caf\xe9"},
        TRatingCase{"C1ControlIsAnXmlCharacter", "\xc2\x85", "\xc2\x85", "\xc2\x85"}),
    [](const testing::TestParamInfo<TRatingCase>& info) { return std::string(info.param.title); });

// The list keeps a rating's first 20 bytes; in a UTF-8 file that never splits a character.
TEST(XmlSafeRatingCutTest, CutCharacterIsLeftOutWhole)
{
    const std::string seven_stars = "★★★★★★★"; // 21 bytes
    // A star takes 3 bytes, so the prefixes shift where the cut falls: byte 20 leaves 2, 1, 0 and
    // 2 bytes of a broken star in turn. "45" is the case where the cut meets a character's end and
    // nothing more may be lost.
    for (const std::string& rating : {seven_stars, "4★★★★★★★"s, "45★★★★★★★"s, "4.5/5 " + seven_stars}) {
        TWaypoints list;
        list.AddWaypoint("GC1");
        list.SetRating("GC1", rating);
        const std::string kept = list.FindRating("GC1");
        ASSERT_EQ(kept.size(), TWaypoints::kTextLength);
        const std::string safe = XmlSafeRating(kept, kUtf8);
        // The longest run of whole characters within the 20 bytes.
        std::size_t whole = TWaypoints::kTextLength;
        // Steps back while the first byte left out continues a character. For seven stars, bytes
        // 20 and 19 are continuations and 18 starts the last star, so whole is 18. It reads
        // rating, not kept, because kept ends before the byte at index 20.
        while ((static_cast<unsigned char>(rating[whole]) & 0xC0) == 0x80)
            --whole;
        EXPECT_EQ(safe, rating.substr(0, whole)) << rating;
        // A single-byte file keeps the cut as it is.
        EXPECT_EQ(XmlSafeRating(kept, kSingleByte), kept) << rating;
    }
    TWaypoints list;
    list.AddWaypoint("GC1");
    list.SetRating("GC1", seven_stars);
    // The same case with the answer written out, independent of the loop above: 18 bytes, six
    // whole stars.
    EXPECT_EQ(XmlSafeRating(list.FindRating("GC1"), kUtf8), "★★★★★★");
}

struct TDeclarationCase {
    const char* title;
    std::string start;
    // Empty when the text so far could still become a declaration and more of the file is needed.
    std::optional<TTextEncoding> encoding;
};

void PrintTo(const TDeclarationCase& c, std::ostream* out)
{
    *out << c.title;
}

class DeclaredEncodingTest : public testing::TestWithParam<TDeclarationCase> { };

TEST_P(DeclaredEncodingTest, ReadsTheDeclaration)
{
    const TDeclarationCase& c = GetParam();
    EXPECT_EQ(DeclaredEncoding(c.start), c.encoding);
}

// A text that cannot be or hold a proper declaration counts as UTF-8 at once: a leading blank, an
// unquoted value or a missing blank is enough. A byte order mark outweighs the declared name. Only
// a start that may still be completed, such as "<?x" or "\xef\xbb", waits, and
// kDeclarationSearchLength bounds that waiting for a declaration that is not closed.
INSTANTIATE_TEST_SUITE_P(Starts, DeclaredEncodingTest,
    testing::Values(TDeclarationCase{"PocketQuery", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<gpx>", kUtf8},
        TDeclarationCase{"UpperCaseUtf8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", kUtf8},
        TDeclarationCase{"MixedCaseUtf8", "<?xml version='1.0' encoding='Utf-8' standalone='yes'?>\n", kUtf8},
        TDeclarationCase{"Utf8WithoutHyphen", "<?xml version=\"1.0\" encoding=\"UTF8\"?>\n", kUtf8},
        TDeclarationCase{"Windows1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n", kSingleByte},
        TDeclarationCase{"Latin1SingleQuotes", "<?xml version='1.0' encoding='ISO-8859-1'?>\n", kSingleByte},
        TDeclarationCase{"BlanksAroundEquals", "<?xml version = \"1.0\"\tencoding\n=\n'ISO-8859-15' ?>\n", kSingleByte},
        TDeclarationCase{"UsAscii", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n", kAscii},
        TDeclarationCase{"AsciiOtherNames", "<?xml version='1.0' encoding='ANSI_X3.4-1968'?>\n", kAscii},
        TDeclarationCase{"AsciiLowerCase", "<?xml version=\"1.0\" encoding=\"ascii\"?>\n", kAscii},
        TDeclarationCase{"AsciiIsOnlyAPrefix", "<?xml version=\"1.0\" encoding=\"ascii-8\"?>\n", kSingleByte},
        TDeclarationCase{"NoEncoding", "<?xml version=\"1.0\"?>\n<gpx>", kUtf8},
        TDeclarationCase{"NoDeclaration", "<gpx version=\"1.0\" encoding=\"windows-1252\">\n", kUtf8},
        TDeclarationCase{"ByteOrderMark", "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n", kUtf8},
        TDeclarationCase{"ByteOrderMarkAlone", "\xef\xbb\xbf", kUtf8},
        TDeclarationCase{"DeclarationNotAtTheStart", " <?xml version=\"1.0\" encoding=\"windows-1252\"?>\n", kUtf8},
        TDeclarationCase{"OtherInstruction", "<?xml-stylesheet href=\"a\" encoding=\"windows-1252\"?>\n", kUtf8},
        TDeclarationCase{"EncodingInsideAValue", "<?xml version=\"1 encoding='latin1'\"?>\n", kUtf8},
        TDeclarationCase{"UnquotedValue", "<?xml version=\"1.0\" encoding=latin1?>\n", kUtf8},
        TDeclarationCase{"NoBlankBetween", "<?xml version=\"1.0\"encoding=\"latin1\"?>\n", kUtf8},
        TDeclarationCase{"UnclosedQuote", "<?xml version=\"1.0\" encoding=\"latin1?>\n", kUtf8},
        TDeclarationCase{"EncodingAfterTheCloser", "<?xml version=\"1.0\"?> encoding=\"latin1\"?>\n", kUtf8},
        // The declaration goes on on the next line, which has not been read yet.
        TDeclarationCase{"UnclosedDeclarationWaits", "<?xml version=\"1.0\"\n", std::nullopt},
        TDeclarationCase{"OpenerAloneWaits", "<?xml", std::nullopt},
        TDeclarationCase{"PartOfOpenerWaits", "<?x", std::nullopt},
        TDeclarationCase{"PartOfByteOrderMarkWaits", "\xef\xbb", std::nullopt},
        TDeclarationCase{"NothingYetWaits", "", std::nullopt},
        TDeclarationCase{
            "EndlessDeclarationIsNone", "<?xml version=\"1.0\"" + std::string(kDeclarationSearchLength, ' '), kUtf8},
        TDeclarationCase{"CloserBeyondTheSearchIsNone",
            "<?xml" + std::string(kDeclarationSearchLength, ' ') + "encoding=\"latin1\"?>", kUtf8}),
    [](const testing::TestParamInfo<TDeclarationCase>& info) { return std::string(info.param.title); });

// The rewriter hands the file its lines one by one; a declaration over several is read whole.
TEST(EncodingDeclarationTest, ReadsADeclarationOverSeveralLines)
{
    TEncodingDeclaration declaration;
    declaration.Feed("<?xml version=\"1.0\"\n");
    // While the declaration is still open the answer is UTF-8, and it may change with the next
    // line; it is final once the closer has been read.
    EXPECT_EQ(declaration.encoding(), kUtf8);
    declaration.Feed("  encoding=\"windows-1252\"?>\n");
    EXPECT_EQ(declaration.encoding(), kSingleByte);
    // Later lines change nothing.
    declaration.Feed("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n");
    EXPECT_EQ(declaration.encoding(), kSingleByte);
}

TEST(EncodingDeclarationTest, LongFirstLineDecidesAtOnce)
{
    TEncodingDeclaration declaration;
    // The declaration stays open for more than 30000 bytes, so the encoding and the closer on the
    // next line come too late to count.
    declaration.Feed("<?xml version=\"1.0\" " + std::string(30000, ' '));
    declaration.Feed("encoding=\"windows-1252\"?>\n");
    EXPECT_EQ(declaration.encoding(), kUtf8);
}

} // namespace
