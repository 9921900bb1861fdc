// The splash and About windows on a real display: the banner they draw, the texts they show,
// where they open, how they close, and that the rest of the program takes no input while they
// are up. The windows run nested message loops, so each test hands its checks to a stand-in
// main window as posted messages, which the window's own loop then dispatches.
#include "app/win32/about.h"
#include "app/win32/about_resource.h"
#include "app/win32/banner.h"
#include "app/win32/pixel_layout.h"
#include "app/win32/splash.h"
#include "app/win32/splash_resource.h"
#include "app/win32/window_snapshot.h"
#include "tests/support/scratch_folder.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

HINSTANCE Instance()
{
    return GetModuleHandleW(nullptr);
}

int Scaled(int pixels)
{
    return MulDiv(pixels, TPixelLayout::SystemDpi(), USER_DEFAULT_SCREEN_DPI);
}

std::wstring TextOf(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

RECT FrameOf(HWND window)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    return frame;
}

SIZE ClientSizeOf(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right, client.bottom};
}

// A pixel as red, green and blue.
struct TColour {
    int red;
    int green;
    int blue;
};

// Whether two colours are the same but for the small differences between JPEG decoders and
// between ways of copying pixels.
bool Near(const TColour& a, const TColour& b)
{
    return std::abs(a.red - b.red) <= 12 && std::abs(a.green - b.green) <= 12 && std::abs(a.blue - b.blue) <= 12;
}

// The pixels of a top-down 32-bit DIB section, as LoadBanner makes them.
class TDibPixels {
public:
    explicit TDibPixels(HBITMAP bitmap)
    {
        DIBSECTION section{};
        if (GetObjectW(bitmap, sizeof(section), &section) == sizeof(section)) {
            bits_ = static_cast<const std::uint8_t*>(section.dsBm.bmBits);
            width = section.dsBm.bmWidth;
            height = section.dsBm.bmHeight;
            stride_ = section.dsBm.bmWidthBytes;
        }
    }
    TColour At(int x, int y) const
    {
        const std::uint8_t* pixel = bits_ + y * stride_ + x * 4;
        return TColour{pixel[2], pixel[1], pixel[0]};
    }

    int width = 0;
    int height = 0;

private:
    const std::uint8_t* bits_ = nullptr;
    int stride_ = 0;
};

// A BMP file as SaveWindowSnapshot writes it: 24 bits, bottom-up.
class TBmpFile {
public:
    explicit TBmpFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))
            return;
        const auto* file = reinterpret_cast<const BITMAPFILEHEADER*>(bytes_.data());
        const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(bytes_.data() + sizeof(BITMAPFILEHEADER));
        valid = file->bfType == 0x4D42 && file->bfSize == bytes_.size() && info->biBitCount == 24
            && info->biCompression == BI_RGB;
        width = info->biWidth;
        height = info->biHeight;
        offset_ = file->bfOffBits;
        stride_ = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        valid
            = valid && width > 0 && height > 0 && offset_ + stride_ * static_cast<std::size_t>(height) <= bytes_.size();
    }
    TColour At(int x, int y) const
    {
        const char* pixel = bytes_.data() + offset_ + static_cast<std::size_t>(height - 1 - y) * stride_ + x * 3;
        return TColour{static_cast<std::uint8_t>(pixel[2]), static_cast<std::uint8_t>(pixel[1]),
            static_cast<std::uint8_t>(pixel[0])};
    }

    bool valid = false;
    int width = 0;
    int height = 0;

private:
    std::vector<char> bytes_;
    std::size_t offset_ = 0;
    std::size_t stride_ = 0;
};

