// What tavorine-cli.exe writes to its standard handles: UTF-16 to a console, whatever the
// console's code page, and the UTF-8 bytes to a pipe or a file, with Windows line ends.
#include "app/cli/console_output.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// A pipe whose reading end the test drains once the writer is done.
class TPipe {
public:
    // Writer and reader share one thread, so what a test writes must fit in the buffer asked for
    // here, 1 << 16 = 65536 bytes; a blocking write beyond it would wait for a reader that never
    // comes.
    TPipe() { CreatePipe(&read_, &write_, nullptr, 1 << 16); }
    ~TPipe()
    {
        CloseWrite();
        if (read_ != nullptr)
            CloseHandle(read_);
    }
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;

    HANDLE WriteEnd() const { return write_; }
    void CloseWrite()
    {
        if (write_ != nullptr)
            CloseHandle(write_);
        // Null marks the end as closed, so the destructor does not close it again after ReadAll().
        write_ = nullptr;
    }
    std::string ReadAll()
    {
        // While a write handle is open, ReadFile on an empty pipe blocks; once it is closed,
        // ReadFile fails after the last byte and the loop ends.
        CloseWrite();
        std::string bytes;
        char piece[4096];
        DWORD read = 0;
        while (ReadFile(read_, piece, sizeof piece, &read, nullptr) && read > 0)
            bytes.append(piece, read);
        return bytes;
    }

private:
    HANDLE read_ = nullptr;
    HANDLE write_ = nullptr;
};

TEST(StandardOutputTest, AConsoleGetsUtf16)
{
    std::vector<std::wstring> written;
    TStandardOutput buffer([&written](std::wstring_view text) {
        // Each call adds its own element, so the single expected string also shows that the text
        // came in one piece.
        written.emplace_back(text);
        return true;
    });
    std::ostream out(&buffer);
    out << "Tavorine: Unable to open GPX file\nC:\\Caf\xC3\xA9 M\xC3\xBCller\\\xE3\x82\xAD.gpx" << std::endl;
    EXPECT_TRUE(buffer.IsConsole());
    EXPECT_EQ(written,
        std::vector<std::wstring>{L"Tavorine: Unable to open GPX file\nC:\\Caf\u00E9 M\u00FCller\\\u30AD.gpx\n"});
}

// A character whose bytes come in two flushes goes out whole, with the second.
TEST(StandardOutputTest, ACharacterCutBetweenFlushesWaitsForItsLastBytes)
{
    std::wstring written;
    TStandardOutput buffer([&written](std::wstring_view text) {
        written += text;
        // The bar marks where each call ended, which shows the flush that let a character out.
        written += L'|';
        return true;
    });
    std::ostream out(&buffer);
    out << "Caf\xC3" << std::flush;
    // A9 completes the C3 held from the first flush, while F0 9F, half of a four-byte character,
    // is held in turn.
    out << "\xA9 \xF0\x9F" << std::flush;
    out << "\x97\xBA" << std::flush;
    EXPECT_EQ(written, L"Caf|\u00E9 |\U0001F5FA|");
}

TEST(StandardOutputTest, APipeGetsTheUtf8BytesWithWindowsLineEnds)
{
    TPipe pipe;
    {
        TStandardOutput buffer(pipe.WriteEnd());
        EXPECT_FALSE(buffer.IsConsole());
        std::ostream out(&buffer);
        out << "Total waypoints: 12\nC:\\Caf\xC3\xA9 M\xC3\xBCller.gpx" << std::endl;
    }
    EXPECT_EQ(pipe.ReadAll(), "Total waypoints: 12\r\nC:\\Caf\xC3\xA9 M\xC3\xBCller.gpx\r\n");
}

TEST(StandardOutputTest, AFileGetsTheUtf8Bytes)
{
    wchar_t folder[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring path = std::wstring(folder) + L"tavorine-console-output-test.txt";
    // Read access lets the test read back through this same handle, as share mode 0 keeps others
    // from opening the file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    {
        TStandardOutput buffer(file);
        EXPECT_FALSE(buffer.IsConsole());
        std::ostream out(&buffer);
        // The literal is split because a hex escape takes every hex digit after it: "\x9Fe" would
        // be one escape, too large for a char.
        out << "Gr\xC3\xBC\xC3\x9F"
               "e"
            << std::flush;
    }
    // Writing left the file position at the end, where a read would give no bytes.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char bytes[64];
    DWORD read = 0;
    ReadFile(file, bytes, sizeof bytes, &read, nullptr);
    CloseHandle(file);
    DeleteFileW(path.c_str());
    EXPECT_EQ(std::string(bytes, read),
        "Gr\xC3\xBC\xC3\x9F"
        "e");
}

struct TWholeCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string bytes;
    std::size_t whole;
};

class WholeUtf8Test : public testing::TestWithParam<TWholeCase> { };

TEST_P(WholeUtf8Test, EndsOnAWholeCharacter)
{
    EXPECT_EQ(WholeUtf8Length(GetParam().bytes), GetParam().whole);
}

// A cut character is left out, so "a\xE3\x82" gives 1, but bytes that no later byte could complete
// count as whole: "a\xFF" gives 2.
INSTANTIATE_TEST_SUITE_P(Pieces, WholeUtf8Test,
    testing::Values(TWholeCase{"Empty", "", 0}, TWholeCase{"Ascii", "abc", 3},
        TWholeCase{"WholeTwoBytes", "a\xC3\xA9", 3}, TWholeCase{"CutTwoBytes", "a\xC3", 1},
        TWholeCase{"CutThreeBytes", "a\xE3\x82", 1}, TWholeCase{"CutFourBytes", "a\xF0\x9F\x97", 1},
        TWholeCase{"WholeFourBytes", "\xF0\x9F\x97\xBA", 4}, TWholeCase{"StrayContinuation", "a\xA9", 2},
        TWholeCase{"NotUtf8", "a\xFF", 2}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
