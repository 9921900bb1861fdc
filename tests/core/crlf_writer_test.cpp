#include <cstddef>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/crlf_writer.h"
#include "tests/support/failing_output_file.h"
#include "tests/support/reference_text.h"

using namespace std::string_literals;

namespace {

constexpr std::size_t kUnlimited = std::numeric_limits<std::size_t>::max();

struct TText {
    const char* name;
    std::string text;
};

// Line feeds alone, in runs, at either end, after a carriage return already there, and zero
// bytes, which are text like any other.
const TText kTexts[] = {
    {"empty", ""},
    {"no line feed", "<wpt lat=\"1\">"},
    {"one line", "<name>GC1</name>\n"},
    {"only line feeds", "\n\n\n\n\n"},
    {"line feed first", "\n<gpx>"},
    {"carriage return kept", "a\r\nb\rc\n"},
    {"zero bytes", "a\0b\n\0\n"s},
    {"long line", std::string(300, 'x') + "\n" + std::string(299, 'y')},
};

// The writer's own gathering must not show: every block size gives the text-mode bytes, a
// block of 2 (the least, a carriage return and its line feed) and sizes that cut a text
// anywhere included.
TEST(CrlfWriter, WritesEveryLineFeedAsCarriageReturnAndLineFeed)
{
    for (const std::size_t block_size : {std::size_t{0}, std::size_t{2}, std::size_t{3}, std::size_t{7},
             std::size_t{64}, TCrlfWriter::kDefaultBlockSize}) {
        for (const TText& text : kTexts) {
            TFailingOutputFile file(kUnlimited);
            TCrlfWriter writer(file, block_size);
            ASSERT_TRUE(writer.HasBuffer());
            EXPECT_TRUE(writer.Write(text.text)) << text.name << ", block " << block_size;
            EXPECT_TRUE(writer.Flush()) << text.name << ", block " << block_size;
            EXPECT_EQ(file.Taken(), WithCrLf(text.text)) << text.name << ", block " << block_size;
        }
    }
}

TEST(CrlfWriter, TextWrittenInPiecesGivesTheSameBytesAsWhole)
{
    const std::string text = "<wpt>\n<name>GC1</name>\r\n</wpt>\n\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        TFailingOutputFile file(kUnlimited);
        TCrlfWriter writer(file, 4);
        EXPECT_TRUE(writer.Write(std::string_view(text).substr(0, cut)));
        EXPECT_TRUE(writer.Write(std::string_view(text).substr(cut)));
        EXPECT_TRUE(writer.Flush());
        EXPECT_EQ(file.Taken(), WithCrLf(text)) << "cut at " << cut;
    }
}

// Few, large writes: the file sees full blocks and then the rest, never a write per line.
TEST(CrlfWriter, HandsTheFileFullBlocks)
{
    const std::string text(1000, '\n');
    TFailingOutputFile file(kUnlimited);
    TCrlfWriter writer(file, 256);
    EXPECT_TRUE(writer.Write(text));
    EXPECT_EQ(file.Writes(), 7u); // 2000 bytes: seven full blocks of 256 so far
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(file.Writes(), 8u);
    EXPECT_EQ(file.Taken().size(), 2000u);
}

// A disk that fills at any byte: the failure is reported by the write or the flush that meets
// it and sticks; what reached the file is the start of the right bytes, and nothing more is
// handed to it after the failure.
TEST(CrlfWriter, FailureOfTheFileAtAnyByteSticks)
{
    const std::string text = "<gpx>\n<wpt>\n<name>GC1</name>\n</wpt>\n</gpx>\n";
    const std::string expected = WithCrLf(text);
    for (std::size_t capacity = 0; capacity < expected.size(); ++capacity) {
        for (const std::size_t block_size : {std::size_t{2}, std::size_t{5}, std::size_t{16}, std::size_t{4096}}) {
            TFailingOutputFile file(capacity);
            TCrlfWriter writer(file, block_size);
            const bool written = writer.Write(text);
            const bool flushed = writer.Flush();
            EXPECT_FALSE(flushed) << "capacity " << capacity << ", block " << block_size;
            EXPECT_EQ(file.Taken(), expected.substr(0, capacity)) << "capacity " << capacity;
            const std::size_t writes = file.Writes();
            EXPECT_FALSE(writer.Write("more\n")) << "capacity " << capacity << ", block " << block_size;
            EXPECT_FALSE(writer.Flush());
            EXPECT_EQ(file.Writes(), writes) << "capacity " << capacity << ", block " << block_size;
            if (written)
                EXPECT_GE(capacity + block_size, expected.size()) << "a failure held back for too long";
        }
    }
}

TEST(CrlfWriter, FileThatTakesExactlyTheBytesIsNoFailure)
{
    const std::string text = "a\nb\n";
    TFailingOutputFile file(WithCrLf(text).size());
    TCrlfWriter writer(file, 3);
    EXPECT_TRUE(writer.Write(text));
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(file.Taken(), WithCrLf(text));
}

} // namespace
