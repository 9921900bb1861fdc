/*
 * Runs TWaypoints::AddRatingToText over tables of texts, ratings and placements, and compares the
 * string it edits in place with the exact text expected. One parameterised test serves the tables,
 * which cover the basic form, ratings holding XML markup, and texts that only resemble a CDATA
 * section. The last test leaves the exact split of sections open: it joins their content again
 * with a small reader and expects the raw rating back.
 */
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/waypoints.h"

namespace {

struct TTextCase {
    // Becomes part of the test's name, so it must be letters and digits only and unique within its
    // table.
    const char* title;
    std::string text;
    std::string rating;
    // A plain int, so that a row can also hold values such as -1, 2 or 7, for which the text must
    // stay unchanged; 0 puts the rating in front, 1 behind.
    int placement;
    std::string result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TTextCase.
void PrintTo(const TTextCase& c, std::ostream* out)
{
    *out << c.title;
}

class AddRatingToTextTest : public testing::TestWithParam<TTextCase> { };

TEST_P(AddRatingToTextTest, FormsTheEditedText)
{
    const TTextCase& c = GetParam();
    // A copy, because the call edits its argument and the parameter is const.
    std::string text = c.text;
    TWaypoints::AddRatingToText(text, c.rating, static_cast<TPlacement>(c.placement));
    EXPECT_EQ(text, c.result);
}

// The joining blank is added even to an empty text: "" with 4.5 gives "(4.5) " or " (4.5)". In
// CdataHoldingBrackets the content is "a]b]", as only the last two brackets belong to the closer.
INSTANTIATE_TEST_SUITE_P(Specified, AddRatingToTextTest,
    testing::Values(TTextCase{"InFront", "Old Mill", "R", 0, "(R) Old Mill"},
        TTextCase{"Behind", "Old Mill", "R", 1, "Old Mill (R)"},
        TTextCase{"OtherPlacementChangesNothing", "Old Mill", "R", 2, "Old Mill"},
        TTextCase{"NegativePlacementChangesNothing", "Old Mill", "R", -1, "Old Mill"},
        TTextCase{"EmptyTextInFront", "", "4.5", 0, "(4.5) "}, TTextCase{"EmptyTextBehind", "", "4.5", 1, " (4.5)"},
        TTextCase{"NothingTrimmed", "  Old Mill ", "3/5", 0, "(3/5)   Old Mill "},
        TTextCase{"ReferencesInTheTextStay", "Tom &amp; Jerry", "4", 1, "Tom &amp; Jerry (4)"},
        TTextCase{"CdataInFront", "<![CDATA[Old Mill]]>", "R", 0, "<![CDATA[(R) Old Mill]]>"},
        TTextCase{"CdataBehind", "<![CDATA[Old Mill]]>", "R", 1, "<![CDATA[Old Mill (R)]]>"},
        TTextCase{"EmptyCdataInFront", "<![CDATA[]]>", "R", 0, "<![CDATA[(R) ]]>"},
        TTextCase{"CdataOtherPlacement", "<![CDATA[Old Mill]]>", "R", 7, "<![CDATA[Old Mill]]>"},
        TTextCase{"CdataHoldingBrackets", "<![CDATA[a]b]]]>", "R", 1, "<![CDATA[a]b] (R)]]>"},
        TTextCase{"RatedTwice", "(R1) Old Mill", "R2", 0, "(R2) (R1) Old Mill"}),
    [](const testing::TestParamInfo<TTextCase>& info) { return std::string(info.param.title); });

// A rating from the network must not change the structure of the XML.
INSTANTIATE_TEST_SUITE_P(RatingCannotBreakXml, AddRatingToTextTest,
    testing::Values(TTextCase{"PlainInFront", "Old Mill", "<&]]>", 0, "(&lt;&amp;]]&gt;) Old Mill"},
        TTextCase{"PlainBehind", "Old Mill", "a<b>&c", 1, "Old Mill (a&lt;b&gt;&amp;c)"},
        TTextCase{"CdataInFront", "<![CDATA[Old Mill]]>", "<&]]>", 0, "<![CDATA[(<&]]]]><![CDATA[>) Old Mill]]>"},
        TTextCase{
            "CdataBehindTwoClosers", "<![CDATA[x]]>", "]]>]]>", 1, "<![CDATA[x (]]]]><![CDATA[>]]]]><![CDATA[>)]]>"}),
    [](const testing::TestParamInfo<TTextCase>& info) { return std::string(info.param.title); });

// Only a text that is one CDATA section, blanks aside, gets the section form.
INSTANTIATE_TEST_SUITE_P(CdataOnlyWhenCdata, AddRatingToTextTest,
    testing::Values(TTextCase{"TextBeforeTheSection", "Old <![CDATA[Mill]]>", "R", 0, "(R) Old <![CDATA[Mill]]>"},
        TTextCase{"TextAfterTheSection", "<![CDATA[Old]]> Mill", "R", 1, "<![CDATA[Old]]> Mill (R)"},
        TTextCase{"BlanksAroundKeptOutside", "  <![CDATA[Old Mill]]>\t", "R", 0, "  <![CDATA[(R) Old Mill]]>\t"},
        TTextCase{"BlanksAroundBehind", " <![CDATA[Old Mill]]> ", "R", 1, " <![CDATA[Old Mill (R)]]> "},
        TTextCase{"TwoSections", "<![CDATA[Old]]><![CDATA[Mill]]>", "R", 0, "(R) <![CDATA[Old]]><![CDATA[Mill]]>"},
        TTextCase{"OpenerWithoutLessThan", "![CDATA[x]]>", "R", 0, "(R) ![CDATA[x]]>"},
        TTextCase{"ShorterThanOpenerAndCloser", "<![CDATA[]>", "R", 1, "<![CDATA[]> (R)"},
        TTextCase{"UnclosedSection", "<![CDATA[Old Mill", "R", 0, "(R) <![CDATA[Old Mill"},
        TTextCase{"OnlyBlanks", "   ", "R", 0, "(R)    "}),
    [](const testing::TestParamInfo<TTextCase>& info) { return std::string(info.param.title); });

// Reads the character data of a run of CDATA sections, as an XML reader would join them.
std::string JoinedCdataContent(const std::string& text, bool& well_formed)
{
    std::string content;
    std::size_t at = 0;
    // An empty text counts as well formed, with empty content. On failure the content read so far
    // is returned.
    well_formed = true;
    while (at < text.size()) {
        if (text.compare(at, 9, "<![CDATA[") != 0) {
            well_formed = false;
            return content;
        }
        // Sections do not nest, so the first closer after the 9 characters of the opener ends this
        // one.
        const std::size_t closer = text.find("]]>", at + 9);
        if (closer == std::string::npos) {
            well_formed = false;
            return content;
        }
        // For "<![CDATA[(<&]]]]><![CDATA[>) Old Mill]]>" the closer is at 14, giving the 5
        // characters "(<&]]"; the next section starts at 17 and adds ">) Old Mill".
        content += text.substr(at + 9, closer - at - 9);
        at = closer + 3;
    }
    return content;
}

TEST(AddRatingToTextCdataTest, SplitSectionsReadBackAsTheRating)
{
    // The ratings hold one closer, two closers, a closer after an extra bracket, and bare brackets
    // that form none.
    for (const std::string rating : {"<&]]>", "]]>", "]]]>>", "a]]>b]]>c", "]]"}) {
        for (const int placement : {0, 1}) {
            std::string text = "<![CDATA[Old Mill]]>";
            TWaypoints::AddRatingToText(text, rating, static_cast<TPlacement>(placement));
            bool well_formed = false;
            const std::string content = JoinedCdataContent(text, well_formed);
            EXPECT_TRUE(well_formed) << text;
            // The rating is expected unescaped, since character references are not resolved inside
            // CDATA.
            EXPECT_EQ(content, placement == 0 ? "(" + rating + ") Old Mill" : "Old Mill (" + rating + ")") << text;
        }
    }
}

} // namespace
