// dadivurorezud-script: the message region as a script to read beside the
// image, every line with its image offset and every byte accounted for.
#include "script_view.h"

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
#include "signals.h"

#include <algorithm>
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

// Every message this program writes to standard error starts with this name, and `--version`
// prints it before the version.
static const char PROGRAM[] = "dadivurorezud-script";
static const char USAGE[] = "usage: dadivurorezud-script [-t TABLE] [--end XX] [--pointers LIST] "
                            "[--untaken] [--moved REPORT] [-o OUTPUT] [--force] IMAGE\n";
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
    "      --moved REPORT   IMAGE is one that dadivurorezud-insert wrote with this\n"
    "                       report: show where text moved, and the moved text\n"
    "                       after the region (for reading only)\n"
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

// A wrong command line exits with status 2, after its reason and the usage line. A failure with a
// file or with the output exits with 1 instead, through `fail` or `failed_output`.
static int usage(const std::string &why) {
    print_message("%s: %s\n%s", PROGRAM, why.c_str(), USAGE);
    return 2;
}

// One line on standard error: the file and what failed with it.
static int fail(const std::string &path, int error) {
    print_message("%s: %s: %s\n", PROGRAM, path.c_str(), strerror(error));
    return 1;
}

// One line on standard error: what went wrong with the output.
static int failed_output(const output_file &out, int error) {
    print_output_failure(PROGRAM, &out, error);
    return 1;
}

// Defaults: the table named by TABLE_FILE_NAME, output "-" and end code 0xFF. `pointers`, `moved`
// and `image` stay null until given, and `script_main` tests each for null to decide whether a
// list, a report or an image was named.
struct request {
    const char *table = TABLE_FILE_NAME;
    const char *output = "-";
    bool help = false, version = false, force = false, untaken = false;
    unsigned char end_code = 0xFF;
    const char *pointers = nullptr;
    const char *moved = nullptr;
    const char *image = nullptr;
};

// Long-only options are numbered from 256 upward, past every byte value, so `getopt_long` cannot
// return one that equals the short letters 't', 'o' or 'h'.
enum {
    OPTION_VERSION = 256,
    OPTION_FORCE,
    OPTION_END,
    OPTION_POINTERS,
    OPTION_UNTAKEN,
    OPTION_MOVED
};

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
                                     {"moved", required_argument, nullptr, OPTION_MOVED},
                                     {nullptr, 0, nullptr, 0}};
    // Setting `opterr` to 0 keeps `getopt_long` silent. The leading ':' in the option string makes
    // a missing argument come back as ':' rather than '?', and both cases fall to
    // `option_problem`, so each bad option gets one message only.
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
            // An end code outside the named set stops the parse at once, and no later option is
            // looked at.
            if (!end_code_named(optarg, &r->end_code)) {
                return end_code_problem(optarg);
            }
        } else if (c == OPTION_POINTERS) {
            r->pointers = optarg;
        } else if (c == OPTION_UNTAKEN) {
            r->untaken = true;
        } else if (c == OPTION_MOVED) {
            r->moved = optarg;
        } else {
            return option_problem(c, argv);
        }
    }
    // The first argument left after the options is the image. A second one is refused just below,
    // so "a.gba b.gba" fails naming b.gba.
    if (optind < argc) {
        r->image = argv[optind];
    }
    if (optind + 1 < argc) {
        return std::string("one image only: '") + argv[optind + 1] + "' is one too many";
    }
    // The list is loaded by its file name and is not among the inputs that `standard_input_twice`
    // weighs, so "-" is turned away here.
    if (r->pointers != nullptr && strcmp(r->pointers, "-") == 0) {
        return "the pointer list cannot be standard input: name its file";
    }
    return "";
}

