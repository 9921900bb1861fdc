/*
 * Tests the zip reader on sample archives: what Open accepts or refuses, what it reports of the
 * archive and its members, and what Inflate and Verify give for the data. Readable archives must
 * return names, comments and contents byte for byte. Damaged ones are made in memory from a
 * readable archive, and their expected results separate faults that stop Open from faults that
 * show only when a member's data is checked. The remaining tests cover cut archives, size bounds,
 * sinks that refuse data, and reading from a file instead of memory.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/file_layer.h"
#include "core/zip/zip_archive.h"
#include "core/zip/zip_format.h"
#include "core/zip/zip_stream.h"
#include "tests/core/zip/zip_test_support.h"

using namespace zip_format;

namespace {

struct TExpectedMember {
    std::string name;
    std::string contentFile; // in tests/data/zip; empty for a literal content
    std::string content;
    // Whether the member must report its name as UTF-8; the expected name is written in raw bytes
    // either way.
    bool utf8 = false;
    std::string comment;
};

struct TReadableCase {
    const char* archive;
    std::vector<TExpectedMember> members;
    std::string comment;
    // This and the two fields below are expected of every member of the archive, so members that
    // differ in them do not fit in one case.
    TZipDescriptor descriptor = TZipDescriptor::None;
    std::uint16_t method = kMethodDeflated;
    bool zip64 = false;
};

TExpectedMember Gpx(std::string name, std::string file)
{
    return {std::move(name), std::move(file), "", false, ""};
}

// The two members of a pocket query, as the site names them.
std::vector<TExpectedMember> PocketQuery()
{
    return {Gpx("1234567.gpx", "caches.gpx"), Gpx("1234567-wpts.gpx", "waypoints.gpx")};
}

TReadableCase Case(const char* archive, std::vector<TExpectedMember> members, std::string comment = "",
    TZipDescriptor descriptor = TZipDescriptor::None, std::uint16_t method = kMethodDeflated, bool zip64 = false)
{
    return {archive, std::move(members), std::move(comment), descriptor, method, zip64};
}

// The table is built at the first call and then kept. Caf\xe9.gpx has one byte for its accented
// letter and is not marked as UTF-8, while M\xc3\xbchle.txt has two bytes and the mark; both must
// come back as written. The name ../../x.gpx is also returned unchanged, so code that makes a path
// from a member name must not expect the reader to have altered it.
const std::vector<TReadableCase>& ReadableCases()
{
    static const std::vector<TReadableCase> cases{
        Case("pocket_query.zip", PocketQuery()),
        Case("infozip_comment.zip", PocketQuery(), "Pocket query 1234567"),
        Case("infozip_streamed.zip", PocketQuery(), "", TZipDescriptor::Signed),
        Case("infozip_zip64.zip", PocketQuery(), "", TZipDescriptor::None, kMethodDeflated, true),
        Case("infozip_stored.zip", PocketQuery(), "", TZipDescriptor::None, kMethodStored),
        Case("infozip_codepage_name.zip", {Gpx("Caf\xe9.gpx", "caches.gpx")}),
        Case("python_comments.zip",
            {{"1234567.gpx", "caches.gpx", "", false, "the caches"},
                {"1234567-wpts.gpx", "waypoints.gpx", "", false, "their waypoints"},
                {"M\xc3\xbchle.txt", "", "not a GPX file\n", true, ""}},
            "made by zipfile"),
        Case("python_streamed.zip", PocketQuery(), "", TZipDescriptor::Signed),
        Case("python_dotdot_name.zip", {Gpx("../../x.gpx", "caches.gpx"), Gpx("1234567.gpx", "caches.gpx")}),
        Case("unsigned_descriptors.zip", PocketQuery(), "", TZipDescriptor::Plain),
    };
    return cases;
}

class ReadableArchive : public testing::TestWithParam<TReadableCase> { };

TEST_P(ReadableArchive, GivesEveryMemberWithItsNameAndBytes)
{
    const TReadableCase& expected = GetParam();
    const std::string bytes = ZipFixture(expected.archive);
    TZipMemorySource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), TZipError::None);

    EXPECT_EQ(archive.Comment(), expected.comment);
    EXPECT_EQ(archive.End().zip64, expected.zip64);
    // The loop below indexes Members() by the expected list, so a different count must end the
    // test here.
    ASSERT_EQ(archive.Members().size(), expected.members.size());
    for (std::size_t i = 0; i < expected.members.size(); ++i) {
        const TZipMember& member = archive.Members()[i];
        const TExpectedMember& want = expected.members[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(member.name, want.name);
        EXPECT_EQ(member.comment, want.comment);
        EXPECT_EQ(member.utf8Name(), want.utf8);
        EXPECT_EQ(member.descriptor, expected.descriptor);
        EXPECT_EQ(member.method, expected.method);
        EXPECT_EQ(member.zip64Uncompressed, expected.zip64);
        TStringSink sink;
        ASSERT_EQ(archive.Inflate(i, sink), TZipError::None);
        EXPECT_TRUE(SameBytes(sink.bytes, want.contentFile.empty() ? want.content : ZipFixture(want.contentFile)));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadableArchive, testing::ValuesIn(ReadableCases()),
    [](const testing::TestParamInfo<TReadableCase>& info) {
        // Test names may hold only letters, digits and underscores, so the name is cut at its
        // first dot: pocket_query.zip becomes pocket_query.
        std::string name = info.param.archive;
        return name.substr(0, name.find('.'));
    });

// Archives as other programs write them that are refused, with the reason.
struct TRefusedCase {
    const char* archive;
    TZipError error;
};

class RefusedArchive : public testing::TestWithParam<TRefusedCase> { };

TEST_P(RefusedArchive, IsRefusedWithItsReason)
{
    const std::string bytes = ZipFixture(GetParam().archive);
    TZipMemorySource source(bytes);
    TZipArchive archive;
    EXPECT_EQ(archive.Open(source), GetParam().error);
    // A refused archive shows no members, so there is nothing for a caller to go on with.
    EXPECT_TRUE(archive.Members().empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RefusedArchive,
    testing::Values(TRefusedCase{"infozip_encrypted.zip", TZipError::Encrypted},
        TRefusedCase{"infozip_split_last_part.zip", TZipError::MultiDisk},
        TRefusedCase{"python_bzip2.zip", TZipError::UnsupportedMethod},
        TRefusedCase{"overlap_shared_record.zip", TZipError::Overlap}, TRefusedCase{"caches.gpx", TZipError::NotAZip}),
    [](const testing::TestParamInfo<TRefusedCase>& info) {
        std::string name = info.param.archive;
        return name.substr(0, name.find('.'));
    });

// The pocket query with one thing changed, and what that must give: refused when opened, or
// when the member is checked.
struct TDamageCase {
    const char* name;
    const char* archive;
    std::function<void(std::string&)> damage;
    // When this is not None, the member is not checked and verifyError plays no part.
    TZipError openError;
    TZipError verifyError; // of member 0, when the archive opens
};

// The delta is signed so that a field can also be lowered: 500 with -10 becomes 490. The cast
// brings the result back to the 32 bits of the field.
void AddTo32(std::string& bytes, std::size_t at, std::int64_t delta)
{
    Set32(bytes, at, static_cast<std::uint32_t>(Get32(bytes, at) + delta));
}

const std::vector<TDamageCase>& DamageCases()
{
    // Offsets count from the start of a record. The central record has its flags at 8, method at
    // 10, CRC at 16, compressed size at 20, full size at 24, extra length at 30 and disk at 34.
    // The local record has flags at 6, method at 8, CRC at 14, the two sizes at 18 and 22, and the
    // name at 30.
    static const std::vector<TDamageCase> cases{
        {"central_crc_differs_from_local", "pocket_query.zip",
            [](std::string& b) { AddTo32(b, CentralRecordAt(b, 0) + 16, 1); }, TZipError::CrcMismatch, TZipError::None},
        {"both_crcs_differ_from_data", "pocket_query.zip",
            [](std::string& b) {
                // Both records get the same wrong CRC, so they agree and Open has nothing to
                // object to; only the inflated data can show it.
                AddTo32(b, CentralRecordAt(b, 0) + 16, 1);
                AddTo32(b, LocalRecordAt(b, 0) + 14, 1);
            },
            TZipError::None, TZipError::CrcMismatch},
        {"both_sizes_larger_than_data", "pocket_query.zip",
            [](std::string& b) {
                // With one byte more in both records, the data ends before the stated size is
                // reached.
                AddTo32(b, CentralRecordAt(b, 0) + 24, 1);
                AddTo32(b, LocalRecordAt(b, 0) + 22, 1);
            },
            TZipError::None, TZipError::SizeMismatch},
        {"both_sizes_smaller_than_data", "pocket_query.zip",
            [](std::string& b) {
                // With one byte less in both records, the data goes on past the stated size.
                AddTo32(b, CentralRecordAt(b, 0) + 24, -1);
                AddTo32(b, LocalRecordAt(b, 0) + 22, -1);
            },
            TZipError::None, TZipError::SizeMismatch},
        {"compressed_size_cuts_the_data", "pocket_query.zip",
            [](std::string& b) {
                // The deflate stream loses its last 10 bytes and so never reaches its end, which
                // counts as bad data and not as a wrong size.
                AddTo32(b, CentralRecordAt(b, 0) + 20, -10);
                AddTo32(b, LocalRecordAt(b, 0) + 18, -10);
            },
            TZipError::None, TZipError::BadData},
        {"local_size_differs", "pocket_query.zip", [](std::string& b) { AddTo32(b, LocalRecordAt(b, 0) + 22, 1); },
            TZipError::SizeMismatch, TZipError::None},
        {"descriptor_crc_differs", "python_streamed.zip",
            [](std::string& b) { AddTo32(b, CentralRecordAt(b, 0) + 16, 1); }, TZipError::CrcMismatch, TZipError::None},
        {"descriptor_size_differs", "python_streamed.zip",
            [](std::string& b) { AddTo32(b, CentralRecordAt(b, 0) + 24, 1); }, TZipError::SizeMismatch,
            TZipError::None},
        {"stored_sizes_disagree", "infozip_stored.zip",
            [](std::string& b) { AddTo32(b, CentralRecordAt(b, 0) + 20, -1); }, TZipError::SizeMismatch,
            TZipError::None},
        {"stored_data_runs_into_the_directory", "infozip_stored.zip",
            [](std::string& b) {
                // Both sizes in both records grow by 8, so they still agree and the overlap alone
                // is left to find. Member 1 is the last one, and its data now reaches into the
                // directory that follows.
                for (std::size_t at : {CentralRecordAt(b, 1) + 20, CentralRecordAt(b, 1) + 24, LocalRecordAt(b, 1) + 18,
                         LocalRecordAt(b, 1) + 22})
                    AddTo32(b, at, 8);
            },
            TZipError::Overlap, TZipError::None},
        {"central_encryption_flag", "pocket_query.zip",
            [](std::string& b) { b[CentralRecordAt(b, 1) + 8] |= kFlagEncrypted; }, TZipError::Encrypted,
            TZipError::None},
        {"local_encryption_flag", "pocket_query.zip",
            [](std::string& b) { b[LocalRecordAt(b, 1) + 6] |= kFlagEncrypted; }, TZipError::Encrypted,
            TZipError::None},
        {"aes_method", "pocket_query.zip", [](std::string& b) { Set16(b, CentralRecordAt(b, 0) + 10, kMethodAes); },
            TZipError::Encrypted, TZipError::None},
        {"local_name_differs", "pocket_query.zip", [](std::string& b) { b[LocalRecordAt(b, 1) + 30] = 'X'; },
            TZipError::BadRecord, TZipError::None},
        {"local_method_differs", "pocket_query.zip", [](std::string& b) { Set16(b, LocalRecordAt(b, 1) + 8, 0); },
            TZipError::BadRecord, TZipError::None},
        {"member_on_another_disk", "pocket_query.zip", [](std::string& b) { Set16(b, CentralRecordAt(b, 1) + 34, 1); },
            TZipError::MultiDisk, TZipError::None},
        {"end_on_another_disk", "pocket_query.zip",
            [](std::string& b) { Set16(b, b.rfind(std::string_view("PK\x05\x06", 4)) + 4, 1); }, TZipError::MultiDisk,
            TZipError::None},
        {"zip64_end_on_another_disk", "infozip_zip64.zip",
            [](std::string& b) { Set32(b, b.rfind(std::string_view("PK\x06\x07", 4)) + 16, 2); }, TZipError::MultiDisk,
            TZipError::None},
        {"directory_offset_moved", "pocket_query.zip",
            [](std::string& b) { AddTo32(b, b.rfind(std::string_view("PK\x05\x06", 4)) + 16, 1); },
            TZipError::BadRecord, TZipError::None},
        {"fewer_entries_than_records", "pocket_query.zip",
            [](std::string& b) {
                // The end record counts the entries twice, for this disk and in total. Both become
                // 1 so that they agree, and the directory's second record is then one too many.
                const std::size_t end = b.rfind(std::string_view("PK\x05\x06", 4));
                Set16(b, end + 8, 1);
                Set16(b, end + 10, 1);
            },
            TZipError::BadRecord, TZipError::None},
        {"zip64_extra_missing", "infozip_zip64.zip", [](std::string& b) { Set16(b, CentralRecordAt(b, 0) + 30, 0); },
            TZipError::BadRecord, TZipError::None},
    };
    return cases;
}

class DamagedArchive : public testing::TestWithParam<TDamageCase> { };

TEST_P(DamagedArchive, IsRefusedWhereTheDamageShows)
{
    std::string bytes = ZipFixture(GetParam().archive);
    GetParam().damage(bytes);
    TZipMemorySource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), GetParam().openError);
    if (GetParam().openError == TZipError::None) {
        EXPECT_EQ(archive.Verify(0), GetParam().verifyError);
    }
}

INSTANTIATE_TEST_SUITE_P(PocketQuery, DamagedArchive, testing::ValuesIn(DamageCases()),
    [](const testing::TestParamInfo<TDamageCase>& info) { return info.param.name; });

TEST(ZipArchive, EveryCutOfAnArchiveIsRefusedAsTruncated)
{
    for (const char* name : {"pocket_query.zip", "infozip_zip64.zip", "python_comments.zip"}) {
        const std::string bytes = ZipFixture(name);
        // Four bytes hold the signature at the start of the file; shorter cuts are not tried. The
        // last cut is one byte short of the whole. In python_comments.zip that falls inside the
        // archive comment, so a full end record with a short comment must also count as truncated.
        for (std::size_t size = 4; size < bytes.size(); ++size) {
            TZipMemorySource source(std::string_view(bytes).substr(0, size));
            TZipArchive archive;
            ASSERT_EQ(archive.Open(source), TZipError::Truncated) << name << " cut to " << size << " bytes";
        }
    }
}

TEST(ZipArchive, BombIsStoppedAtItsStatedSize)
{
    // 16 MiB of zeros whose records all say 1000 bytes.
    const std::string bytes = ZipFixture("bomb_lying_size.zip");
    TZipMemorySource source(bytes);
    TZipArchive archive;
    ASSERT_EQ(archive.Open(source), TZipError::None);
    TStringSink sink;
    // Open passes because the records agree with each other. Inflate has to notice that the output
    // goes past 1000 bytes and must not hand the excess to the sink.
    EXPECT_EQ(archive.Inflate(0, sink), TZipError::SizeMismatch);
    EXPECT_LE(sink.bytes.size(), 1000u);
}

TEST(ZipArchive, MemberPastTheBoundIsRefusedBeforeAByteIsWritten)
{
    const std::string bytes = ZipFixture("pocket_query.zip");
    const std::string caches = ZipFixture("caches.gpx");
    const std::string waypoints = ZipFixture("waypoints.gpx");
    TZipMemorySource source(bytes);
    TZipArchive archive;
    TZipLimits limits;
    // One byte too small for member 0. Open still succeeds with this bound; the refusal comes from
    // Inflate, and member 1 can be inflated afterwards.
    limits.maxInflatedSize = caches.size() - 1;
    ASSERT_EQ(archive.Open(source, limits), TZipError::None);

    TStringSink refused;
    EXPECT_EQ(archive.Inflate(0, refused), TZipError::TooLarge);
    EXPECT_TRUE(refused.bytes.empty());
    // Guards the sample data: if the second member did not fit the bound either, the check after
    // this could not show that a smaller one is taken.
    ASSERT_LT(waypoints.size(), limits.maxInflatedSize);
    TStringSink taken;
    EXPECT_EQ(archive.Inflate(1, taken), TZipError::None);
    EXPECT_TRUE(SameBytes(taken.bytes, waypoints));
}

TEST(ZipArchive, DirectoryPastItsBoundIsRefused)
{
    const std::string bytes = ZipFixture("pocket_query.zip");
    TZipMemorySource source(bytes);
    TZipArchive archive;
    TZipLimits limits;
    // A central record has 46 fixed bytes before its name, so with names of 11 and 16 bytes this
    // directory takes at least 57 + 62 = 119 bytes.
    limits.maxCentralDirectorySize = 100;
    EXPECT_EQ(archive.Open(source, limits), TZipError::TooLarge);
}

TEST(ZipArchive, SinkThatRefusesEndsTheInflating)
{
    // One archive is deflated and one is stored, so the sink's refusal must come through for both
    // methods.
    for (const char* name : {"pocket_query.zip", "infozip_stored.zip"}) {
        const std::string bytes = ZipFixture(name);
        TZipMemorySource source(bytes);
        TZipArchive archive;
        ASSERT_EQ(archive.Open(source), TZipError::None);
        TFullSink full(100);
        EXPECT_EQ(archive.Inflate(0, full), TZipError::WriteFailed) << name;
    }
}

TEST(ZipArchive, ReadsFromAnOpenFile)
{
    const std::string bytes = ZipFixture("python_comments.zip");
    const std::string path = std::string(TAVORINE_ZIP_TEST_DATA) + "/python_comments.zip";
    // Declared before the source, so it is destroyed after it: the source is given only the raw
    // pointer and needs the file open while it reads.
    const TOwnedFile file(std::fopen(path.c_str(), "rb"));
    ASSERT_NE(file, nullptr);
    TZipFileSource source(file.get());
    ASSERT_TRUE(source.Valid());
    EXPECT_EQ(source.Size(), bytes.size());
    TZipArchive archive;
    EXPECT_EQ(archive.Open(source), TZipError::None);
    TStringSink sink;
    EXPECT_EQ(archive.Inflate(0, sink), TZipError::None);
    EXPECT_TRUE(SameBytes(sink.bytes, ZipFixture("caches.gpx")));
}

// A read that fails keeps the C library's words for why, for the message that names the zip.
TEST(ZipFileSourceTest, AFailedReadKeepsTheReason)
{
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "zip_source_write_only.zip";
    {
        // The temporary stream is closed at the end of this statement, so the 100 bytes are in the
        // file before it is opened again.
        std::ofstream(path, std::ios::binary) << std::string(100, 'x');
    }
    // Open for writing only: its size is known, every read of it fails.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.string().c_str(), "ab"), &std::fclose);
    ASSERT_NE(file, nullptr);
    TZipFileSource source(file.get());
    ASSERT_TRUE(source.Valid());
    EXPECT_EQ(source.FailureReason(), "");
    char data[10];
    // The 10 bytes asked for lie inside the 100, so it is the file's mode that makes the read fail
    // and not its range.
    EXPECT_FALSE(source.ReadAt(0, data, sizeof data));
    EXPECT_NE(source.FailureReason(), "");
}

} // namespace
