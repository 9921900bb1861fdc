// Where the Windows window starts, as the system tells its monitors; the rule itself is tested
// in tests/app/common.
#include "app/win32/window_position.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The monitors as the system tells them: under Wine without a display there is still one.
TEST(MonitorWorkAreas, HoldThePrimaryMonitorsWorkArea)
{
    RECT primary{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &primary, 0));
    const std::vector<TScreenRect> areas = MonitorWorkAreas();
    ASSERT_FALSE(areas.empty());
    bool found = false;
    for (const TScreenRect& area : areas) {
        found = found
            || (area.left == primary.left && area.top == primary.top && area.right == primary.right
                && area.bottom == primary.bottom);
    }
    EXPECT_TRUE(found);
}

} // namespace