// A plain top-level window in place of the main window: the owner of the window under test.
// Each step handed to it runs when a message loop dispatches its posted message, so steps run
// inside the modal loop of the window under test, in the order they were handed in, and before
// any timer of that loop that is due at the same time.
class TStandInMain {
public:
    TStandInMain(int left, int top, int width, int height)
    {
        static const bool registered = [] {
            WNDCLASSW description{};
            description.lpfnWndProc = &TStandInMain::WindowProc;
            description.hInstance = Instance();
            description.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
            description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
            description.lpszClassName = L"TavorineStandInMain";
            return RegisterClassW(&description) != 0;
        }();
        (void)registered;
        window_ = CreateWindowExW(0, L"TavorineStandInMain", L"Tavorine", WS_OVERLAPPEDWINDOW, left, top, width, height,
            nullptr, nullptr, Instance(), nullptr);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
    }
    ~TStandInMain() { DestroyWindow(window_); }
    TStandInMain(const TStandInMain&) = delete;
    TStandInMain& operator=(const TStandInMain&) = delete;

    HWND Handle() const { return window_; }

    void Post(std::function<void()> step)
    {
        steps_.push_back(std::move(step));
        PostMessageW(window_, kRunStep, 0, 0);
    }
    int StepsRun() const { return stepsRun_; }

private:
    static constexpr UINT kRunStep = WM_APP + 1;

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<TStandInMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == kRunStep && self != nullptr && !self->steps_.empty()) {
            std::function<void()> step = std::move(self->steps_.front());
            self->steps_.pop_front();
            ++self->stepsRun_;
            step();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    HWND window_ = nullptr;
    std::deque<std::function<void()>> steps_;
    int stepsRun_ = 0;
};

