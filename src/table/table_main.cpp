// dadivurorezud-table: makes velquor.tbl from a text table, and shows a
// binary table as text.
#include "command_line.h"
#include "encoding.h"
#include "input_file.h"
#include "output_file.h"
#include "signals.h"
#include "table_text.h"

#include "converter.h"
#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

static const char PROGRAM[] = "dadivurorezud-table";
// A text table of every entry is a few kilobytes; a larger file than this
// is not one.
constexpr uint64_t MOST_TEXT_TABLE_BYTES = uint64_t(1) << 24;
static const char USAGE[] =
    "usage: dadivurorezud-table build [-o OUTPUT] [--encoding ENCODING] [--force] TEXT\n"
    "       dadivurorezud-table show [-o OUTPUT] [--force] TABLE\n";
static const char HELP[] =
    "\n"
    "  build TEXT   compile the text table TEXT, one HH=text entry a line, into\n"
    "               the 512-byte character table of dadivurorezud\n"
    "  show TABLE   write the character table TABLE as a text table, in UTF-8\n"
    "  TEXT or TABLE may be - for standard input.\n"
    "\n"
    "  -o, --output OUTPUT    where the table goes: for build velquor.tbl in the\n"
    "                         current directory unless given, for show standard\n"
    "                         output; - is standard output\n"
    "      --encoding ENCODING\n"
    "                         read TEXT as utf-8, cp932 (also windows-31j, sjis,\n"
    "                         shift_jis) or utf-16 (also utf-16le, utf-16be), in any\n"
    "                         case; unless given, a UTF-16 byte-order mark makes it\n"
    "                         UTF-16, well-formed UTF-8 is UTF-8, and anything else\n"
    "                         is read as cp932 (Shift-JIS) with a warning\n"
    "      --force            replace an output file that is read-only\n"
    "  -h, --help             print this help\n"
    "      --version          print the version\n"
    "\n"
#ifdef _WIN32
    "See doc\\dadivurorezud-table.txt, beside bin\\ in the .zip, for the text table's form.\n";
#else
    "See man dadivurorezud-table for the text table's form.\n";
#endif

// A wrong command line: what was wrong, in one line, and the usage.
static int usage(const std::string &why) {
    print_message("%s: %s\n%s", PROGRAM, why.c_str(), USAGE);
    return 2;
}

// One line on standard error: the file and what failed with it.
static void report_failure(const char *path) {
    const int error = errno;
    print_message("%s: %s: %s\n", PROGRAM, path, strerror(error));
}

// Both commands convert text: without a converter, say so rather than take
// every entry for text that does not encode.
static bool check_encoding() {
    if (encoding_ready()) {
        return true;
    }
    print_message("%s: cannot convert text: no converter for code page 932: %s\n", PROGRAM,
                  strerror(errno));
    return false;
}

// An output that is the file being read is a bad command line, as in the
// other programs: 2 when it is, 1 when it cannot be looked at, else 0.
static int check_output_name(const std::string &out_path, const file_identity &input,
                             const char *what) {
    const output_outcome looked = check_output(out_path, {input});
    if (looked == OUTPUT_IS_INPUT) {
        return usage("the output " + std::string(out_path.c_str()) + " is " + what);
    }
    if (looked == OUTPUT_FAILED) {
        report_failure(out_path.c_str());
        return 1;
    }
    return 0;
}

static int build(const char *text_path, const std::string &out_path, text_encoding reading,
                 bool force) {
    input_bytes bytes;
    file_identity input;
    // A larger file, or an endless stream, is never read whole.
    if (!read_whole_input(text_path, bytes, &input, MOST_TEXT_TABLE_BYTES)) {
        if (errno != EFBIG) {
            report_failure(input_label(text_path));
            return 1;
        }
        print_message("%s: %s: larger than 16 MiB, far more than a text table of 256 entries; no "
                      "table written\n",
                      PROGRAM, input_label(text_path));
        return 1;
    }
    if (const int status = check_output_name(out_path, input, "the text table being read")) {
        return status;
    }
    if (!check_encoding()) {
        return 1;
    }
    const std::string name = input_label(text_path);
    table_build result = build_table(bytes.text(), reading, name);
    for (const table_message &m : result.messages) {
        const char *kind = m.error ? "error" : "warning";
        if (m.line == 0) {
            print_message("%s: %s: %s\n", PROGRAM, kind, m.text.c_str());
        } else {
            print_message("%s: %s:%zu: %s: %s\n", PROGRAM, name.c_str(), m.line, kind,
                          m.text.c_str());
        }
    }
    if (!result.ok) {
        print_message("%s: %s: no table written\n", PROGRAM, out_path.c_str());
        return 1;
    }
    const bool written =
        write_whole_output(PROGRAM, out_path, result.table.data(), result.table.size(), {input},
                           force, "is the text table being read; no table written");
    return written ? 0 : 1;
}

