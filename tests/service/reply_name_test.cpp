#include "service/reply_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

struct TStoredCase {
    std::string docName;
    std::string stored;
};

class ReplyNameTest : public testing::TestWithParam<TStoredCase> { };

TEST_P(ReplyNameTest, KeepsTheReplyUnderANameEveryPlatformCreates)
{
    EXPECT_EQ(StoredReplyName(GetParam().docName), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Names, ReplyNameTest,
    testing::Values(TStoredCase{"api.php", "api.php"}, TStoredCase{"document.htm", "document.htm"},
        TStoredCase{"x.y.z", "x.y.z"}, TStoredCase{"CONTENT", "CONTENT"}, TStoredCase{"COM10", "COM10"},
        TStoredCase{"LPT", "LPT"}, TStoredCase{"xCON", "xCON"}, TStoredCase{" a", " a"},
        // Devices, whatever their case and extension.
        TStoredCase{"CON", "%43ON"}, TStoredCase{"NUL", "%4EUL"}, TStoredCase{"aux.php", "%61ux.php"},
        TStoredCase{"prn.a.b", "%70rn.a.b"}, TStoredCase{"COM1", "%43OM1"}, TStoredCase{"lpt9.txt", "%6Cpt9.txt"},
        TStoredCase{"CON .txt", "%43ON .txt"}, TStoredCase{"conin$", "%63onin$"},
        TStoredCase{"CONOUT$.x", "%43ONOUT$.x"},
        // Characters Windows refuses, and the escape character itself.
        TStoredCase{"a:b", "a%3Ab"}, TStoredCase{"a<b>c", "a%3Cb%3Ec"}, TStoredCase{"q?\"*|", "q%3F%22%2A%7C"},
        TStoredCase{"100%", "100%25"}, TStoredCase{"%41", "%2541"},
        // Names Windows would cut.
        TStoredCase{"x.", "x%2E"}, TStoredCase{"x ", "x%20"}, TStoredCase{"x..", "x.%2E"},
        // Bytes outside printable ASCII, so that every platform counts the name alike.
        TStoredCase{"caf\xC3\xA9", "caf%C3%A9"},
        // What may not be opened in the folder at all stays refused.
        TStoredCase{"", ""}, TStoredCase{".", ""}, TStoredCase{"..", ""}, TStoredCase{"a/b", ""},
        TStoredCase{"a\\b", ""}, TStoredCase{"a\nb", ""}, TStoredCase{"a\x7F", ""}));

TEST(ReplyName, DifferentNamesStayDifferent)
{
    const std::vector<std::string> names{
        "CON", "%43ON", "con", "a:b", "a%3Ab", "x.", "x%2E", "x", "aux.php", "%61ux.php", "100%", "100%25"};
    std::set<std::string> stored;
    for (const std::string& name : names)
        stored.insert(StoredReplyName(name));
    EXPECT_EQ(stored.size(), names.size());
}

} // namespace
