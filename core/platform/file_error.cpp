#include "core/platform/file_error.h"

#include <array>

namespace {

// One form per refusal, in the order of TFileRefusal.
constexpr std::array<std::string_view, 10> kRefusalForms{
    "\x1b"
    "refused:not-a-plain-file",
    "\x1b"
    "refused:file-being-read",
    "\x1b"
    "refused:in-use",
    "\x1b"
    "refused:changed-since-read",
    "\x1b"
    "refused:read-only",
    "\x1b"
    "refused:not-yours",
    "\x1b"
    "refused:is-folder",
    "\x1b"
    "refused:is-pipe",
    "\x1b"
    "refused:is-socket",
    "\x1b"
    "refused:is-device",
};

static_assert(kRefusalForms.size() == static_cast<std::size_t>(TFileRefusal::IsDevice) + 1);

} // namespace

std::string_view ReasonFor(TFileRefusal refusal)
{
    return kRefusalForms.at(static_cast<std::size_t>(refusal));
}

std::optional<TFileRefusal> RefusalIn(std::string_view reason)
{
    if (reason.empty() || reason.front() != '\x1b')
        return std::nullopt;
    for (std::size_t i = 0; i < kRefusalForms.size(); ++i) {
        if (kRefusalForms[i] == reason)
            return static_cast<TFileRefusal>(i);
    }
    return std::nullopt;
}
