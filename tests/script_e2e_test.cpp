// End-to-end tests of the script view: the program on files in a temporary
// folder, its exact output and status.
#include "e2e_support.h"
#include "test_support.h"

#include "crc32.h"
#include "encoding.h"

#include <random>
#include <sys/stat.h>

using namespace e2e;

namespace {

const std::string USAGE = "usage: dadivurorezud-script [-t TABLE] [--end XX] [--pointers LIST] "
                          "[--untaken] [--moved REPORT] [-o OUTPUT] [--force] IMAGE\n";

// An image of `size` zero bytes with a header name and codes placed at `at`.
std::string image_with(size_t size, const std::string &name, uint32_t at,
                       const std::string &codes) {
    std::string image(size, '\0');
    image.replace(HEADER_NAME_OFFSET, name.size(), name);
    image.replace(at, codes.size(), codes);
    return image;
}

std::string small_table() {
    std::string table(512, '\0');
    table.replace(2 * 0x41, 1, "A");
    table.replace(2 * 0x42, 1, "B");
    table.replace(2 * 0x10, 2, "\x82\xA0"); // hiragana a
    table.replace(2 * 0x20, 1, " ");        // a space: a space, but at a line's end
    table.replace(2 * 0x11, 2, "\x82\xA0"); // the same as 0x10: a tag
    return table;
}

using testing_support::word_to;

// A view without the CRC-32 lines of what it was made from, for the cases
// that are about something else.
std::string without_crc_lines(const std::string &view) {
    std::string kept;
    for (size_t at = 0; at < view.size();) {
        const size_t next = std::min(view.find('\n', at), view.size() - 1) + 1;
        const std::string line = view.substr(at, next - at);
        if (line.rfind("# table CRC-32: ", 0) != 0 && line.rfind("# region CRC-32: ", 0) != 0 &&
            line.rfind("# pointer words CRC-32: ", 0) != 0) {
            kept += line;
        }
        at = next;
    }
    return kept;
}

// The header's last lines, on the pointer words: their counts and the rule
// behind them.
std::string words_header(int in_tables, int alone, int not_taken) {
    return "# pointer words: " + std::to_string(in_tables + alone) + " taken (" +
           std::to_string(in_tables) + " in tables, " + std::to_string(alone) +
           " alone onto a message's start, 0 from the list), 0 refused by the list, " +
           std::to_string(not_taken) +
           " not taken\n# (words at offsets divisible by 4, outside the region, that hold "
           "08000000 + an offset in it; taken when three or more stand in a row at one stride "
           "of 4 to 64 bytes, or alone when they point to a message's start)\n";
}

// The same with the end code's and the list's lines before them (no list).
std::string pointer_header(int in_tables, int alone, int not_taken, const char *end_code = "FF") {
    return std::string("# end code: ") + end_code + "\n# pointer list: none\n" +
           words_header(in_tables, alone, not_taken);
}

const std::string WORDS_FOR_S = "# version letter: S, which selects these words:\n"
                                "# {FD 01 xx 05}: \xE3\x82\xAB\xE3\x82\xA4\xE3\x83\x88\n"
                                "# {FD 00}, {FD 02}-{FD 07}, {FD 09}, {FD 0C}-{FD 30}, and {FD "
                                "01} when xx 05 does not follow: "
                                "\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F\xEF\xBC\x9F\n"
                                "# {FD 08}: \xE3\x83\xAD\xE3\x82\xB1\xE3\x83\x83\xE3\x83\x88\n"
                                "# {FD 0A}: \xE3\x82\xA2\xE3\x82\xAF\xE3\x82\xA2\xE3\x81\xA0"
                                "\xE3\x82\x93\n"
                                "# {FD 0B}: \xE3\x83\x9E\xE3\x82\xB0\xE3\x83\x9E\xE3\x81\xA0"
                                "\xE3\x82\x93\n"
                                "# {FD 31}-{FD FF}: nothing\n";

// The whole view, byte for byte: the comments, the lines with their
// offsets, every code, the pointer words, and where the image ends inside
// the last code.
TEST_F(EndToEnd, ScriptViewOfASmallImage) {
    const std::string codes = "A B\xFE"
                              "\x10\x11\xFD\x01\x07\x05\xFC\x01\x02"
                              "\xFD\x08\xFD\x01\x41\x42\x20\xFF"
                              "\x10 \x10\xFC\x41";
    std::string image = image_with(MESSAGE_START + codes.size(), std::string("VELQUOR S\x01", 10),
                                   MESSAGE_START, codes);
    // A table of pointers: to the first line; twice to the 0xFF after a
    // space, which then ends its line as a tag; into the 0xFC of the second
    // line; and to a space in the middle of the last line.
    image.replace(0x1000, 20,
                  word_to(MESSAGE_START) + word_to(MESSAGE_START + 0x14) +
                      word_to(MESSAGE_START + 0x0C) + word_to(MESSAGE_START + 0x14) +
                      word_to(MESSAGE_START + 0x16));
    put("a.gba", image);
    put("velquor.tbl", small_table());
    // What the script is bound to: the table's bytes, the region's up to
    // where the image ends, and the taken words as "OFFSET TARGET" lines,
    // by offset.
    const std::string table = small_table();
    const std::string words = "00001000 00145D92\n00001004 00145DA6\n00001008 00145D9E\n"
                              "0000100C 00145DA6\n00001010 00145DA8\n";
    const auto crc_line = [](const char *what, const std::string &bytes) {
        return std::string("# ") + what +
               " CRC-32: " + crc32_text(crc32(0, bytes.data(), bytes.size())) + "\n";
    };
    result r = run_script("a.gba");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, lines("# image: a.gba\n"
                           "# header name: VELQUOR S\\x01\n" +
                           WORDS_FOR_S + "# table: velquor.tbl\n" + crc_line("table", table) +
                           "# region: 145D92-3F1D00\n" + crc_line("region", codes) +
                           "# end code: FF\n# pointer list: none\n" +
                           crc_line("pointer words", words) + words_header(5, 0, 0) +
                           "# pointers at 001000\n"
                           "145D92\tA B{FE}\n"
                           "# pointer at 001008 into the code at 145D9C\n"
                           "145D96\t\xE3\x81\x82{11}{FD 01 07 05}{FC 01 02}\n"
                           "145D9F\t{FD 08}{FD 01}AB{20}\n"
                           "# pointers at 001004, 00100C\n"
                           "145DA6\t{FF}\n"
                           "145DA7\t\xE3\x81\x82\n"
                           "# pointers at 001010\n"
                           "145DA8\t \xE3\x81\x82{FC 41}\n"
                           "# the image ends at offset 145DAC\n"));
}

