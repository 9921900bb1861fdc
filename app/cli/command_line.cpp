/*
 * Sorts the arguments in one pass into a run, a request for help or the version, or a mistake, and
 * holds the English help and the choice of words for mistakes. Parsing stops at the first help,
 * version or mistake, so what follows it is not looked at. Placement options are spelled as two
 * dashes and a placement's name, both when read and when named in a message.
 */
#include "app/cli/command_line.h"
#include "app/common/message_text.h"
#include "app/common/version.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

// The literals join into one string. The option names and exit statuses are written out by hand
// here, so they must be kept in step with ParseCommandLine and the kExit constants.
const char* const kCliUsage = "Usage: tavorine-cli [--beginning | --end] PATH...\n"
                              "       tavorine-cli --help | --version\n"
                              "Adds the rating of every cache in each PATH to its description and name, at the end\n"
                              "of them unless --beginning is given. A PATH is a GPX file, a pocket query's zip, a\n"
                              "Garmin GGZ file or a folder: a folder gives its GPX, zip and GGZ files, and a GPS\n"
                              "device's folder (one that holds Garmin/GPX or Garmin/GGZ) gives the files of those.\n"
                              "All caches go to the service together; each file is then rewritten on its own.\n"
                              "The rating service is TAVORINE_SERVICE_URL when set.\n"
                              "\n"
                              "  --beginning  put the rating in front of the texts: \"(4.5) Old Mill\"\n"
                              "  --end        put the rating behind the texts: \"Old Mill (4.5)\" (the default)\n"
                              "  -h, --help   show this help and exit\n"
                              "  --version    show the version and exit\n"
                              "\n"
                              "Exit status: 0 every file was rewritten, or had nothing to rate, without a warning;\n"
                              "1 nothing was written (a warning said why, or the command line was wrong);\n"
                              "2 some file was rewritten, but another failed or some batches did: do not run it\n"
                              "again on the rewritten files.\n";

// TAVORINE_VERSION has to be a string literal, since it is joined with its neighbours at compile
// time.
const char* const kCliVersion = "tavorine-cli " TAVORINE_VERSION "\n";

namespace {

// --beginning, --end: each placement by its name.
std::optional<TPlacement> PlacementOption(std::string_view argument)
{
    // Past this check the argument has at least two characters, so substr(2) cannot throw.
    if (argument.substr(0, 2) != "--")
        return std::nullopt;
    return PlacementNamed(argument.substr(2));
}

// "--beginning", "--end"
std::string PlacementOption(const TPlacementName& row)
{
    return "--" + std::string(row.name);
}

} // namespace

TCliCommand ParseCommandLine(int argc, const char* const* argv)
{
    TCliRun run;
    // run.placement starts out with the default, so its value cannot show whether an option was
    // given.
    bool placementGiven = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone "-" and an empty argument count as paths, and so does everything after the first
        // "--": in "-- --end" the path is "--end".
        if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--help" || argument == "-h") {
                return TCliHelp{};
            } else if (argument == "--version") {
                return TCliVersion{};
            } else if (const std::optional<TPlacement> placement = PlacementOption(argument)) {
                if (placementGiven)
                    return TCliMistake{TCliMistake::TKind::BothPlacements, std::string(argument)};
                placementGiven = true;
                run.placement = *placement;
            } else {
                return TCliMistake{TCliMistake::TKind::UnknownOption, std::string(argument)};
            }
        } else {
            run.paths.emplace_back(argument);
        }
    }
    // Reached also when only a placement was given, as in "tavorine-cli --end".
    if (run.paths.empty())
        return TCliMistake{TCliMistake::TKind::NoPath, {}};
    return run;
}

std::string MistakeText(const TCliMistake& mistake, TDisplayLanguage language)
{
    // A third placement stops the build here, because the message has room for just two names.
    static_assert(std::size(kPlacements) == 2, "the words name the two placements");
    switch (mistake.kind) {
    case TCliMistake::TKind::BothPlacements:
        return OwnText(TOwnText::BothPlacements, language,
            {{"%first", PlacementOption(kPlacements[0])}, {"%second", PlacementOption(kPlacements[1])}});
    case TCliMistake::TKind::UnknownOption:
        return OwnText(TOwnText::UnknownOption, language, {{"%option", mistake.option}});
    case TCliMistake::TKind::NoPath: break;
    }
    return OwnText(TOwnText::NoPath, language);
}