static int show(const char *table_path, const std::string &out_path, bool force) {
    std::string table;
    table_file file;
    if (!read_table_bytes(table_path, &table, &file)) {
        report_failure(input_label(table_path));
        return 1;
    }
    if (const int status = check_output_name(out_path, file.id, "the table being shown")) {
        return status;
    }
    // As the converter reads it: missing bytes are zero, extra ones unread.
    const std::string warning = table_size_warning(table_path, file);
    if (!warning.empty()) {
        print_message("%s: %s\n", PROGRAM, warning.c_str());
    }
    table.resize(CHAR_TABLE_BYTES, '\0');
    if (!check_encoding()) {
        return 1;
    }
    size_t escaped = 0;
    std::string text = show_table(table, &escaped);
#ifdef _WIN32
    // Text with the system's line ends, to standard output and to a file.
    std::string crlf;
    for (char c : text) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    text.swap(crlf);
#endif
    if (!write_whole_output(PROGRAM, out_path, text.data(), text.size(), {file.id}, force,
                            "is the table being shown; no text written")) {
        return 1;
    }
    if (escaped > 0) {
        print_message("%s: %zu %s not Shift-JIS text, written as \\xHH byte escapes\n", PROGRAM,
                      escaped, escaped == 1 ? "entry is" : "entries are");
    }
    return 0;
}

// Prints a text asked for on the command line (--help, --version).
static int print_out(const std::string &text) {
    if (!write_all(fileno(stdout), text.data(), text.size())) {
        print_message("%s: cannot write standard output: %s\n", PROGRAM, strerror(errno));
        return 1;
    }
    return 0;
}

// What the command line asks for.
struct request {
    std::string output;
    bool output_given;
    text_encoding reading;
    bool encoding_given;
    bool help, version, force;
    std::vector<std::string> words; // the command and its file
};

enum { OPTION_ENCODING = 256, OPTION_VERSION, OPTION_FORCE };

// Options may stand anywhere on the line, before or after the command.
// Returns an empty text, or what was wrong.
static std::string parse(int argc, char **argv, request *r) {
    static const option options[] = {{"output", required_argument, nullptr, 'o'},
                                     {"encoding", required_argument, nullptr, OPTION_ENCODING},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, OPTION_VERSION},
                                     {"force", no_argument, nullptr, OPTION_FORCE},
                                     {nullptr, 0, nullptr, 0}};
    opterr = 0; // the messages are ours, in one line each
    int c;
    while ((c = getopt_long(argc, argv, ":o:h", options, nullptr)) != -1) {
        switch (c) {
        case 'o':
            r->output = optarg;
            r->output_given = true;
            break;
        case OPTION_ENCODING:
            if (!encoding_named(optarg, &r->reading)) {
                return unknown_encoding(optarg);
            }
            r->encoding_given = true;
            break;
        case 'h':
            r->help = true;
            break;
        case OPTION_VERSION:
            r->version = true;
            break;
        case OPTION_FORCE:
            r->force = true;
            break;
        default:
            return option_problem(c, argv);
        }
    }
    for (int i = optind; i < argc; i++) {
        r->words.push_back(argv[i]);
    }
    return "";
}

static int table_main(int argc, char **argv) {
    request r{TABLE_FILE_NAME, false, TEXT_AUTO, false, false, false, false, {}};
    const std::string wrong = parse(argc, argv, &r);
    if (!wrong.empty()) {
        return usage(wrong);
    }
    if (r.help) {
        return print_out(std::string(USAGE) + HELP);
    }
    if (r.version) {
        return print_out(std::string(PROGRAM) + " " + DADIVUROREZUD_VERSION + "\n");
    }
    if (r.words.empty()) {
        return usage("no command: build or show");
    }
    const std::string &command = r.words[0];
    if (command != "build" && command != "show") {
        return usage("unknown command '" + command + "': build or show");
    }
    if (r.words.size() != 2) {
        return usage(command + (r.words.size() < 2 ? " needs" : " takes only") + " one file");
    }
    if (command == "show") {
        if (r.encoding_given) {
            return usage("show takes no --encoding: a binary table has none");
        }
        if (!r.output_given) {
            r.output = "-"; // show writes to standard output unless told otherwise
        }
        return show(r.words[1].c_str(), r.output, r.force);
    }
    return build(r.words[1].c_str(), r.output, r.reading, r.force);
}

#ifdef _WIN32
// Wide arguments, so that any path Windows can name reaches the program.
int wmain(int argc, wchar_t **argv) {
    return run_program(PROGRAM, table_main, argc, utf8_arguments(argc, argv));
}
#else
int main(int argc, char **argv) {
    return run_program(PROGRAM, table_main, argc, argv);
}
#endif
