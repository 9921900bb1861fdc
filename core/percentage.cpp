#include "core/percentage.h"

#include <charconv>

std::string FormatPercentage(int rated, int total)
{
    const float share = static_cast<float>(static_cast<double>(rated) / static_cast<double>(total) * 100.0);

    // to_chars rounds the exact value of the float as printf's "%.2f" does in the C locale,
    // whatever locale the application has set. The largest float takes 39 digits before the
    // point, so the buffer always suffices.
    char digits[64];
    const std::to_chars_result written
        = std::to_chars(digits, digits + sizeof digits, share, std::chars_format::fixed, 2);
    return std::string(digits, written.ptr) + "%";
}
