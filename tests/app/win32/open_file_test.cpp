// A file handed to the Windows main window from outside: on the command line, as Explorer's
// "Open with" starts the program, and dropped on the window. Either goes into the path box
// and nothing runs until Add Ratings.
#include "app/win32/file_argument.h"
#include "app/win32/main.h"
#include "app/win32/main_resource.h"
#include "core/waypoints.h"
#include "tests/support/device_tree.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <gtest/gtest.h>

#include <dlgs.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Brackenfell\\Tavorine\\main";

std::wstring Wide(const std::filesystem::path& path)
{
    return path.wstring();
}

std::optional<std::wstring> StoredPath()
{
    wchar_t text[1024];
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"gpxpath", RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

void StorePath(const std::wstring& path)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kSettingsKey, L"gpxpath", REG_SZ, path.c_str(),
                  static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
}

// A drop as the shell hands it to the window: a DROPFILES block followed by the wide names,
// each ended by a zero and the list by one more. The window finishes it, which frees it.
HDROP DropOf(const std::vector<std::wstring>& paths)
{
    std::wstring names;
    for (const std::wstring& path : paths)
        names += path + L'\0';
    names += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

class OpenFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        WriteBytes(folder_ / "1234567.zip", std::string("PK\5\6") + std::string(18, '\0'));
        WriteBytes(folder_ / "pq.gpx", PocketQueryWith({"GCA1", "GCA2"}));
        std::filesystem::create_directory(folder_ / "caches");
        WriteBytes(folder_ / "caches\\more.gpx", PocketQueryWith({"GCA3"}));
    }
    void TearDown() override
    {
        window_.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    }

    void Open()
    {
        window_ = std::make_unique<TWin_Main>(GetModuleHandleW(nullptr), waypoints_,
            TAddRatingsSettings{server_.Url(), temporary_.path().string()}, 30000,
            [this](const std::wstring& text) { errors_.push_back(text); });
        window_->SetMessenger(messages_);
        ShowWindow(window_->Handle(), SW_SHOW);
    }
    // The start-up's own steps: the window built with its settings, then the file it was
    // started with.
    void Start(const std::wstring& commandLine)
    {
        Open();
        if (const std::optional<std::wstring> file = FileArgument(commandLine.c_str()))
            window_->OpenGpx(*file);
    }
    HWND Window() const { return window_->Handle(); }
    std::wstring Text(int id) const
    {
        wchar_t text[1024] = L"";
        GetDlgItemTextW(Window(), id, text, 1024);
        return text;
    }
    void Close() { SendMessageW(Window(), WM_CLOSE, 0, 0); }

    TScriptedRatingService server_;
    TScratchFolder folder_;
    TScratchFolder temporary_;
    TWaypoints waypoints_;
    TRecordingMessenger messages_;
    std::vector<std::wstring> errors_;
    std::unique_ptr<TWin_Main> window_;
};

struct TArgumentCase {
    const char* label;
    // "%1" stands for the scratch folder's full path, the current folder of the start.
    std::wstring commandLine;
    std::optional<std::wstring> file;
};

std::ostream& operator<<(std::ostream& out, const TArgumentCase& c)
{
    return out << c.label;
}

std::wstring Filled(std::wstring text, const std::wstring& folder)
{
    for (std::size_t at = text.find(L"%1"); at != std::wstring::npos; at = text.find(L"%1", at + folder.size()))
        text.replace(at, 2, folder);
    return text;
}

class FileArgumentTest : public OpenFileTest, public testing::WithParamInterface<TArgumentCase> { };

// The file the user opened is what the window shows, in place of the stored path, and what it
// shows at close is kept, as with a file chosen in the dialog.
TEST_P(FileArgumentTest, TakesThePlaceOfTheStoredPath)
{
    const TArgumentCase& c = GetParam();
    const std::wstring folder = Wide(std::filesystem::absolute(folder_.path()).make_preferred());
    const std::wstring stored = folder + L"\\stored.gpx";
    StorePath(stored);
    const std::wstring previous = Wide(std::filesystem::current_path());
    SetCurrentDirectoryW(folder.c_str());
    Start(Filled(c.commandLine, folder));
    SetCurrentDirectoryW(previous.c_str());

    const std::wstring shown = c.file ? Filled(*c.file, folder) : stored;
    EXPECT_EQ(Text(IDC_GPXPATH), shown);
    Close();
    EXPECT_EQ(StoredPath(), shown);
    EXPECT_TRUE(errors_.empty());
}

