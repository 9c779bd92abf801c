/*
 * Helpers that turn command-line problems into one-line messages: getopt_long's ':' or '?' answer,
 * an --end value outside the four codes, and two inputs both read from standard input. Each
 * returns text or a flag and keeps no state.
 */
#include "command_line.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>

std::string option_problem(int answer, char **argv) {
    // The word getopt_long last stepped past, which holds the option it answered about.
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

bool end_code_named(const char *name, unsigned char *code) {
    // Each code is written as two hex digits in both cases and compared whole, so "fe" and "FE"
    // match but "Fe" does not.
    for (unsigned char c : {0xFA, 0xFB, 0xFE, 0xFF}) {
        char upper[4], lower[4];
        snprintf(upper, sizeof upper, "%02X", c);
        snprintf(lower, sizeof lower, "%02x", c);
        if (strcmp(name, upper) == 0 || strcmp(name, lower) == 0) {
            *code = c;
            return true;
        }
    }
    return false;
}

std::string end_code_problem(const char *name) {
    return std::string("unknown end code '") + name + "': it is FA, FB, FE or FF";
}

std::string standard_input_twice(std::initializer_list<named_input> inputs) {
    const char *first = nullptr;
    for (const named_input &input : inputs) {
        if (input.path == nullptr || strcmp(input.path, "-") != 0) {
            continue;
        }
        if (first != nullptr) {
            return std::string("the ") + first + " and the " + input.what +
                   " cannot both be standard input";
        }
        first = input.what;
    }
    return "";
}
