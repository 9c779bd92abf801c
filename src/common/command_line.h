// What the companions share of their command lines, which getopt_long reads.
#ifndef DADIVUROREZUD_COMMON_COMMAND_LINE_H
#define DADIVUROREZUD_COMMON_COMMAND_LINE_H

#include <string>

// What is wrong when getopt_long, given an option string that starts with
// ':', answers ':' (an option without its value) or '?' (an option it does
// not know), in one line: "option '-o' needs a value", "unknown option '-x'".
std::string option_problem(int answer, char **argv);

#endif
