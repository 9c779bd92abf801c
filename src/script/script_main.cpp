// dadivurorezud-script: the message region as a script to read beside the
// image, every line with its image offset and every byte accounted for.
#include "script_view.h"

#include "command_line.h"
#include "converter.h"
#include "encoding.h"
#include "input_file.h"
#include "output_file.h"
#include "pointer_list.h"
#include "pointer_words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

static const char PROGRAM[] = "dadivurorezud-script";
static const char USAGE[] = "usage: dadivurorezud-script [-t TABLE] [--end XX] [--pointers LIST] "
                            "[--untaken] [-o OUTPUT] [--force] IMAGE\n";
static const char HELP[] =
    "\n"
    "Writes the message region of IMAGE as UTF-8 text: one line for each line of\n"
    "the region, starting with the image offset of its first code, in which an\n"
    "ordinary code shows as its character and every other byte in braces, {FC 01 02}.\n"
    "A line also starts where a pointer word of the image points, after a comment\n"
    "line that names the words: a word that stands in a table, or alone onto a\n"
    "message's start, marked (alone). IMAGE may be - for standard input.\n"
    "\n"
    "  -t, --table TABLE    the character table: velquor.tbl in the current\n"
    "                       directory unless given\n"
    "      --end XX         the end code, after which a message starts: FA, FB, FE\n"
    "                       or FF (FF unless given)\n"
    "      --pointers LIST  the translator's list: +OFFSET takes the word at OFFSET,\n"
    "                       -OFFSET refuses it, one entry a line\n"
    "      --untaken        name each word that looks like a pointer but is not\n"
    "                       taken, before the line it points into\n"
    "  -o, --output OUTPUT  where the view goes: standard output unless given (-);\n"
    "                       a file is replaced whole, only when the view is complete\n"
    "      --force          replace an output file that is read-only\n"
    "  -h, --help           print this help\n"
    "      --version        print the version\n"
    "\n"
#ifdef _WIN32
    "See doc\\dadivurorezud-script.txt, beside bin\\ in the .zip, for the view's form.\n";
#else
    "See man dadivurorezud-script for the view's form.\n";
#endif

static int usage(const std::string &why) {
    fprintf(stderr, "%s: %s\n%s", PROGRAM, why.c_str(), USAGE);
    return 2;
}

// One line on standard error: the file and what failed with it.
static int fail(const std::string &path, int error) {
    fprintf(stderr, "%s: %s: %s\n", PROGRAM, path_for_message(path.c_str()), strerror(error));
    return 1;
}

// One line on standard error: what went wrong with the output.
static int failed_output(const output_file &out, int error) {
    print_output_failure(PROGRAM, &out, error);
    return 1;
}

struct request {
    const char *table = TABLE_FILE_NAME;
    const char *output = "-";
    bool help = false, version = false, force = false, untaken = false;
    unsigned char end_code = 0xFF;
    const char *pointers = nullptr;
    const char *image = nullptr;
};

enum { OPTION_VERSION = 256, OPTION_FORCE, OPTION_END, OPTION_POINTERS, OPTION_UNTAKEN };

// Options may stand anywhere on the line. Returns an empty text, or what
// was wrong.
static std::string parse(int argc, char **argv, request *r) {
    static const option options[] = {{"table", required_argument, nullptr, 't'},
                                     {"output", required_argument, nullptr, 'o'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, OPTION_VERSION},
                                     {"force", no_argument, nullptr, OPTION_FORCE},
                                     {"end", required_argument, nullptr, OPTION_END},
                                     {"pointers", required_argument, nullptr, OPTION_POINTERS},
                                     {"untaken", no_argument, nullptr, OPTION_UNTAKEN},
                                     {nullptr, 0, nullptr, 0}};
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":t:o:h", options, nullptr)) != -1) {
        if (c == 't') {
            r->table = optarg;
        } else if (c == 'o') {
            r->output = optarg;
        } else if (c == 'h') {
            r->help = true;
        } else if (c == OPTION_VERSION) {
            r->version = true;
        } else if (c == OPTION_FORCE) {
            r->force = true;
        } else if (c == OPTION_END) {
            if (!end_code_named(optarg, &r->end_code)) {
                return end_code_problem(optarg);
            }
        } else if (c == OPTION_POINTERS) {
            r->pointers = optarg;
        } else if (c == OPTION_UNTAKEN) {
            r->untaken = true;
        } else {
            return option_problem(c, argv);
        }
    }
    if (optind < argc) {
        r->image = argv[optind];
    }
    if (optind + 1 < argc) {
        return std::string("one image only: '") + argv[optind + 1] + "' is one too many";
    }
    if (r->pointers != nullptr && strcmp(r->pointers, "-") == 0) {
        return "the pointer list cannot be standard input: name its file";
    }
    return "";
}

