#include "command_line.h"

#include <getopt.h>

std::string option_problem(int answer, char **argv) {
    const std::string word = argv[optind - 1];
    if (answer == ':') {
        return "option '" + word + "' needs a value";
    }
    // A short option by its letter (it may stand in a group, "-ox"); a long
    // one by the word as given.
    if (optopt != 0) {
        return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    }
    return "unknown option '" + word + "'";
}
