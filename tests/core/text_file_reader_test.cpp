#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "core/text_file_reader.h"
#include "tests/support/file_contents.h"
#include "tests/support/reference_text.h"
#include "tests/support/scratch_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace std::string_literals;

namespace {

constexpr std::size_t kMax = TTextFileReader::kMaxPieceLength;

// With the file's `bytes`, also checks where each piece is said to lie: the pieces lie end to
// end over the whole file, and each is its bytes with the carriage return of a closing line
// feed dropped, which is what the rewrite relies on when it reads a piece again by its place.
std::vector<std::string> ReadAll(const std::string& path, std::size_t block_size, const std::string* bytes = nullptr)
{
    TTextFileReader reader(block_size);
    EXPECT_TRUE(reader.Open(path));
    std::vector<std::string> pieces;
    std::string piece;
    TTextFileReader::TResult result;
    std::size_t offset = 0;
    while ((result = reader.ReadPiece(piece)) == TTextFileReader::TResult::Piece) {
        if (bytes != nullptr) {
            EXPECT_EQ(reader.PieceOffset(), offset);
            std::string raw = bytes->substr(offset, reader.PieceFileLength());
            if (raw.size() == piece.size() + 1 && raw.ends_with("\r\n"))
                raw.erase(raw.size() - 2, 1);
            EXPECT_EQ(raw, piece) << "at " << offset;
            offset += reader.PieceFileLength();
        }
        pieces.push_back(piece);
    }
    EXPECT_EQ(result, TTextFileReader::TResult::End);
    if (bytes != nullptr) {
        EXPECT_EQ(offset, bytes->size());
    }
    return pieces;
}

std::vector<std::string> ReadBytesAsPieces(const std::string& bytes, std::size_t block_size)
{
    TScratchFolder folder;
    WriteBytes(folder / "in.gpx", bytes);
    return ReadAll(folder / "in.gpx", block_size, &bytes);
}

struct TPieceCase {
    const char* title;
    std::string bytes;
    std::vector<std::string> pieces;
};

void PrintTo(const TPieceCase& c, std::ostream* out)
{
    *out << c.title;
}

class TextFileReaderTest : public testing::TestWithParam<TPieceCase> { };

TEST_P(TextFileReaderTest, SplitsIntoTextModePieces)
{
    const TPieceCase& c = GetParam();
    EXPECT_EQ(ReadBytesAsPieces(c.bytes, TTextFileReader::kDefaultBlockSize), c.pieces);
    // Tiny blocks put every byte, and every carriage return, on a block boundary; a block of
    // one byte is taken as two (one would mistake a waiting carriage return for the end).
    for (std::size_t block_size : {1, 2, 3, 5})
        EXPECT_EQ(ReadBytesAsPieces(c.bytes, block_size), c.pieces) << "block size " << block_size;
}

INSTANTIATE_TEST_SUITE_P(Cases, TextFileReaderTest,
    testing::Values(TPieceCase{"Empty", "", {}}, TPieceCase{"CrLfBecomesLf", "a\r\nb\r\n", {"a\n", "b\n"}},
        TPieceCase{"BareLfStays", "a\nb\n", {"a\n", "b\n"}}, TPieceCase{"LoneCrIsKept", "a\rb\r\n\r", {"a\rb\n", "\r"}},
        TPieceCase{"DoubleCrKeepsOne", "a\r\r\nb", {"a\r\n", "b"}},
        TPieceCase{"NulIsData", "<name>G\0C</name>\r\nx\0"s, {"<name>G\0C</name>\n"s, "x\0"s}},
        TPieceCase{"NoLineEndAtTheEnd", "<gpx>\r\n</gpx>", {"<gpx>\n", "</gpx>"}},
        TPieceCase{"EmptyLines", "\r\n\n\r\n", {"\n", "\n", "\n"}}),
    [](const testing::TestParamInfo<TPieceCase>& info) { return std::string(info.param.title); });

TEST(TextFileReaderLongLineTest, ThirtyThousandCharactersComeInTwoPieces)
{
    const std::string line(30000, 'x');
    const auto pieces = ReadBytesAsPieces(line + "\r\nend\r\n", TTextFileReader::kDefaultBlockSize);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], std::string(19999, 'x'));
    EXPECT_EQ(pieces[1], std::string(10001, 'x') + "\n");
    EXPECT_EQ(pieces[2], "end\n");
}

