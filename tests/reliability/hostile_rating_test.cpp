// tavorine-cli rates a well-formed pocket query with ratings that a service may send but a GPX
// file may not hold: control characters, bytes that are not UTF-8, a character cut in two by
// the 20-byte limit of a rating. Whatever arrives, the rewritten file must still be read by a
// real XML parser (libxml2's xmllint) and by GPSBabel, with every one of its waypoints, and
// each rating must keep what the file may hold of it.

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/reliability/cli_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUpdated = "GPX File updated with ratings";
constexpr int kCaches = 40;
constexpr int kHangLimitMs = 60000;
constexpr const char* kSetupHint = "; scripts/setup.sh installs it";

struct TToolOutcome {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

TToolOutcome RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    TToolOutcome outcome;
    outcome.started = process.waitForStarted(30000);
    if (!outcome.started)
        return outcome;
    process.waitForFinished(kHangLimitMs);
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        ++count;
    return count;
}

struct THostileRatingCase {
    const char* title;
    QByteArray rating;    // as the service sends it
    std::string encoding; // as the file declares it
    std::string written;  // what the file must hold of it
};

void PrintTo(const THostileRatingCase& c, std::ostream* out)
{
    *out << c.title;
}

const std::string kSevenStars = "★★★★★★★"; // 21 bytes, one more than a rating keeps

const THostileRatingCase kCases[] = {
    // What the service sends every day comes out as it came.
    {"Decimal", "4.5", "utf-8", "4.5"},
    {"Stars", "★★★", "utf-8", "★★★"},
    // Control characters.
    {"StartOfHeading",
        "\x01"
        "4",
        "utf-8", "4"},
    {"EscapeSequence", "4\x1b[1m5", "utf-8", "4[1m5"},
    {"NothingButControls", "\x01\x02\x1b", "utf-8", ""},
    // Not UTF-8.
    {"ByteFF", "4\xff", "utf-8", "4"},
    {"LeadByteAlone",
        "\xc3"
        "5",
        "utf-8", "5"},
    {"OverlongSlash",
        "\xc0\xaf"
        "2",
        "utf-8", "2"},
    {"Surrogate",
        "\xed\xa0\x80"
        "3",
        "utf-8", "3"},
    {"NotACharacter",
        "\xef\xbf\xbe"
        "1",
        "UTF-8", "1"},
    // Cut at 20 bytes in the middle of the seventh star.
    {"CutStar", QByteArray::fromStdString(kSevenStars), "utf-8", "★★★★★★"},
    // A file in a single-byte code page keeps its high bytes and the byte cut, but no control.
    {"Windows1252Accent",
        "\xe9\x01"
        "4",
        "windows-1252",
        "\xe9"
        "4"},
    {"Windows1252CutStar", QByteArray::fromStdString(kSevenStars), "windows-1252", kSevenStars.substr(0, 20)},
    // An ASCII file has no place for a byte above 0x7F: parsers refuse the whole file for one.
    {"AsciiStars", "4 ★★★", "US-ASCII", "4 "},
    {"AsciiAccent",
        "\xe9\x01"
        "4",
        "ascii", "4"},
};

class HostileRatingTest : public testing::TestWithParam<THostileRatingCase> {
protected:
    HostileRatingTest()
    {
        for (const fs::path& folder : {gpx_folder(), work_folder(), temporary_folder()})
            fs::create_directories(folder);
    }

    fs::path gpx_folder() const { return scratch_.path() / "gpx"; }
    fs::path work_folder() const { return scratch_.path() / "work"; }
    fs::path temporary_folder() const { return scratch_.path() / "tmp"; }
    std::string gpx_path() const { return (gpx_folder() / "caches.gpx").string(); }

    TCliOutcome RateWithFrontPlacement()
    {
        TCliRun run;
        run.arguments = {QStringLiteral("--beginning"), QString::fromStdString(gpx_path())};
        run.workingFolder = QString::fromStdString(work_folder().string());
        run.environment = CliEnvironment(service_.Url(), QString::fromStdString(temporary_folder().string()));
        run.hangLimitMs = kHangLimitMs;
        return RunCli(run);
    }

    // The file as an XML parser sees it: nothing when it is well-formed, else the parser's words.
    std::string XmlErrors() const
    {
        const TToolOutcome lint
            = RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QString::fromStdString(gpx_path())});
        if (!lint.started)
            return std::string("xmllint (libxml2-utils) did not start") + kSetupHint;
        if (lint.exitCode != 0 || !lint.err.isEmpty())
            return "exit " + std::to_string(lint.exitCode) + ": " + lint.err.toStdString();
        return {};
    }

    // The waypoints GPSBabel reads from the file, one line each; -1 when it refuses the file.
    int GpsBabelWaypoints() const
    {
        const TToolOutcome babel = RunTool(QStringLiteral("gpsbabel"),
            {QStringLiteral("-i"), QStringLiteral("gpx"), QStringLiteral("-f"), QString::fromStdString(gpx_path()),
                QStringLiteral("-o"), QStringLiteral("csv"), QStringLiteral("-F"), QStringLiteral("-")});
        EXPECT_TRUE(babel.started) << "gpsbabel did not start" << kSetupHint;
        if (babel.exitCode != 0)
            return -1;
        return static_cast<int>(babel.out.count('\n'));
    }

    TScratchFolder scratch_;
    TScriptedRatingService service_;
};

TEST_P(HostileRatingTest, FileStaysWellFormedWithEveryWaypoint)
{
    const THostileRatingCase& c = GetParam();
    std::string original = PocketQuery(kCaches, 1600);
    const std::string declared = "encoding=\"utf-8\"";
    original.replace(original.find(declared), declared.size(), "encoding=\"" + c.encoding + "\"");
    WriteBytes(gpx_path(), original);
    // The file is sound before the run, so whatever breaks it was the run.
    ASSERT_EQ(XmlErrors(), "");
    ASSERT_EQ(GpsBabelWaypoints(), 2 * kCaches);

    service_.rating = c.rating.toStdString();
    const TCliOutcome outcome = RateWithFrontPlacement();
    ASSERT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(Messages(outcome), std::vector<std::string>{kUpdated});

    // Each cache's description and name, the CDATA descriptions among them, carry the rating.
    const std::string rewritten = ReadBytes(gpx_path());
    EXPECT_EQ(Occurrences(rewritten, "(" + c.written + ") Cache "), 2u * kCaches);
    EXPECT_EQ(XmlErrors(), "");
    EXPECT_EQ(GpsBabelWaypoints(), 2 * kCaches);
}

INSTANTIATE_TEST_SUITE_P(Ratings, HostileRatingTest, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<THostileRatingCase>& info) { return std::string(info.param.title); });

} // namespace
