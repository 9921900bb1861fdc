#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/zip/zip_archive.h"
#include "core/zip/zip_error.h"

// The words of a zip's refusal, for every kind of rated file that is a zip.

// Whether `text` ends in `end`, in any case: member names ending in ".gpx", ".GPX".
bool EndsWithNoCase(std::string_view text, std::string_view end);

// A member's name as a message can show it: the name comes from the archive, in UTF-8 or in
// some code page, and may hold anything. Well-formed UTF-8 stays; every other byte, and every
// control character, shows as "?"; a long name is cut.
std::string NameForMessage(std::string_view name);

// A bound in the largest unit that states it whole: "4 GB", "64 MB".
std::string SizeText(std::uint64_t bytes);

// The warning for an archive that cannot be rated, and why, in the user's words; `member` names
// the member it is about, or is empty when it is about the whole archive.
std::string RefusalText(TZipError error, const std::string& member, const TZipLimits& limits);
