#pragma once

#include <string>
#include <variant>
#include <vector>

#include "app/common/display_language.h"
#include "core/placement.h"

// tavorine-cli [--beginning | --end] PATH...
// tavorine-cli --help | --version
// Each PATH is a GPX file, a pocket query's zip, a GGZ or a folder of them (core/run_files.h).
struct TCliRun {
    std::vector<std::string> paths;
    TPlacement placement = kDefaultPlacement;
};
struct TCliHelp { };
struct TCliVersion { };
// A command line that asks for nothing the program can do, and the option it stumbled on.
struct TCliMistake {
    enum class TKind {
        BothPlacements, // "give --beginning or --end, not both"
        UnknownOption,  // "unknown option --middle"
        NoPath,         // "no GPX file or folder given"
    };
    TKind kind;
    std::string option;
};

using TCliCommand = std::variant<TCliRun, TCliHelp, TCliVersion, TCliMistake>;

// Reads the arguments after the program's name. The paths are kept as the bytes they were
// given, in their order, which is the order in which the run reads them.
TCliCommand ParseCommandLine(int argc, const char* const* argv);

extern const char* const kCliUsage;
// The help in `language`: kCliUsage itself in English.
const char* CliUsage(TDisplayLanguage language);
// What --version prints.
extern const char* const kCliVersion;

// The mistake in `language`'s words.
std::string MistakeText(const TCliMistake& mistake, TDisplayLanguage language = TDisplayLanguage::English);
