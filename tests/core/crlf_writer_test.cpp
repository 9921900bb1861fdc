#include <cstddef>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/crlf_writer.h"
#include "core/file_window.h"
#include "core/platform/file_layer.h"
#include "tests/support/failing_output_file.h"
#include "tests/support/file_contents.h"
#include "tests/support/reference_text.h"
#include "tests/support/scratch_folder.h"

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
            if (written) {
                EXPECT_GE(capacity + block_size, expected.size()) << "a failure held back for too long";
            }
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

// Runs of a file copied as they are, or with the carriage returns that line feeds lack put in,
// in one pass over blocks that cut them anywhere: the same bytes as reading the run in text mode
// and writing it back, for every cut that keeps a carriage return with its line feed. Long runs
// go to the file's own copy, here through memory as a sink does it.
TEST(CrlfWriter, CopiedRunsGiveTheTextModeBytes)
{
    const std::string long_run = [] {
        std::string text;
        for (int i = 0; text.size() < 3 * TCrlfWriter::kDirectCopyMinimum; ++i)
            text += i % 3 == 0 ? "<desc>x</desc>\n" : "<name>GC1</name>\r\n";
        return text;
    }();
    const TText runs[] = {
        {"crlf", "<wpt>\r\n<name>GC1</name>\r\n</wpt>\r\n"},
        {"lf", "<wpt>\n<name>GC1</name>\n</wpt>\n"},
        {"lone cr and double cr", "a\rb\r\r\nc\n\r"},
        {"line feeds in a row", "\n\n\r\n\n"},
        {"long mixed run", long_run},
        // Carriage returns and line feeds on both sides of where groups of sixteen bytes meet.
        {"around groups of bytes",
            std::string(15, 'a') + "\r\n" + std::string(14, 'b') + "\r\r\n" + std::string(15, 'c') + "\rd"
                + std::string(40, '\n') + std::string(31, 'e') + "\n\r" + std::string(16, 'f') + "\n"},
    };
    TScratchFolder scratch;
    const auto path = scratch.path() / "run.gpx";
    for (const TText& run : runs) {
        WriteBytes(path, run.text);
        const TOwnedFile source(OpenForReadingNoWait(path.string()));
        ASSERT_NE(source, nullptr);
        std::string pieces;
        for (const std::string& piece : ReferencePieces(run.text))
            pieces += piece;
        // Text-mode reading and writing change nothing of a run without bare line feeds.
        const bool has_bare = WithCrLf(pieces) != run.text;
        for (const std::size_t block_size :
            {std::size_t{2}, std::size_t{3}, std::size_t{64}, TCrlfWriter::kDefaultBlockSize}) {
            // Blocks of a few bytes on a long run would only take time.
            if (block_size < 64 && run.text.size() > 1000)
                continue;
            for (std::size_t cut = 0; cut <= run.text.size(); cut += 1 + run.text.size() / 7) {
                if (cut > 0 && cut < run.text.size() && run.text[cut - 1] == '\r' && run.text[cut] == '\n')
                    continue;
                for (const auto& [told_bare, window_size] :
                    {std::pair{true, std::size_t{40}}, std::pair{false, std::size_t{40}},
                        std::pair{true, TFileWindow::kDefaultSize}, std::pair{false, TFileWindow::kDefaultSize}}) {
                    if (has_bare && !told_bare)
                        continue;
                    TFailingOutputFile file(kUnlimited);
                    TCrlfWriter writer(file, block_size);
                    ASSERT_TRUE(writer.Write("head\n"));
                    TFileWindow window(source.get(), window_size);
                    EXPECT_TRUE(writer.CopyFrom(window, 0, cut, told_bare));
                    EXPECT_TRUE(writer.CopyFrom(window, cut, run.text.size() - cut, told_bare));
                    EXPECT_TRUE(writer.Flush());
                    EXPECT_TRUE(SameBytes(file.Taken(), "head\r\n" + WithCrLf(pieces)))
                        << run.name << ", block " << block_size << ", cut at " << cut << (told_bare ? ", bare" : "");
                }
            }
        }
    }
}

// A run that the file ends before, or a disk that fills while a run is copied, is a failure
// that sticks, whichever way the run goes.
TEST(CrlfWriter, CopyFailuresStick)
{
    TScratchFolder scratch;
    const auto path = scratch.path() / "run.gpx";
    const std::string text(2 * TCrlfWriter::kDirectCopyMinimum, 'x');
    WriteBytes(path, text);
    const TOwnedFile source(OpenForReadingNoWait(path.string()));
    ASSERT_NE(source, nullptr);
    for (const bool bare : {true, false}) {
        for (const std::size_t size : {std::size_t{100}, text.size()}) {
            TFailingOutputFile past_the_end(kUnlimited);
            TCrlfWriter reader_fails(past_the_end, 64);
            TFileWindow window(source.get());
            EXPECT_FALSE(reader_fails.CopyFrom(window, text.size() - 10, size, bare)) << size;
            EXPECT_FALSE(reader_fails.Flush());

            TFailingOutputFile full(50);
            TCrlfWriter writer_fails(full, 64);
            const bool copied = writer_fails.CopyFrom(window, 0, size, bare);
            EXPECT_FALSE(copied && writer_fails.Flush()) << size;
            EXPECT_FALSE(writer_fails.Write("more\n"));
            EXPECT_EQ(full.Taken(), text.substr(0, 50));
        }
    }
}

} // namespace
