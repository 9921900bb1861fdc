// The Windows windows in the user's language, as the system's resource loader picks it: the
// program runs once under a German and once under a Czech locale (Wine takes the user's UI
// language from LANG), and TAVORINE_TEST_LANGUAGE says which texts to expect. Every text is
// that language's, and none is wider than its control in the dialog font at this DPI.
#include "app/win32/about.h"
#include "app/win32/about_resource.h"
#include "app/win32/main.h"
#include "app/win32/main_resource.h"
#include "core/waypoints.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Brackenfell\\Tavorine\\main";

std::wstring TextOf(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring MenuText(HMENU menu, UINT item, UINT by)
{
    wchar_t text[256] = {};
    GetMenuStringW(menu, item, text, 256, by);
    return text;
}

struct TExpected {
    std::map<int, std::wstring> controls;
    std::wstring menuFile;
    std::wstring menuOpen;
    std::wstring menuAbout;
    std::wstring aboutTitle;
    std::wstring aboutClose;
    std::wstring version;
    std::wstring thanksStart;
};

const std::map<std::string, TExpected>& Languages()
{
    static const std::map<std::string, TExpected> languages = {
        {"de",
            {{{IDC_LABEL1, L"GPX-Datei:"}, {IDC_BROWSE, L"Auswählen..."}, {IDC_LABEL2, L"Wegpunkte:"},
                 {IDC_LABEL3, L"Bewertungen:"}, {IDC_LABEL4, L"Anteil Caches mit Bewertung:"},
                 {IDC_ADD, L"Bewertungen hinzufügen"}, {IDC_CANCEL, L"Abbrechen"},
                 {IDC_OPTION_BEGINNING, L"Bewertung vor den Cache-Namen"},
                 {IDC_OPTION_END, L"Bewertung hinter den Cache-Namen"}, {IDC_GROUPBOX3, L" Optionen "}},
                L"&Datei", L"GPX-Datei ö&ffnen...\tStrg+O", L"Ü&ber Tavorine", L"Über Tavorine", L"Schließen",
                L"Version 1.01", L"Die eingebaute Dienstadresse "}},
        {"cs",
            {{{IDC_LABEL1, L"Soubor GPX:"}, {IDC_BROWSE, L"Procházet..."}, {IDC_LABEL2, L"Waypointy:"},
                 {IDC_LABEL3, L"Hodnocení:"}, {IDC_LABEL4, L"Podíl keší s hodnocením:"}, {IDC_ADD, L"Přidat hodnocení"},
                 {IDC_CANCEL, L"Zrušit"}, {IDC_OPTION_BEGINNING, L"Hodnocení před název keše"},
                 {IDC_OPTION_END, L"Hodnocení za název keše"}, {IDC_GROUPBOX3, L" Možnosti "}},
                L"&Soubor", L"&Otevřít soubor GPX...\tCtrl+O", L"&O programu Tavorine", L"O programu Tavorine",
                L"Zavřít", L"Verze 1.01", L"Vestavěná adresa služby "}},
    };
    return languages;
}

// The width that `text` takes in `control`'s font, the & of a mnemonic left out.
int TextWidth(HWND control, std::wstring text)
{
    std::erase(text, L'&');
    const HDC dc = GetDC(control);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return extent.cx;
}

// The height that `control`'s text takes wrapped at its width.
int WrappedHeight(HWND control)
{
    const std::wstring text = TextOf(control);
    RECT area{};
    GetClientRect(control, &area);
    const HDC dc = GetDC(control);
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return area.bottom - area.top;
}

// Every static text and button of `window` holds its text: a button keeps room for its edges,
// an option for its round box, a group box for its frame's corners.
void ExpectNoTextClipped(HWND window, int wrappedLabel = 0)
{
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::wstring text = TextOf(child);
        wchar_t kind[32] = {};
        GetClassNameW(child, kind, 32);
        if (text.empty() || (lstrcmpiW(kind, L"Static") != 0 && lstrcmpiW(kind, L"Button") != 0))
            continue;
        SCOPED_TRACE(std::wstring(L"control ") + std::to_wstring(GetDlgCtrlID(child)));
        RECT area{};
        GetClientRect(child, &area);
        const int width = area.right - area.left;
        if (GetDlgCtrlID(child) == wrappedLabel) {
            EXPECT_LE(WrappedHeight(child), area.bottom - area.top);
            continue;
        }
        const LONG_PTR type = GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK;
        int room = 0;
        if (lstrcmpiW(kind, L"Button") == 0)
            room = type == BS_AUTORADIOBUTTON ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : type == BS_GROUPBOX ? 16 : 8;
        EXPECT_LE(TextWidth(child, text) + room, width);
    }
}

class TranslationsTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* language = std::getenv("TAVORINE_TEST_LANGUAGE");
        ASSERT_NE(language, nullptr) << "TAVORINE_TEST_LANGUAGE names the language to expect";
        ASSERT_TRUE(Languages().contains(language)) << language;
        expected_ = &Languages().at(language);
        // Wine takes the user's language from the C library's locale, which must have been
        // made (scripts/setup.sh makes both); without it Wine speaks English, and so must the
        // program.
        const LANGID wanted = std::string(language) == "de" ? LANG_GERMAN : LANG_CZECH;
        if (PRIMARYLANGID(GetUserDefaultUILanguage()) != wanted)
            GTEST_SKIP() << "the system's UI language is not " << language
                         << ": the C library lacks the locale (scripts/setup.sh makes it)";
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
        window_ = std::make_unique<TWin_Main>(GetModuleHandleW(nullptr), waypoints_,
            TAddRatingsSettings{"http://127.0.0.1:9/api.php", temporary_.path().string()}, 30000,
            [](const std::wstring&) {});
    }
    void TearDown() override
    {
        window_.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    }

    HWND Window() const { return window_->Handle(); }

    const TExpected* expected_ = nullptr;
    TScratchFolder temporary_;
    TWaypoints waypoints_;
    std::unique_ptr<TWin_Main> window_;
};

TEST_F(TranslationsTest, MainWindowAndMenusSpeakTheLanguage)
{
    for (const auto& [id, text] : expected_->controls) {
        SCOPED_TRACE(id);
        EXPECT_EQ(TextOf(GetDlgItem(Window(), id)), text);
    }
    const HMENU menu = GetMenu(Window());
    EXPECT_EQ(MenuText(menu, 0, MF_BYPOSITION), expected_->menuFile);
    EXPECT_EQ(MenuText(menu, IDM_OPEN, MF_BYCOMMAND), expected_->menuOpen);
    EXPECT_EQ(MenuText(menu, IDM_ABOUT, MF_BYCOMMAND), expected_->menuAbout);
    // The program's name stays.
    EXPECT_EQ(TextOf(Window()), L"Tavorine");
}

TEST_F(TranslationsTest, AboutSpeaksTheLanguage)
{
    const TWin_About about(GetModuleHandleW(nullptr), Window());
    EXPECT_EQ(TextOf(about.Handle()), expected_->aboutTitle);
    EXPECT_EQ(TextOf(GetDlgItem(about.Handle(), IDC_ABOUT_CLOSE)), expected_->aboutClose);
    EXPECT_EQ(TextOf(GetDlgItem(about.Handle(), IDC_ABOUT_VERSION)), expected_->version);
    EXPECT_TRUE(TextOf(GetDlgItem(about.Handle(), IDC_ABOUT_LABEL1)).starts_with(expected_->thanksStart));
}

TEST_F(TranslationsTest, NoTextIsWiderThanItsControl)
{
    // The run at 144 DPI says so, so that it cannot pass at 96 unnoticed.
    if (const char* dpi = std::getenv("TAVORINE_TEST_DPI")) {
        const HDC screen = GetDC(nullptr);
        EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), std::atoi(dpi));
        ReleaseDC(nullptr, screen);
    }
    ShowWindow(Window(), SW_SHOW);
    ExpectNoTextClipped(Window());
    const TWin_About about(GetModuleHandleW(nullptr), Window());
    ExpectNoTextClipped(about.Handle(), IDC_ABOUT_LABEL1);
    // The thanks end above Close.
    RECT label{};
    RECT close{};
    GetWindowRect(GetDlgItem(about.Handle(), IDC_ABOUT_LABEL1), &label);
    GetWindowRect(GetDlgItem(about.Handle(), IDC_ABOUT_CLOSE), &close);
    EXPECT_LE(label.bottom, close.top);
}

} // namespace
