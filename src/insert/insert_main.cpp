// dadivurorezud-insert: puts an edited script back into the image, in
// place, without moving anything the game points to.
#include "header_checks.h"
#include "insert.h"

#include "command_line.h"
#include "converter.h"
#include "encoding.h"
#include "input_file.h"
#include "output_file.h"
#include "pointer_list.h"
#include "pointer_words.h"
#include "script_header.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

static const char PROGRAM[] = "dadivurorezud-insert";
static const char USAGE[] =
    "usage: dadivurorezud-insert [-t TABLE] [--end XX] [--pointers LIST] [--check] "
    "[-o OUTPUT] [--force] IMAGE SCRIPT\n";
static const char HELP[] =
    "\n"
    "Puts SCRIPT, a view of IMAGE's message region written by dadivurorezud-script\n"
    "and edited, back into a copy of IMAGE, in place: every block of the region\n"
    "(from the region's start, a line that a pointer word points to, or the line\n"
    "after an end code, up to the next) keeps its start. A block that ends with\n"
    "the end code may shrink and is filled with it; any other keeps its length.\n"
    "Blocks that the script leaves out stay as they are. IMAGE is never written;\n"
    "IMAGE or SCRIPT may be - for standard input.\n"
    "\n"
    "  -o, --output OUTPUT  where the new image goes (- is standard output); a file\n"
    "                       is replaced whole, only when there is no error\n"
    "      --check          read and check everything, write nothing\n"
    "      --force          replace an output file that is read-only\n"
    "      --end XX         the end code: FA, FB, FE or FF (the script's, or FF,\n"
    "                       unless given)\n"
    "      --pointers LIST  the pointer list the view was made with\n"
    "  -t, --table TABLE    the character table: velquor.tbl in the current\n"
    "                       directory unless given\n"
    "  -h, --help           print this help\n"
    "      --version        print the version\n"
    "\n"
#ifdef _WIN32
    "See doc\\dadivurorezud-insert.txt, beside bin\\ in the .zip, for the rules.\n";
#else
    "See man dadivurorezud-insert for the rules.\n";
#endif

// Errors and warnings printed before the rest are only counted.
constexpr size_t MOST_MESSAGES = 100;

static int usage(const std::string &why) {
    fprintf(stderr, "%s: %s\n%s", PROGRAM, why.c_str(), USAGE);
    return 2;
}

// One line on standard error: the file and what failed with it.
static int fail(const std::string &path, int error) {
    fprintf(stderr, "%s: %s: %s\n", PROGRAM, path_for_message(path.c_str()), strerror(error));
    return 1;
}

struct request {
    const char *table = TABLE_FILE_NAME;
    const char *output = nullptr;
    unsigned char end_code = 0xFF;
    bool end_given = false;
    const char *pointers = nullptr;
    bool check = false, help = false, version = false, force = false;
    const char *image = nullptr, *script = nullptr;
    const char *extra = nullptr; // a third file, which is one too many
};

enum { OPTION_END = 256, OPTION_CHECK, OPTION_VERSION, OPTION_FORCE, OPTION_POINTERS };

// Options may stand anywhere on the line. Returns an empty text, or what
// was wrong.
static std::string parse(int argc, char **argv, request *r) {
    static const option options[] = {{"table", required_argument, nullptr, 't'},
                                     {"output", required_argument, nullptr, 'o'},
                                     {"end", required_argument, nullptr, OPTION_END},
                                     {"check", no_argument, nullptr, OPTION_CHECK},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, OPTION_VERSION},
                                     {"force", no_argument, nullptr, OPTION_FORCE},
                                     {"pointers", required_argument, nullptr, OPTION_POINTERS},
                                     {nullptr, 0, nullptr, 0}};
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":t:o:h", options, nullptr)) != -1) {
        if (c == 't') {
            r->table = optarg;
        } else if (c == 'o') {
            r->output = optarg;
        } else if (c == OPTION_END) {
            if (!end_code_named(optarg, &r->end_code)) {
                return end_code_problem(optarg);
            }
            r->end_given = true;
        } else if (c == OPTION_POINTERS) {
            r->pointers = optarg;
        } else if (c == OPTION_CHECK) {
            r->check = true;
        } else if (c == 'h') {
            r->help = true;
        } else if (c == OPTION_VERSION) {
            r->version = true;
        } else if (c == OPTION_FORCE) {
            r->force = true;
        } else {
            return option_problem(c, argv);
        }
    }
    const char **files[] = {&r->image, &r->script, &r->extra};
    for (int i = optind, k = 0; i < argc && k < 3; i++, k++) {
        *files[k] = argv[i];
    }
    return "";
}

// What was wrong with the files named, or "".
static std::string check_files(const request &r) {
    if (r.image == nullptr) {
        return "no image and no script given";
    }
    if (r.script == nullptr) {
        return "no script given";
    }
    if (r.extra != nullptr) {
        return std::string("an image and a script only: '") + r.extra + "' is one too many";
    }
    if (strcmp(r.image, "-") == 0 && strcmp(r.script, "-") == 0) {
        return "the image and the script cannot both be standard input";
    }
    if (r.pointers != nullptr && strcmp(r.pointers, "-") == 0) {
        return "the pointer list cannot be standard input: name its file";
    }
    return "";
}

static int print_text(const std::string &text) {
    if (!write_all(fileno(stdout), text.data(), text.size())) {
        return fail("standard output", errno);
    }
    return 0;
}

