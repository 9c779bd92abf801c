// dadivurorezud-table: makes velquor.tbl from a text table, and shows a
// binary table as text.
#include "encoding.h"
#include "input_file.h"
#include "output_file.h"
#include "table_text.h"

#include "converter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

static const char PROGRAM[] = "dadivurorezud-table";
static const char USAGE[] =
    "usage: dadivurorezud-table build [-o OUTPUT] [--encoding ENCODING] TEXT\n"
    "       dadivurorezud-table show TABLE\n";
static const char HELP[] =
    "\n"
    "  build TEXT   compile the text table TEXT, one HH=text entry a line, into\n"
    "               the 512-byte character table of dadivurorezud\n"
    "  show TABLE   print the character table TABLE as a text table, in UTF-8\n"
    "\n"
    "  -o, --output OUTPUT    where build writes the table: velquor.tbl in the\n"
    "                         current directory unless given; - is standard output\n"
    "      --encoding ENCODING\n"
    "                         read TEXT as utf-8, cp932 or utf-16; unless given, a\n"
    "                         UTF-16 byte-order mark makes it UTF-16, well-formed\n"
    "                         UTF-8 is UTF-8, and anything else is read as cp932\n"
    "                         (Shift-JIS) with a warning\n"
    "  -h, --help             print this help\n"
    "      --version          print the version\n"
    "\n"
    "See man dadivurorezud-table for the text table's form.\n";

// A wrong command line: what was wrong, in one line, and the usage.
static int usage(const std::string &why) {
    fprintf(stderr, "%s: %s\n%s", PROGRAM, why.c_str(), USAGE);
    return 2;
}

// One line on standard error: the file and what failed with it.
static void report_failure(const char *path) {
    const int error = errno;
    fprintf(stderr, "%s: %s: %s\n", PROGRAM, path_for_message(path), strerror(error));
}

// Both commands convert text: without a converter, say so rather than take
// every entry for text that does not encode.
static bool check_encoding() {
    if (encoding_ready()) {
        return true;
    }
    fprintf(stderr, "%s: cannot convert text: no converter for code page 932: %s\n", PROGRAM,
            strerror(errno));
    return false;
}

static int build(const std::string &text_path, const std::string &out_path, text_encoding reading) {
    input_bytes bytes;
    file_identity input;
    if (!read_input(text_path.c_str(), bytes, &input)) {
        report_failure(text_path.c_str());
        return 1;
    }
    const std::string text = bytes.text();
    if (!check_encoding()) {
        return 1;
    }
    table_build result = build_table(text, reading);
    for (const table_message &m : result.messages) {
        fprintf(stderr, "%s: %s:%zu: %s: %s\n", PROGRAM, path_for_message(text_path.c_str()),
                m.line, m.error ? "error" : "warning", m.text.c_str());
    }
    if (!result.ok) {
        fprintf(stderr, "%s: %s: no table written\n", PROGRAM, path_for_message(out_path.c_str()));
        return 1;
    }
    output_file out;
    const std::vector<file_identity> inputs = {input};
    const output_outcome opened = output_file_open(&out, out_path, inputs);
    if (opened == OUTPUT_IS_INPUT) {
        fprintf(stderr, "%s: %s: is the text table being read; no table written\n", PROGRAM,
                path_for_message(out_path.c_str()));
        return 1;
    }
    if (opened == OUTPUT_FAILED ||
        !output_file_write(&out, result.table.data(), result.table.size())) {
        output_file_abandon(&out);
        report_failure(output_file_label(&out));
        return 1;
    }
    if (!output_file_commit(&out)) {
        report_failure(output_file_label(&out));
        return 1;
    }
    return 0;
}