INSTANTIATE_TEST_SUITE_P(CommandLines, FileArgumentTest,
    testing::Values(TArgumentCase{"no argument", L"tavorine.exe", std::nullopt},
        TArgumentCase{"Explorer's Open with", L"\"C:\\Program Files\\Tavorine\\tavorine.exe\" \"%1\\1234567.zip\"",
            L"%1\\1234567.zip"},
        TArgumentCase{"a name in the current folder", L"tavorine.exe pq.gpx", L"%1\\pq.gpx"},
        TArgumentCase{"a relative path with forward slashes", L"tavorine.exe caches/pq.gpx", L"%1\\caches\\pq.gpx"},
        TArgumentCase{"a folder, as a device's", L"tavorine.exe caches", L"%1\\caches"},
        TArgumentCase{
            "a name beyond ASCII", L"tavorine.exe \"B\u00e4ume \u65e5\u672c.gpx\"", L"%1\\B\u00e4ume \u65e5\u672c.gpx"},
        TArgumentCase{"an option that is not the window's", L"tavorine.exe -y pq.gpx", L"%1\\pq.gpx"},
        TArgumentCase{"only options", L"tavorine.exe --version", std::nullopt},
        TArgumentCase{"a dash-named file after --", L"tavorine.exe -- -pq.gpx", L"%1\\-pq.gpx"}),
    [](const testing::TestParamInfo<TArgumentCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(OpenFileTest, TheRunStillStartsWithAddRatings)
{
    const std::string original = ReadBytes(folder_ / "pq.gpx");
    server_.Add("HTTP/1.0 200 OK\r\n\r\n:GCA2=4.5\r\n");
    Start(L"tavorine.exe \"" + Wide(std::filesystem::absolute(folder_ / "pq.gpx")) + L"\"");
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_EQ(ReadBytes(folder_ / "pq.gpx"), original);

    SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(IDC_ADD, BN_CLICKED), 0);
    EXPECT_EQ(server_.Requests().size(), 1u);
    EXPECT_NE(ReadBytes(folder_ / "pq.gpx").find("Cache GCA2 (4.5)"), std::string::npos);
}

// The status field speaks the window's language.
TEST_F(OpenFileTest, TheStatusIsSaidInTheWindowsLanguage)
{
    server_.Add("HTTP/1.0 200 OK\r\n\r\n:GCA2=4.5\r\n");
    Start(L"tavorine.exe \"" + Wide(std::filesystem::absolute(folder_ / "pq.gpx")) + L"\"");
    window_->SetDisplayLanguage(TDisplayLanguage::German);

    SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(IDC_ADD, BN_CLICKED), 0);

    EXPECT_EQ(Text(IDC_STATUS), L"Fertig...");
}

// "tavorine.exe E:\": the device's files in one run, one request for all their caches, each
// file rewritten, the counters the run's.
TEST_F(OpenFileTest, ADevicesFolderIsOneRunOverItsFiles)
{
    const TDeviceTree device = MakeDeviceTree(folder_.path() / "GARMIN");
    server_.rating = "4.5";
    const std::string track = ReadBytes(device.track);
    Start(L"tavorine.exe \"" + Wide(std::filesystem::absolute(device.root)) + L"\"");

    SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(IDC_ADD, BN_CLICKED), 0);

    EXPECT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(messages_.messages,
        (std::vector<TRecordingMessenger::TMessage>{{"GPX File updated with ratings", TMessageIcon::Information}}));
    EXPECT_EQ(Text(IDC_WAYPOINTS), L"7");
    EXPECT_EQ(Text(IDC_RATINGS), L"7");
    for (const std::filesystem::path& file : device.rated)
        EXPECT_NE(ReadBytes(file).find("(4.5)</groundspeak:name>"), std::string::npos) << file;
    EXPECT_NE(ReadBytes(device.ggz), device.ggzBefore.archive);
    EXPECT_EQ(ReadBytes(device.track), track);
}

// The window takes drops for all of itself: none of its controls takes them, so the shell
// hands a drop on the path box or a button to the window.
TEST_F(OpenFileTest, TheWindowTakesTheDropsOfItsControls)
{
    Open();
    EXPECT_NE(GetWindowLongPtrW(Window(), GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0);
    for (HWND control = GetWindow(Window(), GW_CHILD); control != nullptr; control = GetWindow(control, GW_HWNDNEXT))
        EXPECT_EQ(GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_ACCEPTFILES, 0) << GetDlgCtrlID(control);
}

using TMessages = std::vector<TRecordingMessenger::TMessage>;

struct TDropCase {
    const char* label;
    std::vector<std::wstring> names;
    // Empty when the drop is not taken; "." for the scratch folder itself.
    std::wstring shown;
    // Refused with a message, rather than left alone.
    bool refused = false;
};

std::ostream& operator<<(std::ostream& out, const TDropCase& c)
{
    return out << c.label;
}

class DropTest : public OpenFileTest, public testing::WithParamInterface<TDropCase> { };

TEST_P(DropTest, TakesOnePathThatMeansAllOfTheDrop)
{
    const TDropCase& c = GetParam();
    const std::wstring folder = Wide(std::filesystem::absolute(folder_.path()).make_preferred());
    Open();
    SetDlgItemTextW(Window(), IDC_GPXPATH, L"typed.gpx");
    SetDlgItemTextW(Window(), IDC_STATUS, L"Finished...");
    std::vector<std::wstring> paths;
    for (const std::wstring& name : c.names)
        paths.push_back(folder + L"\\" + name);

    SendMessageW(Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(paths)), 0);

    if (c.shown.empty()) {
        EXPECT_EQ(Text(IDC_GPXPATH), L"typed.gpx");
        EXPECT_EQ(Text(IDC_STATUS), L"Finished...");
    } else {
        EXPECT_EQ(Text(IDC_GPXPATH), c.shown == L"." ? folder : folder + L"\\" + c.shown);
        EXPECT_EQ(Text(IDC_STATUS), L"");
    }
    const TMessages said = c.refused
        ? TMessages{{"Drop one file, one folder, or files of one folder", TMessageIcon::Warning}}
        : TMessages{};
    EXPECT_EQ(messages_.messages, said);
}