// The two images of a new user's report: the image ends inside a 0xFD 0x01
// at the region's end, and the view must show every byte it has.
TEST_F(EndToEnd, ScriptViewOfAnImageThatEndsInsideTheNameForm) {
    put("velquor.tbl", small_table());
    struct {
        size_t size;
        uint32_t fd_at;
        const char *last;
    } cases[] = {
        {0x3F1D02, 0x3F1CFF, "3F1CFF\t{FD 01 33}\n# the image ends at offset 3F1D02\n"},
        {0x3F1D01, 0x3F1CFE, "3F1CFE\t{FD 01 33}\n# the image ends at offset 3F1D01\n"},
    };
    for (const auto &c : cases) {
        std::string image(c.size, '\0');
        image.replace(c.fd_at - 1, 4, "\xFF\xFD\x01\x33");
        put("a.gba", image.substr(0, c.size));
        result r = run_script("a.gba");
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string tail = lines(c.last);
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.size;
    }
}

// The region's first and last offsets as numbers, not as the constants
// that the other tests take them from: for the converter and for the view.
TEST_F(EndToEnd, TheRegionIs145D92To3F1D00) {
    std::string table(512, '\0');
    table.replace(0, 1, ".");
    for (const char *c : {"A", "B", "X", "Y"}) {
        table.replace(2 * static_cast<unsigned char>(c[0]), 1, c);
    }
    std::string image(0x3F1D02, '\0');
    image.replace(0x145D91, 3, "XA\xFF");
    image.replace(0x3F1CFF, 3,
                  "\xFF"
                  "BY");
    put("a.gba", image);
    put("velquor.tbl", table);
    result converted = run("a.gba");
    ASSERT_EQ(converted.status, 0);
    const std::string dots(0x3F1CFF - 0x145D94, '.');
    const std::string tail = lines("\n\nName = \n\nA\n" + dots + "\nB");
    ASSERT_GE(converted.out.size(), tail.size());
    EXPECT_TRUE(converted.out.substr(converted.out.size() - tail.size()) == tail)
        << "the converter's region is not 145D92-3F1D00";

    result viewed = run_script("a.gba");
    ASSERT_EQ(viewed.status, 0) << viewed.err;
    viewed.out = without_crc_lines(viewed.out);
    const std::string view_tail = lines("# region: 145D92-3F1D00\n" + pointer_header(0, 0, 0) +
                                        "145D92\tA{FF}\n145D94\t" + dots + "{FF}\n3F1D00\tB\n");
    ASSERT_GE(viewed.out.size(), view_tail.size());
    EXPECT_TRUE(viewed.out.substr(viewed.out.size() - view_tail.size()) == view_tail)
        << "the view's region is not 145D92-3F1D00";

    // The words that point into the region lie wholly outside it: the last
    // word before it ends at 145D8F, the first after it starts at 3F1D04.
    // Both point to a message's start and are taken alone.
    image.resize(0x3F1D10);
    image.replace(0x145D8C, 4, word_to(0x3F1D00));
    image.replace(0x145D90, 4, word_to(0x145D94)); // reaches into the region
    image.replace(0x3F1D00, 4, word_to(0x145D94)); // starts inside it
    image.replace(0x3F1D04, 4, word_to(0x145D92));
    image.replace(0x3F1D08, 4, word_to(0x145D91)); // before the region
    image.replace(0x3F1D0C, 4, word_to(0x3F1D01)); // after it
    put("a.gba", image);
    viewed = run_script("a.gba");
    ASSERT_EQ(viewed.status, 0) << viewed.err;
    viewed.out = without_crc_lines(viewed.out);
    const std::string pointed =
        lines(pointer_header(0, 2, 0) + "# pointers at 3F1D04 (alone)\n145D92\t");
    EXPECT_NE(viewed.out.find(pointed), std::string::npos) << viewed.out.substr(0, 2000);
    EXPECT_NE(viewed.out.find(lines("# pointers at 145D8C (alone)\n3F1D00\t")), std::string::npos);
}

