/*
 * Builds and recognises the names of copies written beside a target file. BesideCopyName and
 * IsBesideCopyName share the constants below, so a change to one of them reaches both.
 * RandomNameEnd draws from the same characters and length that IsRandomEnd checks, so its ends are
 * recognised again.
 */
#include "core/platform/beside_copy.h"

#include <cstddef>
#include <random>

namespace {

constexpr std::string_view kSuffix = ".TMP";
constexpr std::string_view kMark = ".tavorine";
constexpr std::size_t kRandomEndLength = 6;
constexpr std::string_view kCharacters = "0123456789abcdefghijklmnopqrstuvwxyz";

bool IsRandomEnd(std::string_view end)
{
    if (end.size() != kRandomEndLength)
        return false;
    for (const char c : end) {
        if (kCharacters.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

} // namespace

std::string BesideCopyName(std::string_view target, std::string_view random_end)
{
    std::string name = ".";
    name.append(target).append(kMark).append("-").append(random_end).append(kSuffix);
    return name;
}

bool IsBesideCopyName(std::string_view target, std::string_view name)
{
    // "." target ".tavorine" [ "-" end ] ".TMP"
    if (name.size() < 1 + target.size() + kMark.size() + kSuffix.size() || name[0] != '.'
        || name.substr(1, target.size()) != target || name.substr(1 + target.size(), kMark.size()) != kMark
        || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return false;
    // The length check above keeps this subtraction from wrapping: for the target a.gpx,
    // .a.gpx.tavorine-0k3x9z.TMP leaves -0k3x9z, and .a.gpx.tavorine.TMP leaves nothing.
    const std::string_view middle = name.substr(
        1 + target.size() + kMark.size(), name.size() - 1 - target.size() - kMark.size() - kSuffix.size());
    return middle.empty() || (middle[0] == '-' && IsRandomEnd(middle.substr(1)));
}

std::string RandomNameEnd()
{
    std::random_device random;
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    std::string end;
    for (std::size_t i = 0; i < kRandomEndLength; ++i)
        end += kCharacters[pick(random)];
    return end;
}
