#pragma once

#include <optional>
#include <string>
#include <vector>

// What the windows take from their command line, `tavorine [--help | --version] [PATH]`: the
// file or folder (a device's, say) that the window opens with in its path box, as a file
// manager's "Open with" hands it over, and the two questions that a terminal asks.
struct TWindowCommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::string> file;
};

// Reads the arguments after the program's name. The file is the first argument that is no
// option, or the one after "--" (a name that starts with a dash); the window holds one file,
// so any further one is left alone. Options that are not the window's own (the platform's,
// which the platform has not taken) are passed over rather than taken for a file.
TWindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);
