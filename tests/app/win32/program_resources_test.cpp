// What Windows reads from tavorine.exe and tavorine-cli.exe without running them: the version
// information (Explorer's file properties, Task Manager's names), the icon MAINICON (Explorer,
// the taskbar, the Start menu shortcut) and the manifest (no elevation, the Windows versions
// the program knows, and for the window the themed controls and per-monitor DPI awareness).
//
//   program_resources_test VERSION TAVORINE.EXE TAVORINE-CLI.EXE
//
// VERSION is the project's version, as the programs print it ("1.01").

#include <windows.h>

#include <gtest/gtest.h>

#include <shellapi.h>

#include <cwchar>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// The resource names in their wide form, which windows.h gives only when UNICODE is defined.
const LPCWSTR kManifestName = MAKEINTRESOURCEW(1);   // CREATEPROCESS_MANIFEST_RESOURCE_ID
const LPCWSTR kManifestType = MAKEINTRESOURCEW(24);  // RT_MANIFEST
const LPCWSTR kGroupIconType = MAKEINTRESOURCEW(14); // RT_GROUP_ICON

std::wstring g_version;
std::wstring g_window_program;
std::wstring g_cli_program;

struct TProgramCase {
    const char* label;
    const std::wstring* path;
    const wchar_t* file_name;
    bool windowed;
};

// GoogleTest names a failing case by this, instead of the bytes of the struct.
void PrintTo(const TProgramCase& program, std::ostream* out)
{
    *out << program.label;
}

// A program opened as data only: its resources can be read, none of its code runs.
class TResourceModule {
public:
    explicit TResourceModule(const std::wstring& path)
        : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    ~TResourceModule()
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    TResourceModule(const TResourceModule&) = delete;
    TResourceModule& operator=(const TResourceModule&) = delete;

    HMODULE get() const { return module_; }

private:
    HMODULE module_;
};

// An activation context made from a program's manifest: Windows makes one at every start of
// the program, and refuses to start it when the manifest does not parse.
class TActivationContext {
public:
    explicit TActivationContext(const std::wstring& path)
    {
        ACTCTXW request{};
        request.cbSize = sizeof(request);
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path.c_str();
        request.lpResourceName = kManifestName;
        context_ = CreateActCtxW(&request);
    }
    ~TActivationContext()
    {
        if (context_ != INVALID_HANDLE_VALUE)
            ReleaseActCtx(context_);
    }
    TActivationContext(const TActivationContext&) = delete;
    TActivationContext& operator=(const TActivationContext&) = delete;

    bool made() const { return context_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE context_;
};

std::vector<BYTE> VersionBlock(const std::wstring& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        block.clear();
    return block;
}

// One text of the US English, Unicode block, the one Explorer shows.
std::optional<std::wstring> VersionText(std::vector<BYTE>& block, const std::wstring& name)
{
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || value == nullptr)
        return std::nullopt;
    return std::wstring(static_cast<const wchar_t*>(value));
}

std::optional<std::string> ManifestText(HMODULE module)
{
    HRSRC resource = FindResourceW(module, kManifestName, kManifestType);
    if (resource == nullptr)
        return std::nullopt;
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return std::nullopt;
    return std::string(static_cast<const char*>(bytes), SizeofResource(module, resource));
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

class ProgramResources : public testing::TestWithParam<TProgramCase> {
protected:
    const std::wstring& path() const { return *GetParam().path; }
};

TEST_P(ProgramResources, CarriesTheVersionTexts)
{
    std::vector<BYTE> block = VersionBlock(path());
    ASSERT_FALSE(block.empty()) << "no version information, error " << GetLastError();

    const std::wstring file_name = GetParam().file_name;
    const std::wstring internal_name = file_name.substr(0, file_name.size() - 4);
    const struct {
        const wchar_t* name;
        std::wstring expected;
    } texts[] = {
        {L"ProductName", L"Tavorine"},
        {L"CompanyName", L"Brackenfell"},
        {L"ProductVersion", g_version},
        {L"FileVersion", g_version},
        {L"OriginalFilename", file_name},
        {L"InternalName", internal_name},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(Narrow(text.name));
        const std::optional<std::wstring> value = VersionText(block, text.name);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, text.expected);
    }
    for (const wchar_t* name : {L"FileDescription", L"LegalCopyright"}) {
        const std::optional<std::wstring> value = VersionText(block, name);
        EXPECT_TRUE(value.has_value() && !value->empty()) << Narrow(name);
    }
    const std::optional<std::wstring> copyright = VersionText(block, L"LegalCopyright");
    EXPECT_NE(copyright.value_or(L"").find(L"Brackenfell"), std::wstring::npos);
}

