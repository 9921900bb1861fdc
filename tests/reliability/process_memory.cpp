/*
 * Both functions use /proc text files; without them the reset returns false and the reading is
 * empty.
 */
#include "tests/reliability/process_memory.h"

#include <fstream>
#include <string>

bool ResetPeakMemory()
{
    // Writing 5 resets the peak to the present size.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

std::optional<std::size_t> PeakMemoryBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value is in kB: "VmHWM: 2048 kB" gives 2097152.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoull(line.substr(6)) * 1024;
    }
    return std::nullopt;
}
