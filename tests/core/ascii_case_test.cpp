#include "core/ascii_case.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace {

struct TCaseFoldCase {
    const char* name;
    std::string_view a;
    std::string_view b;
    bool equal;
};

void PrintTo(const TCaseFoldCase& c, std::ostream* out)
{
    *out << c.name;
}

class EqualsIgnoringCaseTest : public testing::TestWithParam<TCaseFoldCase> { };

// Both sides fold, so the answer is the same either way round.
TEST_P(EqualsIgnoringCaseTest, AnswersBothWaysRound)
{
    const TCaseFoldCase& c = GetParam();
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal);
    EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal);
    // Lowered, the two are the same text exactly when they are equal ignoring case.
    EXPECT_EQ(AsciiLowered(c.a) == AsciiLowered(c.b), c.equal);
}

INSTANTIATE_TEST_SUITE_P(Texts, EqualsIgnoringCaseTest,
    testing::Values(TCaseFoldCase{"BothEmpty", "", "", true}, TCaseFoldCase{"Same", "chunked", "chunked", true},
        TCaseFoldCase{"UpperAgainstLower", "CHUNKED", "chunked", true},
        TCaseFoldCase{"MixedOnBothSides", "HtTp", "hTtP", true},
        TCaseFoldCase{"ExtensionWithItsDot", ".EXE", ".exe", true},
        TCaseFoldCase{"DigitsAndDashes", "UTF-8", "utf-8", true},
        TCaseFoldCase{"ShorterIsNotAPrefixMatch", "http", "https", false},
        TCaseFoldCase{"EmptyAgainstText", "", "x", false}, TCaseFoldCase{"OtherLetter", "utf-8", "utf-9", false},
        // The neighbours of the letters in ASCII do not fold: '@' sits before 'A', '[' after 'Z',
        // '`' before 'a' and '{' after 'z'.
        TCaseFoldCase{"AtSignIsNotBacktick", "@", "`", false}, TCaseFoldCase{"BracketIsNotBrace", "[", "{", false},
        // Bytes above ASCII stay as they are: Latin-1's capital A grave is not its small one, and
        // no byte of UTF-8's dotted capital I folds into an ASCII 'i'.
        TCaseFoldCase{"Latin1LettersDoNotFold", "\xC0", "\xE0", false},
        TCaseFoldCase{"DottedCapitalIIsNotI", "\xC4\xB0", "i", false},
        TCaseFoldCase{"SameHighBytes", "caf\xC3\xA9", "CAF\xC3\xA9", true},
        TCaseFoldCase{"InnerNulCounts", std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
        TCaseFoldCase{"NulIsNoEnd", std::string_view("a\0b", 3), std::string_view("a\0c", 3), false}),
    [](const testing::TestParamInfo<TCaseFoldCase>& info) { return info.param.name; });

TEST(AsciiLoweredTest, MakesOnlyAsciiCapitalsSmall)
{
    EXPECT_EQ(AsciiLowered("Content-Type: TEXT/Plain"), "content-type: text/plain");
    EXPECT_EQ(AsciiLowered("@AZ[`az{"), "@az[`az{");
    EXPECT_EQ(AsciiLowered("CAF\xC3\x89 \xC0 \xC4\xB0"), "caf\xC3\x89 \xC0 \xC4\xB0");
    EXPECT_EQ(AsciiLowered(std::string_view("A\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(AsciiLowered(""), "");
}

static_assert(EqualsIgnoringCase("GPX", "gpx"), "the fold serves constant expressions too");

} // namespace
