// What the companions share of their command lines, which getopt_long reads.
#ifndef DADIVUROREZUD_COMMON_COMMAND_LINE_H
#define DADIVUROREZUD_COMMON_COMMAND_LINE_H

#include <initializer_list>
#include <string>

// What is wrong when getopt_long, given an option string that starts with
// ':', answers ':' (an option without its value) or '?' (an option it does
// not know), in one line: "option '-o' needs a value", "unknown option '-x'".
std::string option_problem(int answer, char **argv);

// Reads the value of --end: FA, FB, FE or FF, in either case. False for
// anything else.
bool end_code_named(const char *name, unsigned char *code);

// What is wrong with --end's value, for the usage message.
std::string end_code_problem(const char *name);

// Standard input can be read once: of the inputs that a command line names,
// as (what, path), the first two that are both "-" give "the image and the
// table cannot both be standard input"; "" when at most one is. A path may
// be nullptr, for an input not given.
struct named_input {
    const char *what;
    const char *path;
};
std::string standard_input_twice(std::initializer_list<named_input> inputs);

#endif
