#include "core/reply_line.h"

#include "tests/support/file_contents.h"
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

class ReplyLineTest : public testing::TestWithParam<TLineCase> { };

TEST_P(ReplyLineTest, GivesTheEntriesInOrder)
{
    EXPECT_EQ(ParseReplyLine(GetParam().line), GetParam().entries) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(Lines, ReplyLineTest,
    testing::Values(TLineCase{":GC1=4.5:GC2=2", {{"GC1", "4.5"}, {"GC2", "2"}}},
        TLineCase{"OK:GC1=4.5:GC2=2", {{"GC1", "4.5"}, {"GC2", "2"}}}, TLineCase{":A:B=1", {{"A:B", "1"}}},
        TLineCase{":A=1=2", {{"A", "1=2"}}}, TLineCase{":A=1:", {{"A", "1"}}}, TLineCase{":A=1:B", {{"A", "1"}}},
        TLineCase{":A=", {{"A", ""}}}, TLineCase{":=5", {{"", "5"}}}, TLineCase{"::=5", {{":", "5"}}},
        TLineCase{"no colon=here", {}}, TLineCase{"", {}}, TLineCase{":A:B", {}}));

// The entries as a list of names and ratings of at most `keep` bytes sees them.
TEntries Effective(const TEntries& entries, std::size_t keep)
{
    TEntries effective;
    for (const TRatingEntry& entry : entries) {
        if (entry.code.size() <= keep)
            effective.push_back({entry.code, entry.rating.substr(0, keep)});
    }
    return effective;
}

TEntries Streamed(std::string_view line, std::size_t keep, std::size_t piece)
{
    TEntries entries;
    TReplyEntryReader reader(keep, [&entries](std::string_view code, std::string_view rating) {
        entries.push_back({std::string(code), std::string(rating)});
    });
    for (std::size_t at = 0; at < line.size(); at += piece)
        reader.Feed(line.substr(at, piece));
    reader.Finish();
    return entries;
}

TEST_P(ReplyLineTest, StreamedInPiecesGivesTheSameRatings)
{
    for (const std::size_t keep : {std::size_t{1}, std::size_t{3}, std::size_t{20}}) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
            EXPECT_EQ(Streamed(GetParam().line, keep, piece), Effective(GetParam().entries, keep))
                << GetParam().line << " keep " << keep << " piece " << piece;
        }
    }
}

// A code longer than any name can match none, and a rating is kept to its first bytes: the
// reader holds no more than that, however long the line.
TEST(ReplyEntryReader, LeavesOutLongCodesAndCutsLongRatings)
{
    const std::string line = ":GC1=" + std::string(100000, '7') + ":" + std::string(50000, 'C') + "=1:GC2=2";
    EXPECT_EQ(Streamed(line, 20, 4096), (TEntries{{"GC1", std::string(20, '7')}, {"GC2", "2"}}));
}

TEST(ReadReplyEntries, TakesTheEntriesOfTheFirstLineOnly)
{
    TScratchFolder folder;
    const std::string path = folder / "api.php";
    // The line is longer than the pieces the file is read in, and so is its first entry.
    const std::string first = ":GC1=" + std::string(200000, '5') + ":GC2=1";
    WriteBytes(path, first + "\r\n:GC3=1");
    TEntries entries;
    const auto collect = [&entries](std::string_view code, std::string_view rating) {
        entries.push_back({std::string(code), std::string(rating)});
    };
    EXPECT_TRUE(ReadReplyEntries(path, 20, collect));
    EXPECT_EQ(entries, Effective(ParseReplyLine(first), 20));

    entries.clear();
    EXPECT_FALSE(ReadReplyEntries(folder / "missing", 20, collect));
    std::filesystem::create_directory(folder.path() / "folder");
    EXPECT_FALSE(ReadReplyEntries(folder / "folder", 20, collect));
    EXPECT_TRUE(entries.empty());
}

TEST(FirstReplyLine, EndsAtTheFirstCrLfOrNul)
{
    EXPECT_EQ(FirstReplyLine(":A=1\r\n:B=2"), ":A=1");
    EXPECT_EQ(FirstReplyLine(":A=1\n:B=2"), ":A=1");
    EXPECT_EQ(FirstReplyLine(":A=1\r:B=2"), ":A=1");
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
    WriteBytes(path, "\n:GC1=4");
    EXPECT_EQ(ReadReplyLine(path), "");
}

TEST(ReadReplyLine, GivesNothingForAFileWithoutALineOrThatCannotBeRead)
{
    TScratchFolder folder;
    EXPECT_EQ(ReadReplyLine(folder / "missing"), std::nullopt);
    WriteBytes(folder / "empty", "");
    EXPECT_EQ(ReadReplyLine(folder / "empty"), std::nullopt);
    // Not named "nul": on Windows that name is the null device in every folder.
    WriteBytes(folder / "zero-byte", std::string("\0:A=1", 5));
    EXPECT_EQ(ReadReplyLine(folder / "zero-byte"), ""); // a line, but an empty one
    std::filesystem::create_directory(folder.path() / "folder");
    EXPECT_EQ(ReadReplyLine(folder / "folder"), std::nullopt);
}

} // namespace
