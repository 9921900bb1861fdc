/*
 * Checks the file name that DocumentName derives from a reply's URL and content type, and the rule
 * IsPlainFileName sets for a name. One table of URL, type and expected name drives the
 * parameterised test. A second test calls the name check directly on accepted and refused names.
 */
#include "service/http/document_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TNameCase {
    std::string url;
    std::string contentType;
    std::string name;
};

class DocumentNameTest : public testing::TestWithParam<TNameCase> { };

TEST_P(DocumentNameTest, NamesTheReplyFile)
{
    const TNameCase& c = GetParam();
    EXPECT_EQ(DocumentName(c.url, c.contentType), c.name) << c.url << " " << c.contentType;
}

// Longer than the 255 characters its row expects back, which shows that a long name is cut and not
// replaced by document.htm.
const std::string k300(300, 'n');

// Query and fragment go before the last slash is sought, so "ratings.txt?x=/y#z" gives
// ratings.txt. Escapes stay undecoded, so %2e%2e is an ordinary name. The row with a NUL passes
// its length, 15, since a plain literal would end at "a".
INSTANTIATE_TEST_SUITE_P(Names, DocumentNameTest,
    testing::Values(TNameCase{"http://ratings.tavorine.example/api.php", "", "api.php"},
        TNameCase{"http://ratings.tavorine.example/api.php", "text/html", "api.php"},
        TNameCase{"http://127.0.0.1:8080/a/b/ratings.txt?x=/y#z", "", "ratings.txt"},
        TNameCase{"http://host", "", "document.htm"}, TNameCase{"http://host/", "", "document.htm"},
        TNameCase{"http://host/dir/", "text/html", "document.htm"}, TNameCase{"http://host/?q=a/b", "", "document.htm"},
        TNameCase{"http://host/page", "text/html", "page.htm"}, TNameCase{"http://host/page", "text/plain", "page"},
        TNameCase{"http://host/setup.EXE", "text/html", "setup.htm"},
        TNameCase{"http://host/setup.exe", "application/octet-stream", "setup.exe"},
        TNameCase{"http://host/" + k300, "", std::string(255, 'n')},
        // Names that would leave the folder, or name no file, are not taken.
        TNameCase{"http://host/a/..", "", "document.htm"}, TNameCase{"http://host/a/.", "", "document.htm"},
        TNameCase{"http://host/..\\..\\x", "", "document.htm"}, TNameCase{"http://host/a\\b", "", "document.htm"},
        TNameCase{std::string("http://host/a\0b", 15), "", "document.htm"},
        TNameCase{"http://host/a\tb", "", "document.htm"}, TNameCase{"http://host/a\x7f", "", "document.htm"},
        TNameCase{"http://host/%2e%2e", "", "%2e%2e"}));

TEST(PlainFileName, AcceptsOnlyNamesThatStayInTheFolder)
{
    for (const std::string good : {"api.php", "document.htm", "...", "a b", "%2F"})
        EXPECT_TRUE(IsPlainFileName(good)) << good;
    // std::string(1, '\0') holds one NUL character; a "\0" literal would only repeat the empty
    // name.
    for (const std::string& bad :
        std::vector<std::string>{"", ".", "..", "a/b", "/", "a\\b", std::string(1, '\0'), "a\nb", "\x1f"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
}

} // namespace