TEST_P(ProgramResources, CarriesTheVersionNumbersAndLanguage)
{
    std::vector<BYTE> block = VersionBlock(path());
    ASSERT_FALSE(block.empty());

    unsigned major = 0;
    unsigned minor = 0;
    ASSERT_EQ(std::swscanf(g_version.c_str(), L"%u.%u", &major, &minor), 2);

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(minor, major));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_GE(length, 2 * sizeof(WORD));
    const auto* translation = static_cast<const WORD*>(value);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);
}

TEST_P(ProgramResources, CarriesTheIcon)
{
    TResourceModule module(path());
    ASSERT_NE(module.get(), nullptr) << "error " << GetLastError();
    EXPECT_NE(FindResourceW(module.get(), L"MAINICON", kGroupIconType), nullptr);
    HICON icon = static_cast<HICON>(LoadImageW(module.get(), L"MAINICON", IMAGE_ICON, 16, 16, 0));
    EXPECT_NE(icon, nullptr);
    if (icon != nullptr)
        DestroyIcon(icon);
}

// One picture per size that Explorer, the taskbar and the installer show, each drawn for its
// size: a missing one is stretched from another and looks blocky. The 16-pixel picture keeps
// its 256 colours.
TEST_P(ProgramResources, TheIconHoldsEverySizeWindowsShows)
{
    TResourceModule module(path());
    ASSERT_NE(module.get(), nullptr) << "error " << GetLastError();
    HRSRC found = FindResourceW(module.get(), L"MAINICON", kGroupIconType);
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(module.get(), found);
    ASSERT_NE(loaded, nullptr);
    const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
    const DWORD size = SizeofResource(module.get(), found);
    // The group's directory: reserved, type 1 (icon), the count, then 14 bytes per picture:
    // width, height (0 for 256), colours, reserved, planes, bits per pixel, size, resource id.
    ASSERT_GE(size, 6u);
    const unsigned count = bytes[4] | (bytes[5] << 8);
    ASSERT_EQ(size, 6 + 14 * count);
    std::vector<int> sizes;
    for (unsigned i = 0; i < count; ++i) {
        const BYTE* entry = bytes + 6 + 14 * i;
        const int width = entry[0] == 0 ? 256 : entry[0];
        const int height = entry[1] == 0 ? 256 : entry[1];
        EXPECT_EQ(width, height) << "picture " << i;
        sizes.push_back(width);
        const int bitsPerPixel = entry[6] | (entry[7] << 8);
        if (width == 16)
            EXPECT_EQ(bitsPerPixel, 8);
        else
            EXPECT_EQ(bitsPerPixel, 32) << "the " << width << "-pixel picture";
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 256}));
}

TEST_P(ProgramResources, CarriesAManifestThatWindowsAccepts)
{
    TResourceModule module(path());
    ASSERT_NE(module.get(), nullptr);
    const std::optional<std::string> manifest = ManifestText(module.get());
    ASSERT_TRUE(manifest.has_value());

    EXPECT_TRUE(Contains(*manifest, R"(<requestedExecutionLevel level="asInvoker")"));
    const char* const windows_7_to_11[] = {
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
    };
    for (const char* id : windows_7_to_11)
        EXPECT_TRUE(Contains(*manifest, std::string("<supportedOS Id=\"") + id + "\"/>")) << id;

    // Only the window draws controls and text of its own; the console program asks for neither.
    const char* const window_parts[] = {
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
        R"(>true/pm</dpiAware>)",
        R"(>PerMonitorV2, PerMonitor</dpiAwareness>)",
    };
    for (const char* part : window_parts)
        EXPECT_EQ(Contains(*manifest, part), GetParam().windowed) << part;

    EXPECT_TRUE(TActivationContext(path()).made()) << "the manifest was refused, error " << GetLastError();
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResources,
    testing::Values(TProgramCase{"window", &g_window_program, L"tavorine.exe", true},
        TProgramCase{"cli", &g_cli_program, L"tavorine-cli.exe", false}),
    [](const testing::TestParamInfo<TProgramCase>& info) { return std::string(info.param.label); });

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The paths as Windows has them, whatever the code page: from the wide command line, less
    // GoogleTest's own options.
    std::vector<std::wstring> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i) {
        if (std::wcsncmp(wide[i], L"--gtest_", 8) != 0)
            arguments.push_back(wide[i]);
    }
    LocalFree(wide);
    if (arguments.size() != 3) {
        std::cerr << "usage: " << argv[0] << " VERSION TAVORINE.EXE TAVORINE-CLI.EXE\n";
        return 2;
    }
    g_version = arguments[0];
    g_window_program = arguments[1];
    g_cli_program = arguments[2];
    return RUN_ALL_TESTS();
}