// Lengths around the limit, with each kind of line end, against the reference reader; the
// block sizes put the limit and the line end on and off block boundaries.
TEST(TextFileReaderLongLineTest, LengthsAroundTheLimitMatchTheCharacterReader)
{
    for (const std::size_t length : {kMax - 2, kMax - 1, kMax, kMax + 1, 2 * kMax - 1, 2 * kMax}) {
        for (const std::string end : {"\r\n", "\n", "\r", "\r\r\n"}) {
            const std::string bytes = std::string(length, 'y') + end + "z\r\n";
            for (const std::size_t block_size :
                {std::size_t{4096}, kMax, kMax + 1, TTextFileReader::kDefaultBlockSize}) {
                EXPECT_EQ(ReadBytesAsPieces(bytes, block_size), ReferencePieces(bytes))
                    << "length " << length << " end " << end.size() << " block " << block_size;
            }
        }
    }
}

TEST(TextFileReaderLongLineTest, ByteMixMatchesTheCharacterReader)
{
    // A pseudo-random mix rich in carriage returns and line feeds, with long runs between.
    std::string bytes;
    unsigned state = 12345;
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245u + 12345u;
        const unsigned pick = (state >> 16) % 100;
        bytes += pick < 3 ? '\r' : pick < 5 ? '\n' : pick < 6 ? '\0' : static_cast<char>('a' + pick % 26);
        if (i % 50000 == 0)
            bytes += std::string(25000, 'L') + "\r";
    }
    for (const std::size_t block_size : {std::size_t{7}, std::size_t{65536}, TTextFileReader::kDefaultBlockSize})
        EXPECT_EQ(ReadBytesAsPieces(bytes, block_size), ReferencePieces(bytes)) << "block " << block_size;
}

TEST(TextFileReaderOpenTest, EmptyOrMissingPathDoesNotOpen)
{
    TScratchFolder folder;
    TTextFileReader reader;
    EXPECT_FALSE(reader.Open(""));
    EXPECT_FALSE(reader.Open(folder / "missing.gpx"));
}

TEST(TextFileReaderOpenTest, ReadingAFolderIsAnError)
{
    TScratchFolder folder;
    TTextFileReader reader;
    ASSERT_TRUE(reader.Open(folder.path().string()));
    std::string piece;
    EXPECT_EQ(reader.ReadPiece(piece), TTextFileReader::TResult::Error);
}

// Opening a pipe would wait for a writer, and a device may never end: neither opens.
#ifndef _WIN32
TEST(TextFileReaderOpenTest, PipeOrDeviceDoesNotOpen)
{
    TScratchFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.gpx").c_str(), 0600), 0);
    TTextFileReader pipe_reader;
    EXPECT_FALSE(pipe_reader.Open(folder / "pipe.gpx"));
    TTextFileReader device_reader;
    EXPECT_FALSE(device_reader.Open("/dev/zero"));
}
#else
// Windows keeps its devices under names that every folder answers to, whatever follows them.
TEST(TextFileReaderOpenTest, DeviceDoesNotOpen)
{
    TScratchFolder folder;
    for (const char* device : {"NUL", "nul.gpx", "CONIN$"}) {
        TTextFileReader reader;
        EXPECT_FALSE(reader.Open(folder / device)) << device;
    }
}
#endif

TEST(TextFileReaderOpenTest, FileReadToItsEndIsLetGo)
{
    TScratchFolder folder;
    WriteBytes(folder / "in.gpx", "<gpx/>\n");
    TTextFileReader reader;
    ASSERT_TRUE(reader.Open(folder / "in.gpx"));
    std::string piece;
    ASSERT_EQ(reader.ReadPiece(piece), TTextFileReader::TResult::Piece);
    ASSERT_EQ(reader.ReadPiece(piece), TTextFileReader::TResult::End);
    // Windows puts nothing in the place of a file that is open.
    WriteBytes(folder / "new.gpx", "<gpx>new</gpx>\n");
    std::error_code error;
    std::filesystem::rename(folder / "new.gpx", folder / "in.gpx", error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(ReadBytes(folder / "in.gpx"), "<gpx>new</gpx>\n");
    EXPECT_EQ(reader.ReadPiece(piece), TTextFileReader::TResult::End);
}

} // namespace
