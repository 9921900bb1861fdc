// The reply file on its own, behind a transport that delivers scripted bodies through the
// document events as every transport does: where the replies are kept, which names it takes,
// how much it keeps, and that it reads back only what this run kept.
#include "service/reply_file.h"
#include "service/reply_name.h"

#include "tests/support/file_contents.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// One reply of a request: the document name it has once its header is read, and its body,
// if it brings one.
struct TScriptedReply {
    std::string docName;
    std::optional<std::string> body;
    // Whether the reply names a new location, which the next reply of the Post comes from.
    bool relocates = false;
};

// Delivers each Post's replies (a relocation gives several) as the transports do: OnDocBegin,
// the body in pieces to the receive stream until it refuses one, OnDocEnd.
class TScriptedTransport : public THttpTransport {
public:
    bool Post(const std::string&, const std::string&) override
    {
        ++posts;
        for (const TScriptedReply& reply : next) {
            docName_ = reply.docName;
            relocating_ = reply.relocates;
            if (!reply.body)
                continue;
            if (!OnDocBegin || OnDocBegin()) {
                for (std::size_t at = 0; at < reply.body->size(); at += kPiece) {
                    TRcvdStream* stream = RcvdStream();
                    if (stream != nullptr && !stream->Write(std::string_view(*reply.body).substr(at, kPiece)))
                        break;
                }
            }
            DocEnd();
        }
        return succeeds;
    }
    void Abort() override { }
    std::string DocName() const override { return docName_; }
    THttpFailure LastFailure() const override { return failure; }
    bool Relocating() const override { return relocating_; }

    static constexpr std::size_t kPiece = 64 * 1024;
    std::vector<TScriptedReply> next;
    bool succeeds = true;
    THttpFailure failure;
    int posts = 0;

private:
    std::string docName_ = "api.php";
    bool relocating_ = false;
};

class ReplyFileTest : public testing::Test {
protected:
    ReplyFileTest() { BindReplyFile(http, replyFile); }

    bool PostWith(std::vector<TScriptedReply> replies)
    {
        http.next = std::move(replies);
        return replyFile.Post("http://127.0.0.1/api.php", "waypoints=:GC1");
    }
    // What ReadReply gives for the transport's document name, or nothing when it fails.
    std::optional<std::string> Read()
    {
        std::string read;
        if (!replyFile.ReadReply([&read](std::string_view piece) {
                read.append(piece);
                return true;
            }))
            return std::nullopt;
        return read;
    }
#ifdef _WIN32
    // The user's temporary folder is private already.
    fs::path PrivateFolder() const
    {
        return temporary.path();
    }
#else
    fs::path PrivateFolder() const
    {
        return temporary.path() / ("tavorine-" + std::to_string(::geteuid()));
    }
#endif
    // The names of the files in the run's folder.
    std::vector<std::string> Kept() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(replyFile.RunFolder()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::vector<fs::path> Everything() const
    {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(temporary.path()))
            found.push_back(fs::relative(entry.path(), temporary.path()));
        return found;
    }

    TScratchFolder temporary;
    TScriptedTransport http;
    TReplyFile replyFile{http, temporary.path().string()};
};

// The folder of a run that was killed before it could remove it.
#ifdef _WIN32
constexpr const char* kKilledRunFolder = "tavorine-reply-killed";
#else
constexpr const char* kKilledRunFolder = "reply-killed";
#endif

TEST_F(ReplyFileTest, KeepsTheRunsRepliesInAFolderOfItsOwnAndRemovesThemAtTheEnd)
{
    EXPECT_TRUE(PostWith({{"api.php", ":GC1=4.5\r\n"}}));
    const fs::path run = replyFile.RunFolder();
    EXPECT_EQ(run.parent_path(), PrivateFolder());
#ifndef _WIN32
    EXPECT_EQ(ModeOf(PrivateFolder()), 0700u);
    EXPECT_EQ(ModeOf(run), 0700u);
#endif
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(run / "api.php")));
#ifndef _WIN32
    EXPECT_EQ(ModeOf(run / "api.php"), 0600u);