// What is wrong with a row of a report for this image, or "": its old
// place must lie in the region, its new place in the image, outside the
// region, and a group stored once must share an earlier row's place.
static std::string unfit_row(const moved_report &report, const moved_row &row, uint64_t size,
                             uint32_t region_end) {
    // A row of no bytes is refused before the range tests, which assume each range holds at least
    // one byte.
    if (row.old_length == 0 || row.new_length == 0) {
        return "a group of no bytes";
    }
    // The end is summed in 64 bits so it cannot wrap: an old offset of 0xFFFFFFF0 with 0x20 bytes
    // ends at 0x100000010, past `region_end`, rather than at 0x10.
    if (row.old_offset < MESSAGE_START || uint64_t{row.old_offset} + row.old_length > region_end) {
        return "its old place, " + offset_text(row.old_offset) + " and " +
               std::to_string(row.old_length) + " bytes, is not in the message region";
    }
    const uint64_t new_end = uint64_t{row.new_offset} + row.new_length;
    // `new_end` equal to `size` is allowed, since the range is half-open: its last byte is the
    // image's last.
    if (new_end > size) {
        return "its new place ends at " + offset_text(static_cast<uint32_t>(new_end)) +
               ", past the image's end, at " + offset_text(static_cast<uint32_t>(size));
    }
    // Two half-open ranges meet when each starts before the other ends. A new place ending exactly
    // at MESSAGE_START, or starting exactly at `region_end`, passes.
    if (row.new_offset < region_end && new_end > MESSAGE_START) {
        return "its new place, " + offset_text(row.new_offset) + ", lies in the message region";
    }
    // A shared row names, by `same_as`, the old offset of the row that holds the stored bytes. The
    // first row with that old offset must itself be unshared, and must have the same new offset
    // and length.
    if (row.shared) {
        const auto first =
            std::find_if(report.rows.begin(), report.rows.end(),
                         [&](const moved_row &other) { return other.old_offset == row.same_as; });
        if (first == report.rows.end() || first->shared || first->new_offset != row.new_offset ||
            first->new_length != row.new_length) {
            return "it is the same as " + offset_text(row.same_as) +
                   ", but no row of that group has the same new place";
        }
    }
    return "";
}

// Reads the report and holds it to the image: its CRC-32 and its rows.
// False after the messages on standard error.
static bool read_report(const request &r, const input_bytes &report_bytes,
                        const unsigned char *image, size_t image_size, uint32_t region_end,
                        moved_report *report) {
    // Problems from reading the report and from its rows are gathered into one list, so that all
    // of them are printed, each with its report line, under the report's label.
    const std::string name = input_label(r.moved);
    std::vector<file_message> problems;
    read_moved_report(reinterpret_cast<const char *>(report_bytes.data()), report_bytes.size(),
                      report, problems);
    for (const moved_row &row : report->rows) {
        const std::string wrong = unfit_row(*report, row, image_size, region_end);
        if (!wrong.empty()) {
            problems.push_back(
                {row.line, 1, true,
                 "this row does not fit " + std::string(input_label(r.image)) + ": " + wrong});
        }
    }
    // The CRC is taken over `image_size` bytes, at most the cartridge window. It is compared only
    // when nothing else is wrong, so a bad report shows its row messages and not a CRC mismatch
    // besides.
    const uint32_t crc = crc32(0, image, image_size);
    if (problems.empty() && crc != report->new_crc) {
        problems.push_back({1, 1, true,
                            "this report is of an image whose CRC-32 is " +
                                crc32_text(report->new_crc) + "; " + input_label(r.image) +
                                "'s is " + crc32_text(crc) +
                                " (give the image that the insert wrote with this report)"});
    }
    for (const file_message &m : problems) {
        print_file_message(PROGRAM, name, m);
    }
    return problems.empty();
}

// Words that the insert rewrote no longer point into the region: the
// list's entries for them are of the original image, and are left out.
static void leave_out_rewritten(const moved_report &report, pointer_list *list) {
    // The words of every row are pooled and sorted, so that each list entry is tested with one
    // `binary_search`.
    std::vector<uint32_t> words;
    for (const moved_row &row : report.rows) {
        words.insert(words.end(), row.words.begin(), row.words.end());
    }
    std::sort(words.begin(), words.end());
    auto &entries = list->entries;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const pointer_list_entry &e) {
                                     return std::binary_search(words.begin(), words.end(), e.at);
                                 }),
                  entries.end());
}

