// One rewrite of a whole file, compared byte for byte with the file it must give. A case is a
// set of reference files of one name: NAME.gpx the input, NAME.ratings its waypoints' ratings
// (a line each: the code, one blank, the rating's bytes to the end of the line), and
// NAME.placementN.gpx the file the rewrite must give with placement N, for each placement
// the case pins. The test's argument is the path of a case without the endings. The old
// line-by-line rewrite must give the same file.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/gpx_rewriter.h"
#include "core/waypoints.h"
#include "tests/support/file_contents.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/reference_rewrite.h"
#include "tests/support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

using TRatings = std::vector<std::pair<std::string, std::string>>;

TRatings ReadRatings(const std::string& path)
{
    TRatings ratings;
    const std::string text = ReadBytes(path);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        const std::size_t blank = line.find(' ');
        ratings.emplace_back(std::string(line.substr(0, blank)),
            blank == std::string_view::npos ? std::string() : std::string(line.substr(blank + 1)));
    }
    return ratings;
}

class RewriteReferenceTest : public testing::Test {
public:
    explicit RewriteReferenceTest(std::string reference) : reference_(std::move(reference))
    {
        fs::create_directory(gpxFolder_);
        fs::create_directory(temporaryFolder_);
    }

    void TestBody() override
    {
        const std::string input = ReadBytes(reference_ + ".gpx");
        const TRatings ratings = ReadRatings(reference_ + ".ratings");
        int pinned = 0;
        // Beginning, end, and one that puts the ratings nowhere, by their stored numbers.
        const int placements[] = {0, 1, 2};
        for (const int placement : placements) {
            const std::string expected = reference_ + ".placement" + std::to_string(placement) + ".gpx";
            if (!fs::exists(expected))
                continue;
            ++pinned;
            SCOPED_TRACE("placement " + std::to_string(placement));
            const std::string reference = ReadBytes(expected);
            // With the layout that the scan noted, and with the rewrite reading the file for
            // itself; and the old line-by-line rewrite gives the same.
            for (const bool scanned : {true, false}) {
                SCOPED_TRACE(scanned ? "the scan's layout" : "the rewrite's own reading");
                EXPECT_TRUE(SameBytes(Rewrite(input, ratings, static_cast<TPlacement>(placement), scanned), reference));
            }
            EXPECT_TRUE(SameBytes(ReferenceRewrite(input, list_, static_cast<TPlacement>(placement)), reference));
            // Nothing may stay behind: neither beside the GPX file nor in the temporary folder.
            EXPECT_EQ(FolderEntries(gpxFolder_), std::vector<std::string>{"caches.gpx"});
            for (const auto& entry : fs::recursive_directory_iterator(temporaryFolder_))
                EXPECT_TRUE(entry.is_directory()) << entry.path();
        }
        EXPECT_GT(pinned, 0) << "no " << reference_ << ".placementN.gpx";
    }

private:
    // Scans a copy of the input, rates its waypoints as the service would and rewrites it.
    std::string Rewrite(const std::string& input, const TRatings& ratings, TPlacement placement, bool scanned)
    {
        const std::string gpx_path = (gpxFolder_ / "caches.gpx").string();
        WriteBytes(gpx_path, input);
        list_.Clear();
        TRecordingMessenger messenger;
        list_.LoadGpx(gpx_path, messenger);
        EXPECT_TRUE(messenger.messages.empty());
        for (const auto& [code, rating] : ratings)
            list_.SetRating(code, rating);
        const bool rewritten = scanned
            ? list_.WriteRatings(gpx_path, placement, temporaryFolder_.string(), messenger)
            : RewriteGpxWithRatings(gpx_path, placement, list_, temporaryFolder_.string(), messenger);
        EXPECT_TRUE(rewritten);
        EXPECT_TRUE(messenger.messages.empty());
        return ReadBytes(gpx_path);
    }

    TWaypoints list_;
    const std::string reference_;
    TScratchFolder scratch_;
    const fs::path gpxFolder_ = scratch_.path() / "gpx";
    // The system's temporary folder as the front end hands it in.
    const fs::path temporaryFolder_ = scratch_.path() / "tmp";
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " FOLDER/CASE (the reference files' path without their endings)\n";
        return 2;
    }
    const std::string reference = argv[1];
    testing::RegisterTest("RewriteReference", fs::path(reference).filename().string().c_str(), nullptr, nullptr,
        __FILE__, __LINE__, [reference]() -> testing::Test* { return new RewriteReferenceTest(reference); });
    return RUN_ALL_TESTS();
}
