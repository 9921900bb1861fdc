#pragma once

#include <string>
#include <variant>

// tavorine-cli [--beginning | --end] FILE.gpx
struct TCliRun {
    std::string path;
    bool ratingAtBeginning = false;
};
struct TCliHelp {};
struct TCliMistake {
    std::string text;
};

using TCliCommand = std::variant<TCliRun, TCliHelp, TCliMistake>;

// Reads the arguments after the program's name. The path is kept as the bytes it was given.
TCliCommand ParseCommandLine(int argc, const char* const* argv);

extern const char* const kCliUsage;