// Prints the messages about a file, at most MOST_MESSAGES errors and as
// many warnings.
static void print_messages(const std::vector<file_message> &messages, const char *file) {
    const std::string name = path_for_message(input_label(file));
    size_t errors = 0, warnings = 0;
    for (const file_message &m : messages) {
        size_t &count = m.error ? errors : warnings;
        if (++count <= MOST_MESSAGES) {
            print_file_message(PROGRAM, name, m);
        }
    }
    if (warnings > MOST_MESSAGES) {
        fprintf(stderr, "%s: %s: %zu more warnings\n", PROGRAM, name.c_str(),
                warnings - MOST_MESSAGES);
    }
    if (errors > MOST_MESSAGES) {
        fprintf(stderr, "%s: %s: %zu more errors\n", PROGRAM, name.c_str(), errors - MOST_MESSAGES);
    }
}

static int nothing_written(size_t errors) {
    fprintf(stderr, "%s: %zu error%s; nothing written\n", PROGRAM, errors, errors == 1 ? "" : "s");
    return 1;
}

static int insert_main(int argc, char **argv) {
    request r;
    std::string wrong = parse(argc, argv, &r);
    if (wrong.empty() && !r.help && !r.version) {
        wrong = check_files(r);
    }
    if (!wrong.empty()) {
        return usage(wrong);
    }
    if (r.help) {
        return print_text(std::string(USAGE) + HELP);
    }
    if (r.version) {
        return print_text(std::string(PROGRAM) + " " + DADIVUROREZUD_VERSION + "\n");
    }
    // Where the new image goes: nowhere only with --check.
    const char *output = r.output;
    if (output == nullptr && !r.check) {
        return usage("no output given: -o OUTPUT, or --check to write nothing");
    }
    if (!encoding_ready()) {
        fprintf(stderr, "%s: cannot convert text: no converter for code page 932: %s\n", PROGRAM,
                strerror(errno));
        return 1;
    }
    const char *image_path = r.image, *script_path = r.script;
    input_bytes image, script;
    file_identity image_id, script_id;
    // One byte past the cartridge window tells an image that is larger.
    if (!read_input(image_path, image, &image_id, CARTRIDGE_WINDOW + 1)) {
        return fail(input_label(image_path), errno);
    }
    if (image.size() > CARTRIDGE_WINDOW) {
        fprintf(stderr, "%s: %s: larger than 32 MiB, the most a cartridge holds; nothing written\n",
                PROGRAM, path_for_message(input_label(image_path)));
        return 1;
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
    if (!read_input(script_path, script, &script_id)) {
        return fail(input_label(script_path), errno);
    }
    pointer_list list;
    std::vector<file_identity> inputs = {image_id, script_id, table.id};
    if (r.pointers != nullptr) {
        file_identity list_id;
        if (!load_pointer_list(r.pointers, &list, &list_id)) {
            return fail(r.pointers, errno);
        }
        inputs.push_back(list_id);
    }
    output_outcome looked = OUTPUT_OPEN;
    if (output != nullptr) {
        looked = check_output(output, inputs);
    }
    if (looked == OUTPUT_IS_INPUT) {
        return usage(std::string("the output ") + path_for_message(output) +
                     " is a file being read (the image, the script, the table or the pointer "
                     "list)");
    }
    if (looked == OUTPUT_FAILED) {
        return fail(output, errno);
    }

    // The header first: the script is read only with the settings it was
    // made with.
    const char *text = reinterpret_cast<const char *>(script.data());
    const size_t size = script.size();
    script_header header;
    std::vector<file_message> header_messages;
    read_script_header(text, size, &header, header_messages);
    const unsigned char end_code =
        decide_end_code(header, r.end_given, r.end_code, header_messages);
    pointer_finding finding;
    find_pointers(pointer_request{image.data(), image.size(), MESSAGE_START, MESSAGE_END, end_code,
                                  r.pointers != nullptr ? &list : nullptr},
                  &finding);
    if (list.errors == 0) {
        check_pointer_list(header, list, finding.list_crc, header_messages);
    }
    if (r.pointers != nullptr) {
        print_messages(list.messages, r.pointers);
    }
    print_messages(header_messages, script_path);
    // Every message about the header is an error.
    const size_t header_errors = list.errors + header_messages.size();
    if (header_errors > 0) {
        return nothing_written(header_errors);
    }

    insert_result result;
    const insert_request request{state.char_table, r.table,     end_code,
                                 MESSAGE_START,    MESSAGE_END, &finding};
    insert_script(request, image.data(), image.size(), text, size, &result);
    print_messages(result.messages, script_path);
    if (result.errors > 0) {
        return nothing_written(result.errors);
    }
    fprintf(stderr, "%s: %zu block%s changed, %zu stayed; %llu byte%s of room left over\n", PROGRAM,
            result.changed, result.changed == 1 ? "" : "s", result.stayed,
            static_cast<unsigned long long>(result.room), result.room == 1 ? "" : "s");
    if (r.check) {
        return 0;
    }
    // The output was looked at before the work; it is refused here too, should
    // it have become one of the inputs meanwhile.
    const bool written = write_whole_output(
        PROGRAM, output, image.data(), image.size(), inputs, r.force,
        "is a file being read (the image, the script, the table or the pointer list); nothing "
        "written");
    return written ? 0 : 1;
}

#ifdef _WIN32
int wmain(int argc, wchar_t **argv) {
    return insert_main(argc, utf8_arguments(argc, argv));
}
#else
int main(int argc, char **argv) {
    return insert_main(argc, argv);
}
#endif