TEST_F(EndToEnd, ScriptViewCommandLine) {
    const struct {
        const char *args;
        const char *why;
    } cases[] = {
        {"", "no image given"},
        {"a.gba b.gba", "one image only: 'b.gba' is one too many"},
        {"-x a.gba", "unknown option '-x'"},
        {"--frob a.gba", "unknown option '--frob'"},
        {"a.gba -t", "option '-t' needs a value"},
        {"a.gba --output", "option '--output' needs a value"},
        // Standard input is read once: the table would be the image's
        // first bytes.
        {"-t - -", "the image and the table cannot both be standard input"},
        {"a.gba -t - --moved -", "the table and the report cannot both be standard input"},
    };
    for (const auto &c : cases) {
        result r = run_script(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, lines(std::string("dadivurorezud-script: ") + c.why + "\n" + USAGE))
            << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    for (const char *args : {"--help", "-h", "a.gba --help"}) {
        result help = run_script(args);
        EXPECT_EQ(help.status, 0) << args;
        EXPECT_EQ(help.out.rfind(lines(USAGE), 0), 0u) << help.out;
        for (const char *says :
             {"-t, --table TABLE", "velquor.tbl", "-o, --output OUTPUT", "standard output",
              "--force", native() ? "man dadivurorezud-script" : "doc\\dadivurorezud-script.txt"}) {
            EXPECT_NE(help.out.find(says), std::string::npos) << "no " << says;
        }
    }
    if (native()) {
        result full = run_script("--help", "", "> /dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "dadivurorezud-script: standard output: No space left on device\n");
    }
    result version = run_script("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, lines("dadivurorezud-script 1.2.0\n"));
}

TEST_F(EndToEnd, ScriptViewOfFilesThatCannotBeRead) {
    put("a.gba", image_with(MESSAGE_START + 1, "NAME", MESSAGE_START, "A"));
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    const struct {
        const char *args;
        const char *err;
    } cases[] = {
        {"none.gba", "dadivurorezud-script: none.gba: No such file or directory\n"},
        {"a.gba", "dadivurorezud-script: velquor.tbl: No such file or directory (the table is "
                  "read from the current folder unless -t TABLE names another)\n"},
        {"-t none.tbl a.gba", "dadivurorezud-script: none.tbl: No such file or directory\n"},
        {"folder", "dadivurorezud-script: folder: Is a directory\n"},
        {"-t folder a.gba", "dadivurorezud-script: folder: Is a directory\n"},
    };
    for (const auto &c : cases) {
        result r = run_script(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, lines(c.err)) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    if (native()) {
        put("velquor.tbl", small_table());
        for (const char *args : {"/proc/self/mem", "-t /proc/self/mem a.gba"}) {
            result r = run_script(args);
            EXPECT_EQ(r.status, 1) << args;
            EXPECT_EQ(r.err, "dadivurorezud-script: /proc/self/mem: Input/output error\n") << args;
        }
    }
}

TEST_F(EndToEnd, ScriptViewOutputs) {
    const std::string image = image_with(MESSAGE_START + 2, "NAME", MESSAGE_START, "AB");
    put("a.gba", image);
    put("velquor.tbl", small_table());
    const result shown = run_script("a.gba");
    ASSERT_EQ(shown.status, 0);
    for (const char *args : {"-o out.txt a.gba", "a.gba --output out.txt"}) {
        result r = run_script(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(read_file(path("out.txt")), shown.out) << args;
    }
    EXPECT_EQ(run_script("-o - a.gba").out, shown.out);
    // A file being read is never the output: opening it would empty it.
    // As for the insert, that is a bad command line.
    put("list.txt", "# no entries\n");
    for (const char *name : {"a.gba", "velquor.tbl", "./a.gba", "list.txt"}) {
        result r = run_script(std::string("a.gba --pointers list.txt -o ") + name);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.err, lines(std::string("dadivurorezud-script: the output ") + name +
                               " is a file being read (the image, the table, the pointer "
                               "list or the report)\n" +
                               USAGE))
            << name;
    }
    EXPECT_EQ(read_file(path("list.txt")), "# no entries\n");
    EXPECT_TRUE(read_file(path("a.gba")) == image);
    EXPECT_TRUE(read_file(path("velquor.tbl")) == small_table());
    result nowhere = run_script("a.gba -o no/such/folder/out.txt");
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err,
              lines("dadivurorezud-script: no/such/folder/out.txt: No such file or directory\n"));
    if (native()) {
        result full = run_script("a.gba", "", "> /dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "dadivurorezud-script: standard output: No space left on device\n");
        result full_file = run_script("a.gba -o /dev/full");
        EXPECT_EQ(full_file.status, 1);
        EXPECT_EQ(full_file.err, "dadivurorezud-script: /dev/full: No space left on device\n");
    }
}

// A table shorter than 512 bytes is read as the converter reads it.
TEST_F(EndToEnd, ScriptViewOfAShortTable) {
    put("a.gba", image_with(MESSAGE_START + 3, "NAME", MESSAGE_START, "\x10\x41\x42"));
    put("velquor.tbl", small_table().substr(0, 0x42 * 2 + 1));
    result r = run_script("a.gba");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, lines("dadivurorezud-script: velquor.tbl: 133 bytes, not 512; the missing "
                           "bytes count as zero\n"));
    EXPECT_NE(r.out.find(lines("145D92\t\xE3\x81\x82"
                               "AB\n")),
              std::string::npos)
        << r.out;
}

// Through a pipe the view is the same as from the file, up to the image's
// end that the pipe shows when it closes.
TEST_F(EndToEnd, ScriptViewThroughAPipe) {
    if (!native()) {
        GTEST_SKIP() << "process substitution needs native pipes";
    }
    std::mt19937 rng(1803);
    put("a.gba", testing_support::random_bytes(rng, MESSAGE_START + 200000));
    put("velquor.tbl", testing_support::random_bytes(rng, 512));
    result file = run_script("a.gba");
    result pipe = run_script("<(cat a.gba)");
    ASSERT_EQ(file.status, 0) << file.err;
    ASSERT_EQ(pipe.status, 0) << pipe.err;
    const size_t first = file.out.find('\n') + 1;
    EXPECT_TRUE(file.out.substr(first) == pipe.out.substr(pipe.out.find('\n') + 1));
    EXPECT_NE(file.out.find("# the image ends at offset 176AD2\n"), std::string::npos);
}

// "-" reads the image from standard input, and the view says so.
TEST_F(EndToEnd, ScriptViewOfStandardInput) {
    std::mt19937 rng(1805);
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + 5000);
    image.replace(0x1000, 4, word_to(MESSAGE_START + 3));
    put("a.gba", image);
    put("velquor.tbl", small_table());
    result file = run_script("a.gba");
    result in = run_script("- < a.gba");
    ASSERT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(in.out.rfind(lines("# image: (standard input)\n"), 0), 0u) << in.out.substr(0, 80);
    EXPECT_TRUE(file.out.substr(file.out.find('\n')) == in.out.substr(in.out.find('\n')));
    result missing = run_script("- -t none.tbl < a.gba");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, lines("dadivurorezud-script: none.tbl: No such file or directory\n"));
}

// Standard input is read from where it stands, as through a pipe: a shell
// that has read a part of it first gives the view the rest. So it is for an
// image that is mapped (a megabyte and more) and one that is read.
TEST_F(EndToEnd, ScriptViewOfStandardInputFromWhereItStands) {
    std::mt19937 rng(1806);
    put("velquor.tbl", small_table());
    const std::string skip = "{ dd bs=4096 count=1 of=/dev/null status=none; ";
    for (const size_t size : {size_t(MESSAGE_START + 5000), size_t(MESSAGE_START) + (2 << 20)}) {
        std::string image = testing_support::random_bytes(rng, size);
        image.replace(0x1000, 4, word_to(MESSAGE_START + 3));
        put("a.gba", image);
        put("after.gba", std::string(4096, 'x') + image);
        result piped = run_script("-", "cat a.gba | ");
        ASSERT_EQ(piped.status, 0) << piped.err;
        result after = run_script("-", skip, "", "; } < after.gba");
        EXPECT_EQ(after.status, 0) << after.err;
        EXPECT_TRUE(after.out == piped.out) << size;
    }
}

// The comments name the files in UTF-8 whatever the names' bytes, so that
// the whole view is UTF-8.
TEST_F(EndToEnd, ScriptViewIsAlwaysUtf8) {
    const std::string image = image_with(MESSAGE_START + 2, "NAME", MESSAGE_START, "AB");
    put("velquor.tbl", small_table());
    const std::string kana = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.gba";
    put(kana, image);
    result r = run_script(shell_quoted(kana));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(lines("# image: " + kana + "\n"), 0), 0u) << r.out.substr(0, 80);
    if (!native()) {
        return; // names that are not UTF-8 are a Unix matter
    }
    put("caf\xE9.gba", image);
    put("t\x01.tbl", small_table());
    r = run_script("-t $'t\\x01.tbl' $'caf\\xE9.gba' -o view.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string view = read_file(path("view.txt"));
    EXPECT_EQ(view.rfind("# image: caf\\xE9.gba\n", 0), 0u) << view.substr(0, 80);
    EXPECT_NE(view.find("# table: t\\x01.tbl\n"), std::string::npos);
    EXPECT_TRUE(is_utf8(view));
}

// A table longer than 512 bytes is most likely a text table: the view is
// written, with a warning that says how a binary table is made.
TEST_F(EndToEnd, ScriptViewOfALongTable) {
    put("a.gba", image_with(MESSAGE_START + 2, "NAME", MESSAGE_START, "AB"));
    put("velquor.tbl", small_table() + "41=A\n");
    result r = run_script("a.gba");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, lines("dadivurorezud-script: velquor.tbl: 517 bytes, not 512; only the first "
                           "512 are used. Is it a text table? Those are built into a binary one "
                           "with dadivurorezud-table build\n"));
    EXPECT_NE(r.out.find(lines("145D92\tAB\n")), std::string::npos);
    if (native()) {
        result piped = run_script("-t <(cat velquor.tbl) a.gba");
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_NE(piped.err.find(": more than 512 bytes, not 512; only the first 512 are used."),
                  std::string::npos)
            << piped.err;
    }
}