// The refusal is said in the window's language, as its other messages are.
TEST_F(OpenFileTest, ARefusedDropIsSaidInTheWindowsLanguage)
{
    const std::wstring folder = Wide(std::filesystem::absolute(folder_.path()).make_preferred());
    Open();
    window_->SetDisplayLanguage(TDisplayLanguage::German);

    SendMessageW(Window(), WM_DROPFILES,
        reinterpret_cast<WPARAM>(DropOf({folder + L"\\pq.gpx", folder + L"\\caches\\more.gpx"})), 0);

    EXPECT_EQ(messages_.messages,
        (TMessages{{"Lege eine Datei, einen Ordner oder Dateien aus einem Ordner ab", TMessageIcon::Warning}}));
}

INSTANTIATE_TEST_SUITE_P(Drops, DropTest,
    testing::Values(TDropCase{"a zip", {L"1234567.zip"}, L"1234567.zip"},
        TDropCase{"a GPX file", {L"pq.gpx"}, L"pq.gpx"},
        TDropCase{"two files give their folder", {L"1234567.zip", L"pq.gpx"}, L"."},
        TDropCase{"a folder", {L"caches"}, L"caches"},
        TDropCase{"files of two folders", {L"pq.gpx", L"caches\\more.gpx"}, L"", true},
        TDropCase{"a folder beside a file", {L"pq.gpx", L"caches"}, L"", true}),
    [](const testing::TestParamInfo<TDropCase>& info) { return "case" + std::to_string(info.index); });

// The file dialog, as the user meets it: its title, its list of file types with the GPX files
// and pocket queries together first, and a zip chosen in it going into the path box.
struct TDialogSeen {
    std::wstring title;
    std::vector<std::wstring> types;
    int chosenType = -1;
};
TDialogSeen dialogSeen;
std::wstring dialogChoice;

BOOL CALLBACK FindFileDialog(HWND window, LPARAM found)
{
    wchar_t className[32] = L"";
    GetClassNameW(window, className, 32);
    if (std::wstring(className) != L"#32770" || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Runs in the dialog's own message loop until the dialog is up, then reads it and answers.
void CALLBACK AnswerFileDialog(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindFileDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr || GetDlgItem(dialog, cmb1) == nullptr)
        return;
    KillTimer(nullptr, timer);
    wchar_t title[256] = L"";
    GetWindowTextW(dialog, title, 256);
    dialogSeen.title = title;
    const HWND types = GetDlgItem(dialog, cmb1);
    const int count = static_cast<int>(SendMessageW(types, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring text(static_cast<std::size_t>(SendMessageW(types, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        text.resize(
            static_cast<std::size_t>(SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
        dialogSeen.types.push_back(text);
    }
    dialogSeen.chosenType = static_cast<int>(SendMessageW(types, CB_GETCURSEL, 0, 0));
    if (dialogChoice.empty()) {
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    const HWND name = GetDlgItem(dialog, cmb13) != nullptr ? GetDlgItem(dialog, cmb13) : GetDlgItem(dialog, edt1);
    SetWindowTextW(name, dialogChoice.c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST_F(OpenFileTest, TheFileDialogOffersGpxFilesPocketQueriesAndGgzFilesFirst)
{
    Open();
    dialogSeen = {};
    dialogChoice = Wide(std::filesystem::absolute(folder_.path() / "1234567.zip").make_preferred());
    SetTimer(nullptr, 0, 50, AnswerFileDialog);

    SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED), 0);

    EXPECT_EQ(dialogSeen.title, L"Select GPX File");
    EXPECT_EQ(dialogSeen.types,
        (std::vector<std::wstring>{
            L"GPX Files, Pocket Queries and GGZ Files (*.gpx;*.zip;*.ggz)", L"GPX Files (*.gpx)", L"All Files (*.*)"}));
    EXPECT_EQ(dialogSeen.chosenType, 0);
    EXPECT_EQ(Text(IDC_GPXPATH), dialogChoice);
}

} // namespace
