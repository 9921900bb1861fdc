/*
 * Pins down the three steps from a service reply to its ratings, each tested apart: cutting the
 * text at its first line end, reading that line from a file, and splitting it into entries. The
 * splitting cases form a table run through one parameterised test; the file cases write their own
 * bytes into a scratch folder.
 */
#include "core/reply_line.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TEntries = std::vector<TRatingEntry>;

struct TLineCase {
    std::string line;
    TEntries entries;
};

class ReplyLineTest : public testing::TestWithParam<TLineCase> {};

TEST_P(ReplyLineTest, GivesTheEntriesInOrder)
{
    EXPECT_EQ(ParseReplyLine(GetParam().line), GetParam().entries) << GetParam().line;
}

// A name runs from a colon to the next '=', so in ":A:B=1" the second colon belongs to the name.
// The value runs on to the next colon, so ":A=1=2" gives "1=2". Text before the first colon is
// skipped, and a name without '=' gives no entry.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReplyLineTest,
    testing::Values(TLineCase{":GC1=4.5:GC2=2", {{"GC1", "4.5"}, {"GC2", "2"}}},
                    TLineCase{"OK:GC1=4.5:GC2=2", {{"GC1", "4.5"}, {"GC2", "2"}}},
                    TLineCase{":A:B=1", {{"A:B", "1"}}},
                    TLineCase{":A=1=2", {{"A", "1=2"}}},
                    TLineCase{":A=1:", {{"A", "1"}}},
                    TLineCase{":A=1:B", {{"A", "1"}}},
                    TLineCase{":A=", {{"A", ""}}},
                    TLineCase{":=5", {{"", "5"}}},
                    TLineCase{"::=5", {{":", "5"}}},
                    TLineCase{"no colon=here", {}},
                    TLineCase{"", {}},
                    TLineCase{":A:B", {}}));

TEST(FirstReplyLine, EndsAtTheFirstCrLfOrNul)
{
    EXPECT_EQ(FirstReplyLine(":A=1\r\n:B=2"), ":A=1");
    EXPECT_EQ(FirstReplyLine(":A=1\n:B=2"), ":A=1");
    EXPECT_EQ(FirstReplyLine(":A=1\r:B=2"), ":A=1");
    // The length is spelled out because a view made from the bare literal would end before the
    // NUL.
    EXPECT_EQ(FirstReplyLine(std::string_view(":A=1\0:B=2", 9)), ":A=1");
    EXPECT_EQ(FirstReplyLine("\n:A=1"), "");
    EXPECT_EQ(FirstReplyLine(":A=1"), ":A=1");
}

TEST(ReadReplyLine, ReadsTheFileUpToItsFirstLineEnd)
{
    TScratchFolder folder;
    const std::string path = folder / "api.php";
    // The line end lies beyond the first piece the reader takes.
    const std::string longLine = ":GC1=" + std::string(10000, '5');
    WriteBytes(path, longLine + "\r\n:GC2=1");
    EXPECT_EQ(ReadReplyLine(path), longLine);
    WriteBytes(path, ":GC1=4");
    EXPECT_EQ(ReadReplyLine(path), ":GC1=4");
    // An empty first line still counts as a line, unlike the empty file below, which gives
    // nothing.
    WriteBytes(path, "\n:GC1=4");
    EXPECT_EQ(ReadReplyLine(path), "");
}

TEST(ReadReplyLine, GivesNothingForAFileWithoutALineOrThatCannotBeRead)
{
    TScratchFolder folder;
    EXPECT_EQ(ReadReplyLine(folder / "missing"), std::nullopt);
    WriteBytes(folder / "empty", "");
    EXPECT_EQ(ReadReplyLine(folder / "empty"), std::nullopt);
    WriteBytes(folder / "nul", std::string("\0:A=1", 5));
    EXPECT_EQ(ReadReplyLine(folder / "nul"), "");  // a line, but an empty one
    std::filesystem::create_directory(folder.path() / "folder");
    EXPECT_EQ(ReadReplyLine(folder / "folder"), std::nullopt);
}

} // namespace
