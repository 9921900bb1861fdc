/*
 * Runs a table of names through two questions: does Windows take the name for a device, and does
 * it make a file of just that name. No row says yes to both, but several say no to both, such as a
 * trailing dot or a colon.
 */
#include "core/platform/windows_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TNameCase {
    const char* title;
    std::string name;
    bool device;
    bool fileName;
};

void PrintTo(const TNameCase& c, std::ostream* out)
{
    *out << c.title;
}

class WindowsFileNameTest : public testing::TestWithParam<TNameCase> { };

TEST_P(WindowsFileNameTest, TellsWhatWindowsTakesForAFileOfThatName)
{
    EXPECT_EQ(IsWindowsDeviceName(GetParam().name), GetParam().device);
    EXPECT_EQ(IsWindowsFileName(GetParam().name), GetParam().fileName);
}

// The part before the first dot decides about devices, whatever its case and with the blanks
// before the dot ignored: "NUL  .php" is one, "a.aux" is not. A port needs exactly one digit, so
// COM and COM10 are ordinary names while COM1 and lpt0 are not.
INSTANTIATE_TEST_SUITE_P(Names, WindowsFileNameTest,
    testing::Values(TNameCase{"Plain", "api.php", false, true}, TNameCase{"NoExtension", "document", false, true},
        TNameCase{"Empty", "", false, false}, TNameCase{"Console", "CON", true, false},
        TNameCase{"ConsoleLowerCaseWithExtension", "con.txt", true, false},
        TNameCase{"NulWithBlanksBeforeTheDot", "NUL  .php", true, false},
        TNameCase{"ConsoleInput", "CONIN$", true, false}, TNameCase{"ConsoleOutput", "conout$.log", true, false},
        TNameCase{"SerialPort", "COM1", true, false}, TNameCase{"PrinterPortZero", "lpt0.x", true, false},
        TNameCase{"NoNumberedPortPastNine", "COM10", false, true}, TNameCase{"PortWithoutNumber", "COM", false, true},
        TNameCase{"DeviceNameInside", "console.php", false, true}, TNameCase{"AuxInTheExtension", "a.aux", false, true},
        TNameCase{"StreamOfAFile", "api.php:stream", false, false}, TNameCase{"TrailingDot", "api.", false, false},
        TNameCase{"TrailingBlank", "api ", false, false}, TNameCase{"Question", "a?b", false, false},
        TNameCase{"Backslash", "a\\b", false, false}, TNameCase{"ControlCharacter", "a\tb", false, false},
        TNameCase{"HighBytes", "caf\xc3\xa9", false, true}),
    [](const testing::TestParamInfo<TNameCase>& info) { return std::string(info.param.title); });

} // namespace
