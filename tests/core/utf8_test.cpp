/*
 * Runs a table of short byte strings through two UTF-8 functions and compares the results with the
 * row's expected values. FirstUtf8Sequence must judge the sequence at the front of the bytes as a
 * whole, while Utf8SequenceLength sees the first byte alone. The two lengths therefore differ in
 * rows whose lead byte is good but whose following bytes are missing or wrong: "\xE2\x82"
 * announces 3 and gives 0.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>

namespace {

struct TSequenceCase {
    // Also becomes the end of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Views a literal, which outlives the tests. Bytes with a NUL need an explicit length, or the
    // view would end before it.
    std::string_view bytes;
    // What FirstUtf8Sequence finds: 0 bytes for none.
    std::size_t length;
    // 0 when there is no sequence, but also for a real NUL, so only the length tells these apart.
    char32_t character;
    // What the first byte announces, whatever follows it.
    std::size_t announced;
};

// GoogleTest finds this by argument type and shows the row's name instead of a dump of the struct.
void PrintTo(const TSequenceCase& c, std::ostream* out)
{
    *out << c.name;
}

class Utf8Test : public testing::TestWithParam<TSequenceCase> { };

TEST_P(Utf8Test, ReadsTheFirstSequence)
{
    const TSequenceCase& c = GetParam();
    const TUtf8Sequence sequence = FirstUtf8Sequence(c.bytes);
    EXPECT_EQ(sequence.length, c.length);
    EXPECT_EQ(static_cast<unsigned long>(sequence.character), static_cast<unsigned long>(c.character));
    // An empty view has no front byte to read, so the row without bytes skips this check.
    if (!c.bytes.empty())
        EXPECT_EQ(Utf8SequenceLength(static_cast<unsigned char>(c.bytes.front())), c.announced);
}

// The bounds of each row of the table of well-formed sequences, and the bytes just past them.
INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Test,
    testing::Values(TSequenceCase{"NoBytes", "", 0, 0, 0}, TSequenceCase{"Nul", std::string_view("\0", 1), 1, 0, 1},
        TSequenceCase{"AsciiTakesOneByteOfMore", "ab", 1, 'a', 1}, TSequenceCase{"LastAscii", "\x7F", 1, 0x7F, 1},
        TSequenceCase{"LoneContinuation", "\x80", 0, 0, 0}, TSequenceCase{"OverlongLeadC0", "\xC0\x80", 0, 0, 0},
        TSequenceCase{"OverlongLeadC1", "\xC1\xBF", 0, 0, 0}, TSequenceCase{"FirstOfTwoBytes", "\xC2\x80", 2, 0x80, 2},
        TSequenceCase{"EWithAcute", "\xC3\xA9x", 2, 0xE9, 2}, TSequenceCase{"LastOfTwoBytes", "\xDF\xBF", 2, 0x7FF, 2},
        TSequenceCase{"TwoBytesCutShort", "\xC3", 0, 0, 2}, TSequenceCase{"SecondByteNoContinuation", "\xC3(", 0, 0, 2},
        TSequenceCase{"OverlongThreeBytes", "\xE0\x9F\xBF", 0, 0, 3},
        TSequenceCase{"FirstOfThreeBytes", "\xE0\xA0\x80", 3, 0x800, 3},
        TSequenceCase{"Euro", "\xE2\x82\xAC", 3, 0x20AC, 3},
        TSequenceCase{"LastBeforeSurrogates", "\xED\x9F\xBF", 3, 0xD7FF, 3},
        TSequenceCase{"FirstSurrogate", "\xED\xA0\x80", 0, 0, 3},
        TSequenceCase{"LastSurrogate", "\xED\xBF\xBF", 0, 0, 3},
        TSequenceCase{"FirstAfterSurrogates", "\xEE\x80\x80", 3, 0xE000, 3},
        TSequenceCase{"LastOfThreeBytes", "\xEF\xBF\xBF", 3, 0xFFFF, 3},
        TSequenceCase{"ThreeBytesCutShort", "\xE2\x82", 0, 0, 3},
        TSequenceCase{"ThirdByteNoContinuation", "\xE2\x82\xC0", 0, 0, 3},
        TSequenceCase{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 0, 0, 4},
        TSequenceCase{"FirstOfFourBytes", "\xF0\x90\x80\x80", 4, 0x10000, 4},
        TSequenceCase{"Emoji", "\xF0\x9F\x98\x80", 4, 0x1F600, 4},
        TSequenceCase{"LastCharacter", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF, 4},
        TSequenceCase{"BeyondTheLastCharacter", "\xF4\x90\x80\x80", 0, 0, 4},
        TSequenceCase{"LeadF5", "\xF5\x80\x80\x80", 0, 0, 0}, TSequenceCase{"LeadFF", "\xFF", 0, 0, 0},
        TSequenceCase{"FourBytesCutShort", "\xF0\x9F\x98", 0, 0, 4},
        TSequenceCase{"FourthByteNoContinuation", "\xF0\x9F\x98x", 0, 0, 4}),
    [](const testing::TestParamInfo<TSequenceCase>& info) { return info.param.name; });

} // namespace