#endif
    EXPECT_EQ(Read(), ":GC1=4.5\r\n");

    replyFile.EndRun();
    EXPECT_FALSE(fs::exists(run));
    EXPECT_EQ(replyFile.RunFolder(), "");
    EXPECT_EQ(Read(), std::nullopt);
#ifdef _WIN32
    EXPECT_EQ(Everything(), std::vector<fs::path>{});
#else
    EXPECT_EQ(Everything(), std::vector<fs::path>{PrivateFolder().filename()});
#endif
}

TEST_F(ReplyFileTest, TheDestructorEndsTheRun)
{
    fs::path run;
    {
        TScriptedTransport other;
        TReplyFile replies(other, temporary.path().string());
        BindReplyFile(other, replies);
        other.next = {{"api.php", "x"}};
        ASSERT_TRUE(replies.Post("http://127.0.0.1/api.php", ""));
        run = replies.RunFolder();
        ASSERT_TRUE(fs::exists(run / "api.php"));
    }
    EXPECT_FALSE(fs::exists(run));
}

// A request without a body keeps nothing, so the run's last reply of that name is read again;
// a new run has none, whatever an earlier run or another one kept.
TEST_F(ReplyFileTest, AReplyWithoutBodyReadsOnlyThisRunsEarlierReply)
{
    ASSERT_TRUE(PostWith({{"api.php", ":GC1=1"}}));
    EXPECT_TRUE(PostWith({{"api.php", std::nullopt}}));
    EXPECT_EQ(Read(), ":GC1=1");

    TScriptedTransport otherHttp;
    TReplyFile other(otherHttp, temporary.path().string());
    BindReplyFile(otherHttp, other);
    otherHttp.next = {{"api.php", std::nullopt}};
    EXPECT_TRUE(other.Post("http://127.0.0.1/api.php", ""));
    EXPECT_FALSE(other.ReadReply([](std::string_view) { return true; }));

    replyFile.EndRun();
    EXPECT_TRUE(PostWith({{"api.php", std::nullopt}}));
    EXPECT_EQ(Read(), std::nullopt);
}

TEST_F(ReplyFileTest, TwoRunsAtOnceKeepTheirRepliesApart)
{
    TScriptedTransport otherHttp;
    TReplyFile other(otherHttp, temporary.path().string());
    BindReplyFile(otherHttp, other);
    otherHttp.next = {{"api.php", ":GC1=2"}};
    ASSERT_TRUE(PostWith({{"api.php", ":GC1=1"}}));
    ASSERT_TRUE(other.Post("http://127.0.0.1/api.php", ""));

    EXPECT_NE(replyFile.RunFolder(), other.RunFolder());
    EXPECT_EQ(Read(), ":GC1=1");
    std::string otherRead;
    EXPECT_TRUE(other.ReadReply([&otherRead](std::string_view piece) {
        otherRead.append(piece);
        return true;
    }));
    EXPECT_EQ(otherRead, ":GC1=2");
}

TEST_F(ReplyFileTest, ReplacesTheRunsEarlierReplyOfTheSameName)
{
    ASSERT_TRUE(PostWith({{"api.php", "an earlier and longer reply"}}));
    ASSERT_TRUE(PostWith({{"api.php", ":A=1"}}));
    EXPECT_EQ(Read(), ":A=1");
    replyFile.DocEnd(); // harmless once the file is closed
    replyFile.DocEnd();
    EXPECT_EQ(http.RcvdStream(), nullptr);
}

// The body of a reply that names a new location is never read, so it is not kept; the reply
// of the last location is, under its own name.
TEST_F(ReplyFileTest, KeepsNoBodyOfARelocationOnlyTheLastReply)
{
    ASSERT_TRUE(PostWith({{"api.php", "moved", true}, {"next.php", "moved again", true}, {"ratings.txt", ":A=1"}}));
    EXPECT_EQ(Read(), ":A=1");
    EXPECT_EQ(Kept(), std::vector<std::string>{"ratings.txt"});
}

