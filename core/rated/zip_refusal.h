#pragma once

#include <string>
#include <string_view>

#include "core/messages.h"
#include "core/zip/zip_archive.h"
#include "core/zip/zip_error.h"

// Why a zip is refused, as a message, for every kind of rated file that is a zip.

// The warning for an archive that cannot be rated, and why; `member` names the member it is
// about, or is empty when it is about the whole archive.
TMessage RefusalMessage(TZipError error, const std::string& member, const TZipLimits& limits);
