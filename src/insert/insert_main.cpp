// dadivurorezud-insert: puts an edited script back into the image, in
// place, or, for text that outgrows its place, in free space that the
// translator names, with the pointer words to it rewritten.
#include "header_checks.h"
#include "insert.h"
#include "placing.h"

#include "command_line.h"
#include "converter.h"
#include "crc32.h"
#include "encoding.h"
#include "input_file.h"
#include "messages.h"
#include "moved_report.h"
#include "output_file.h"
#include "pointer_list.h"
#include "pointer_words.h"
#include "script_format.h"
#include "script_header.h"
#include "signals.h"
#include "text_reading.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <string_view>
#include <vector>

static const char PROGRAM[] = "dadivurorezud-insert";
// The view of a whole cartridge is under 32 MiB; a script larger than this
// is not a script.
constexpr uint64_t MOST_SCRIPT_BYTES = uint64_t(1) << 30;
static const char USAGE[] =
    "usage: dadivurorezud-insert [-t TABLE] [--end XX] [--pointers LIST] [--free START-END] "
    "[--report FILE] [--encoding NAME] [--fold-ascii] [--check] [-o OUTPUT] [--force] IMAGE "
    "SCRIPT\n";
static const char HELP[] =
    "\n"
    "Puts SCRIPT, a view of IMAGE's message region written by dadivurorezud-script\n"
    "and edited, back into a copy of IMAGE, in place: every block of the region\n"
    "(from the region's start, a line that a pointer word points to, or the line\n"
    "after an end code, up to the next) keeps its start. A block that ends with\n"
    "the end code may shrink and is filled with it; any other keeps its length.\n"
    "Text that does not fit moves, as a whole group of blocks, to the free space\n"
    "named with --free, and the pointer words to it are rewritten. Blocks that\n"
    "the script leaves out stay as they are. IMAGE is never written; IMAGE or\n"
    "SCRIPT may be - for standard input.\n"
    "\n"
    "  -o, --output OUTPUT  where the new image goes (- is standard output); a file\n"
    "                       is replaced whole, only when there is no error\n"
    "      --check          read and check everything, write nothing\n"
    "      --force          replace an output file that is read-only\n"
    "      --end XX         the end code: FA, FB, FE or FF (the script's, or FF,\n"
    "                       unless given)\n"
    "      --pointers LIST  the pointer list the view was made with\n"
    "      --free START-END free space that text may move to: hex offsets, END\n"
    "                       included; repeat it, or give a comma-separated list\n"
    "      --report FILE    write what moved where, tab-separated (- is standard\n"
    "                       output); written with --check too\n"
    "  -t, --table TABLE    the character table: velquor.tbl in the current\n"
    "                       directory unless given\n"
    "      --encoding NAME  read SCRIPT as utf-8, cp932 or utf-16 (utf-16le,\n"
    "                       utf-16be), not as its bytes suggest\n"
    "      --fold-ascii     read an ASCII character that no code shows as its\n"
    "                       full-width form, where a code shows that\n"
    "  -h, --help           print this help\n"
    "      --version        print the version\n"
    "\n"
#ifdef _WIN32
    "See doc\\dadivurorezud-insert.txt, beside bin\\ in the .zip, for the rules.\n";
#else
    "See man dadivurorezud-insert for the rules.\n";
#endif

static int usage(const std::string &why) {
    print_message("%s: %s\n%s", PROGRAM, why.c_str(), USAGE);
    return 2;
}

// One line on standard error: the file and what failed with it.
static int fail(const std::string &path, int error) {
    print_message("%s: %s: %s\n", PROGRAM, path.c_str(), strerror(error));
    return 1;
}

struct request {
    const char *table = TABLE_FILE_NAME;
    const char *output = nullptr;
    unsigned char end_code = 0xFF;
    bool end_given = false;
    const char *pointers = nullptr;
    std::vector<free_range> free;
    bool free_given = false;
    const char *report = nullptr;
    bool check = false, help = false, version = false, force = false;
    bool fold_ascii = false;
    text_encoding encoding = TEXT_AUTO;
    const char *image = nullptr, *script = nullptr;
    const char *extra = nullptr; // a third file, which is one too many
};

