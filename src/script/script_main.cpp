// dadivurorezud-script: the message region as a script to read beside the
// image, every line with its image offset and every byte accounted for.
#include "script_view.h"

#include "converter.h"
#include "encoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <getopt.h>
#include <string>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

static const char PROGRAM[] = "dadivurorezud-script";
static const char USAGE[] = "usage: dadivurorezud-script [-t TABLE] [-o OUTPUT] IMAGE\n";
static const char HELP[] =
    "\n"
    "Writes the message region of IMAGE as UTF-8 text: one line for each line of\n"
    "the region, starting with the image offset of its first code, in which an\n"
    "ordinary code shows as its character and every other byte in braces, {FC 01 02}.\n"
    "\n"
    "  -t, --table TABLE    the character table: velquor.tbl in the current\n"
    "                       directory unless given\n"
    "  -o, --output OUTPUT  where the view goes: standard output unless given (-)\n"
    "  -h, --help           print this help\n"
    "      --version        print the version\n"
    "\n"
    "See man dadivurorezud-script for the view's form.\n";

static int usage(const std::string &why) {
    fprintf(stderr, "%s: %s\n%s", PROGRAM, why.c_str(), USAGE);
    return 2;
}

// One line on standard error: the file and what failed with it.
static int fail(const char *path, int error) {
    fprintf(stderr, "%s: %s: %s\n", PROGRAM, path_for_message(path), strerror(error));
    return 1;
}

// The table's source, counting the bytes it gives, to tell a short table.
struct counted_source {
    byte_source inner;
    size_t count;
};

static ptrdiff_t counted_read(byte_source *source, unsigned char *buf, size_t n) {
    auto *c = static_cast<counted_source *>(source->context);
    const ptrdiff_t got = c->inner.read(&c->inner, buf, n);
    c->count += got > 0 ? static_cast<size_t>(got) : 0;
    return got;
}

struct request {
    const char *table;
    const char *output;
    bool help, version;
    const char *image;
};

enum { OPTION_VERSION = 256 };

// Options may stand anywhere on the line. Returns an empty text, or what
// was wrong.
static std::string parse(int argc, char **argv, request *r) {
    static const option options[] = {{"table", required_argument, nullptr, 't'},
                                     {"output", required_argument, nullptr, 'o'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {"version", no_argument, nullptr, OPTION_VERSION},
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
        } else if (c == ':') {
            return std::string("option '") + argv[optind - 1] + "' needs a value";
        } else {
            std::string name(argv[optind - 1]);
            if (optopt != 0) {
                name = std::string("-") + static_cast<char>(optopt);
            }
            return "unknown option '" + name + "'";
        }
    }
    if (optind < argc) {
        r->image = argv[optind];
    }
    if (optind + 1 < argc) {
        return std::string("one image only: '") + argv[optind + 1] + "' is one too many";
    }
    return "";
}

// Whether the output would be one of the files being read: opening it would
// empty it first.
static bool output_is_input(const char *output, const char *image, const char *table) {
#ifdef _WIN32
    return same_file(output, image) || same_file(output, table);
#else
    struct stat out, in;
    if (stat(output, &out) != 0) {
        return false;
    }
    for (const char *input : {image, table}) {
        if (stat(input, &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            return true;
        }
    }
    return false;
#endif
}

static int script_main(int argc, char **argv) {
    request r{TABLE_FILE_NAME, "-", false, false, nullptr};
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
        return output_flush(&help) ? 0 : fail("standard output", help.write_errno);
    }
    if (r.image == nullptr) {
        return usage("no image given");
    }
    if (!encoding_ready()) {
        fprintf(stderr, "%s: cannot convert text: no converter for code page 932: %s\n", PROGRAM,
                strerror(errno));
        return 1;
    }

    static converter_state state;
    struct stat image_info, table_info;
    const int image = open_input(r.image, &image_info);
    if (image < 0) {
        return fail(r.image, errno);
    }
    image_open(&state.image, fd_source(image));
    const int table = open_input(r.table, &table_info);
    if (table < 0) {
        return fail(r.table, errno);
    }
    counted_source counted{fd_source(table), 0};
    state.table = byte_source{-1, &counted, counted_read, nullptr};
    if (!load_char_table(&state)) {
        return fail(r.table, errno);
    }
    if (counted.count < CHAR_TABLE_BYTES) {
        fprintf(stderr, "%s: %s: %zu bytes, not %zu; the missing bytes count as zero\n", PROGRAM,
                path_for_message(r.table), counted.count, CHAR_TABLE_BYTES);
    }
    image_seek(&state.image, HEADER_NAME_OFFSET);
    image_read(&state.image, state.header_name, HEADER_NAME_LENGTH);
    if (state.image.read_error) {
        return fail(r.image, state.image.read_errno);
    }

    const bool to_stdout = strcmp(r.output, "-") == 0;
    if (!to_stdout && output_is_input(r.output, r.image, r.table)) {
        fprintf(stderr, "%s: %s: is a file being read; nothing written\n", PROGRAM,
                path_for_message(r.output));
        return 1;
    }
    int out_fd = fileno(stdout);
#ifdef _WIN32
    // The view writes its own line ends.
    _setmode(out_fd, _O_BINARY);
#endif
    if (!to_stdout) {
        out_fd = open_path(r.output, O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out_fd < 0) {
            return fail(r.output, errno);
        }
    }
    const char *out_name = to_stdout ? "standard output" : r.output;
    static output_stream out;
    output_open(&out, output_fd_sink(out_fd));
    const int64_t size = S_ISREG(image_info.st_mode) ? image_info.st_size : -1;
    write_view(&state, &out, view_inputs{r.image, r.table, size, MESSAGE_START, MESSAGE_END});
    if (!output_flush(&out)) {
        return fail(out_name, out.write_errno);
    }
    if (!to_stdout && close(out_fd) != 0 && errno != EINTR) {
        return fail(out_name, errno);
    }
    if (state.image.read_error) {
        return fail(r.image, state.image.read_errno);
    }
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
