#include "core/file_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "core/platform/file_layer.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

namespace {

// Reads in the order a rewrite makes them (front to back, short and long, up to and past the
// file's end) and in no order at all: each gives what a read of the file itself gives.
TEST(FileWindowTest, EveryReadGivesTheFilesBytes)
{
    TScratchFolder scratch;
    const auto path = scratch.path() / "file.gpx";
    std::string content;
    for (int i = 0; content.size() < 5000; ++i)
        content += "<line " + std::to_string(i) + ">\r\n";
    WriteBytes(path, content);
    const TOwnedFile file(OpenForReadingNoWait(path.string()));
    ASSERT_NE(file, nullptr);

    for (const std::size_t window_size :
        {std::size_t{1}, std::size_t{64}, std::size_t{1000}, TFileWindow::kDefaultSize}) {
        TFileWindow window(file.get(), window_size);
        ASSERT_TRUE(window.HasBuffer());
        std::mt19937 chance(static_cast<unsigned>(window_size));
        unsigned long long offset = 0;
        for (int read = 0; read < 2000; ++read) {
            // Mostly onwards from the last read, now and then anywhere.
            if (read % 10 == 9)
                offset = chance() % (content.size() + 20);
            const std::size_t size = chance() % 300;
            std::string got(size, '\0');
            const long long count = window.ReadAt(offset, got.data(), size);
            const std::string expected = offset < content.size() ? content.substr(offset, size) : std::string();
            ASSERT_EQ(count, static_cast<long long>(expected.size()))
                << "window " << window_size << ", offset " << offset << ", size " << size;
            EXPECT_EQ(got.substr(0, expected.size()), expected) << "window " << window_size << ", offset " << offset;
            offset += size;
            if (offset > content.size() + 20)
                offset = 0;
        }
    }
}

TEST(FileWindowTest, ReadOfAFileThatCannotBeReadFails)
{
    TFileWindow window(nullptr);
    char byte = 0;
    EXPECT_EQ(window.ReadAt(0, &byte, 1), -1);
}

// A read that fails keeps the system's words for why, for the message that names the file.
TEST(FileWindowTest, AFailedReadKeepsTheSystemsReason)
{
    TScratchFolder scratch;
    const auto path = scratch.path() / "file.gpx";
    WriteBytes(path, std::string(5000, 'x'));
    // Open for writing only: every read of it fails.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.string().c_str(), "ab"), &std::fclose);
    ASSERT_NE(file, nullptr);
    for (const std::size_t size : {std::size_t{10}, TFileWindow::kDefaultSize}) {
        TFileWindow window(file.get());
        EXPECT_EQ(window.FailureReason(), "");
        char data[TFileWindow::kDefaultSize / 2];
        EXPECT_EQ(window.ReadAt(0, data, std::min(size, sizeof data)), -1) << size;
        EXPECT_NE(window.FailureReason(), "") << size;
    }
}

} // namespace