// A window of this thread that is shown and has the control `controlId`.
HWND ShownWindowWith(int controlId)
{
    struct TSearch {
        int controlId;
        HWND found;
    } search{controlId, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM lParam) -> BOOL {
            auto* search = reinterpret_cast<TSearch*>(lParam);
            if (IsWindowVisible(window) && GetDlgItem(window, search->controlId) != nullptr) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The tooltip window that `owner` holds.
HWND TooltipOf(HWND owner)
{
    struct TSearch {
        HWND owner;
        HWND found;
    } search{owner, nullptr};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM lParam) -> BOOL {
            auto* search = reinterpret_cast<TSearch*>(lParam);
            wchar_t className[64] = {};
            GetClassNameW(window, className, 64);
            if (std::wstring(className) == TOOLTIPS_CLASSW && GetWindow(window, GW_OWNER) == search->owner) {
                search->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A window under test that fails to close would leave its modal loop running for ever: after
// a generous while, this ends every window of the thread that is still shown, and fails the test.
class TWatchdog {
public:
    TWatchdog() { id_ = SetTimer(nullptr, 0, 60000, &TWatchdog::Bite); }
    ~TWatchdog() { KillTimer(nullptr, id_); }
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    static void CALLBACK Bite(HWND, UINT, UINT_PTR, DWORD)
    {
        ADD_FAILURE() << "a window under test did not close";
        for (int control : {IDC_SPLASH_VERSION, IDC_ABOUT_CLOSE})
            if (HWND window = ShownWindowWith(control); window != nullptr)
                DestroyWindow(window);
    }

    UINT_PTR id_ = 0;
};

// The banner, as each window has it.
TEST(Banner, DecodesToItsSizeWithThePictureInIt)
{
    const TBitmap banner = LoadBanner(Instance(), USER_DEFAULT_SCREEN_DPI);
    ASSERT_TRUE(banner);
    const TDibPixels pixels(banner.Get());
    ASSERT_EQ(pixels.width, 378);
    ASSERT_EQ(pixels.height, 128);

    std::set<std::uint32_t> colours;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            const TColour c = pixels.At(x, y);
            colours.insert(static_cast<std::uint32_t>(c.red << 16 | c.green << 8 | c.blue));
        }
    // The banner is a drawing in some 4,600 colours, not a blank of one.
    EXPECT_GT(colours.size(), 1000u);
    // Two points of the picture, as another JPEG decoder reads them: its dark green corner
    // and the green in its middle.
    const TColour corner = pixels.At(0, 0);
    EXPECT_TRUE(Near(corner, TColour{19, 53, 28})) << corner.red << "," << corner.green << "," << corner.blue;
    const TColour middle = pixels.At(189, 64);
    EXPECT_TRUE(Near(middle, TColour{29, 77, 53})) << middle.red << "," << middle.green << "," << middle.blue;
}

TEST(Banner, GrowsWithTheDisplaysDpi)
{
    const struct {
        int dpi;
        LONG width;
        LONG height;
    } cases[] = {
        {96, 378, 128},
        {120, 473, 160},
        {144, 567, 192},
        {192, 756, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const TBitmap banner = LoadBanner(Instance(), c.dpi);
        const SIZE size = BitmapSize(banner.Get());
        EXPECT_EQ(size.cx, c.width);
        EXPECT_EQ(size.cy, c.height);
    }
}

TEST(Banner, BytesThatHoldNoPictureGiveNone)
{
    const std::string text = "<?xml version=\"1.0\"?><gpx></gpx>";
    EXPECT_FALSE(DecodePicture(text.data(), text.size(), 378, 128));
    EXPECT_FALSE(DecodePicture(text.data(), 0, 378, 128));
}

TEST(Splash, ShowsOverItsDisabledOwnerUntilItsTimeIsUp)
{
    const TScratchFolder scratch;
    const std::filesystem::path snapshot = scratch.path() / "splash.bmp";
    TStandInMain main(40, 30, 500, 360);
    const TWatchdog watchdog;

    HWND shown = nullptr;
    bool ownerEnabled = true;
    std::wstring versionShown;
    RECT frame{};
    SIZE client{};
    bool saved = false;
    bool shownAfterEscAndClose = false;
    main.Post([&] {
        shown = ShownWindowWith(IDC_SPLASH_VERSION);
        ownerEnabled = IsWindowEnabled(main.Handle());
        versionShown = TextOf(GetDlgItem(shown, IDC_SPLASH_VERSION));
        frame = FrameOf(shown);
        client = ClientSizeOf(shown);
        UpdateWindow(shown);
        saved = SaveWindowSnapshot(shown, snapshot.wstring());
        // Neither a key nor the window system's close ends the splash early.
        SendMessageW(shown, WM_COMMAND, IDCANCEL, 0);
        SendMessageW(shown, WM_CLOSE, 0, 0);
        main.Post([&] { shownAfterEscAndClose = IsWindowVisible(shown); });
    });
    const TWin_Splash splash(Instance(), main.Handle(), 500);

    EXPECT_EQ(main.StepsRun(), 2);
    ASSERT_NE(shown, nullptr) << "the splash was not on the screen while it counted";
    EXPECT_EQ(shown, splash.Handle());
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(shownAfterEscAndClose);
    EXPECT_EQ(versionShown, L"Version 1.01");
    EXPECT_EQ(client.cx, Scaled(386));
    EXPECT_EQ(client.cy, Scaled(136));
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    EXPECT_EQ(frame.left, std::max(0, (GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2));
    EXPECT_EQ(frame.top, std::max(0, (GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2));

    // Its time up, it has gone by itself and given the input back.
    EXPECT_FALSE(IsWindowVisible(splash.Handle()));
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
    EXPECT_EQ(TextOf(GetDlgItem(splash.Handle(), IDC_SPLASH_VERSION)), L"Version 1.01");

    // What it looked like: the banner in a black frame.
    ASSERT_TRUE(saved);
    const TBmpFile picture(snapshot);
    ASSERT_TRUE(picture.valid);
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    const TBitmap banner = LoadBanner(Instance(), TPixelLayout::SystemDpi());
    const TDibPixels expected(banner.Get());
    const int inset = Scaled(4);
    EXPECT_TRUE(Near(picture.At(1, 1), TColour{0, 0, 0}));
    for (const POINT point : {POINT{0, 0}, POINT{189, 64}, POINT{300, 20}}) {
        const int x = Scaled(point.x);
        const int y = Scaled(point.y);
        const TColour seen = picture.At(inset + x, inset + y);
        EXPECT_TRUE(Near(seen, expected.At(x, y))) << point.x << "," << point.y;
    }
}

class AboutTest : public testing::Test {
protected:
    TStandInMain main{120, 90, 520, 400};
    TWatchdog watchdog;
};

TEST_F(AboutTest, IsMadeHiddenWithItsCaptionVersionAndThanks)
{
    const TWin_About about(Instance(), main.Handle());
    const HWND window = about.Handle();

    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetWindow(window, GW_OWNER), main.Handle());
    EXPECT_EQ(TextOf(window), L"About Tavorine");
    EXPECT_EQ(TextOf(GetDlgItem(window, IDC_ABOUT_VERSION)), L"Version 1.01");
    EXPECT_EQ(TextOf(GetDlgItem(window, IDC_ABOUT_LABEL1)),
        L"The built-in service address is a placeholder: set TAVORINE_SERVICE_URL, or build with another.");
    EXPECT_EQ(TextOf(GetDlgItem(window, IDC_ABOUT_CLOSE)), L"Close");
    const SIZE client = ClientSizeOf(window);
    EXPECT_EQ(client.cx, Scaled(378));
    EXPECT_EQ(client.cy, Scaled(197));

    // A dialog frame with a close box only, that the user cannot resize.
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

    // Close is the only control that the Tab key reaches.
    std::vector<int> tabStops;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP)
            tabStops.push_back(GetDlgCtrlID(child));
    EXPECT_EQ(tabStops, std::vector<int>{IDC_ABOUT_CLOSE});

    // The hint on Close.
    const HWND tip = TooltipOf(window);
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    wchar_t hint[80] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = window;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(window, IDC_ABOUT_CLOSE));
    tool.lpszText = hint;
    SendMessageW(tip, TTM_GETTEXTW, std::size(hint), reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(std::wstring(hint), L"Click to close this window");
}

TEST_F(AboutTest, OpensCentredOverItsOwnerThenWhereItWasLeft)
{
    TWin_About about(Instance(), main.Handle());
    const HWND window = about.Handle();
    const HWND close = GetDlgItem(window, IDC_ABOUT_CLOSE);

    bool shown = false;
    bool ownerEnabled = true;
    HWND focus = nullptr;
    RECT first{};
    main.Post([&] {
        shown = IsWindowVisible(window);
        ownerEnabled = IsWindowEnabled(main.Handle());
        focus = GetFocus();
        first = FrameOf(window);
        // The user drags it aside before closing it.
        SetWindowPos(window, nullptr, 30, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        SendMessageW(close, BM_CLICK, 0, 0);
    });
    about.ShowModal();

    ASSERT_EQ(main.StepsRun(), 1);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_EQ(focus, close);
    const RECT owner = FrameOf(main.Handle());
    const int width = first.right - first.left;
    const int height = first.bottom - first.top;
    EXPECT_EQ(first.left, std::max(0L, owner.left + (owner.right - owner.left - width) / 2));
    EXPECT_EQ(first.top, std::max(0L, owner.top + (owner.bottom - owner.top - height) / 2));
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
    EXPECT_EQ(GetActiveWindow(), main.Handle());

    // The main window moves; the About window opens again where the user left it.
    SetWindowPos(main.Handle(), nullptr, 400, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT second{};
    bool ownerEnabledAgain = true;
    main.Post([&] {
        second = FrameOf(window);
        ownerEnabledAgain = IsWindowEnabled(main.Handle());
        SendMessageW(close, BM_CLICK, 0, 0);
    });
    about.ShowModal();

    ASSERT_EQ(main.StepsRun(), 2);
    EXPECT_EQ(second.left, 30);
    EXPECT_EQ(second.top, 20);
    EXPECT_FALSE(ownerEnabledAgain);
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
    EXPECT_EQ(TextOf(GetDlgItem(window, IDC_ABOUT_VERSION)), L"Version 1.01");
}

TEST_F(AboutTest, ClosesByEveryWayOutAndByNoOtherKey)
{
    TWin_About about(Instance(), main.Handle());
    const HWND window = about.Handle();
    const HWND close = GetDlgItem(window, IDC_ABOUT_CLOSE);

    const struct {
        const char* way;
        std::function<void()> act;
    } ways[] = {
        {"Close button", [&] { SendMessageW(close, BM_CLICK, 0, 0); }},
        {"Esc", [&] { PostMessageW(close, WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"Enter", [&] { PostMessageW(close, WM_KEYDOWN, VK_RETURN, 0); }},
        {"close box", [&] { SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        const int stepsBefore = main.StepsRun();
        bool shownAfterOtherKey = false;
        main.Post([&] {
            // A key that is no way out leaves it open.
            PostMessageW(close, WM_KEYDOWN, 'X', 0);
            PostMessageW(close, WM_CHAR, 'x', 0);
            main.Post([&] {
                shownAfterOtherKey = IsWindowVisible(window);
                way.act();
            });
        });
        about.ShowModal();

        EXPECT_EQ(main.StepsRun(), stepsBefore + 2);
        EXPECT_TRUE(shownAfterOtherKey);
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_TRUE(IsWindowEnabled(main.Handle()));
    }
}

// A quit that comes while the window is open (the session ends) closes it and still reaches
// the program's own message loop afterwards.
TEST_F(AboutTest, AQuitWhileOpenClosesItAndIsPassedOn)
{
    TWin_About about(Instance(), main.Handle());
    main.Post([] { PostQuitMessage(7); });
    about.ShowModal();

    EXPECT_FALSE(IsWindowVisible(about.Handle()));
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

// Opened from under another modal window, it leaves the owner as that window keeps it.
TEST_F(AboutTest, AnOwnerDisabledBeforeStaysDisabled)
{
    TWin_About about(Instance(), main.Handle());
    EnableWindow(main.Handle(), FALSE);
    main.Post([&] { about.closeClick(); });
    about.ShowModal();

    EXPECT_EQ(main.StepsRun(), 1);
    EXPECT_FALSE(IsWindowEnabled(main.Handle()));
}

TEST_F(AboutTest, SnapshotIsAPictureOfTheWindowAsShown)
{
    const TScratchFolder scratch;
    const std::filesystem::path path = scratch.path() / "about.bmp";
    TWin_About about(Instance(), main.Handle());
    const HWND window = about.Handle();

    // Hidden, there is nothing to take, and no file is left.
    EXPECT_FALSE(SaveWindowSnapshot(window, path.wstring()));
    EXPECT_FALSE(std::filesystem::exists(path));

    bool saved = false;
    bool savedInMissingFolder = true;
    RECT frame{};
    POINT clientCorner{};
    main.Post([&] {
        UpdateWindow(window);
        frame = FrameOf(window);
        ClientToScreen(window, &clientCorner);
        saved = SaveWindowSnapshot(window, path.wstring());
        savedInMissingFolder = SaveWindowSnapshot(window, (scratch.path() / "none" / "about.bmp").wstring());
        about.closeClick();
    });
    about.ShowModal();

    ASSERT_TRUE(saved);
    EXPECT_FALSE(savedInMissingFolder);
    const TBmpFile picture(path);
    ASSERT_TRUE(picture.valid);
    EXPECT_EQ(picture.width, frame.right - frame.left);
    EXPECT_EQ(picture.height, frame.bottom - frame.top);
    // The client area as the window draws it: the banner at its corner, the black line, the
    // white panel.
    const int left = clientCorner.x - frame.left;
    const int top = clientCorner.y - frame.top;
    const TBitmap banner = LoadBanner(Instance(), TPixelLayout::SystemDpi());
    const TDibPixels expected(banner.Get());
    EXPECT_TRUE(Near(picture.At(left + Scaled(189), top + Scaled(30)), expected.At(Scaled(189), Scaled(30))));
    EXPECT_TRUE(Near(picture.At(left + Scaled(100), top + Scaled(127)), TColour{0, 0, 0}));
    EXPECT_TRUE(Near(picture.At(left + Scaled(2), top + Scaled(190)), TColour{255, 255, 255}));
}

} // namespace
