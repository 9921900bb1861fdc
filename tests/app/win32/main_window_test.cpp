// The Windows main window driven in-process: its controls clicked by their identifiers and
// their texts read back, its runs against a scripted service on 127.0.0.1, its settings in
// the registry of the tests' own Wine prefix.
#include "app/win32/main.h"
#include "app/win32/main_resource.h"
#include "core/waypoints.h"
#include "tests/support/file_contents.h"
#include "tests/support/gpx_builder.h"
#include "tests/support/recording_messenger.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/scripted_rating_service.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Brackenfell\\Tavorine\\main";
constexpr char kUpdated[] = "GPX File updated with ratings";

std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

void DeleteSettings()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
}

void StoreValue(const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void StoreNumber(const wchar_t* name, std::int32_t number)
{
    StoreValue(name, REG_DWORD, &number, sizeof(number));
}

void StoreText(const wchar_t* name, const std::wstring& text)
{
    StoreValue(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

std::optional<std::wstring> StoredText(const wchar_t* name)
{
    wchar_t text[1024];
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

std::optional<std::int32_t> StoredNumber(const wchar_t* name)
{
    DWORD number = 0;
    DWORD size = sizeof(number);
    if (RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, name, RRF_RT_REG_DWORD, nullptr, &number, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<std::int32_t>(number);
}

// What the taskbar button was told, and for which window.
class TRecordingTaskbar final : public TTaskbarProgress {
public:
    void Show(HWND window, const TSendingProgress& progress) override
    {
        windows.push_back(window);
        shown.push_back(progress);
    }

    std::vector<HWND> windows;
    std::vector<TSendingProgress> shown;
};

class MainWindowTest : public testing::Test {
protected:
    // The service keeps silent unless a test scripts its replies.
    MainWindowTest() { server_.answer = SayNothing; }
    void SetUp() override { DeleteSettings(); }
    void TearDown() override
    {
        window_.reset();
        DeleteSettings();
    }

    TWin_Main& Open(int timeoutMilliseconds = 30000)
    {
        TAddRatingsSettings settings{server_.Url(), temporary_.path().string()};
        settings.serviceAddress = serviceAddress_.empty() ? server_.Url() : serviceAddress_;
        window_ = std::make_unique<TWin_Main>(GetModuleHandleW(nullptr), waypoints_, settings, timeoutMilliseconds,
            [this](const std::wstring& text) { errors_.push_back(text); });
        window_->SetMessenger(messages_);
        window_->SetTaskbarProgress(taskbar_);
        window_->SetOnClosed([this] { ++closed_; });
        ShowWindow(window_->Handle(), SW_SHOW);
        return *window_;
    }

    HWND Window() const { return window_->Handle(); }
    HWND Control(int id) const { return GetDlgItem(Window(), id); }
    std::wstring Text(int id) const { return TextOf(Control(id)); }
    bool Enabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
    bool MenuEnabled(int id) const
    {
        return (GetMenuState(GetMenu(Window()), id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
    }
    bool Checked(int id) const { return IsDlgButtonChecked(Window(), id) == BST_CHECKED; }

    // A click reaches only an enabled button, as the mouse's would. An option button checks
    // itself on a click of its own.
    void Click(int id)
    {
        ASSERT_TRUE(Enabled(id)) << "control " << id << " is disabled";
        if ((GetWindowLongPtrW(Control(id), GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SendMessageW(Control(id), BM_CLICK, 0, 0);
        else
            SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Control(id)));
    }
    void Choose(int menuCommand)
    {
        ASSERT_TRUE(MenuEnabled(menuCommand)) << "menu command " << menuCommand << " is disabled";
        SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(menuCommand, 0), 0);
    }
    void Type(const std::wstring& path) { SetDlgItemTextW(Window(), IDC_GPXPATH, path.c_str()); }

    std::wstring Gpx(const std::vector<std::string>& codes)
    {
        const std::string path = folder_ / "pq.gpx";
        WriteBytes(path, PocketQueryWith(codes));
        return std::wstring(path.begin(), path.end());
    }

    // Runs the thread's waiting messages through the window's keyboard and on, as the
    // program's own loop does.
    void Pump()
    {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (window_->Handle() != nullptr && window_->TranslateMessageForWindow(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Enter as the keyboard sends it, to the control with the focus; `held` marks the repeat of
    // a key held down.
    void PressEnter(bool held = false)
    {
        const LPARAM keyWasDown = held ? LPARAM(1) << 30 : 0;
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1 | keyWasDown);
        Pump();
    }
    // The focus as the dialog's keyboard moves it, Tab or the program's own hand.
    void Focus(int id) { SendMessageW(Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Control(id)), TRUE); }

    // The text of the hint that the pointer at the middle of `id` would show: the tool that
    // the window's hints find there, asked of the window that the pointer's messages go to.
    std::wstring HintAt(int id) const
    {
        std::pair<HWND, HWND> ownerAndHints{Window(), nullptr};
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND candidate, LPARAM search) {
                auto& [owner, hints] = *reinterpret_cast<std::pair<HWND, HWND>*>(search);
                wchar_t name[64] = {};
                GetClassNameW(candidate, name, 64);
                if (lstrcmpiW(name, TOOLTIPS_CLASSW) != 0 || GetWindow(candidate, GW_OWNER) != owner)
                    return TRUE;
                hints = candidate;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&ownerAndHints));
        const HWND hints = ownerAndHints.second;
        if (hints == nullptr)
            return L"(no hints)";
        RECT place{};
        GetWindowRect(Control(id), &place);
        POINT middle{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
        TTHITTESTINFOW hit{};
        hit.hwnd = WindowFromPoint(middle);
        hit.pt = middle;
        ScreenToClient(hit.hwnd, &hit.pt);
        wchar_t text[256] = {};
        hit.ti.cbSize = TTTOOLINFOW_V2_SIZE;
        hit.ti.lpszText = text;
        if (!SendMessageW(hints, TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)))
            return L"(none)";
        return text;
    }

    // The Information fields and the status line, in their order.
    std::vector<std::wstring> Information() const
    {
        return {Text(IDC_WAYPOINTS), Text(IDC_RATINGS), Text(IDC_PCENT), Text(IDC_STATUS)};
    }

    TScriptedRatingService server_;
    std::string serviceAddress_;
    TScratchFolder folder_;
    TScratchFolder temporary_;
    TWaypoints waypoints_;
    TRecordingMessenger messages_;
    TRecordingTaskbar taskbar_;
    std::vector<std::wstring> errors_;
    int closed_ = 0;
    std::unique_ptr<TWin_Main> window_;
};

TEST_F(MainWindowTest, FirstStartShowsTheDefaultsCentred)
{
    Open();
    EXPECT_EQ(TextOf(Window()), L"Tavorine");
    EXPECT_EQ(Text(IDC_GPXPATH), L"");
    EXPECT_TRUE(Checked(IDC_OPTION_END));
    EXPECT_FALSE(Checked(IDC_OPTION_BEGINNING));
    EXPECT_EQ(Information(), (std::vector<std::wstring>{L"0", L"0", L"0", L""}));
    EXPECT_TRUE(Enabled(IDC_ADD));
    EXPECT_FALSE(Enabled(IDC_CANCEL));
    EXPECT_EQ(Text(IDC_OPTION_BEGINNING), L"Add rating to begiinning of cache name");

    RECT frame{};
    GetWindowRect(Window(), &frame);
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);
    // A fixed size: no sizing border and no maximise box.
    const LONG_PTR style = GetWindowLongPtrW(Window(), GWL_STYLE);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(MainWindowTest, ARunRatesTheFileAndShowsWhileSending)
{
    server_.Add("HTTP/1.0 200 OK\r\n\r\n:GCA1=4.5:GCA2=3\r\n");
    Open();
    Type(Gpx({"GCA1", "GCA2", "GCA3"}));
    std::vector<std::wstring> whileSending;
    server_.onRequest = [&](const TRatingRequest&) {
        whileSending = {Text(IDC_STATUS), Enabled(IDC_ADD) ? L"add" : L"-",
            MenuEnabled(IDM_ADDRATINGS) ? L"menu" : L"-", Enabled(IDC_CANCEL) ? L"cancel" : L"-"};
    };
    Click(IDC_ADD);

    EXPECT_EQ(whileSending, (std::vector<std::wstring>{L"Sending data to site...", L"-", L"-", L"cancel"}));
    EXPECT_EQ(Information(), (std::vector<std::wstring>{L"3", L"2", L"66.67%", L"Finished..."}));
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0], TRecordingMessenger::TMessage(kUpdated, TMessageIcon::Information));
    const std::string rewritten = ReadBytes(folder_ / "pq.gpx");
    EXPECT_NE(rewritten.find("<groundspeak:name>Cache GCA1 (4.5)</groundspeak:name>"), std::string::npos);
    EXPECT_TRUE(Enabled(IDC_ADD));
    EXPECT_TRUE(MenuEnabled(IDM_ADDRATINGS));
    EXPECT_FALSE(Enabled(IDC_CANCEL));

    // Typing in the path box resets the fields.
    Type(Text(IDC_GPXPATH) + L" ");
    EXPECT_EQ(Information(), (std::vector<std::wstring>{L"0", L"0", L"0", L""}));
}

RECT PlaceIn(HWND window, HWND control)
{
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Whatever the font, every caption shows whole, and neither the path box nor a count runs
// into its caption or out of its group.
TEST_F(MainWindowTest, CaptionsAndCountsShowWholeSideBySide)
{
    server_.Add("HTTP/1.0 200 OK\r\n\r\n:GCG1=4.5\r\n");
    Open();
    Type(Gpx({"GCG1", "GCG2", "GCG3"}));
    Click(IDC_ADD);
    ASSERT_EQ(Text(IDC_PCENT), L"33.33%");

    const RECT group = PlaceIn(Window(), Control(IDC_GROUPBOX2));
    const std::pair<int, int> pairs[]
        = {{IDC_LABEL2, IDC_WAYPOINTS}, {IDC_LABEL3, IDC_RATINGS}, {IDC_LABEL4, IDC_PCENT}, {IDC_LABEL5, IDC_STATUS}};
    const RECT caption = PlaceIn(Window(), Control(IDC_LABEL1));
    const RECT box = PlaceIn(Window(), Control(IDC_GPXPATH));
    EXPECT_LE(caption.right, box.left);
    EXPECT_LT(box.right, PlaceIn(Window(), Control(IDC_BROWSE)).left);
    for (const auto& [caption, count] : pairs) {
        SCOPED_TRACE(caption);
        const HWND label = Control(caption);
        const HDC dc = GetDC(label);
        const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
        for (const int id : {caption, count}) {
            const std::wstring text = Text(id);
            SIZE extent{};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            const RECT place = PlaceIn(Window(), Control(id));
            EXPECT_GE(place.right - place.left, extent.cx) << "cut off: " << id;
            EXPECT_LE(place.right, group.right) << "out of its group: " << id;
        }
        SelectObject(dc, previous);
        ReleaseDC(label, dc);
        EXPECT_LE(PlaceIn(Window(), label).right, PlaceIn(Window(), Control(count)).left);
    }
    EXPECT_EQ(PlaceIn(Window(), Control(IDC_WAYPOINTS)).left, PlaceIn(Window(), Control(IDC_RATINGS)).left);
}

// Tab goes from the path to Browse, Add Ratings, Cancel when it can be used, and the chosen
// option, as a dialog's keyboard does.
TEST_F(MainWindowTest, TabVisitsTheControlsInTheirOrder)
{
    Open();
    const auto tabOrder = [this] {
        std::vector<int> order;
        HWND control = Control(IDC_GPXPATH);
        do {
            order.push_back(GetDlgCtrlID(control));
            control = GetNextDlgTabItem(Window(), control, FALSE);
        } while (control != nullptr && control != Control(IDC_GPXPATH) && order.size() < 20);
        return order;
    };
    EXPECT_EQ(tabOrder(), (std::vector<int>{IDC_GPXPATH, IDC_BROWSE, IDC_ADD, IDC_OPTION_END}));

    Click(IDC_OPTION_BEGINNING);
    std::vector<int> whileSending;
    server_.onRequest = [&](const TRatingRequest&) {
        whileSending = tabOrder();
        Click(IDC_CANCEL);
    };
    Type(Gpx({"GCH1"}));
    Click(IDC_ADD);
    EXPECT_EQ(whileSending, (std::vector<int>{IDC_GPXPATH, IDC_BROWSE, IDC_CANCEL, IDC_OPTION_BEGINNING}));
}

// Enter on Add Ratings starts a run; the keys after it, a second Enter or the repeat of a held
// one, must neither cancel that run nor start another. While sending, the focus waits in the
// path box, where Enter does nothing; Cancel is there for a click, Esc and Tab.
TEST_F(MainWindowTest, EnterTwiceKeepsTheRunItStarted)
{
    server_.Add("HTTP/1.0 200 OK\r\n\r\n:GCK1=4\r\n");
    Open();
    Type(Gpx({"GCK1", "GCK2"}));
    HWND focusWhileSending = nullptr;
    bool cancelOffered = false;
    server_.onRequest = [&](const TRatingRequest&) {
        focusWhileSending = GetFocus();
        cancelOffered = Enabled(IDC_CANCEL);
        PressEnter();
        PressEnter(true);
    };
    Focus(IDC_ADD);
    ASSERT_EQ(GetFocus(), Control(IDC_ADD));
    PressEnter();

    EXPECT_EQ(focusWhileSending, Control(IDC_GPXPATH));
    EXPECT_TRUE(cancelOffered);
    EXPECT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(Information(), (std::vector<std::wstring>{L"2", L"1", L"50.00%", L"Finished..."}));
    EXPECT_EQ(messages_.messages, (std::vector<TRecordingMessenger::TMessage>{{kUpdated, TMessageIcon::Information}}));
    EXPECT_NE(ReadBytes(folder_ / "pq.gpx").find("Cache GCK1 (4)"), std::string::npos);

    // Once the run is over the focus stays in the path box, and Enter there starts nothing.
    EXPECT_EQ(GetFocus(), Control(IDC_GPXPATH));
    PressEnter();
    EXPECT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(Text(IDC_STATUS), L"Finished...");
}

// Cancel, reached with Tab or the mouse while sending, stops the run; disabled, it hands the
// focus to the path box, not to Add Ratings, where the next Enter would start another run.
TEST_F(MainWindowTest, CancelReachedByTabStopsTheRunAndLeavesTheFocusInThePath)
{
    Open();
    Type(Gpx({"GCL1"}));
    HWND tabbedTo = nullptr;
    server_.onRequest = [&](const TRatingRequest&) {
        for (int step = 0; step < 8 && GetFocus() != Control(IDC_CANCEL); ++step)
            SendMessageW(Window(), WM_NEXTDLGCTL, 0, FALSE);
        tabbedTo = GetFocus();
        PressEnter();
    };
    Focus(IDC_ADD);
    PressEnter();

    EXPECT_EQ(tabbedTo, Control(IDC_CANCEL));
    EXPECT_EQ(Text(IDC_STATUS), L"Cancelled...");
    EXPECT_EQ(GetFocus(), Control(IDC_GPXPATH));
    PressEnter();
    EXPECT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(Text(IDC_STATUS), L"Cancelled...");
}

// Each control's hint shows under the pointer whether the control can be used or not: Cancel's
// while idle, Add Ratings' while sending.
TEST_F(MainWindowTest, HintsShowOverDisabledControlsToo)
{
    const std::vector<std::pair<int, std::wstring>> hints = {
        {IDC_GPXPATH, L"Enter the path to a GPX file"},
        {IDC_BROWSE, L"Click to select a GPX file"},
        {IDC_ADD, L"Click to add ratings to the selected GPX file"},
        {IDC_CANCEL, L"Click to Cancel fetching ratings from the internet"},
    };
    const auto shown = [&] {
        std::vector<std::pair<int, std::wstring>> found;
        for (const auto& [id, text] : hints)
            found.emplace_back(id, HintAt(id));
        return found;
    };
    Open();
    ASSERT_FALSE(Enabled(IDC_CANCEL));
    EXPECT_EQ(shown(), hints);

    Type(Gpx({"GCM1"}));
    std::vector<std::pair<int, std::wstring>> whileSending;
    server_.onRequest = [&](const TRatingRequest&) {
        whileSending = shown();
        Click(IDC_CANCEL);
    };
    Click(IDC_ADD);
    EXPECT_EQ(whileSending, hints);
}

TEST_F(MainWindowTest, TheMenuCommandRunsWithTheChosenPlacement)
{
    server_.Add("HTTP/1.0 200 OK\r\n\r\n:GCB1=2.5\r\n");
    Open();
    Type(Gpx({"GCB1"}));
    Click(IDC_OPTION_BEGINNING);
    EXPECT_TRUE(Checked(IDC_OPTION_BEGINNING));
    EXPECT_FALSE(Checked(IDC_OPTION_END));
    Choose(IDM_ADDRATINGS);

    EXPECT_EQ(Information(), (std::vector<std::wstring>{L"1", L"1", L"100.00%", L"Finished..."}));
    EXPECT_NE(
        ReadBytes(folder_ / "pq.gpx").find("<groundspeak:name>(2.5) Cache GCB1</groundspeak:name>"), std::string::npos);
}

// Each way to stop a run while it sends: the button, Esc on the keyboard (through the
// dialog's keyboard while the client waits), and closing the window.
TEST_F(MainWindowTest, CancelAndEscStopTheRunAndLeaveTheFile)
{
    for (const char* how : {"button", "escape"}) {
        SCOPED_TRACE(how);
        Open();
        const std::wstring path = Gpx({"GCC1", "GCC2"});
        const std::string before = ReadBytes(folder_ / "pq.gpx");
        Type(path);
        const std::string way = how;
        server_.onRequest = [&](const TRatingRequest&) {
            if (way == "button") {
                Click(IDC_CANCEL);
            } else {
                SetFocus(Control(IDC_GPXPATH));
                PostMessageW(Control(IDC_GPXPATH), WM_KEYDOWN, VK_ESCAPE, 0);
            }
        };
        messages_.messages.clear();
        Click(IDC_ADD);

        EXPECT_EQ(Information(), (std::vector<std::wstring>{L"2", L"0", L"0", L"Cancelled..."}));
        EXPECT_TRUE(messages_.messages.empty());
        EXPECT_EQ(ReadBytes(folder_ / "pq.gpx"), before);
        EXPECT_TRUE(Enabled(IDC_ADD));
        EXPECT_FALSE(Enabled(IDC_CANCEL));
        // Esc with nothing to cancel closes nothing.
        SendMessageW(Window(), WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(IsWindow(Window()));
        EXPECT_EQ(closed_, 0);
    }
}

// What the timer of the next test sees and does while the run waits: a timer's tick comes only
// while the window's messages go round.
struct TWaitWatch {
    static inline std::function<void()> onTick;
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (onTick)
            onTick();
    }
};

// Another run holds the temporary copy for longer than anyone wants to wait: the window's
// messages go round meanwhile (its timers tick, it repaints), Cancel is offered as while
// sending, and Cancel or Esc ends the wait with the file as it was.
TEST_F(MainWindowTest, CancelAndEscEndTheWaitForAnotherRunsCopy)
{
    for (const char* how : {"button", "escape"}) {
        SCOPED_TRACE(how);
        server_.Add("HTTP/1.0 200 OK\r\n\r\n:GCW1=4.5\r\n");
        Open();
        Type(Gpx({"GCW1"}));
        const std::string before = ReadBytes(folder_ / "pq.gpx");
        const std::wstring copy = (temporary_.path() / "tav1.TMP").wstring();
        const HANDLE otherRun = CreateFileW(
            copy.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(otherRun, INVALID_HANDLE_VALUE);
        int ticksWhileWaiting = 0;
        const std::string way = how;
        TWaitWatch::onTick = [&] {
            if (Text(IDC_STATUS) != L"Creating GPX File...")
                return;
            EXPECT_TRUE(Enabled(IDC_CANCEL));
            EXPECT_FALSE(Enabled(IDC_ADD));
            EXPECT_FALSE(MenuEnabled(IDM_ADDRATINGS));
            RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            if (++ticksWhileWaiting != 3)
                return;
            if (way == "button") {
                Click(IDC_CANCEL);
            } else {
                SetFocus(Control(IDC_GPXPATH));
                PostMessageW(Control(IDC_GPXPATH), WM_KEYDOWN, VK_ESCAPE, 0);
            }
        };
        const UINT_PTR timer = SetTimer(nullptr, 0, 100, &TWaitWatch::Tick);
        messages_.messages.clear();
        Click(IDC_ADD);
        KillTimer(nullptr, timer);
        TWaitWatch::onTick = nullptr;
        CloseHandle(otherRun);

        EXPECT_GE(ticksWhileWaiting, 3);
        EXPECT_EQ(Text(IDC_STATUS), L"Cancelled...");
        EXPECT_TRUE(messages_.messages.empty());
        EXPECT_EQ(ReadBytes(folder_ / "pq.gpx"), before);
        EXPECT_TRUE(Enabled(IDC_ADD));
        EXPECT_FALSE(Enabled(IDC_CANCEL));
    }
}

TEST_F(MainWindowTest, TheTimeOutStopsASilentServiceWithItsMessage)
{
    Open(300);
    Type(Gpx({"GCD1"}));
    Click(IDC_ADD);

    EXPECT_EQ(Text(IDC_STATUS), L"Cancelled...");
    ASSERT_EQ(messages_.messages.size(), 1u);
    // The product's interval is named, whatever the test's shorter one.
    EXPECT_EQ(messages_.messages[0],
        TRecordingMessenger::TMessage(
            "Failed to connect to site.\n" + server_.Url() + ": No answer in 30 seconds", TMessageIcon::Warning));
}

TEST_F(MainWindowTest, FailuresAreShownAsWarnings)
{
    serviceAddress_ = "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/api.php";
    Open();

    Click(IDC_ADD);
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0], TRecordingMessenger::TMessage("Unable to open GPX file", TMessageIcon::Warning));
    EXPECT_EQ(Text(IDC_STATUS), L"");

    // Four batches fail; one box says so, with where and why.
    messages_.messages.clear();
    std::vector<std::string> codes;
    for (int n = 0; n < 1000; ++n)
        codes.push_back("GCE" + std::to_string(n));
    Type(Gpx(codes));
    Click(IDC_ADD);
    EXPECT_EQ(messages_.messages,
        (std::vector<TRecordingMessenger::TMessage>{{"Failed to get ratings data from the web site. Please try again.\n"
                                                            + serviceAddress_ + ": Connection refused",
                                                        TMessageIcon::Warning},
            {"No ratings found for the waypoints in the GPX file", TMessageIcon::Information}}));
    EXPECT_EQ(Information(), (std::vector<std::wstring>{L"1000", L"0", L"0.00%", L"Finished..."}));
}

// The taskbar button fills as the batches come back, turns red once one failed, and is cleared
// when the sending is over.
TEST_F(MainWindowTest, TheTaskbarButtonShowsTheSendingsProgress)
{
    Open();
    server_.Add("HTTP/1.0 200 OK\r\n\r\n:GCP0=4.5\r\n");
    server_.Add("HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    server_.Add("HTTP/1.0 200 OK\r\n\r\n:GCP1=3\r\n");
    std::vector<std::string> codes;
    for (int n = 0; n < 600; ++n)
        codes.push_back("GCP" + std::to_string(n));
    Type(Gpx(codes));
    Click(IDC_ADD);

    std::vector<std::vector<int>> told;
    for (const TSendingProgress& progress : taskbar_.shown)
        told.push_back({progress.sent, progress.batches, progress.failed});
    EXPECT_EQ(told, (std::vector<std::vector<int>>{{0, 3, 0}, {1, 3, 0}, {2, 3, 1}, {3, 3, 1}, {0, 0, 0}}));
    EXPECT_EQ(taskbar_.windows, std::vector<HWND>(5, Window()));
}

TEST_F(MainWindowTest, ClosingWhileSendingCancelsSavesAndGoesOnceTheRunReturns)
{
    Open();
    const std::wstring path = Gpx({"GCF1"});
    const std::string before = ReadBytes(folder_ / "pq.gpx");
    Type(path);
    int closedWhileSending = -1;
    server_.onRequest = [&](const TRatingRequest&) {
        SendMessageW(Window(), WM_CLOSE, 0, 0);
        closedWhileSending = closed_;
    };
    Click(IDC_ADD);

    EXPECT_EQ(closedWhileSending, 0);
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(window_->Handle(), nullptr);
    EXPECT_EQ(ReadBytes(folder_ / "pq.gpx"), before);
    EXPECT_EQ(StoredText(L"gpxpath"), path);
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(MainWindowTest, SettingsGoToTheRegistryAndComeBack)
{
    Open();
    Type(L"C:\\caches\\never used.gpx");
    Click(IDC_OPTION_BEGINNING);
    SetWindowPos(Window(), nullptr, 123, 77, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Choose(IDM_EXIT);
    EXPECT_EQ(closed_, 1);

    EXPECT_EQ(StoredText(L"gpxpath"), L"C:\\caches\\never used.gpx");
    EXPECT_EQ(StoredNumber(L"option_beginning"), 1);
    EXPECT_EQ(StoredNumber(L"left"), 123);
    EXPECT_EQ(StoredNumber(L"top"), 77);

    Open();
    EXPECT_EQ(Text(IDC_GPXPATH), L"C:\\caches\\never used.gpx");
    EXPECT_TRUE(Checked(IDC_OPTION_BEGINNING));
    EXPECT_FALSE(Checked(IDC_OPTION_END));
    RECT frame{};
    GetWindowRect(Window(), &frame);
    EXPECT_EQ(frame.left, 123);
    EXPECT_EQ(frame.top, 77);
    // The path came from the store, yet the fields show a reset.
    EXPECT_EQ(Information(), (std::vector<std::wstring>{L"0", L"0", L"0", L""}));
}

// A value that cannot be read is reported once and its part of the window keeps its default;
// the others are applied, and the next close writes all four again.
TEST_F(MainWindowTest, ABadStoredValueIsReportedAndTheRestApplied)
{
    StoreText(L"gpxpath", L"C:\\caches\\pq.gpx");
    // Three characters and their zero: a number's size, but no number.
    StoreText(L"left", L"123");
    StoreNumber(L"option_beginning", -1);
    StoreNumber(L"top", 40);
    Open();

    EXPECT_EQ(errors_, (std::vector<std::wstring>{L"Invalid data type for 'left'"}));
    EXPECT_EQ(Text(IDC_GPXPATH), L"C:\\caches\\pq.gpx");
    EXPECT_TRUE(Checked(IDC_OPTION_BEGINNING));
    RECT frame{};
    GetWindowRect(Window(), &frame);
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, 40);

    SendMessageW(Window(), WM_CLOSE, 0, 0);
    EXPECT_EQ(StoredNumber(L"left"), static_cast<std::int32_t>(frame.left));
    EXPECT_EQ(errors_.size(), 1u);
}

// A place on no monitor at all (a monitor that has gone) is passed over for the centre.
TEST_F(MainWindowTest, APositionOffEveryMonitorIsCentred)
{
    StoreNumber(L"left", -30000);
    StoreNumber(L"top", -30000);
    Open();
    RECT frame{};
    GetWindowRect(Window(), &frame);
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2);
}

} // namespace
