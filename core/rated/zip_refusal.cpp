#include "core/rated/zip_refusal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>

namespace {

// The length of the well-formed UTF-8 character at the start of `text`, 0 when there is none.
std::size_t Utf8CharacterLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    if (length == 0 || text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    }
    return length;
}

} // namespace

bool EndsWithNoCase(std::string_view text, std::string_view end)
{
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    return text.size() >= end.size()
        && std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
            [&](char a, char b) { return lower(a) == lower(b); });
}

// A member's name as a message can show it: the name comes from the archive, in UTF-8 or in
// some code page, and may hold anything. Well-formed UTF-8 stays; every other byte, and every
// control character, shows as "?"; a long name is cut.
std::string NameForMessage(std::string_view name)
{
    constexpr std::size_t kMaxShown = 120;
    std::string shown;
    for (std::size_t at = 0; at < name.size();) {
        if (shown.size() >= kMaxShown)
            return shown + "...";
        const unsigned char c = static_cast<unsigned char>(name[at]);
        if (c >= 0x20 && c < 0x7f) {
            shown += name[at++];
        } else if (const std::size_t length = c >= 0x80 ? Utf8CharacterLength(name.substr(at)) : 0; length > 0) {
            shown.append(name.substr(at, length));
            at += length;
        } else {
            shown += '?';
            ++at;
        }
    }
    return shown;
}

// A bound in the largest unit that states it whole: "4 GB", "64 MB".
std::string SizeText(std::uint64_t bytes)
{
    static constexpr std::array<const char*, 4> kUnits{"bytes", "KB", "MB", "GB"};
    std::size_t unit = 0;
    while (unit + 1 < kUnits.size() && bytes >= 1024 && bytes % 1024 == 0) {
        bytes /= 1024;
        ++unit;
    }
    return std::to_string(bytes) + " " + kUnits[unit];
}

// The warning for an archive that cannot be rated, and why, in the user's words.
std::string RefusalText(TZipError error, const std::string& member, const TZipLimits& limits)
{
    const std::string named = "member \"" + NameForMessage(member) + "\"";
    const bool about_member = !member.empty();
    std::string reason;
    switch (error) {
    case TZipError::None:
    case TZipError::NotAZip: reason = "it is not a zip archive"; break;
    case TZipError::Truncated: reason = about_member ? named + " is cut short" : "it is cut short"; break;
    case TZipError::MultiDisk: reason = "it is split over several files"; break;
    case TZipError::TwoEnds: reason = "its comment hides a second end record"; break;
    case TZipError::Encrypted: reason = named + " is encrypted"; break;
    case TZipError::UnsupportedMethod: reason = named + " is compressed by another method than deflate"; break;
    case TZipError::BadRecord:
        reason = about_member ? "the records of " + named + " are damaged" : "its records are damaged";
        break;
    case TZipError::SizeMismatch: reason = named + " is not of the size its records state"; break;
    case TZipError::CrcMismatch: reason = named + " does not match its CRC"; break;
    case TZipError::Overlap: reason = named + " overlaps another member"; break;
    case TZipError::TooLarge:
        reason = about_member ? named + " inflates to more than " + SizeText(limits.maxInflatedSize)
                              : "its directory is larger than " + SizeText(limits.maxCentralDirectorySize);
        break;
    case TZipError::BadData: reason = named + " holds damaged compressed data"; break;
    case TZipError::OutOfMemory: return "Failed to allocate buffer";
    case TZipError::ReadFailed: return "Failed to read zip file";
    case TZipError::WriteFailed: return "Failed to write temporary file";
    }
    return "Unable to open zip file: " + reason;
}
