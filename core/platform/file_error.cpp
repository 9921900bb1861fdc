/*
 * Turns a refusal into a fixed string and back through one table indexed by the enumerator's
 * value, so that a refusal can travel wherever a system reason does.
 */
#include "core/platform/file_error.h"

#include <array>

namespace {

// One form per refusal, in the order of TFileRefusal; "\033" is the control character (ESC).
constexpr std::array<std::string_view, 12> kRefusalForms{
    "\033refused:not-a-plain-file",
    "\033refused:file-being-read",
    "\033refused:in-use",
    "\033refused:changed-since-read",
    "\033refused:read-only",
    "\033refused:not-yours",
    "\033refused:is-folder",
    "\033refused:is-pipe",
    "\033refused:is-socket",
    "\033refused:is-device",
    "\033refused:no-file-in-folder",
    "\033refused:no-file-in-folders",
};

// NoFileInFolders has the value 11, so 12 entries are due. It must stay the last enumerator; the
// order is not checked.
static_assert(kRefusalForms.size() == static_cast<std::size_t>(TFileRefusal::NoFileInFolders) + 1);

} // namespace

std::string_view ReasonFor(TFileRefusal refusal)
{
    return kRefusalForms.at(static_cast<std::size_t>(refusal));
}

std::optional<TFileRefusal> RefusalIn(std::string_view reason)
{
    // The system's own words leave here, without a search.
    if (reason.empty() || reason.front() != '\033')
        return std::nullopt;
    for (std::size_t i = 0; i < kRefusalForms.size(); ++i) {
        if (kRefusalForms[i] == reason)
            return static_cast<TFileRefusal>(i);
    }
    return std::nullopt;
}