// The output may be none of the inputs, under any name.
static const char OUTPUT_IS_INPUT_TEXT[] =
    " is a file being read (the image, the table or the pointer list)";

static int script_main(int argc, char **argv) {
    request r;
    const std::string wrong = parse(argc, argv, &r);
    if (!wrong.empty()) {
        return usage(wrong);
    }
    if (r.help || r.version) {
        std::string text = std::string(PROGRAM) + " " + DADIVUROREZUD_VERSION + "\n";
        if (r.help) {
            text = std::string(USAGE) + HELP;
        }
        static output_stream help;
        output_open(&help, output_fd_sink(fileno(stdout)));
        output_bytes(&help, text.data(), text.size());
        if (!output_flush(&help)) {
            return fail("standard output", help.write_errno);
        }
        return 0;
    }
    if (r.image == nullptr) {
        return usage("no image given");
    }
    if (!encoding_ready()) {
        fprintf(stderr, "%s: cannot convert text: no converter for code page 932: %s\n", PROGRAM,
                strerror(errno));
        return 1;
    }

    // The whole image, up to the cartridge window, before a line is written:
    // the pointer words may lie anywhere in it.
    input_bytes image;
    file_identity image_id;
    if (!read_input(r.image, image, &image_id, CARTRIDGE_WINDOW)) {
        return fail(input_label(r.image), errno);
    }
    static converter_state state;
    table_file table;
    if (!load_table_file(r.table, &state, &table)) {
        return fail(r.table, errno);
    }
    const std::string warning = table_size_warning(r.table, table);
    if (!warning.empty()) {
        fprintf(stderr, "%s: %s\n", PROGRAM, warning.c_str());
    }

    pointer_list list;
    std::vector<file_identity> inputs = {image_id, table.id};
    if (r.pointers != nullptr) {
        file_identity list_id;
        if (!load_pointer_list(r.pointers, &list, &list_id)) {
            return fail(r.pointers, errno);
        }
        inputs.push_back(list_id);
    }
    // getopt_long gives -o its value, so r.output is never null.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.StringChecker)
    const output_outcome looked = check_output(r.output, inputs);
    if (looked == OUTPUT_IS_INPUT) {
        return usage(std::string("the output ") + path_for_message(r.output) +
                     OUTPUT_IS_INPUT_TEXT);
    }
    if (looked == OUTPUT_FAILED) {
        return fail(r.output, errno);
    }
    // Everything the view needs is found before its output is opened.
    pointer_finding finding;
    find_pointers(pointer_request{image.data(), image.size(), MESSAGE_START, MESSAGE_END,
                                  r.end_code, r.pointers != nullptr ? &list : nullptr},
                  &finding);
    for (const file_message &m : list.messages) {
        print_file_message(PROGRAM, path_for_message(r.pointers), m);
    }
    if (list.errors > 0) {
        fprintf(stderr, "%s: %zu error%s in %s; nothing written\n", PROGRAM, list.errors,
                list.errors == 1 ? "" : "s", path_for_message(r.pointers));
        return 1;
    }

    output_file out;
    const output_outcome opened = output_file_open(&out, r.output, inputs, r.force);
    // Looked at above: only a file swapped in meanwhile gets here, which no
    // test can time.
    // GCOVR_EXCL_START
    if (opened == OUTPUT_IS_INPUT) {
        fprintf(stderr, "%s: %s%s; nothing written\n", PROGRAM, path_for_message(r.output),
                OUTPUT_IS_INPUT_TEXT);
        return 1;
    }
    // GCOVR_EXCL_STOP
    if (opened == OUTPUT_FAILED) {
        return failed_output(out, errno);
    }
    static output_stream view;
    output_open(&view, output_fd_sink(out.fd));
    write_view(image.data(), image.size(), state.char_table, finding, &view,
               view_inputs{input_label(r.image), r.table, MESSAGE_START, MESSAGE_END, r.end_code,
                           r.pointers != nullptr ? &list : nullptr, r.untaken});
    if (!output_flush(&view)) {
        errno = view.write_errno;
        output_file_abandon(&out);
        return failed_output(out, errno);
    }
    if (!output_file_commit(&out)) {
        return failed_output(out, errno);
    }
    print_output_warning(PROGRAM, &out);
    return 0;
}

#ifdef _WIN32
int wmain(int argc, wchar_t **argv) {
    return script_main(argc, utf8_arguments(argc, argv));
}
#else
int main(int argc, char **argv) {
    return script_main(argc, argv);
}
#endif
