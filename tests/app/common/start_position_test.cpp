// Where the main window starts, for monitors that the test machine does not have: a primary
// monitor of 1920 x 1080 with a task bar of 40 pixels along its bottom, and a second one of
// 1280 x 1024 to its right.
#include "app/common/start_position.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <vector>

// A place in a failure message, for GoogleTest (found beside the type).
void PrintTo(const TScreenPoint& point, std::ostream* out)
{
    *out << "(" << point.x << ", " << point.y << ")";
}

namespace {

// The four numbers are left, top, right and bottom, and the last two lie just outside the area: on
// the right monitor x 3199 still counts and x 3200 does not.
const TScreenRect kPrimaryWork{0, 0, 1920, 1040};
const TScreenRect kRightWork{1920, 0, 3200, 1024};
// The cases keep the addresses of these lists, so the lists must live as long as the tests do; at
// namespace scope they do.
const std::vector<TScreenRect> kTwoMonitors{kPrimaryWork, kRightWork};
const std::vector<TScreenRect> kPrimaryOnly{kPrimaryWork};
const std::vector<TScreenRect> kNoMonitors;

constexpr TScreenSize kWindow{400, 300};
constexpr int kTitleBar = 30;
// Centred on the whole screen, not on the work area: (1920 - 400) / 2 = 760 and (1080 - 300) / 2 =
// 390. The work area's height of 1040 would give 370.
constexpr TScreenPoint kCentred{760, 390};

// Each case of a table shows as its label.
template <typename TCase>
requires requires(const TCase& c)
{
    // Keeps the template to types that have a label. Unconstrained, it would also be a candidate
    // for the label itself in the body below.
    c.label;
}
// Stands in the same namespace as the case types, so that GoogleTest finds it by
// argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const TCase& c)
{
    return out << c.label;
}

struct TStartCase {
    const char* label;
    // An empty half takes the centre's coordinate on its own: 100 with no top gives (100, 390).
    std::optional<int> left;
    std::optional<int> top;
    // Not owned, and never null: the test dereferences it unchecked.
    const std::vector<TScreenRect>* workAreas;
    int titleBarHeight;
    TScreenPoint expected;
};

class StartPositionTest : public testing::TestWithParam<TStartCase> { };

// The window's width and title bar height go in but not its height, so the body cannot make a
// place reachable.
TEST_P(StartPositionTest, TakesTheStoredPlaceWhileTheTitleBarCanBeReached)
{
    const TStartCase& c = GetParam();
    EXPECT_EQ(StartPosition(c.left, c.top, kCentred, kWindow.width, c.titleBarHeight, *c.workAreas), c.expected);
}

// The title bar covers 400 columns and 30 rows from the stored place, and one shared pixel with a
// work area is enough. From x -399 it reaches column 0, from -400 only column -1; from y -29 it
// reaches row 0, from -30 only row -1. At (2000, 1030) it is right of the primary area and below
// row 1023, the second monitor's last. A place out of reach loses both halves to the centre.
// INT_MAX plus 400 does not fit an int, so the edges cannot be found by plain int addition.
INSTANTIATE_TEST_SUITE_P(Places, StartPositionTest,
    testing::Values(TStartCase{"nothing stored", {}, {}, &kTwoMonitors, kTitleBar, kCentred},
        TStartCase{"on the primary monitor", 100, 200, &kTwoMonitors, kTitleBar, {100, 200}},
        TStartCase{"only left stored", 100, {}, &kTwoMonitors, kTitleBar, {100, 390}},
        TStartCase{"only top stored", {}, 50, &kTwoMonitors, kTitleBar, {760, 50}},
        TStartCase{"on the second monitor", 2500, 100, &kTwoMonitors, kTitleBar, {2500, 100}},
        TStartCase{"across both monitors", 1800, 100, &kTwoMonitors, kTitleBar, {1800, 100}},
        TStartCase{"partly off the left edge", -350, 100, &kTwoMonitors, kTitleBar, {-350, 100}},
        TStartCase{"last pixel on the left edge", -399, 100, &kTwoMonitors, kTitleBar, {-399, 100}},
        TStartCase{"wholly off the left edge", -400, 100, &kTwoMonitors, kTitleBar, kCentred},
        TStartCase{"last pixel on the right edge", 3199, 100, &kTwoMonitors, kTitleBar, {3199, 100}},
        TStartCase{"wholly off the right edge", 3200, 100, &kTwoMonitors, kTitleBar, kCentred},
        TStartCase{"body below the task bar line", 100, 1030, &kTwoMonitors, kTitleBar, {100, 1030}},
        TStartCase{"title bar on the task bar", 100, 1040, &kPrimaryOnly, kTitleBar, kCentred},
        TStartCase{"title bar in the corner the second monitor lacks", 2000, 1030, &kTwoMonitors, kTitleBar, kCentred},
        TStartCase{"title bar just above the top, body on the screen", 100, -30, &kTwoMonitors, kTitleBar, kCentred},
        TStartCase{"one row of the title bar on the screen", 100, -29, &kTwoMonitors, kTitleBar, {100, -29}},
        TStartCase{"no title bar height: the top row counts", 100, 0, &kPrimaryOnly, 0, {100, 0}},
        TStartCase{"on a monitor that has gone", 2500, 100, &kPrimaryOnly, kTitleBar, kCentred},
        TStartCase{"beyond any number of pixels", INT_MAX, INT_MAX, &kTwoMonitors, kTitleBar, kCentred},
        TStartCase{"before any number of pixels", INT_MIN, INT_MIN, &kTwoMonitors, kTitleBar, kCentred},
        TStartCase{"no monitor known", 100, 200, &kNoMonitors, kTitleBar, kCentred}));

struct TCentreCase {
    const char* label;
    TScreenSize screen;
    TScreenSize window;
    TScreenPoint expected;
};

class CentredPositionTest : public testing::TestWithParam<TCentreCase> { };

// Room of 1519 by 779 gives 759 and 389. For a window too large, -3 and -7 give -1 and -3;
// rounding down would give -2 and -4.
TEST_P(CentredPositionTest, SplitsTheSpareRoomDroppingHalvesTowardZero)
{
    const TScreenSize screen = GetParam().screen;
    EXPECT_EQ(CentredPosition({0, 0, screen.width, screen.height}, GetParam().window), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CentredPositionTest,
    testing::Values(TCentreCase{"even room", {1920, 1080}, {400, 300}, {760, 390}},
        TCentreCase{"odd room", {1920, 1080}, {401, 301}, {759, 389}},
        TCentreCase{"window as large as the screen", {1024, 768}, {1024, 768}, {0, 0}},
        TCentreCase{"window larger than the screen", {1024, 768}, {1027, 775}, {-1, -3}}));

// A screen that does not start at the origin: the middle of the screen, not of the origin's.
TEST(CentredPositionTest, CountsFromTheAreasOwnCorner)
{
    // 1920 + (1280 - 400) / 2 = 2360 and -100 + (1024 - 300) / 2 = 262. The parentheses keep the
    // macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(CentredPosition({1920, -100, 3200, 924}, {400, 300}), (TScreenPoint{2360, 262}));
}

} // namespace

// Once the frame is known the centre moves up by half the title bar: only the halves that were
// the centre's follow it.
struct TRecentreCase {
    const char* label;
    TCentredHalves centred;
    TScreenPoint expected;
};

class RecentredHalvesTest : public testing::TestWithParam<TRecentreCase> { };

TEST_P(RecentredHalvesTest, MovesOnlyTheHalvesThatFollowTheCentre)
{
    // Neither coordinate equals its counterpart in the new centre, so a half taken from the wrong
    // point shows.
    const TScreenPoint start{37, 401};
    const TScreenPoint centreByFrame{758, 390};
    EXPECT_EQ(RecentredHalves(start, GetParam().centred, centreByFrame), GetParam().expected);
}

// The first flag is for left, the second for top, and true means that the half follows the centre:
// {false, true} keeps 37 and takes 390.
INSTANTIATE_TEST_SUITE_P(Halves, RecentredHalvesTest,
    testing::Values(TRecentreCase{"NothingStored", {true, true}, {758, 390}},
        TRecentreCase{"LeftStored", {false, true}, {37, 390}}, TRecentreCase{"TopStored", {true, false}, {758, 401}},
        TRecentreCase{"BothStored", {false, false}, {37, 401}}));