// The run's folder holds at most the reply a read would take: each reply goes when the next
// one begins, whatever its name. A reply without a body still reads the last one of its name.
TEST_F(ReplyFileTest, KeepsOneReplyAtATime)
{
    ASSERT_TRUE(PostWith({{"api.php", ":A=1"}}));
    ASSERT_TRUE(PostWith({{"ratings.txt", ":B=2"}}));
    EXPECT_EQ(Kept(), std::vector<std::string>{"ratings.txt"});
    ASSERT_TRUE(PostWith({{"api.php", std::nullopt}}));
    EXPECT_EQ(Read(), std::nullopt);
    ASSERT_TRUE(PostWith({{"ratings.txt", std::nullopt}}));
    EXPECT_EQ(Read(), ":B=2");
}

// The transport's names are plain already; the reply file takes no other, whatever happens
// upstream, and such a reply fails its request.
TEST_F(ReplyFileTest, RefusesEveryNameThatIsNotAPlainFileName)
{
    const fs::path victim = temporary.path() / "victim";
    WriteBytes(victim.string(), "the user's");
    const std::vector<std::string> names = {"", ".", "..", "../victim", "../../victim", "a/b", victim.string(), "a\nb"};
    for (const std::string& name : names) {
        EXPECT_FALSE(PostWith({{name, ":A=1"}})) << name;
        EXPECT_EQ(Read(), std::nullopt) << name;
    }
    EXPECT_EQ(ReadBytes(victim.string()), "the user's");
    EXPECT_EQ(replyFile.RunFolder(), "");
}

struct TBoundCase {
    const char* title;
    std::size_t size;
    bool lineEnds; // whether the first line ends within the first bytes
    bool kept;
};

void PrintTo(const TBoundCase& c, std::ostream* out)
{
    *out << c.title;
}

class ReplyBoundTest : public ReplyFileTest, public testing::WithParamInterface<TBoundCase> { };

