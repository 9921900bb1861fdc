#pragma once

#include <cstddef>
#include <optional>

// The most memory this process has held at once since the last reset (its peak resident set),
// from Linux's /proc. Nothing where the system does not offer it.
bool ResetPeakMemory();
std::optional<std::size_t> PeakMemoryBytes();
