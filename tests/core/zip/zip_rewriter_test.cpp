/*
 * Rewrites fixture archives held in memory and checks the result by opening it again. The
 * parameterised tests run once for each name in kArchives: they open the fixture, send the rewrite
 * to a string sink, and compare the new archive's members with the old one's. Some go through
 * RewriteArchive in one call, others drive TZipWriter member by member, where each member must go
 * out once before Finish. The remaining tests feed in failing sinks, unreadable content, wrong
 * member numbers and misleading end records, and expect a particular error for each. Where
 * TAVORINE_UNZIP is defined, that program also tests rewritten archives.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/zip/zip_archive.h"
#include "core/zip/zip_format.h"
#include "core/zip/zip_rewriter.h"
#include "core/zip/zip_stream.h"
#include "tests/core/zip/zip_test_support.h"
#include "tests/support/scratch_folder.h"

using namespace zip_format;

namespace {

// Every archive that opens; each is rewritten whole, and with each of its members replaced.
const std::vector<std::string> kArchives{
    "pocket_query.zip",
    "infozip_comment.zip",
    "infozip_streamed.zip",
    "infozip_zip64.zip",
    "infozip_stored.zip",
    "infozip_codepage_name.zip",
    "python_comments.zip",
    "python_streamed.zip",
    "python_dotdot_name.zip",
    "unsigned_descriptors.zip",
};

// Uses EXPECT because ASSERT needs a function that returns void. After a failure the caller still
// gets the bytes written so far, and its own checks go on with those.
std::string Rewrite(const TZipArchive& archive, const std::vector<TZipReplacement>& replacements)
{
    TStringSink out;
    EXPECT_EQ(RewriteArchive(archive, replacements, out), TZipError::None);
    return out.bytes;
}

// Info-ZIP's own test of every member's data against its records.
void ExpectUnzipPasses(const std::string& bytes)
{
#ifdef TAVORINE_UNZIP
    // The program reads a file and not a pipe, so the bytes go to a scratch folder first.
    TScratchFolder scratch;
    const std::string path = scratch / "rewritten.zip";
    WriteBytes(path, bytes);
    // The quotes keep a path with spaces together as one shell argument. unzip exits with 1 even
    // for a mere warning, so comparing with 0 below lets no warning pass.
    const std::string command = std::string(TAVORINE_UNZIP) + " -tqq '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
#else
    (void)bytes;
#endif
}

class ZipRewrite : public testing::TestWithParam<std::string> { };

// Comparing whole files also covers what the member checks below don't look at, such as the end
// record and any bytes between records.
TEST_P(ZipRewrite, NothingReplacedGivesTheSameBytes)
{
    const std::string bytes = ZipFixture(GetParam());
    TZipMemorySource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), TZipError::None);
    EXPECT_TRUE(SameBytes(Rewrite(archive, {}), bytes));
}

TEST_P(ZipRewrite, ReplacedMemberInflatesToItsNewBytesAndTheOthersStayAsTheyLay)
{
    const std::string bytes = ZipFixture(GetParam());
    TZipMemorySource source(bytes);
    TZipArchive before;
    ASSERT_EQ(before.Open(source), TZipError::None);

    // One member is replaced per round, always starting from the original archive, so a failure
    // points to the member named in the trace.
    for (std::size_t replaced = 0; replaced < before.Members().size(); ++replaced) {
        SCOPED_TRACE("member " + std::to_string(replaced));
        TStringSink old_content;
        ASSERT_EQ(before.Inflate(replaced, old_content), TZipError::None);
        // A rating in every description, as a rewrite puts it: longer than before.
        std::string new_content = old_content.bytes;
        // "<desc>" is 6 characters, so the rating lands just behind the tag: "<desc>Oak" becomes
        // "<desc>(4.5) Oak". The inserted text holds no tag itself, so searching on from at + 1
        // finds the next description and the loop ends.
        for (std::size_t at = new_content.find("<desc>"); at != std::string::npos;
             at = new_content.find("<desc>", at + 1))
            new_content.insert(at + 6, "(4.5) ");
        // Changes the content even of a member without descriptions, so old data left in place
        // would be noticed.
        new_content += "rated\n";
        TZipMemorySource content(new_content);

        // The replacement holds only a pointer, so `content` has to live until the rewrite
        // returns.
        const std::string written = Rewrite(before, {{replaced, &content}});
        TZipMemorySource written_source(written);
        TZipArchive after;
        ASSERT_EQ(after.Open(written_source), TZipError::None);
        EXPECT_EQ(after.Comment(), before.Comment());
        ASSERT_EQ(after.Members().size(), before.Members().size());
        for (std::size_t i = 0; i < before.Members().size(); ++i) {
            const TZipMember& old_member = before.Members()[i];
            const TZipMember& new_member = after.Members()[i];
            EXPECT_EQ(new_member.name, old_member.name);
            EXPECT_EQ(new_member.comment, old_member.comment);
            EXPECT_EQ(new_member.modifiedTime, old_member.modifiedTime);
            EXPECT_EQ(new_member.modifiedDate, old_member.modifiedDate);
            EXPECT_EQ(new_member.externalAttributes, old_member.externalAttributes);
            EXPECT_EQ(new_member.versionMadeBy, old_member.versionMadeBy);
            EXPECT_EQ(new_member.descriptor, old_member.descriptor);
            TStringSink inflated;
            ASSERT_EQ(after.Inflate(i, inflated), TZipError::None);
            if (i == replaced) {
                EXPECT_TRUE(SameBytes(inflated.bytes, new_content));
                // The replaced member is expected to come out deflated, whatever method it had
                // before.
                EXPECT_EQ(new_member.method, kMethodDeflated);
                // Only the length is compared: a ZIP64 extra field holds sizes, and those may
                // change with the content.
                EXPECT_EQ(new_member.centralExtra.size(), old_member.centralExtra.size());
            } else {
                // Each record is cut out at its own archive's offsets, because members behind a
                // replaced one move when its length changes.
                EXPECT_TRUE(SameBytes(RawRecord(written, new_member), RawRecord(bytes, old_member)));
                EXPECT_EQ(new_member.centralExtra, old_member.centralExtra);
            }
        }
        ExpectUnzipPasses(written);
    }
}

TEST_P(ZipRewrite, EveryMemberReplacedByNothing)
{
    const std::string bytes = ZipFixture(GetParam());
    TZipMemorySource source(bytes);
    TZipArchive before;
    ASSERT_EQ(before.Open(source), TZipError::None);
    // One source serves for every member. Reads name their position, so sharing it leaves no read
    // position behind for the next member.
    TZipMemorySource empty("");
    std::vector<TZipReplacement> replacements;
    for (std::size_t i = 0; i < before.Members().size(); ++i)
        replacements.push_back({i, &empty});

    const std::string written = Rewrite(before, replacements);
    TZipMemorySource written_source(written);
    TZipArchive after;
    ASSERT_EQ(after.Open(written_source), TZipError::None);
    for (std::size_t i = 0; i < after.Members().size(); ++i) {
        TStringSink inflated;
        EXPECT_EQ(after.Inflate(i, inflated), TZipError::None);
        EXPECT_TRUE(inflated.bytes.empty());
    }
    ExpectUnzipPasses(written);
}

// Test names may hold only letters, digits and underscores, so the name is cut at the first dot:
// "pocket_query.zip" gives "pocket_query". Names must stay distinct after the cut. Parameterised
// tests of ZipRewrite defined further down run with these archives too.
INSTANTIATE_TEST_SUITE_P(Fixtures, ZipRewrite, testing::ValuesIn(kArchives),
    [](const testing::TestParamInfo<std::string>& info) { return info.param.substr(0, info.param.find('.')); });

TEST(ZipRewriteFaults, OutputThatFillsUpFailsTheRewriteAtEveryPoint)
{
    const std::string bytes = ZipFixture("python_comments.zip");
    TZipMemorySource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), TZipError::None);
    const std::string new_content = ZipFixture("waypoints.gpx");
    TZipMemorySource content(new_content);
    // A run without limits gives the full length. Each budget below is smaller than that, so at
    // least one write must be refused: for 1000 bytes the budgets would be 0, 7, 14 and so on up
    // to 994.
    const std::string whole = Rewrite(archive, {{0, &content}});
    for (std::size_t budget = 0; budget < whole.size(); budget += 7) {
        TFullSink full(budget);
        EXPECT_EQ(RewriteArchive(archive, {{0, &content}}, full), TZipError::WriteFailed) << budget;
        // The sink takes a write whole or not at all, so it may end with fewer bytes than the
        // budget. A refusal leaves the budget as it was, and a later, smaller write could still
        // succeed; the rewrite must report the failure all the same.
        EXPECT_LE(full.bytes.size(), budget);
    }
}

TEST(ZipRewriteFaults, ReplacementThatCannotBeReadFailsTheRewrite)
{
    // Claims 5000 bytes but fails every read. The size must not be zero, or a rewrite could finish
    // without needing a read.
    class TUnreadable : public TZipSource {
    public:
        std::uint64_t Size() const override { return 5000; }
        bool ReadAt(std::uint64_t, char*, std::size_t) override { return false; }
    } unreadable;
    const std::string bytes = ZipFixture("pocket_query.zip");
    TZipMemorySource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), TZipError::None);
    TStringSink out;
    EXPECT_EQ(RewriteArchive(archive, {{1, &unreadable}}, out), TZipError::ReadFailed);
}

TEST(ZipRewriteFaults, ReplacementOfNoMemberIsRefused)
{
    const std::string bytes = ZipFixture("pocket_query.zip");
    TZipMemorySource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), TZipError::None);
    TZipMemorySource content("x");
    TStringSink out;
    // Members count from 0 and this archive has two, so 2 is the first number past the end.
    EXPECT_EQ(RewriteArchive(archive, {{2, &content}}, out), TZipError::BadRecord);
    // Naming one member twice is refused too, even though both entries are valid by themselves.
    EXPECT_EQ(RewriteArchive(archive, {{0, &content}, {0, &content}}, out), TZipError::BadRecord);
    // Both calls share this sink, so an empty one shows that the replacements are checked before
    // the first byte goes out.
    EXPECT_TRUE(out.bytes.empty());
}

// A member can go out after the others, from what their rewrites did: its local record is written
// last, while the directory keeps the archive's order, and every reader finds the same members.
TEST_P(ZipRewrite, MemberWrittenLastKeepsItsPlaceInTheDirectory)
{
    const std::string bytes = ZipFixture(GetParam());
    TZipMemorySource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), TZipError::None);
    const std::size_t count = archive.Members().size();
    const std::string new_content = "<gpx>written last</gpx>\r\n";
    TStringSink out;
    TZipWriter writer(archive, out);
    // Copies everything but member 0. In an archive of one member the loop does nothing, and the
    // late write is the only one.
    for (std::size_t i = 1; i < count; ++i)
        ASSERT_EQ(writer.Copy(i), TZipError::None) << i;
    ASSERT_TRUE(writer.Pending(0));
    // The content comes from a callback that runs during the write, so it can depend on members
    // already written. The callback turns a refused write into an error for the writer to pass on.
    ASSERT_EQ(writer.Write(0,
                  [&](TZipSink& sink) {
                      return sink.Write(new_content.data(), new_content.size()) ? TZipError::None
                                                                                : TZipError::WriteFailed;
                  }),
        TZipError::None);
    ASSERT_EQ(writer.Finish(), TZipError::None);
    // The writer's count covers the directory and end record as well, since it is read after
    // Finish.
    EXPECT_EQ(writer.Written(), out.bytes.size());

    TZipMemorySource rewritten_source(out.bytes);
    TZipArchive rewritten;
    ASSERT_EQ(rewritten.Open(rewritten_source), TZipError::None);
    ASSERT_EQ(rewritten.Members().size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(rewritten.Members()[i].name, archive.Members()[i].name) << i;
        TStringSink inflated;
        ASSERT_EQ(rewritten.Inflate(i, inflated), TZipError::None) << i;
        if (i == 0) {
            EXPECT_EQ(inflated.bytes, new_content);
            // Member count - 1 was the last one copied, so member 0 must lie behind it. With a
            // single member there is nothing to compare.
            if (count > 1)
                EXPECT_GT(rewritten.Members()[0].localHeaderOffset, rewritten.Members()[count - 1].localHeaderOffset);
        } else {
            TStringSink original;
            ASSERT_EQ(archive.Inflate(i, original), TZipError::None);
            EXPECT_EQ(inflated.bytes, original.bytes) << i;
        }
    }
    ExpectUnzipPasses(out.bytes);
}

TEST(ZipWriterOrder, EveryMemberMustBeWrittenOnceBeforeTheDirectory)
{
    const std::string bytes = ZipFixture("pocket_query.zip");
    TZipMemorySource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), TZipError::None);
    TStringSink out;
    TZipWriter unfinished(archive, out);
    ASSERT_EQ(unfinished.Copy(0), TZipError::None);
    // Member 1 was neither copied nor written, so no directory can be made.
    EXPECT_EQ(unfinished.Finish(), TZipError::BadRecord);
    TZipWriter twice(archive, out);
    ASSERT_EQ(twice.Copy(1), TZipError::None);
    EXPECT_EQ(twice.Copy(1), TZipError::BadRecord);
    // The error sticks.
    EXPECT_EQ(twice.Copy(0), TZipError::BadRecord);
}

// The same archive with `comment` as its comment.
std::string WithComment(std::string bytes, const std::string& comment)
{
    // Takes the last signature, so `bytes` must not already have one in its comment.
    const std::size_t end = bytes.rfind(std::string_view("PK\x05\x06", 4));
    bytes.resize(end + kEndSize);
    // The end record keeps its comment's length in 16 bits at offset 20, and it must match what is
    // appended: 28 for the plain comment used below. Longer than 65535 would be cut by the cast.
    Set16(bytes, end + 20, static_cast<std::uint16_t>(comment.size()));
    return bytes + comment;
}

// A second end record in the comment makes readers that search from the front, or that take the
// first signature from the back, see other members than we do: such a zip is refused.
TEST(ZipTwoEnds, EndRecordHiddenInTheCommentIsRefused)
{
    const std::string bytes = ZipFixture("pocket_query.zip");
    const std::string real_end = bytes.substr(bytes.rfind(std::string_view("PK\x05\x06", 4)), kEndSize);
    struct TCase {
        const char* name;
        std::string comment;
    };
    const TCase cases[] = {
        {"a whole record that ends the file", real_end},
        {"a record inside the text", "Pocket query " + real_end + " of 1234567"},
        {"the bare signature", std::string("x PK\x05\x06 y", 8)},
    };
    for (const TCase& c : cases) {
        const std::string hiding = WithComment(bytes, c.comment);
        TZipMemorySource source(hiding);
        TZipArchive archive;
        EXPECT_EQ(archive.Open(source), TZipError::TwoEnds) << c.name;
    }
    // The printed digits 5 and 6 are not the bytes 5 and 6, so this is no signature. It also shows
    // that WithComment itself leaves an archive that opens.
    const std::string plain = WithComment(bytes, "Pocket query 1234567, PK 5 6");
    TZipMemorySource source(plain);
    TZipArchive archive;
    EXPECT_EQ(archive.Open(source), TZipError::None);
}

} // namespace