// Only the cartridge window is read: an image larger than it, sparse or
// endless, ends as the converter's does, with the whole region.
TEST_F(EndToEnd, ScriptViewOfImagesLargerThanTheCartridge) {
    if (!native()) {
        GTEST_SKIP() << "sparse files and /dev/zero are native";
    }
    std::string table(512, '\0');
    table.replace(0, 1, ".");
    put("velquor.tbl", table);
    std::string head = image_with(MESSAGE_END + 1, "NAME", MESSAGE_END - 1, "\xFF");
    head.replace(0x1000, 4, word_to(MESSAGE_END));
    put("big.gba", head);
    ASSERT_EQ(truncate(path("big.gba").c_str(), (5LL << 30) + 3), 0);
    // A word past the window points nowhere.
    put("far.bin", word_to(MESSAGE_START + 1));
    ASSERT_EQ(
        system(("dd if=" + shell_quoted(path("far.bin")) + " of=" + shell_quoted(path("big.gba")) +
                " bs=1 seek=33554432 conv=notrunc status=none")
                   .c_str()),
        0);
    result big = run_script("big.gba");
    EXPECT_EQ(big.status, 0) << big.err;
    EXPECT_EQ(big.err, "dadivurorezud-script: big.gba: larger than 32 MiB: only the first 32 MiB "
                       "are read\n");
    const std::string tail = "# pointers at 001000 (alone)\n3F1D00\t.\n";
    ASSERT_GE(big.out.size(), tail.size());
    EXPECT_EQ(big.out.substr(big.out.size() - tail.size()), tail);
    EXPECT_NE(big.out.find("# pointer words: 1 taken (0 in tables, 1 alone"), std::string::npos);
    result zero = run_script("/dev/zero");
    EXPECT_EQ(zero.status, 0) << zero.err;
    EXPECT_EQ(zero.err, "dadivurorezud-script: /dev/zero: larger than 32 MiB: only the first 32 "
                        "MiB are read\n");
    const std::string dots = "145D92\t" + std::string(MESSAGE_END - MESSAGE_START + 1, '.') + "\n";
    ASSERT_GE(zero.out.size(), dots.size());
    EXPECT_TRUE(zero.out.substr(zero.out.size() - dots.size()) == dots);
    // One of exactly 32 MiB is whole: nothing to say.
    ASSERT_EQ(truncate(path("big.gba").c_str(), 32LL << 20), 0);
    EXPECT_EQ(run_script("big.gba").err, "");
}

