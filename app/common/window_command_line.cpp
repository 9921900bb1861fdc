/*
 * Sorts the arguments in a single pass, in which only "--" changes how later ones are read.
 */
#include "app/common/window_command_line.h"

TWindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments)
{
    TWindowCommandLine line;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            line.help = true;
        } else if (!optionsEnded && argument == "--version") {
            line.version = true;
        } else if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            // Someone else's option.
        } else if (!line.file && !argument.empty()) {
            // A lone "-" gets here, being too short for an option, and so does a second "--".
            line.file = argument;
        }
    }
    return line;
}