// Only the first line is read. A reply past the bound keeps what fits when its first line
// ended within it, and stores nothing after; one whose first line runs past the bound fails.
TEST_P(ReplyBoundTest, KeepsAReplyUpToTheBoundAndAFirstLineThatEndedWithin)
{
    const std::string line = GetParam().lineEnds ? ":GC1=4\r\n" : ":GC1=4:";
    const std::string body = line + std::string(GetParam().size - line.size(), 'x');
    EXPECT_EQ(PostWith({{"api.php", body}}), GetParam().kept);
    if (GetParam().kept) {
        EXPECT_EQ(
            fs::file_size(replyFile.RunFolder() + "/api.php"), std::min(GetParam().size, TReplyFile::kMaxReplyBytes));
        EXPECT_EQ(Read().value_or("").substr(0, line.size()), line);
    } else {
        EXPECT_EQ(Read(), std::nullopt);
        EXPECT_TRUE(fs::is_empty(replyFile.RunFolder()));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplyBoundTest,
    testing::Values(TBoundCase{"AtTheBound", TReplyFile::kMaxReplyBytes, true, true},
        TBoundCase{"AtTheBoundWithoutLineEnd", TReplyFile::kMaxReplyBytes, false, true},
        TBoundCase{"OneByteBeyond", TReplyFile::kMaxReplyBytes + 1, true, true},
        TBoundCase{"FarBeyond", 3 * TReplyFile::kMaxReplyBytes, true, true},
        TBoundCase{"OneByteBeyondWithoutLineEnd", TReplyFile::kMaxReplyBytes + 1, false, false},
        TBoundCase{"FarBeyondWithoutLineEnd", 3 * TReplyFile::kMaxReplyBytes, false, false}),
    [](const testing::TestParamInfo<TBoundCase>& info) { return std::string(info.param.title); });

// A reply kept in part fails its request even when a relocation brings a whole one after it;
// the next request starts afresh.
TEST_F(ReplyFileTest, AReplyKeptInPartFailsTheWholeRequest)
{
    const std::string tooLong(TReplyFile::kMaxReplyBytes + 1, 'x');
    EXPECT_FALSE(PostWith({{"api.php", tooLong}, {"ratings.txt", ":A=1"}}));
    EXPECT_TRUE(PostWith({{"ratings.txt", ":A=2"}}));
    EXPECT_EQ(Read(), ":A=2");
}

TEST_F(ReplyFileTest, AFailedRequestStaysFailed)
{
    http.succeeds = false;
    EXPECT_FALSE(PostWith({{"api.php", ":A=1"}}));
}

// The cause of a failed request is the transport's when the transport failed it, even when the
// reply was not kept either; a reply the transport took whole but this could not keep is
// named so, at the address the transport ended at; a request that did not fail has no cause.
TEST_F(ReplyFileTest, NamesTheCauseOfAFailedRequest)
{
    const std::string tooLong(TReplyFile::kMaxReplyBytes + 1, 'x');
    http.failure = {THttpFailureKind::None, "http://127.0.0.1/moved.php"};
    EXPECT_FALSE(PostWith({{"api.php", tooLong}}));
    EXPECT_EQ(replyFile.LastFailure().kind, THttpFailureKind::ReplyNotKept);
    EXPECT_EQ(replyFile.LastFailure().address, "http://127.0.0.1/moved.php");

    http.failure = {THttpFailureKind::HttpStatus, "http://127.0.0.1/api.php", 500, "Internal Server Error"};
    http.succeeds = false;
    EXPECT_FALSE(PostWith({{"api.php", tooLong}}));
    EXPECT_EQ(replyFile.LastFailure().kind, THttpFailureKind::HttpStatus);
    EXPECT_EQ(replyFile.LastFailure().status, 500);
    EXPECT_EQ(replyFile.LastFailure().reasonPhrase, "Internal Server Error");

    http.failure = {};
    http.succeeds = true;
    EXPECT_TRUE(PostWith({{"api.php", ":A=1"}}));
    EXPECT_EQ(replyFile.LastFailure().kind, THttpFailureKind::None);
}

TEST_F(ReplyFileTest, AnUnusablePrivateFolderNamesTheReplyNotKept)
{
    WriteBytes(temporary / "file", "");
    TScriptedTransport otherHttp;
    TReplyFile nowhere(otherHttp, temporary / "file");
    BindReplyFile(otherHttp, nowhere);
    otherHttp.next = {{"api.php", ":A=1"}};
    EXPECT_FALSE(nowhere.Post("http://127.0.0.1/api.php", ""));
    EXPECT_EQ(nowhere.LastFailure().kind, THttpFailureKind::ReplyNotKept);
    EXPECT_EQ(nowhere.LastFailure().address, "http://127.0.0.1/api.php");
}

TEST_F(ReplyFileTest, AnUnusablePrivateFolderFailsEveryRequestWithABody)
{
    WriteBytes(temporary / "file", "");
    TScriptedTransport otherHttp;
    TReplyFile nowhere(otherHttp, temporary / "file");
    BindReplyFile(otherHttp, nowhere);
    otherHttp.next = {{"api.php", ":A=1"}};
    EXPECT_FALSE(nowhere.Post("http://127.0.0.1/api.php", ""));
    otherHttp.next = {{"api.php", std::nullopt}};
    EXPECT_TRUE(nowhere.Post("http://127.0.0.1/api.php", ""));
    EXPECT_FALSE(nowhere.ReadReply([](std::string_view) { return true; }));
    EXPECT_EQ(nowhere.RunFolder(), "");
}

// Whatever appears in the run's folder under a name the run has not written yet (a pipe, a
// link to the user's file) is neither written nor read: the reply fails instead.
TEST_F(ReplyFileTest, NeverOpensWhatItDidNotMake)
{
    ASSERT_TRUE(PostWith({{"api.php", ":A=1"}}));
    const fs::path run = replyFile.RunFolder();
    const fs::path victim = temporary.path() / "victim";
    WriteBytes(victim.string(), "the user's");
#ifdef _WIN32
    // Windows has no pipes among the files of a folder: a folder and a file that another
    // program put there instead.
    fs::create_directory(run / "pipe.txt");
    WriteBytes((run / "planted.txt").string(), "not ours");
    EXPECT_FALSE(PostWith({{"planted.txt", ":A=4"}}));
    EXPECT_EQ(Read(), std::nullopt);
    EXPECT_EQ(ReadBytes((run / "planted.txt").string()), "not ours");
#else
    ASSERT_EQ(::mkfifo((run / "pipe.txt").c_str(), 0600), 0);
#endif
    std::error_code noLinks;
    fs::create_symlink(victim, run / "link.txt", noLinks);

    EXPECT_FALSE(PostWith({{"pipe.txt", ":A=2"}}));
    EXPECT_EQ(Read(), std::nullopt);
    if (!noLinks) {
        EXPECT_FALSE(PostWith({{"link.txt", ":A=3"}}));
        EXPECT_EQ(Read(), std::nullopt);
    }
#ifdef _WIN32
    EXPECT_TRUE(fs::is_directory(run / "pipe.txt"));
#else
    EXPECT_FALSE(noLinks) << noLinks.message();
    EXPECT_TRUE(fs::is_fifo(run / "pipe.txt"));
#endif
    EXPECT_EQ(ReadBytes(victim.string()), "the user's");
}

// A run that was killed could not remove its folder; the next run does, but never the folder
// of a run still going, nor anything else in the private folder.
TEST_F(ReplyFileTest, ClearsAwayTheFoldersOfKilledRunsOnly)
{
    fs::create_directories(PrivateFolder() / kKilledRunFolder);
    WriteBytes((PrivateFolder() / kKilledRunFolder / "api.php").string(), ":A=1");
    WriteBytes((PrivateFolder() / "tav1.TMP").string(), "another job's file");
    TScriptedTransport otherHttp;
    TReplyFile running(otherHttp, temporary.path().string());
    BindReplyFile(otherHttp, running);
    otherHttp.next = {{"api.php", ":A=2"}};
    ASSERT_TRUE(running.Post("http://127.0.0.1/api.php", ""));

    ASSERT_TRUE(PostWith({{"api.php", ":A=3"}}));

    EXPECT_FALSE(fs::exists(PrivateFolder() / kKilledRunFolder));
    EXPECT_TRUE(fs::exists(PrivateFolder() / "tav1.TMP"));
    EXPECT_EQ(ReadBytes(running.RunFolder() + "/api.php"), ":A=2");
    EXPECT_EQ(Read(), ":A=3");
}

// Windows takes some names for something else than a file of that name in the run's folder: a
// device in every folder, a stream of another file, a name cut short. Every platform keeps such
// a reply under one escaped name instead, and reads it back from there, so that both builds
// rate the same replies; no device, stream or other file is touched.
TEST_F(ReplyFileTest, KeepsWhatWindowsTakesForSomethingElseUnderAnEscapedName)
{
    const std::vector<std::string> names = {"CON", "nul.txt", "Com1.php", "LPT9", "CONIN$", "api.php:stream",
        "trailing.", "trailing ", "a*b", "a?b", "a<b", "a|b", "a\"b"};
    for (const std::string& name : names) {
        EXPECT_TRUE(PostWith({{name, ":" + name + "=2"}})) << name;
        EXPECT_EQ(Read(), ":" + name + "=2") << name;
        EXPECT_EQ(Kept(), std::vector<std::string>{StoredReplyName(name)}) << name;
        EXPECT_NE(StoredReplyName(name), name);
    }
}

TEST_F(ReplyFileTest, ReadingStopsWhereTheReaderSays)
{
    ASSERT_TRUE(PostWith({{"api.php", std::string(3 * TScriptedTransport::kPiece, 'a')}}));
    int pieces = 0;
    EXPECT_TRUE(replyFile.ReadReply([&pieces](std::string_view) { return ++pieces < 2; }));
    EXPECT_EQ(pieces, 2);
}

} // namespace
