// What the companions share of their command lines, which getopt_long reads.
#ifndef DADIVUROREZUD_COMMON_COMMAND_LINE_H
#define DADIVUROREZUD_COMMON_COMMAND_LINE_H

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

#endif