// The output may be none of the inputs, under any name.
static const char OUTPUT_IS_INPUT_TEXT[] =
    " is a file being read (the image, the table, the pointer list or the report)";

// The order of steps matters: parse, then help or version, then read every input and check the
// output name. The list and report are checked next and the view is planned. Only after all that
// is the output opened, so that any failure before it leaves an existing output file untouched.
static int script_main(int argc, char **argv) {
    request r;
    const std::string wrong = parse(argc, argv, &r);
    if (!wrong.empty()) {
        return usage(wrong);
    }
    // When both `--help` and `--version` are given, the help text replaces the version line.
    if (r.help || r.version) {
        std::string text = std::string(PROGRAM) + " " + DADIVUROREZUD_VERSION + "\n";
        if (r.help) {
            text = std::string(USAGE) + HELP;
        }
        // Help goes through an `output_stream`, so a failed write to standard output is reported
        // with its errno and exits with 1.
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
    // At most one of the image, table and report may be "-", since standard input can be read once
    // only.
    const std::string twice =
        standard_input_twice({{"image", r.image}, {"table", r.table}, {"report", r.moved}});
    if (!twice.empty()) {
        return usage(twice);
    }
    if (!encoding_ready()) {
        print_message("%s: cannot convert text: no converter for code page 932: %s\n", PROGRAM,
                      strerror(errno));
        return 1;
    }

    // The whole image, up to the cartridge window, before a line is written:
    // the pointer words may lie anywhere in it.
    input_bytes image;
    file_identity image_id;
    // One byte past the window tells an image that is larger: a game never
    // sees the rest, so the view shows what it sees, and says so.
    if (!read_input(r.image, image, &image_id, CARTRIDGE_WINDOW + 1)) {
        return fail(input_label(r.image), errno);
    }
    // `read_input` reads at most one byte past the window, so `image.size()` exceeds
    // CARTRIDGE_WINDOW only for a larger file, and then exactly the window is used.
    const size_t image_size = std::min<size_t>(image.size(), CARTRIDGE_WINDOW);
    if (image.size() > CARTRIDGE_WINDOW) {
        print_message("%s: %s: larger than 32 MiB: only the first 32 MiB are read\n", PROGRAM,
                      input_label(r.image));
    }
    // An image that ends before MESSAGE_START gets a message, yet the run goes on and the view is
    // still written.
    const std::string too_short = image_ends_before(image_size, MESSAGE_START);
    if (!too_short.empty()) {
        print_message("%s: %s: %s\n", PROGRAM, input_label(r.image), too_short.c_str());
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

    pointer_list list;
    // The identities of every file read are kept, so that `check_output` and `output_file_open`
    // can refuse an output that is any of them under another name.
    std::vector<file_identity> inputs = {image_id, table.id};
    if (r.pointers != nullptr) {
        file_identity list_id;
        if (!load_pointer_list(r.pointers, &list, &list_id)) {
            return fail(r.pointers, errno);
        }
        inputs.push_back(list_id);
    }
    input_bytes report_bytes;
    moved_report report;
    if (r.moved != nullptr) {
        file_identity report_id;
        if (!read_input(r.moved, report_bytes, &report_id)) {
            return fail(input_label(r.moved), errno);
        }
        inputs.push_back(report_id);
    }
    // getopt_long gives -o its value, so r.output is never null.
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.StringChecker)
    const output_outcome looked = check_output(r.output, inputs);
    if (looked == OUTPUT_IS_INPUT) {
        return usage(std::string("the output ") + r.output + OUTPUT_IS_INPUT_TEXT);
    }
    if (looked == OUTPUT_FAILED) {
        return fail(r.output, errno);
    }
    // Everything the view needs is found before its output is opened.
    if (r.moved != nullptr) {
        // The region's end is the same whatever words are taken.
        pointer_finding region;
        // This first search passes no list: it only learns `region_end` for the row checks,
        // because that end does not depend on which words are taken.
        find_pointers(pointer_request{image.data(), image_size, MESSAGE_START, MESSAGE_END,
                                      r.end_code, nullptr},
                      &region);
        if (!read_report(r, report_bytes, image.data(), image_size, region.region_end, &report)) {
            print_message("%s: nothing written\n", PROGRAM);
            return 1;
        }
        // Pruning must come before the second search, so that words the insert rewrote to point
        // outside the region are not taken as pointers into it.
        leave_out_rewritten(report, &list);
    }
    pointer_finding finding;
    find_pointers(pointer_request{image.data(), image_size, MESSAGE_START, MESSAGE_END, r.end_code,
                                  r.pointers != nullptr ? &list : nullptr},
                  &finding);
    // Every list message is printed, warnings and errors alike. Only errors stop the run; warnings
    // alone let the view go ahead.
    for (const file_message &m : list.messages) {
        print_file_message(PROGRAM, r.pointers, m);
    }
    if (list.errors > 0) {
        print_message("%s: %s in %s; nothing written\n", PROGRAM,
                      counted(list.errors, "error").c_str(), r.pointers);
        return 1;
    }

    view_inputs what;
    what.image_name = input_label(r.image);
    what.table_name = r.table;
    what.start = MESSAGE_START;
    what.end = MESSAGE_END;
    what.end_code = r.end_code;
    what.list = r.pointers != nullptr ? &list : nullptr;
    what.untaken = r.untaken;
    if (r.moved != nullptr) {
        what.moved = &report;
        what.moved_name = input_label(r.moved);
    }
    view_plan plan;
    // The whole view is planned from the image and the finding before the output is opened.
    plan_view(image_size, finding, what, &plan);

    output_file out;
    // The output is checked against the inputs again at opening. `force` lets it replace a file
    // that is read-only.
    const output_outcome opened = output_file_open(&out, r.output, inputs, r.force);
    // Looked at above: only a file swapped in meanwhile gets here, which no
    // test can time.
    // GCOVR_EXCL_START
    if (opened == OUTPUT_IS_INPUT) {
        print_message("%s: %s%s; nothing written\n", PROGRAM, r.output, OUTPUT_IS_INPUT_TEXT);
        return 1;
    }
    // GCOVR_EXCL_STOP
    if (opened == OUTPUT_FAILED) {
        return failed_output(out, errno);
    }
    static output_stream view;
    output_open(&view, output_fd_sink(out.fd));
    write_planned_view(image.data(), image_size, state.char_table, finding, &plan, &view, what);
    // On a failed write, `errno` is taken from the stream before the file is abandoned, so the
    // message names the write's error. Abandoning keeps the help's promise that a file is replaced
    // only when the view is complete.
    if (!output_flush(&view)) {
        errno = view.write_errno;
        output_file_abandon(&out);
        return failed_output(out, errno);
    }
    // Committing can fail on its own, after every byte was written, and that failure is reported
    // just like a failed write.
    if (!output_file_commit(&out)) {
        return failed_output(out, errno);
    }
    // A warning about the output, if one was noted while it was written or committed, still leaves
    // the exit status at 0.
    print_output_warning(PROGRAM, &out);
    return 0;
}

#ifdef _WIN32
// On Windows the UTF-16 arguments are turned into UTF-8 once, before `run_program`, so that
// `script_main` sees the same form as on other systems.
int wmain(int argc, wchar_t **argv) {
    return run_program(PROGRAM, script_main, argc, utf8_arguments(argc, argv));
}
#else
int main(int argc, char **argv) {
    return run_program(PROGRAM, script_main, argc, argv);
}
#endif
