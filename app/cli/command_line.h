#pragma once

#include <string>
#include <variant>

#include "app/common/display_language.h"
#include "core/placement.h"

// tavorine-cli [--beginning | --end] FILE.gpx | FILE.zip
// tavorine-cli --help | --version
struct TCliRun {
    std::string path;
    TPlacement placement = kDefaultPlacement;
};
struct TCliHelp { };
struct TCliVersion { };
struct TCliMistake {
    std::string text;
};

using TCliCommand = std::variant<TCliRun, TCliHelp, TCliVersion, TCliMistake>;

// Reads the arguments after the program's name. The path is kept as the bytes it was given.
TCliCommand ParseCommandLine(int argc, const char* const* argv);

extern const char* const kCliUsage;
// The help in `language`: kCliUsage itself in English.
const char* CliUsage(TDisplayLanguage language);
// What --version prints.
extern const char* const kCliVersion;
