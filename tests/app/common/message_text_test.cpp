// The words of the messages that the ratings job names by id: each cause of a failed request in
// the user's words, and the second line that gives the address and the cause; the zip refusals,
// the program's own reasons for refusing a file, and the status texts.
#include "app/common/message_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/rated/zip_refusal.h"

namespace {

// Both the failures and the expected second lines take the address from here, so the two can't
// drift apart.
const std::string kAddress = "http://ratings.example/api.php";

// `name` becomes the suffix of the test's name, so it must be unique in the suite and hold only
// letters, digits and underscores. `words` is the whole expected English text.
struct TCauseCase {
    const char* name;
    THttpFailure failure;
    std::string words;
};

// Builds a failure that always carries the address; the other parts stay empty or 0 unless the
// case gives them. The certificate and TLS cases pass a host because their words name it, and the
// HttpStatus cases pass a status.
THttpFailure Failure(THttpFailureKind kind, std::string host = {}, int status = 0, std::string reasonPhrase = {})
{
    THttpFailure failure;
    failure.kind = kind;
    failure.address = kAddress;
    failure.host = std::move(host);
    failure.status = status;
    failure.reasonPhrase = std::move(reasonPhrase);
    return failure;
}

class CauseWordsTest : public testing::TestWithParam<TCauseCase> { };

TEST_P(CauseWordsTest, EachCauseHasItsWords)
{
    // The words hold the cause alone. Each failure here has an address, yet ConnectionRefused
    // gives just "Connection refused": putting the address in front is left to MessageText.
    EXPECT_EQ(FailureText(GetParam().failure), GetParam().words);
}

// A status without a reason phrase must end at the number: 503 gives "HTTP 503" with no trailing
// space. None gives an empty text, which lets a message leave out its cause.
INSTANTIATE_TEST_SUITE_P(Causes, CauseWordsTest,
    testing::Values(TCauseCase{"Refused", Failure(THttpFailureKind::ConnectionRefused), "Connection refused"},
        TCauseCase{"HostNotFound", Failure(THttpFailureKind::HostNotFound), "Host not found"},
        TCauseCase{"Status500", Failure(THttpFailureKind::HttpStatus, {}, 500, "Internal Server Error"),
            "HTTP 500 Internal Server Error"},
        TCauseCase{"StatusWithoutPhrase", Failure(THttpFailureKind::HttpStatus, {}, 503), "HTTP 503"},
        TCauseCase{"NoAnswer", Failure(THttpFailureKind::NoAnswer), "No answer in 30 seconds"},
        TCauseCase{"NotHttp", Failure(THttpFailureKind::NotHttpAddress), "Not an http address"},
        TCauseCase{"Untrusted", Failure(THttpFailureKind::CertificateUntrusted, "ratings.example"),
            "The certificate of ratings.example is not trusted"},
        TCauseCase{"WrongHost", Failure(THttpFailureKind::CertificateWrongHost, "ratings.example"),
            "The certificate of ratings.example is for another host"},
        TCauseCase{"Expired", Failure(THttpFailureKind::CertificateExpired, "ratings.example"),
            "The certificate of ratings.example has expired"},
        TCauseCase{"ConnectionFailed", Failure(THttpFailureKind::ConnectionFailed), "No connection to the service"},
        TCauseCase{
            "BrokenReply", Failure(THttpFailureKind::BrokenReply), "The answer was not one the program understands"},
        TCauseCase{"Relocations", Failure(THttpFailureKind::TooManyRelocations), "Too many redirections"},
        TCauseCase{
            "InsecureRelocation", Failure(THttpFailureKind::InsecureRelocation), "Redirected from https to plain http"},
        TCauseCase{"NotKept", Failure(THttpFailureKind::ReplyNotKept), "The answer could not be kept"},
        TCauseCase{"TlsFailed", Failure(THttpFailureKind::TlsFailed, "ratings.example"),
            "No secure connection to ratings.example"},
        TCauseCase{"NoFailure", Failure(THttpFailureKind::None), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every kind of failure has words but None: a new kind without a row would say nothing.
TEST(MessageTextTest, EveryFailureKindHasWords)
{
    // The loop walks the enum's numeric values from the one after None up to TlsFailed, so it
    // relies on these two being the ends of a range without gaps. A kind added behind TlsFailed is
    // covered only once the upper bound is moved to it. The host is passed for the kinds whose
    // words name one.
    for (int kind = static_cast<int>(THttpFailureKind::None) + 1; kind <= static_cast<int>(THttpFailureKind::TlsFailed);
         ++kind)
        EXPECT_NE(FailureText(Failure(static_cast<THttpFailureKind>(kind), "host")), "") << "kind " << kind;
}

TEST(MessageTextTest, TheFailureMessageKeepsItsFirstLineAndNamesAddressAndCause)
{
    // The second line is joined from the address, ": " and the words FailureText gives for the
    // cause.
    EXPECT_EQ(MessageText(TMessage(TMessageId::RatingsNotFetched, Failure(THttpFailureKind::ConnectionRefused))),
        "Failed to get ratings data from the web site. Please try again.\n" + kAddress + ": Connection refused");
    EXPECT_EQ(MessageText(TMessage(TMessageId::SiteNotReached, Failure(THttpFailureKind::NoAnswer))),
        "Failed to connect to site.\n" + kAddress + ": No answer in 30 seconds");
    EXPECT_EQ(MessageIcon(TMessageId::RatingsNotFetched), TMessageIcon::Warning);
    EXPECT_EQ(MessageIcon(TMessageId::SiteNotReached), TMessageIcon::Warning);
}

// A file message gives the file and the reason on its second line.
TEST(MessageTextTest, AFileMessageNamesTheFileAndTheReason)
{
    EXPECT_EQ(MessageText(TMessage(TMessageId::GpxNotOpened, TFileError{"/home/me/caches.gpx", "Permission denied"})),
        "Unable to open GPX file\n/home/me/caches.gpx: Permission denied");
    // With neither path nor reason there is no second line at all, not even a line break after the
    // first.
    EXPECT_EQ(MessageText(TMessage(TMessageId::GpxNotOpened, TFileError{"", ""})), "Unable to open GPX file");
    EXPECT_EQ(MessageIcon(TMessageId::NoRatings), TMessageIcon::Information);
    EXPECT_EQ(MessageIcon(TMessageId::GpxUpdated), TMessageIcon::Information);
    EXPECT_EQ(MessageIcon(TMessageId::NoWaypoints), TMessageIcon::Warning);
}

TEST(MessageTextTest, WithoutAddressOrCauseTheFirstLineStandsAlone)
{
    EXPECT_EQ(MessageText(TMessage(TMessageId::SiteNotReached)), "Failed to connect to site.");
    // Only the address is set and the kind keeps its default, so the second line ends with the
    // address and no ": " follows it.
    THttpFailure addressOnly;
    addressOnly.address = kAddress;
    EXPECT_EQ(
        MessageText(TMessage(TMessageId::SiteNotReached, addressOnly)), "Failed to connect to site.\n" + kAddress);
}

// Each id has a row of its own: an id without one would say another message's words.
TEST(MessageTextTest, EveryMessageStatusAndRefusalHasWordsOfItsOwn)
{
    // `insert` returns false in `second` when the text is already in the set, so two ids that
    // share their words fail at the later one.
    std::set<std::string> messages;
    for (int id = 0; id <= static_cast<int>(TMessageId::FolderNotRead); ++id) {
        // The message carries no failure, file or size, so the comparison rests on the words of
        // the id itself. The check against "" is needed as well, because the first empty text
        // would go into the set without complaint.
        const std::string text = MessageText(TMessage(static_cast<TMessageId>(id)));
        EXPECT_NE(text, "") << "message " << id;
        EXPECT_TRUE(messages.insert(text).second) << "message " << id << " says " << text;
    }
    std::set<std::string> statuses;
    // The upper bounds of these loops name the last enumerator of their enum. A value added at the
    // end needs the bound moved with it, or its words go unchecked.
    for (int id = 0; id <= static_cast<int>(TStatusId::Finished); ++id)
        EXPECT_TRUE(statuses.insert(StatusText(static_cast<TStatusId>(id))).second) << "status " << id;
    std::set<std::string> refusals;
    for (int id = 0; id <= static_cast<int>(TFileRefusal::NoFileInFolders); ++id)
        EXPECT_TRUE(refusals.insert(RefusalText(static_cast<TFileRefusal>(id))).second) << "refusal " << id;
}

TEST(MessageTextTest, StatusTexts)
{
    EXPECT_EQ(StatusText(TStatusId::SendingData), "Sending data to site...");
    EXPECT_EQ(StatusText(TStatusId::Cancelled), "Cancelled...");
    EXPECT_EQ(StatusText(TStatusId::CreatingFile), "Creating GPX File...");
    EXPECT_EQ(StatusText(TStatusId::Finished), "Finished...");
}

// The program's own reason travels with the file as a refusal, and is put into words only here;
// the system's words stay as the system gave them.
TEST(MessageTextTest, TheProgramsOwnReasonIsPutIntoWordsTheSystemsStaysAsItIs)
{
    const std::string path = "/home/me/caches.gpx";
    // ReasonFor turns the refusal into a string that fits the same reason field as the system's
    // words. MessageText has to tell the two apart: ReadOnly comes out as "The file is read-only",
    // while "No space left on device" below is passed on unchanged.
    EXPECT_EQ(MessageText(TMessage(
                  TMessageId::GpxNotReplaced, TFileError{path, std::string(ReasonFor(TFileRefusal::ReadOnly))})),
        "Failed to replace GPX file\n" + path + ": The file is read-only");
    EXPECT_EQ(MessageText(TMessage(TMessageId::TemporaryNotCreated,
                  TFileError{"/tmp/tavorine-1000/tav1.TMP", std::string(ReasonFor(TFileRefusal::InUse))})),
        "Failed to create temporary file\n/tmp/tavorine-1000/tav1.TMP: In use by another run of Tavorine");
    EXPECT_EQ(MessageText(
                  TMessage(TMessageId::GpxNotOpened, TFileError{path, std::string(ReasonFor(TFileRefusal::IsFolder))})),
        "Unable to open GPX file\n" + path + ": It is a folder, not a file");
    EXPECT_EQ(MessageText(TMessage(TMessageId::TemporaryNotWritten, TFileError{path, "No space left on device"})),
        "Failed to write temporary file\n" + path + ": No space left on device");
    // RefusalIn is the way back from a reason to the refusal. Text that ReasonFor did not make,
    // the empty text included, gives nullopt.
    EXPECT_EQ(RefusalIn("Permission denied"), std::nullopt);
    EXPECT_EQ(RefusalIn(""), std::nullopt);
    // Every refusal must survive the round trip. If two shared one reason string, at least one of
    // them would come back as the other and fail here.
    for (int id = 0; id <= static_cast<int>(TFileRefusal::NoFileInFolders); ++id)
        EXPECT_EQ(RefusalIn(ReasonFor(static_cast<TFileRefusal>(id))), static_cast<TFileRefusal>(id));
}

// `member` is the name of the archive member at fault, or empty when the fault lies in the archive
// as a whole. The same error reads differently for each: Truncated gives "it is cut short" without
// a member and "member \"a.gpx\" is cut short" with one.
struct TRefusalCase {
    const char* name;
    TZipError error;
    std::string member;
    std::string words;
};

class ZipRefusalWordsTest : public testing::TestWithParam<TRefusalCase> { };

TEST_P(ZipRefusalWordsTest, EachRefusalHasItsWords)
{
    // The limits are set here because the TooLarge words quote them: with a member the text states
    // maxInflatedSize, without one maxCentralDirectorySize. 4 << 30 is 4294967296 bytes, shown as
    // "4 GB", and 64 << 20 is 67108864 bytes, shown as "64 MB". The shift is done in 64 bits
    // because the first value doesn't fit in 32.
    TZipLimits limits;
    limits.maxInflatedSize = std::uint64_t{4} << 30;
    limits.maxCentralDirectorySize = std::uint64_t{64} << 20;
    // The error also picks the message id: OutOfMemory, ReadFailed and WriteFailed have first
    // lines of their own instead of "Unable to open zip file". The icon is therefore looked up by
    // the id that came back, and must be Warning for each.
    const TMessage message = RefusalMessage(GetParam().error, GetParam().member, limits);
    EXPECT_EQ(MessageText(message), GetParam().words);
    EXPECT_EQ(MessageIcon(message.id), TMessageIcon::Warning);
}

// The last cases fix how a member's name is shown. In "a\x1b[2J\xff.gpx" the escape byte and the
// byte that is not valid UTF-8 each become "?", while "[2J" stays; the two-byte letter in
// "Caf\xc3\xa9.gpx" is kept whole. A name of 200 characters is cut to 120 and gets "...". The name
// "%size%member.gpx" must come out as it is, so text already put in may not be searched for
// placeholders again.
INSTANTIATE_TEST_SUITE_P(Refusals, ZipRefusalWordsTest,
    testing::Values(TRefusalCase{"NotAZip", TZipError::NotAZip, "", "Unable to open zip file: it is not a zip archive"},
        TRefusalCase{"Truncated", TZipError::Truncated, "", "Unable to open zip file: it is cut short"},
        TRefusalCase{
            "MemberTruncated", TZipError::Truncated, "a.gpx", "Unable to open zip file: member \"a.gpx\" is cut short"},
        TRefusalCase{"MultiDisk", TZipError::MultiDisk, "", "Unable to open zip file: it is split over several files"},
        TRefusalCase{
            "TwoEnds", TZipError::TwoEnds, "", "Unable to open zip file: its comment hides a second end record"},
        TRefusalCase{
            "Encrypted", TZipError::Encrypted, "a.gpx", "Unable to open zip file: member \"a.gpx\" is encrypted"},
        TRefusalCase{"Method", TZipError::UnsupportedMethod, "a.gpx",
            "Unable to open zip file: member \"a.gpx\" is compressed by another method than deflate"},
        TRefusalCase{"Records", TZipError::BadRecord, "", "Unable to open zip file: its records are damaged"},
        TRefusalCase{"MemberRecords", TZipError::BadRecord, "a.gpx",
            "Unable to open zip file: the records of member \"a.gpx\" are damaged"},
        TRefusalCase{"Size", TZipError::SizeMismatch, "a.gpx",
            "Unable to open zip file: member \"a.gpx\" is not of the size its records state"},
        TRefusalCase{
            "Crc", TZipError::CrcMismatch, "a.gpx", "Unable to open zip file: member \"a.gpx\" does not match its CRC"},
        TRefusalCase{"Overlap", TZipError::Overlap, "a.gpx",
            "Unable to open zip file: member \"a.gpx\" overlaps another member"},
        TRefusalCase{"MemberTooLarge", TZipError::TooLarge, "a.gpx",
            "Unable to open zip file: member \"a.gpx\" inflates to more than 4 GB"},
        TRefusalCase{"DirectoryTooLarge", TZipError::TooLarge, "",
            "Unable to open zip file: its directory is larger than 64 MB"},
        TRefusalCase{"BadData", TZipError::BadData, "a.gpx",
            "Unable to open zip file: member \"a.gpx\" holds damaged compressed data"},
        TRefusalCase{"OutOfMemory", TZipError::OutOfMemory, "a.gpx", "Failed to allocate buffer"},
        TRefusalCase{"ReadFailed", TZipError::ReadFailed, "", "Failed to read zip file"},
        TRefusalCase{"WriteFailed", TZipError::WriteFailed, "", "Failed to write temporary file"},
        // A name from the archive shows only what is safe to show, and no placeholder in it is
        // filled in.
        TRefusalCase{"ControlBytes", TZipError::CrcMismatch, "a\x1b[2J\xff.gpx",
            "Unable to open zip file: member \"a?[2J?.gpx\" does not match its CRC"},
        TRefusalCase{"Utf8Kept", TZipError::CrcMismatch, "Caf\xc3\xa9.gpx",
            "Unable to open zip file: member \"Caf\xc3\xa9.gpx\" does not match its CRC"},
        TRefusalCase{"Placeholder", TZipError::CrcMismatch, "%size%member.gpx",
            "Unable to open zip file: member \"%size%member.gpx\" does not match its CRC"},
        TRefusalCase{"LongName", TZipError::CrcMismatch, std::string(200, 'x'),
            "Unable to open zip file: member \"" + std::string(120, 'x') + "...\" does not match its CRC"}),
    [](const auto& info) { return std::string(info.param.name); });

// A GGZ index's fault says where it lies: in the entry or file the index names, or only at its
// byte; the names come from the file and show only what is safe to show.
TEST(MessageTextTest, AGgzFaultSaysWhereItLies)
{
    // `about` is left empty and no part is set, so the byte offset in `at` is all that tells where
    // the fault lies.
    TMessage unnamed(TMessageId::GgzEntryCodeMissing);
    unnamed.at = 412;
    EXPECT_EQ(MessageText(unnamed), "Unable to open GGZ file: a cache of its index has no code, at byte 412");
    // With `about` set, the name comes before the byte: "in GC1?X, at byte 77". The control byte
    // \x01 is replaced by "?", as in the member names of a zip refusal.
    TMessage named(TMessageId::GgzEntrySpanMissing);
    named.about = "GC1\x01X";
    named.at = 77;
    EXPECT_EQ(MessageText(named),
        "Unable to open GGZ file: a cache of its index has no place in its file, in GC1?X, at byte 77");
    // This message names both the index entry and the member it should point into; `at` is not
    // set, and the text mentions no byte.
    TMessage misplaced(TMessageId::GgzEntryMisplaced);
    misplaced.about = "GC12345";
    misplaced.member = "data/caches.gpx";
    EXPECT_EQ(MessageText(misplaced),
        "Unable to open GGZ file: its index entry GC12345 does not point at that cache in data/caches.gpx");
    // `size` carries the limit in bytes, and the text shows it in a whole unit: 256 << 20 is
    // 268435456 bytes, which reads "256 MB".
    TMessage too_large(TMessageId::GgzIndexTooLarge);
    too_large.size = std::uint64_t{256} << 20;
    EXPECT_EQ(MessageText(too_large), "Unable to open GGZ file: its index is larger than 256 MB");
}

TEST(MessageTextTest, AFolderThatHoldsNothingToRate)
{
    // NoFileInFolder and NoFileInFolders are two refusals with different words; this one speaks of
    // a single folder. The reason takes the usual way through TFileError, so the folder's path
    // stands where a file's path would.
    EXPECT_EQ(MessageText(TMessage(TMessageId::GpxNotOpened,
                  TFileError{"/media/gps", std::string(ReasonFor(TFileRefusal::NoFileInFolder))})),
        "Unable to open GPX file\n/media/gps: The folder holds no GPX, zip or GGZ file");
    // A folder that can't be read has a message id of its own, and its reason is the system's
    // text, shown unchanged.
    EXPECT_EQ(
        MessageText(TMessage(TMessageId::FolderNotRead, TFileError{"/media/gps/Garmin/GPX", "Permission denied"})),
        "Unable to read folder\n/media/gps/Garmin/GPX: Permission denied");
}

// A size is never rounded: the unit is the largest that divides it exactly. So 1000 stays in
// bytes, and 3 MB plus 1024 bytes, which is 3146752, reads "3073 KB" since it is no whole number
// of MB.
TEST(MessageTextTest, SizesInTheLargestWholeUnit)
{
    // Zero is a multiple of every unit, yet must read as bytes.
    EXPECT_EQ(SizeText(0), "0 bytes");
    EXPECT_EQ(SizeText(1000), "1000 bytes");
    EXPECT_EQ(SizeText(2048), "2 KB");
    EXPECT_EQ(SizeText(std::uint64_t{3} << 20), "3 MB");
    EXPECT_EQ(SizeText((std::uint64_t{3} << 20) + 1024), "3073 KB");
    // GB is the largest unit used, so 2048 GB is not turned into a larger one.
    EXPECT_EQ(SizeText(std::uint64_t{2048} << 30), "2048 GB");
}

} // namespace