// An image that ends before the region holds no text: the view says so and
// shows none, and the insert refuses it with one error, whatever the script.
TEST_F(EndToEnd, AnImageThatEndsBeforeTheRegion) {
    put("velquor.tbl", small_table());
    for (const size_t size : {size_t{1000}, size_t{MESSAGE_START}}) {
        put("short.gba", image_with(size, "NAME", 0x100, ""));
        const std::string why = "the image ends at " +
                                std::string(size == 1000 ? "0003E8" : "145D92") +
                                ", before the message region at 145D92\n";
        result view = run_script("short.gba");
        EXPECT_EQ(view.status, 0) << view.err;
        EXPECT_EQ(view.err, lines("dadivurorezud-script: short.gba: " + why)) << size;
        EXPECT_EQ(view.out.find("145D92\t"), std::string::npos) << size;
        put("view.txt", "145D92\tA{FF}\n145D95\tB{FF}\n145D98\tC{FF}\n");
        result in = run_insert("short.gba view.txt -o new.gba");
        EXPECT_EQ(in.status, 1);
        EXPECT_EQ(in.err, lines("dadivurorezud-insert: short.gba: " + why +
                                "dadivurorezud-insert: 1 error; nothing written\n"))
            << size;
        EXPECT_NE(access(path("new.gba").c_str(), F_OK), 0);
    }
    // One byte of the region is enough for a view of it.
    put("short.gba", image_with(MESSAGE_START + 1, "NAME", MESSAGE_START, "A"));
    EXPECT_EQ(run_script("short.gba").err, "");
}