enum {
    OPTION_END = 256,
    OPTION_CHECK,
    OPTION_VERSION,
    OPTION_FORCE,
    OPTION_POINTERS,
    OPTION_FREE,
    OPTION_REPORT,
    OPTION_FOLD_ASCII,
    OPTION_ENCODING
};

// The highest offset of the cartridge window, which no free range passes.
constexpr uint32_t WINDOW_LAST = CARTRIDGE_WINDOW - 1;

// Reads --free's value, one range or a comma-separated list of them, into
// `ranges`. Returns an empty text, or what was wrong.
static std::string parse_free(const char *value, std::vector<free_range> *ranges) {
    const std::string text(value);
    size_t from = 0;
    for (;;) {
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::string range = text.substr(from, comma - from);
        const size_t dash = range.find('-');
        free_range r{};
        if (dash == std::string::npos || !parse_offset(range.data(), dash, &r.first) ||
            !parse_offset(range.data() + dash + 1, range.size() - dash - 1, &r.last)) {
            return "--free takes START-END, two hex offsets, such as 800000-80FFFF: '" + range +
                   "' is not";
        }
        if (r.first > r.last) {
            return "--free " + range + ": START comes after END";
        }
        if (r.last > WINDOW_LAST) {
            return "--free " + range + " reaches past the cartridge window, which ends at " +
                   offset_text(WINDOW_LAST);
        }
        ranges->push_back(r);
        if (comma == text.size()) {
            return "";
        }
        from = comma + 1;
    }
}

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
                                     {"free", required_argument, nullptr, OPTION_FREE},
                                     {"report", required_argument, nullptr, OPTION_REPORT},
                                     {"fold-ascii", no_argument, nullptr, OPTION_FOLD_ASCII},
                                     {"encoding", required_argument, nullptr, OPTION_ENCODING},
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
        } else if (c == OPTION_FREE) {
            r->free_given = true;
            const std::string wrong = parse_free(optarg, &r->free);
            if (!wrong.empty()) {
                return wrong;
            }
        } else if (c == OPTION_REPORT) {
            r->report = optarg;
        } else if (c == OPTION_CHECK) {
            r->check = true;
        } else if (c == OPTION_FOLD_ASCII) {
            r->fold_ascii = true;
        } else if (c == OPTION_ENCODING) {
            if (!encoding_named(optarg, &r->encoding)) {
                return unknown_encoding(optarg);
            }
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
    const std::string twice =
        standard_input_twice({{"image", r.image}, {"script", r.script}, {"table", r.table}});
    if (!twice.empty()) {
        return twice;
    }
    if (r.pointers != nullptr && strcmp(r.pointers, "-") == 0) {
        return "the pointer list cannot be standard input: name its file";
    }
    if (r.report == nullptr || r.output == nullptr) {
        return "";
    }
    const bool report_out = strcmp(r.report, "-") == 0, image_out = strcmp(r.output, "-") == 0;
    if (report_out && image_out) {
        return "the new image and the report cannot both go to standard output";
    }
    if (!report_out && !image_out && same_output(r.report, r.output)) {
        return std::string("the report and the new image cannot be one file, ") + r.report;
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
// many warnings, then how many more of each there were of the counts given.
static void print_messages(const std::vector<file_message> &messages, const char *file,
                           size_t errors, size_t warnings) {
    const std::string name = input_label(file);
    size_t shown_errors = 0, shown_warnings = 0;
    for (const file_message &m : messages) {
        size_t &shown = m.error ? shown_errors : shown_warnings;
        if (++shown <= MOST_MESSAGES) {
            print_file_message(PROGRAM, name, m);
        }
    }
    if (warnings > MOST_MESSAGES) {
        print_message("%s: %s: %zu more warnings\n", PROGRAM, name.c_str(),
                      warnings - MOST_MESSAGES);
    }
    if (errors > MOST_MESSAGES) {
        print_message("%s: %s: %zu more errors\n", PROGRAM, name.c_str(), errors - MOST_MESSAGES);
    }
}

static size_t errors_in(const std::vector<file_message> &messages) {
    size_t errors = 0;
    for (const file_message &m : messages) {
        errors += m.error ? 1 : 0;
    }
    return errors;
}

// The same for messages that are all at hand.
static void print_messages(const std::vector<file_message> &messages, const char *file) {
    const size_t errors = errors_in(messages);
    print_messages(messages, file, errors, messages.size() - errors);
}

static int nothing_written(size_t errors) {
    print_message("%s: %s; nothing written\n", PROGRAM, counted(errors, "error").c_str());
    return 1;
}

// The line on standard error that says what the insert did: printed only
// once the outputs are written, so that a log never reads like success
// after a write failed.
static void print_summary(const request &r, const insert_result &result) {
    std::string line = counted(result.changed, "block") + " changed, " +
                       std::to_string(result.stayed) + " stayed; " + counted(result.room, "byte") +
                       " of room left over";
    if (r.free_given) {
        line += "; " + counted(result.moved.size(), "group") + " moved, " +
                counted(result.placed, "byte") + " placed in free space, " +
                std::to_string(result.free_left) + " left in it, " + std::to_string(result.saved) +
                " saved by storing groups once, the image grew by " + counted(result.grew, "byte");
    }
    if (r.check) {
        line += "; no image written (--check)";
    }
    print_message("%s: %s\n", PROGRAM, line.c_str());
}

// Opens an output, with a line on standard error when it cannot be.
static bool open_output(output_file *out, const char *name,
                        const std::vector<file_identity> &inputs, bool force) {
    const output_outcome opened = output_file_open(out, name, inputs, force);
    // Looked at before the work: only a file swapped in meanwhile gets
    // here, which no test can time.
    // GCOVR_EXCL_START
    if (opened == OUTPUT_IS_INPUT) {
        print_message("%s: %s: is a file being read (the image, the script, the table or the "
                      "pointer list); nothing written\n",
                      PROGRAM, name);
        return false;
    }
    // GCOVR_EXCL_STOP
    if (opened == OUTPUT_FAILED) {
        output_file_abandon(out);
        print_output_failure(PROGRAM, out, errno);
        return false;
    }
    return true;
}

// A piece of an output's bytes: the new image is the image changed in
// place, then the bytes that text moved to past its end.
struct piece {
    const void *bytes;
    size_t size;
};

// Writes the pieces of one output; false with errno set.
static bool write_pieces(output_file *out, const std::vector<piece> &pieces) {
    for (const piece &p : pieces) {
        if (!output_file_write(out, p.bytes, p.size)) {
            return false;
        }
    }
    return true;
}

// Writes and settles one output; on failure, says why, gives it up and
// returns false. A write from the mapped image fails with EFAULT when
// another program has cut the image, named `image`, short meanwhile: that
// is the image's fault, not the output's. (The report is in memory of our
// own, so EFAULT can only come from the image.)
static bool write_settled(output_file *out, const std::vector<piece> &pieces, const char *image) {
    if (!write_pieces(out, pieces)) {
        output_file_abandon(out);
        if (errno == EFAULT) {
            print_message("%s: %s: changed while it was being read (another program cut it "
                          "short); %s not written\n",
                          PROGRAM, image, output_file_label(out));
        } else {
            print_output_failure(PROGRAM, out, errno);
        }
        return false;
    }
    if (!output_file_settle(out)) {
        print_output_failure(PROGRAM, out, errno);
        return false;
    }
    return true;
}

// Writes the new image (unless --check) and the report (when asked for),
// each whole or not at all: both go to temporary files, synced, before
// either is renamed; then the image is renamed into place, then the
// report. A failure says which of them was written.
static bool write_outputs(const request &r, const std::vector<piece> &image,
                          const std::string &report, const std::vector<file_identity> &inputs) {
    output_file new_image, new_report;
    const bool with_image = !r.check, with_report = r.report != nullptr;
    const std::vector<piece> report_pieces = {{report.data(), report.size()}};
    const char *neither = "nothing written: neither the new image nor the report";
    if (with_image && !(open_output(&new_image, r.output, inputs, r.force) &&
                        write_settled(&new_image, image, input_label(r.image)))) {
        if (with_report) {
            print_message("%s: %s\n", PROGRAM, neither);
        }
        return false;
    }
    if (with_report && !(open_output(&new_report, r.report, inputs, r.force) &&
                         write_settled(&new_report, report_pieces, input_label(r.image)))) {
        output_file_abandon(&new_image);
        if (with_image) {
            print_message("%s: %s\n", PROGRAM, neither);
        }
        return false;
    }
    if (with_image && !output_file_commit(&new_image)) {
        print_output_failure(PROGRAM, &new_image, errno);
        output_file_abandon(&new_report);
        if (with_report) {
            print_message("%s: %s\n", PROGRAM, neither);
        }
        return false;
    }
    if (with_image) {
        print_output_warning(PROGRAM, &new_image);
    }
    if (with_report && !output_file_commit(&new_report)) {
        print_output_failure(PROGRAM, &new_report, errno);
        if (with_image) {
            print_message("%s: the report was not written, but the new image %s was\n", PROGRAM,
                          output_file_label(&new_image));
        }
        return false;
    }
    if (with_report) {
        print_output_warning(PROGRAM, &new_report);
    }
    return true;
}

// Decides how the script is read, says a guess, and decodes it to UTF-8.
// False, with the errors in `messages`, when it cannot be read so: then no
// more of it is read.
static bool read_script_text(const request &r, const input_bytes &script, std::string *storage,
                             std::string_view *utf8, std::vector<file_message> &messages) {
    const std::string_view bytes(reinterpret_cast<const char *>(script.data()), script.size());
    const std::string name = input_label(r.script);
    const text_reading how = decide_reading(bytes, r.encoding, name);
    if (!how.error.empty()) {
        messages.push_back({0, 0, true, how.error});
        return false;
    }
    const std::string guess = reading_warning(how, name);
    if (!guess.empty()) {
        messages.push_back({how.cp932_line, how.cp932_column, false, guess});
    }
    return decode_text(bytes, how, *storage, utf8, messages);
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
        print_message("%s: cannot convert text: no converter for code page 932: %s\n", PROGRAM,
                      strerror(errno));
        return 1;
    }
    const char *image_path = r.image, *script_path = r.script;
    input_bytes image, script;
    file_identity image_id, script_id;
    // One byte past the cartridge window tells an image that is larger.
    // The insert changes the image in place, and holds the result to the
    // original before it is written.
    image.keep_original();
    if (!read_input(image_path, image, &image_id, CARTRIDGE_WINDOW + 1)) {
        return fail(input_label(image_path), errno);
    }
    if (image.size() > CARTRIDGE_WINDOW) {
        print_message("%s: %s: larger than 32 MiB, the most a cartridge holds; nothing written\n",
                      PROGRAM, input_label(image_path));
        return 1;
    }
    // No line of a script can go into such an image: one error says why,
    // rather than one for every line.
    const std::string too_short = image_ends_before(image.size(), MESSAGE_START);
    if (!too_short.empty()) {
        print_message("%s: %s: %s\n", PROGRAM, input_label(image_path), too_short.c_str());
        return nothing_written(1);
    }
    static converter_state state;
    table_file table;
    if (!load_table_file(r.table, &state, &table)) {
        print_message("%s: %s\n", PROGRAM, table_failure(r.table, errno).c_str());
        return 1;
    }
    const std::string warning = table_size_warning(r.table, table);
    if (!warning.empty()) {
        print_message("%s: %s\n", PROGRAM, warning.c_str());
    }
    // A script is some tens of megabytes at most: a larger file, or an
    // endless stream, is never read whole.
    if (!read_whole_input(script_path, script, &script_id, MOST_SCRIPT_BYTES)) {
        if (errno != EFBIG) {
            return fail(input_label(script_path), errno);
        }
        print_message("%s: %s: larger than 1 GiB, far more than a script of a whole cartridge; "
                      "nothing written\n",
                      PROGRAM, input_label(script_path));
        return 1;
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
    for (const char *out : {output, r.report}) {
        if (out == nullptr) {
            continue;
        }
        const output_outcome looked = check_output(out, inputs);
        if (looked == OUTPUT_IS_INPUT) {
            return usage(std::string(out == output ? "the output " : "the report ") + out +
                         " is a file being read (the image, the script, the table or the "
                         "pointer list)");
        }
        if (looked == OUTPUT_FAILED) {
            return fail(out, errno);
        }
    }

    // The script as an editor saved it, in UTF-8 from here on.
    std::string decoded;
    std::string_view utf8;
    std::vector<file_message> header_messages;
    if (!read_script_text(r, script, &decoded, &utf8, header_messages)) {
        print_messages(header_messages, script_path);
        return nothing_written(errors_in(header_messages));
    }
    // The header first: the script is read only with the settings it was
    // made with.
    const char *text = utf8.data();
    const size_t size = utf8.size();
    script_header header;
    read_script_header(text, size, &header, header_messages);
    // A view of moved text shows a new image: its offsets are not the
    // original's blocks, so nothing else about it is worth saying.
    if (header.moved_line != 0) {
        print_file_message(PROGRAM, input_label(script_path),
                           file_message{header.moved_line, 1, true,
                                        "this view was made with --moved, of an image that the "
                                        "insert wrote, and is for reading only: edit the view "
                                        "of the original image, and insert it into the "
                                        "original"});
        return nothing_written(1);
    }
    const unsigned char end_code =
        decide_end_code(header, r.end_given, r.end_code, header_messages);
    pointer_finding finding;
    find_pointers(pointer_request{image.original(), image.size(), MESSAGE_START, MESSAGE_END,
                                  end_code, r.pointers != nullptr ? &list : nullptr},
                  &finding);
    if (list.errors == 0) {
        check_pointer_list(header, list, finding.list_crc, header_messages);
    }
    // The pointer words follow from the end code and the list: when either
    // is wrong, their CRC-32 differs for that reason alone.
    const bool settings_right = errors_in(header_messages) == 0 && list.errors == 0;
    check_binding(
        header,
        bind_script(image.original(), image.size(), MESSAGE_START, finding, state.char_table),
        settings_right, input_label(r.image), input_label(r.table), header_messages);
    if (r.pointers != nullptr) {
        print_messages(list.messages, r.pointers);
    }
    print_messages(header_messages, script_path);
    const size_t header_errors = list.errors + errors_in(header_messages);
    if (header_errors > 0) {
        return nothing_written(header_errors);
    }

    if (r.free_given) {
        const insert_request checked{nullptr,     "",       end_code, MESSAGE_START,
                                     MESSAGE_END, &finding, &r.free};
        const std::vector<std::string> wrong =
            free_range_problems(checked, image.original(), image.size());
        for (const std::string &problem : wrong) {
            print_message("%s: %s\n", PROGRAM, problem.c_str());
        }
        if (!wrong.empty()) {
            return nothing_written(wrong.size());
        }
    }

    insert_result result;
    const insert_request request{state.char_table,
                                 r.table,
                                 end_code,
                                 MESSAGE_START,
                                 MESSAGE_END,
                                 &finding,
                                 r.free_given ? &r.free : nullptr,
                                 r.fold_ascii};
    insert_script(request, image.original(), image.data(), image.size(), text, size, &result);
    print_messages(result.messages, script_path, result.errors, result.warnings);
    if (result.errors > 0) {
        return nothing_written(result.errors);
    }
    // Only a fault in the placing gets here; the unit tests force one
    // through its seam (set_new_image_fault), and see the check find it.
    // GCOVR_EXCL_START
    if (!result.internal_error.empty()) {
        print_message("%s: internal error: the new image failed its check: %s; nothing written\n",
                      PROGRAM, result.internal_error.c_str());
        return 1;
    }
    // GCOVR_EXCL_STOP
    std::string report;
    if (r.report != nullptr) {
        const moved_report moved{
            crc32(0, image.original(), image.size()),
            crc32(crc32(0, image.data(), image.size()), result.tail.data(), result.tail.size()),
            result.moved};
        report = moved_report_text(moved);
    }
    const std::vector<piece> new_image = {{image.data(), image.size()},
                                          {result.tail.data(), result.tail.size()}};
    if (!write_outputs(r, new_image, report, inputs)) {
        return 1;
    }
    print_summary(r, result);
    return 0;
}

#ifdef _WIN32
int wmain(int argc, wchar_t **argv) {
    return run_program(PROGRAM, insert_main, argc, utf8_arguments(argc, argv));
}
#else
int main(int argc, char **argv) {
    return run_program(PROGRAM, insert_main, argc, argv);
}
#endif