static int show(const std::string &table_path) {
    input_bytes bytes;
    file_identity ignored;
    if (!read_input(table_path.c_str(), bytes, &ignored)) {
        report_failure(table_path.c_str());
        return 1;
    }
    std::string table = bytes.text();
    // As the converter reads it: missing bytes are zero, extra ones unread.
    if (table.size() != CHAR_TABLE_BYTES) {
        if (table.size() < CHAR_TABLE_BYTES) {
            fprintf(stderr, "%s: %s: %zu bytes, not %zu; the missing bytes count as zero\n",
                    PROGRAM, path_for_message(table_path.c_str()), table.size(), CHAR_TABLE_BYTES);
        } else {
            fprintf(stderr, "%s: %s: %zu bytes, not %zu; bytes after %zu are ignored\n", PROGRAM,
                    path_for_message(table_path.c_str()), table.size(), CHAR_TABLE_BYTES,
                    CHAR_TABLE_BYTES);
        }
        table.resize(CHAR_TABLE_BYTES, '\0');
    }
    if (!check_encoding()) {
        return 1;
    }
    size_t escaped = 0;
    std::string text = show_table(table, &escaped);
    if (!write_all(fileno(stdout), text.data(), text.size())) {
        fprintf(stderr, "%s: cannot write standard output: %s\n", PROGRAM, strerror(errno));
        return 1;
    }
    if (escaped > 0) {
        fprintf(stderr, "%s: %zu %s not Shift-JIS text, written as \\xHH byte escapes\n", PROGRAM,
                escaped, escaped == 1 ? "entry is" : "entries are");
    }
    return 0;
}

// Prints a text asked for on the command line (--help, --version).
static int print_out(const std::string &text) {
    if (!write_all(fileno(stdout), text.data(), text.size())) {
        fprintf(stderr, "%s: cannot write standard output: %s\n", PROGRAM, strerror(errno));
        return 1;
    }
    return 0;
}

static bool encoding_named(const char *name, text_encoding *reading) {
    static const struct {
        const char *name;
        text_encoding reading;
    } names[] = {{"utf-8", TEXT_UTF8}, {"cp932", TEXT_CP932}, {"utf-16", TEXT_UTF16}};
    for (const auto &n : names) {
        if (strcmp(name, n.name) == 0) {
            *reading = n.reading;
            return true;
        }
    }
    return false;
}

// What the command line asks for.
struct request {
    std::string output;
    bool output_given;
    text_encoding reading;
    bool encoding_given;
    bool help, version;
    std::vector<std::string> words; // the command and its file
};

enum { OPTION_ENCODING = 256, OPTION_VERSION };

// An option getopt_long does not know: a short one by its letter (it may
// stand in a cluster such as -xo), a long one as written.
static std::string unknown_option(const char *word) {
    std::string name(word);
    if (optopt != 0) {
        name = std::string("-") + static_cast<char>(optopt);
    }
    return "unknown option '" + name + "'";
}

// Options may stand anywhere on the line, before or after the command.
// Returns an empty text, or what was wrong.
static std::string parse(int argc, char **argv, request *r) {
    static const option options[] = {{"output", required_argument, nullptr, 'o'},
                                     {"encoding", required_argument, nullptr, OPTION_ENCODING},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, OPTION_VERSION},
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
                return std::string("unknown encoding '") + optarg +
                       "': it is utf-8, cp932 or utf-16";
            }
            r->encoding_given = true;
            break;
        case 'h':
            r->help = true;
            break;
        case OPTION_VERSION:
            r->version = true;
            break;
        case ':':
            return std::string("option '") + argv[optind - 1] + "' needs a value";
        default:
            return unknown_option(argv[optind - 1]);
        }
    }
    for (int i = optind; i < argc; i++) {
        r->words.push_back(argv[i]);
    }
    return "";
}

static int table_main(int argc, char **argv) {
    request r{TABLE_FILE_NAME, false, TEXT_AUTO, false, false, false, {}};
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
        if (r.output_given || r.encoding_given) {
            return usage(r.output_given ? "show takes no -o: it prints to standard output"
                                        : "show takes no --encoding: a binary table has none");
        }
        return show(r.words[1]);
    }
    return build(r.words[1], r.output, r.reading);
}

#ifdef _WIN32
// Wide arguments, so that any path Windows can name reaches the program.
int wmain(int argc, wchar_t **argv) {
    return table_main(argc, utf8_arguments(argc, argv));
}
#else
int main(int argc, char **argv) {
    return table_main(argc, argv);
}
#endif
