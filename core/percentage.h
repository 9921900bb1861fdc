#pragma once

#include <string>

// The share of rated waypoints as the window shows it, such as "33.33%". The share is worked
// out in double precision but kept as a float before it is printed, so that 23 of 160 reads
// 14.38% (the float holds exactly 14.375, a tie that goes to the even digit). The text never
// depends on the user's locale: the decimal point is always a full stop. `total` must be above 0.
std::string FormatPercentage(int rated, int total);