// -o replaces the file whole, as every companion's output: the old file's
// mode is kept, a link stays a link, a FIFO gets the view straight in.
TEST_F(EndToEnd, ScriptViewOutputIsReplacedWhole) {
    if (!native()) {
        GTEST_SKIP() << "modes, links and FIFOs are Unix matters";
    }
    put("a.gba", image_with(MESSAGE_START + 2, "NAME", MESSAGE_START, "AB"));
    put("velquor.tbl", small_table());
    const std::string shown = run_script("a.gba").out;
    put("old.txt", "the old view");
    ASSERT_EQ(chmod(path("old.txt").c_str(), 0640), 0);
    ASSERT_EQ(symlink("old.txt", path("link.txt").c_str()), 0);
    result r = run_script("a.gba -o link.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(path("old.txt")) == shown);
    struct stat info;
    ASSERT_EQ(lstat(path("link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(path("old.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    ASSERT_EQ(mkfifo(path("view.fifo").c_str(), 0644), 0);
    result fifo = run_script("a.gba -o view.fifo", "timeout 10 cat view.fifo > got.txt & ", "",
                             "; s=$?; wait; exit $s");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_TRUE(read_file(path("got.txt")) == shown);
    ASSERT_EQ(lstat(path("view.fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(leftovers(dir), "");
}

} // namespace

namespace {

// A small region with lone words around it:
//   145D92 AB{FF}    145D95 AA{FE}    145D98 BB{FF}
// (far enough apart to stand in no table)
// 1000 -> 145D95, after the end code: taken alone
// 1100 -> 145D93, the middle of a line: not taken
// 1200 -> 145D98, after {FE}: a message's start only when FE is the end code
// 1301 -> 145D93, unaligned: only a list takes it
std::string lone_words_image() {
    const std::string codes = "AB\xFF"
                              "AA\xFE"
                              "BB\xFF";
    std::string image = image_with(MESSAGE_START + codes.size(), "NAME", MESSAGE_START, codes);
    image.replace(0x1000, 4, word_to(MESSAGE_START + 3));
    image.replace(0x1100, 4, word_to(MESSAGE_START + 1));
    image.replace(0x1200, 4, word_to(MESSAGE_START + 6));
    image.replace(0x1301, 4, word_to(MESSAGE_START + 1));
    return image;
}

// The header's lines from the end code on, and the lines after it.
std::string view_tail(const std::string &full) {
    const std::string view = without_crc_lines(full);
    const size_t at = view.find(lines("# end code: "));
    return at == std::string::npos ? view : view.substr(at);
}

const std::string RULE_LINE =
    "# (words at offsets divisible by 4, outside the region, that hold 08000000 + an offset in "
    "it; taken when three or more stand in a row at one stride of 4 to 64 bytes, or alone when "
    "they point to a message's start)\n";

} // namespace

// Lone words: taken onto a message's start and marked, listed when not taken
// with --untaken, and the end code decides which lines start messages.
TEST_F(EndToEnd, ScriptViewOfLoneWords) {
    put("a.gba", lone_words_image());
    put("velquor.tbl", small_table());
    const struct {
        const char *args;
        std::string tail;
    } cases[] = {
        {"a.gba",
         "# end code: FF\n# pointer list: none\n# pointer words: 1 taken (0 in tables, 1 alone "
         "onto a message's start, 0 from the list), 0 refused by the list, 2 not taken\n" +
             RULE_LINE +
             "145D92\tAB{FF}\n# pointers at 001000 (alone)\n145D95\tAA{FE}\n145D98\tBB{FF}\n# the "
             "image ends at offset 145D9B\n"},
        {"a.gba --untaken",
         "# end code: FF\n# pointer list: none\n# pointer words: 1 taken (0 in tables, 1 alone "
         "onto a message's start, 0 from the list), 0 refused by the list, 2 not taken\n" +
             RULE_LINE +
             "# not taken: word at 001100 to 145D93 (alone, into the middle of a line)\n"
             "145D92\tAB{FF}\n# pointers at 001000 (alone)\n145D95\tAA{FE}\n"
             "# not taken: word at 001200 to 145D98 (alone, onto a line that starts no "
             "message)\n145D98\tBB{FF}\n# the image ends at offset 145D9B\n"},
        {"--end fe --untaken a.gba",
         "# end code: FE\n# pointer list: none\n# pointer words: 1 taken (0 in tables, 1 alone "
         "onto a message's start, 0 from the list), 0 refused by the list, 2 not taken\n" +
             RULE_LINE +
             "# not taken: word at 001100 to 145D93 (alone, into the middle of a line)\n"
             "145D92\tAB{FF}\n"
             "# not taken: word at 001000 to 145D95 (alone, onto a line that starts no "
             "message)\n145D95\tAA{FE}\n# pointers at 001200 (alone)\n145D98\tBB{FF}\n# the image "
             "ends at offset 145D9B\n"},
    };
    for (const auto &c : cases) {
        result r = run_script(c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.args;
        EXPECT_EQ(view_tail(r.out), lines(c.tail)) << c.args;
    }
}

// The translator's list takes and refuses words; what is wrong with it is
// said at its line and column, and then nothing is written.
TEST_F(EndToEnd, ScriptViewWithAPointerList) {
    put("a.gba", lone_words_image());
    put("velquor.tbl", small_table());
    // + confirms the lone word and takes the unaligned one; - on a word not
    // taken is a warning, and takes no effect.
    put("list.txt",
        "# checked by hand\r\n+1000\r\n  +0x1301  # in a script's bytecode\r\n-1100\r\n");
    const std::string effective = "+00001000\n+00001301\n";
    result r = run_script("a.gba --pointers list.txt -o view.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, lines("dadivurorezud-script: list.txt:4:1: warning: the word at 001100 is "
                           "not taken (alone, into the middle of a line), so there is nothing to "
                           "refuse\n"));
    EXPECT_EQ(view_tail(read_file(path("view.txt"))),
              lines("# end code: FF\n# pointer list: list.txt, CRC-32 " +
                    crc32_text(crc32(0, effective.data(), effective.size())) +
                    "\n# pointer words: 2 taken (0 in tables, 0 alone onto a message's start, 2 "
                    "from the list), 0 refused by the list, 2 not taken\n" +
                    RULE_LINE +
                    "145D92\tA\n# pointers at 001301\n145D93\tB{FF}\n# pointers at 001000\n"
                    "145D95\tAA{FE}\n145D98\tBB{FF}\n# the image ends at offset 145D9B\n"));
    // - refuses the lone word.
    put("list.txt", "-1000\n");
    r = run_script("a.gba --pointers list.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(lines("0 from the list), 1 refused by the list, 2 not taken\n")),
              std::string::npos);
    EXPECT_EQ(r.out.find("# pointers at"), std::string::npos);

    // Errors: each at its line and column, and the count; nothing written.
    put("view.txt", "the old view");
    put("list.txt", "+1000\n+1100 # twice\n  -1100\nzz\n+1004\n+145D94\n-1400\n+1000");
    r = run_script("a.gba --pointers list.txt -o view.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              lines("dadivurorezud-script: list.txt:3:3: error: the offset 001100 is named both "
                    "ways: line 2 names it +001100\n"
                    "dadivurorezud-script: list.txt:4:1: error: 'zz' is no entry: an entry is "
                    "+OFFSET to take the word at that offset, or -OFFSET to refuse it, with the "
                    "offset in hex\n"
                    "dadivurorezud-script: list.txt:5:1: error: the word at 001004 holds "
                    "00000000, which is not 08000000 + an offset of the message region "
                    "(08145D92-08145D9A)\n"
                    "dadivurorezud-script: list.txt:6:1: error: the word at 145D94 lies in the "
                    "message region, 145D92-145D9A: a pointer word lies outside it\n"
                    "dadivurorezud-script: list.txt:7:1: error: the word at 001400 does not look "
                    "like a pointer word (an aligned word outside the message region that holds "
                    "08000000 + an offset of it), so there is nothing to refuse\n"
                    "dadivurorezud-script: list.txt:8:1: error: the offset 001000 is named "
                    "twice: line 1 names it +001000\n"
                    "dadivurorezud-script: 6 errors in list.txt; nothing written\n"));
    EXPECT_EQ(read_file(path("view.txt")), "the old view");
    // A list that is not ASCII.
    put("list.txt", "+1000 # caf\xC3\xA9\n");
    r = run_script("a.gba --pointers list.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, lines("dadivurorezud-script: list.txt:1:12: error: the byte 0xC3 is not "
                           "ASCII: a pointer list is ASCII text\n"
                           "dadivurorezud-script: 1 error in list.txt; nothing written\n"));
    EXPECT_EQ(r.out, "");
    // Standard input holds the image; a list that cannot be read.
    r = run_script("a.gba --pointers -");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, lines("dadivurorezud-script: the pointer list cannot be standard input: "
                           "name its file\n" +
                           USAGE));
    r = run_script("a.gba --pointers no-such-list.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, lines("dadivurorezud-script: no-such-list.txt: No such file or directory\n"));
    r = run_script("a.gba --end 41");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, lines("dadivurorezud-script: unknown end code '41': it is FA, FB, FE or FF\n" +
                           USAGE));
}
