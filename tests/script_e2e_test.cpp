// End-to-end tests of the script view: the program on files in a temporary
// folder, its exact output and status.
#include "e2e_support.h"
#include "test_support.h"

#include <random>
#include <sys/stat.h>

using namespace e2e;

namespace {

const std::string USAGE = "usage: dadivurorezud-script [-t TABLE] [-o OUTPUT] IMAGE\n";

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
    table.replace(2 * 0x20, 1, " ");        // a blank: a tag
    table.replace(2 * 0x11, 2, "\x82\xA0"); // the same as 0x10: a tag
    return table;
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
// offsets, every code, and where the image ends inside the last one.
TEST_F(EndToEnd, ScriptViewOfASmallImage) {
    const std::string codes = "A B\xFE"
                              "\x10\x11\xFD\x01\x07\x05\xFC\x01\x02"
                              "\xFD\x08\xFD\x01\x41\x42\xFF"
                              "\x10\xFC\x41";
    put("a.gba", image_with(MESSAGE_START + codes.size(), std::string("VELQUOR S\x01", 10),
                            MESSAGE_START, codes));
    put("velquor.tbl", small_table());
    result r = run_script("a.gba");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, lines("# image: a.gba\n"
                           "# header name: VELQUOR S\\x01\n" +
                           WORDS_FOR_S +
                           "# table: velquor.tbl\n"
                           "# region: 145D92-3F1D00\n"
                           "145D92\tA{20}B{FE}\n"
                           "145D96\t\xE3\x81\x82{11}{FD 01 07 05}{FC 01 02}\n"
                           "145D9F\t{FD 08}{FD 01}AB{FF}\n"
                           "145DA6\t\xE3\x81\x82{FC 41}\n"
                           "# the image ends at offset 145DA9\n"));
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
    const std::string view_tail =
        lines("# region: 145D92-3F1D00\n145D92\tA{FF}\n145D94\t" + dots + "{FF}\n3F1D00\tB\n");
    ASSERT_GE(viewed.out.size(), view_tail.size());
    EXPECT_TRUE(viewed.out.substr(viewed.out.size() - view_tail.size()) == view_tail)
        << "the view's region is not 145D92-3F1D00";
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
        for (const char *says : {"-t, --table TABLE", "velquor.tbl", "-o, --output OUTPUT",
                                 "standard output", "man dadivurorezud-script"}) {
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
    EXPECT_EQ(version.out, lines("dadivurorezud-script 1.1.0\n"));
}

TEST_F(EndToEnd, ScriptViewOfFilesThatCannotBeRead) {
    put("a.gba", image_with(MESSAGE_START + 1, "NAME", MESSAGE_START, "A"));
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    const struct {
        const char *args;
        const char *err;
    } cases[] = {
        {"none.gba", "dadivurorezud-script: none.gba: No such file or directory\n"},
        {"a.gba", "dadivurorezud-script: velquor.tbl: No such file or directory\n"},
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
    for (const char *name : {"a.gba", "velquor.tbl", "./a.gba"}) {
        result r = run_script(std::string("a.gba -o ") + name);
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, lines(std::string("dadivurorezud-script: ") + name +
                               ": is a file being read; nothing written\n"))
            << name;
    }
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

} // namespace
