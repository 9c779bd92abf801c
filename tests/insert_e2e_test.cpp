// End-to-end tests of the insert: the program on files in a temporary
// folder, with the view and the converter around it.
#include "cartridge.h"
#include "crc32.h"
#include "e2e_support.h"
#include "test_support.h"
#include "view_test_images.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace {

const std::string USAGE = "usage: dadivurorezud-insert [-t TABLE] [--end XX] [--pointers LIST] "
                          "[--free START-END] [--report FILE] [--encoding NAME] [--fold-ascii] "
                          "[--check] [-o OUTPUT] [--force] "
                          "IMAGE SCRIPT\n";

using testing_support::word_to;

// Letters, the space, and a hiragana on code 10.
std::string letters_table() {
    std::string table = testing_support::letters_table();
    table.replace(2 * 0x10, 2, "\x82\xA0"); // hiragana a
    return table;
}

// Two messages, each pointed to from a table at 0x1000, and a third line.
std::string letters_image() {
    std::string image(MESSAGE_START, '\0');
    image.replace(HEADER_NAME_OFFSET, 9, "VELQUOR X");
    image.replace(0x1000, 8, word_to(MESSAGE_START) + word_to(MESSAGE_START + 12));
    image += "HELLO WORLD\xFF"
             "GOOD BYE\xFF"
             "\x10\x10\xFF";
    return image;
}

const std::string SUMMARY_UNCHANGED =
    "dadivurorezud-insert: 0 blocks changed, 3 stayed; 0 bytes of "
    "room left over\n";
const std::string SUMMARY_UNCHANGED_CHECK = "dadivurorezud-insert: 0 blocks changed, 3 stayed; 0 "
                                            "bytes of room left over; no image written (--check)\n";

TEST_F(EndToEnd, InsertOfAnUneditedViewGivesTheImage) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    ASSERT_EQ(run_script("a.gba -o view.txt").status, 0);
    result r = run_insert("a.gba view.txt -o new.gba");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, lines(SUMMARY_UNCHANGED));
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(read_file(path("new.gba")) == letters_image());
}

// Edit a line, insert, and the converter prints the change; the rest of the
// block is the end code, and every other byte is the image's.
TEST_F(EndToEnd, InsertPutsAnEditWhereItsBlockWas) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    put("view.txt", "# only the line to change\n145D92\tHI THERE{FF}\n");
    result r = run_insert("a.gba view.txt -o new.gba");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, lines(unchecked("view.txt") +
                           "dadivurorezud-insert: 1 block changed, 2 stayed; 3 bytes of room "
                           "left over\n"));
    std::string expected = letters_image();
    expected.replace(MESSAGE_START, 12, "HI THERE\xFF\xFF\xFF\xFF");
    EXPECT_TRUE(read_file(path("new.gba")) == expected);
    result converted = run("new.gba");
    EXPECT_NE(converted.out.find(lines("\n\nHI THERE\n\n\n\nGOOD BYE\n")), std::string::npos)
        << converted.out;
    EXPECT_TRUE(read_file(path("a.gba")) == letters_image()) << "the image was written";
}

TEST_F(EndToEnd, InsertCommandLine) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    put("view.txt", "145D92\tHELLO WORLD{FF}\n");
    const struct {
        const char *args;
        const char *why;
    } cases[] = {
        {"", "no image and no script given"},
        {"a.gba", "no script given"},
        {"a.gba view.txt more.txt -o x", "an image and a script only: 'more.txt' is one too many"},
        {"a.gba view.txt more.txt last.txt -o x",
         "an image and a script only: 'more.txt' is one too many"},
        {"a.gba view.txt", "no output given: -o OUTPUT, or --check to write nothing"},
        {"- - -o x", "the image and the script cannot both be standard input"},
        {"- a.txt -t - -o x", "the image and the table cannot both be standard input"},
        {"a.gba - -t - -o x", "the script and the table cannot both be standard input"},
        {"--end 41 a.gba view.txt --check", "unknown end code '41': it is FA, FB, FE or FF"},
        {"--end FC a.gba view.txt --check", "unknown end code 'FC': it is FA, FB, FE or FF"},
        {"--end F a.gba view.txt --check", "unknown end code 'F': it is FA, FB, FE or FF"},
        {"--end 0xFF a.gba view.txt --check", "unknown end code '0xFF': it is FA, FB, FE or FF"},
        {"-x a.gba view.txt", "unknown option '-x'"},
        {"--frob a.gba view.txt", "unknown option '--frob'"},
        {"a.gba view.txt -o", "option '-o' needs a value"},
        {"a.gba view.txt --end", "option '--end' needs a value"},
        {"a.gba view.txt -t", "option '-t' needs a value"},
    };
    for (const auto &c : cases) {
        result r = run_insert(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, lines(std::string("dadivurorezud-insert: ") + c.why + "\n" + USAGE))
            << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    for (const char *args : {"--help", "-h", "a.gba --help"}) {
        result help = run_insert(args);
        EXPECT_EQ(help.status, 0) << args;
        EXPECT_EQ(help.out.rfind(lines(USAGE), 0), 0u) << help.out;
        for (const char *says :
             {"-o, --output OUTPUT", "--check", "--end XX", "FA, FB, FE or FF", "-t, --table TABLE",
              "velquor.tbl", "--force",
              native() ? "man dadivurorezud-insert" : "doc\\dadivurorezud-insert.txt"}) {
            EXPECT_NE(help.out.find(says), std::string::npos) << "no " << says;
        }
    }
    if (native()) {
        result full = run_insert("--help", "", "> /dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "dadivurorezud-insert: standard output: No space left on device\n");
    }
    result version = run_insert("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, lines("dadivurorezud-insert 1.2.0\n"));
    // Options anywhere, the end code in either case.
    for (const char *args : {"--end ff a.gba view.txt -o x.gba", "a.gba -ox.gba view.txt --end=FF",
                             "-t velquor.tbl --output=x.gba a.gba view.txt"}) {
        remove(path("x.gba").c_str());
        result r = run_insert(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_TRUE(read_file(path("x.gba")) == letters_image()) << args;
    }
}

// --end decides which blocks may shrink.
TEST_F(EndToEnd, InsertTakesTheEndCodeGiven) {
    std::string image = letters_image();
    image[MESSAGE_START + 11] = '\xFE';
    put("a.gba", image);
    put("velquor.tbl", letters_table());
    put("view.txt", "145D92\tHI{FE}\n");
    // With FF, the line after the {FE} starts no message, so the lone word
    // to it is not taken, and the block runs on to the {FF} after it.
    result ff = run_insert("a.gba view.txt --check");
    EXPECT_EQ(ff.status, 1);
    EXPECT_NE(ff.err.find("view.txt:1:1: error: the block at 145D92 must end with {FF}, as it does "
                          "in the image"),
              std::string::npos)
        << ff.err;
    result fe = run_insert("a.gba view.txt --end FE -o new.gba");
    EXPECT_EQ(fe.status, 0) << fe.err;
    image.replace(MESSAGE_START, 12, "HI" + std::string(10, '\xFE'));
    EXPECT_TRUE(read_file(path("new.gba")) == image);
}

// --check reads and checks all, says what a real run would, and writes
// nothing, not even to an -o given with it.
TEST_F(EndToEnd, InsertCheckWritesNothing) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    put("good.txt", "145D92\tHI{FF}\n");
    put("bad.txt", "145D92\tHI\n");
    put("out.gba", "the old image");
    result good = run_insert("--check a.gba good.txt -o out.gba");
    EXPECT_EQ(good.status, 0) << good.err;
    const std::string summary = "dadivurorezud-insert: 1 block changed, 2 stayed; 9 bytes of room "
                                "left over";
    EXPECT_EQ(good.err, lines(unchecked("good.txt") + summary + "; no image written (--check)\n"));
    result real = run_insert("a.gba good.txt -o real.gba");
    EXPECT_EQ(real.err, lines(unchecked("good.txt") + summary + "\n"));
    put("one.txt", "145D92\tHELLO WORL{FF}\n");
    EXPECT_EQ(run_insert("--check a.gba one.txt").err,
              lines(unchecked("one.txt") + "dadivurorezud-insert: 1 block changed, 2 stayed; 1 "
                                           "byte of room left over; no image written (--check)\n"));
    result bad = run_insert("a.gba bad.txt --check");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, lines(unchecked("bad.txt") +
                             "dadivurorezud-insert: bad.txt:1:1: error: the block at 145D92 must "
                             "end with {FF}, as it does in the image\n"
                             "dadivurorezud-insert: 1 error; nothing written\n"));
    EXPECT_EQ(read_file(path("out.gba")), "the old image");
    EXPECT_EQ(run_insert("a.gba bad.txt -o out.gba").err, bad.err);
    EXPECT_EQ(read_file(path("out.gba")), "the old image");
}

// "-" is standard input for the image or the script, and standard output
// for the new image, which goes out byte for byte.
TEST_F(EndToEnd, InsertThroughStandardInputAndOutput) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    put("view.txt", "145D92\tHI{FF}\n");
    ASSERT_EQ(run_insert("a.gba view.txt -o file.gba").status, 0);
    const std::string expected = read_file(path("file.gba"));
    for (const char *args : {"- view.txt -o - < a.gba", "a.gba - -o - < view.txt"}) {
        result r = run_insert(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_TRUE(r.out == expected) << args;
    }
    put("bad.txt", "145D92\tHI\n");
    result named = run_insert("a.gba - --check < bad.txt");
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err.rfind(lines(unchecked("(standard input)") +
                                    "dadivurorezud-insert: (standard input):1:1: error:"),
                              0),
              0u)
        << named.err;
}

// The output is never one of the files read, under any name: a bad command
// line, and nothing is written.
TEST_F(EndToEnd, InsertRefusesToWriteOverWhatItReads) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    put("view.txt", "145D92\tHI{FF}\n");
    std::vector<std::string> names = {"a.gba", "./a.gba", "view.txt", "velquor.tbl"};
    if (native()) {
        ASSERT_EQ(symlink("a.gba", path("link.gba").c_str()), 0);
        ASSERT_EQ(link(path("view.txt").c_str(), path("hard.txt").c_str()), 0);
        names.insert(names.end(), {"link.gba", "hard.txt", dir + "/velquor.tbl"});
    }
    for (const std::string &name : names) {
        for (const char *check : {"", " --check"}) {
            result r = run_insert("a.gba view.txt -o " + shell_quoted(name) + check);
            EXPECT_EQ(r.status, 2) << name << check;
            EXPECT_EQ(r.err, lines("dadivurorezud-insert: the output " + name +
                                   " is a file being read (the image, the script, the table "
                                   "or the pointer list)\n" +
                                   USAGE))
                << name;
        }
    }
    EXPECT_TRUE(read_file(path("a.gba")) == letters_image());
    EXPECT_EQ(read_file(path("view.txt")), "145D92\tHI{FF}\n");
    EXPECT_TRUE(read_file(path("velquor.tbl")) == letters_table());
}

// Errors name the script, the line and the column; a hundred are printed,
// then how many more there were.
TEST_F(EndToEnd, InsertReportsErrorsOnTheirLines) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    put("view.txt", "# comment\n145D92\tHELLO W\xE2\x98\x83RLD{FF}\n");
    result r = run_insert("a.gba view.txt -o new.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, lines(unchecked("view.txt") +
                           said("dadivurorezud-insert: view.txt:2:15: error: no code shows as "
                                "'\xE2\x98\x83' (U+2603) in velquor.tbl\n") +
                           "dadivurorezud-insert: 1 error; nothing written\n"));
    std::string many = "145D92\t";
    for (int i = 0; i < 130; i++) {
        many += "\xE2\x98\x83";
    }
    put("many.txt", many + "\n");
    result capped = run_insert("a.gba many.txt -t velquor.tbl --check");
    EXPECT_EQ(capped.status, 1);
    const std::string first = lines(unchecked("many.txt")) +
                              "dadivurorezud-insert: many.txt:1:8: error: no code shows as";
    EXPECT_EQ(capped.err.rfind(first, 0), 0u) << capped.err.substr(0, 200);
    const std::string tail = lines("dadivurorezud-insert: many.txt: 30 more errors\n"
                                   "dadivurorezud-insert: 130 errors; nothing written\n");
    ASSERT_GE(capped.err.size(), tail.size());
    EXPECT_EQ(capped.err.substr(capped.err.size() - tail.size()), tail);
    size_t printed = 0;
    for (size_t at = 0; (at = capped.err.find(": error: ", at)) != std::string::npos; at++) {
        printed++;
    }
    EXPECT_EQ(printed, 100u);
    EXPECT_FALSE(std::ifstream(path("new.gba")).good());
}

// Warnings are cut at a hundred too; a table of another size is read as
// the converter reads it, with a warning.
TEST_F(EndToEnd, InsertWarnings) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    std::string script = "145D92\tH \n";
    for (int i = 0; i < 104; i++) {
        script += "\tE \n";
    }
    put("blanks.txt", script + "\t{FF}\n");
    result r = run_insert("a.gba blanks.txt --check");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(lines("dadivurorezud-insert: blanks.txt:2:3: warning: the line ends with "
                               "a blank, which an editor may strip; write it as its tag, {20}\n")),
              std::string::npos)
        << r.err.substr(0, 300);
    EXPECT_NE(r.err.find(lines("dadivurorezud-insert: blanks.txt: 5 more warnings\n")),
              std::string::npos);
    EXPECT_NE(r.err.find("the block at 145D92 is 199 bytes over"), std::string::npos);
    put("short.tbl", letters_table().substr(0, 200));
    put("view.txt", "145D92\t{48}{49}{FF}\n");
    result short_table = run_insert("a.gba view.txt -t short.tbl --check");
    EXPECT_EQ(short_table.status, 0) << short_table.err;
    EXPECT_EQ(
        short_table.err.rfind(lines("dadivurorezud-insert: short.tbl: 200 bytes, not 512; the "
                                    "missing bytes count as zero\n"),
                              0),
        0u)
        << short_table.err;
}

// An input that never ends, or that is far larger than any of its kind,
// is refused after reading a bounded part of it: a table shown is 513 bytes
// at most, a text table 16 MiB, a script 1 GiB (a sparse file here, which
// is mapped, not read).
TEST_F(EndToEnd, EndlessAndHugeInputsAreRefusedInBoundedMemory) {
    if (!native()) {
        GTEST_SKIP() << "/dev/zero is a Unix device";
    }
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    put("huge.txt", "");
    ASSERT_EQ(truncate(path("huge.txt").c_str(), (off_t(1) << 30) + 1), 0);
    // A bound on the programs' memory, but for the sanitizer's builds,
    // which reserve terabytes of address space for themselves.
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;
#else
    const std::string limit = "ulimit -v 400000; ";
#endif
    result show = run_table("show /dev/zero", limit);
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(show.err, "dadivurorezud-table: /dev/zero: more than 512 bytes, not 512; only the "
                        "first 512 are used. Is it a text table? Those are built into a binary "
                        "one with dadivurorezud-table build\n");
    EXPECT_EQ(show.out.rfind("# Character table", 0), 0u);
    result build = run_table("build /dev/zero -o t.tbl", limit);
    EXPECT_EQ(build.status, 1);
    EXPECT_EQ(build.err, "dadivurorezud-table: /dev/zero: larger than 16 MiB, far more than a "
                         "text table of 256 entries; no table written\n");
    result insert = run_insert("a.gba huge.txt -o new.gba", limit);
    EXPECT_EQ(insert.status, 1);
    EXPECT_EQ(insert.err, "dadivurorezud-insert: huge.txt: larger than 1 GiB, far more than a "
                          "script of a whole cartridge; nothing written\n");
    EXPECT_EQ(leftovers(dir), "");
    EXPECT_FALSE(std::ifstream(path("t.tbl")).good());
    EXPECT_FALSE(std::ifstream(path("new.gba")).good());
}

TEST_F(EndToEnd, InsertOfFilesThatCannotBeRead) {
    put("a.gba", letters_image());
    put("view.txt", "145D92\tHI{FF}\n");
    put("t.tbl", letters_table());
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    const struct {
        const char *args;
        const char *err;
    } cases[] = {
        {"none.gba view.txt --check",
         "dadivurorezud-insert: none.gba: No such file or directory\n"},
        {"a.gba view.txt --check",
         "dadivurorezud-insert: velquor.tbl: No such file or directory (the table is read from "
         "the current folder unless -t TABLE names another)\n"},
        {"a.gba view.txt -t missing.tbl --check",
         "dadivurorezud-insert: missing.tbl: No such file or directory\n"},
        {"a.gba none.txt -t t.tbl --check",
         "dadivurorezud-insert: none.txt: No such file or directory\n"},
        {"folder view.txt --check", "dadivurorezud-insert: folder: Is a directory\n"},
        {"a.gba view.txt -t t.tbl -o no/such/folder/new.gba",
         "dadivurorezud-insert: no/such/folder/new.gba: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        result r = run_insert(c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_NE(r.err.find(lines(c.err)), std::string::npos) << c.args << ": " << r.err;
    }
    if (native()) {
        put("velquor.tbl", letters_table());
        // A full disk: the failure is said, and the summary, which would
        // read like success, is not.
        const std::pair<const char *, const char *> outputs[] = {{"-o /dev/full", ""},
                                                                 {"-o -", "> /dev/full"}};
        for (const auto &[to, redirect] : outputs) {
            result full = run_insert(std::string("a.gba view.txt ") + to, "", redirect);
            EXPECT_EQ(full.status, 1) << to;
            EXPECT_NE(full.err.find("No space left on device\n"), std::string::npos)
                << to << ": " << full.err;
            EXPECT_EQ(full.err.find(" changed, "), std::string::npos) << to << ": " << full.err;
        }
        // A pipe that nobody reads, with SIGPIPE ignored as some shells
        // and services run programs: the write fails, and no summary.
        const std::string cmd = "cd " + shell_quoted(dir) + " && trap '' PIPE && set -o " +
                                "pipefail && " + shell_quoted(INSERT_TOOL) +
                                " a.gba view.txt -o - 2> err.txt | true";
        const int raw = system(("bash -c " + shell_quoted(cmd)).c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
        const std::string err = read_file(path("err.txt"));
        EXPECT_NE(err.find("standard output: Broken pipe\n"), std::string::npos) << err;
        EXPECT_EQ(err.find(" changed, "), std::string::npos) << err;
    }
}

// An image larger than the cartridge window is no cartridge image: refused,
// since the new image must be the old one's size.
TEST_F(EndToEnd, InsertRefusesAnImageLargerThanACartridge) {
    if (!native()) {
        GTEST_SKIP() << "sparse files are made natively";
    }
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    put("view.txt", "145D92\tHI{FF}\n");
    ASSERT_EQ(truncate(path("a.gba").c_str(), 32 * 1024 * 1024 + 1), 0);
    result r = run_insert("a.gba view.txt -o new.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dadivurorezud-insert: a.gba: larger than 32 MiB, the most a cartridge "
                     "holds; nothing written\n");
    ASSERT_EQ(truncate(path("a.gba").c_str(), 32 * 1024 * 1024), 0);
    result fits = run_insert("a.gba view.txt -o new.gba");
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(read_file(path("new.gba")).size(), 32u * 1024 * 1024);
}

// Full-size images: random bytes and text with pointer tables, viewed and
// put back, byte for byte; and again from the image that an insert wrote.
TEST_F(EndToEnd, InsertOfFullSizeImagesGivesThemBack) {
    std::mt19937 rng(2304);
    std::string table = testing_support::random_bytes(rng, 512);
    put("velquor.tbl", table);
    std::string image = testing_support::random_bytes(rng, 4 * 1024 * 1024);
    for (uint32_t i = 0; i < 64; i++) {
        image.replace(0x2000 + 4 * i, 4, word_to(MESSAGE_START + i * 977));
    }
    image.replace(MESSAGE_START, 6, "\x01\x02\x03\x04\x05\xFF");
    put("a.gba", image);
    ASSERT_EQ(run_script("a.gba -o view.txt").status, 0);
    result r = run_insert("a.gba view.txt -o new.gba");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(path("new.gba")) == image);
    // An edit, then the edited image's own view back into it.
    put("edit.txt", "145D92\t{01}{FF}\n");
    result edited = run_insert("a.gba edit.txt -o edited.gba");
    ASSERT_EQ(edited.status, 0) << edited.err;
    image.replace(MESSAGE_START, 6, "\x01\xFF\xFF\xFF\xFF\xFF");
    EXPECT_TRUE(read_file(path("edited.gba")) == image);
    ASSERT_EQ(run_script("edited.gba -o again.txt").status, 0);
    result again = run_insert("edited.gba again.txt -o again.gba");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(read_file(path("again.gba")) == image);

    // A region that reads like text, as the benchmark's, with every end code.
    std::string text = testing_support::random_bytes(rng, MESSAGE_START);
    text += view_images::text_like(rng, 4 * 1024 * 1024 - MESSAGE_START);
    for (uint32_t i = 0; i < 64; i++) {
        text.replace(0x2000 + 4 * i, 4, word_to(MESSAGE_START + i * 4001));
    }
    put("text.gba", text);
    // The insert takes the end code from the view's header, or from --end
    // when it agrees.
    for (const char *end : {"FF", "FE", "FB", "FA"}) {
        ASSERT_EQ(run_script(std::string("text.gba -o text.txt --end ") + end).status, 0);
        result r = run_insert("text.gba text.txt -o -");
        EXPECT_EQ(r.status, 0) << end << ": " << r.err;
        EXPECT_TRUE(r.out == text) << end;
        result given = run_insert(std::string("text.gba text.txt --check --end ") + end);
        EXPECT_EQ(given.status, 0) << end << ": " << given.err;
    }
}

} // namespace

namespace {

// The number of the line of `text` that starts with `head`, from 1; 0 when
// none does.
size_t line_number(const std::string &text, const std::string &head) {
    size_t number = 1;
    for (size_t at = 0; at < text.size(); number++) {
        if (text.compare(at, head.size(), head) == 0) {
            return number;
        }
        const size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return 0;
}

const std::string NOTHING_WRITTEN = "dadivurorezud-insert: 1 error; nothing written\n";

} // namespace

// The header holds the insert to the settings the view was made with: the
// end code (taken from it when --end is not given) and the pointer list.
// After an error in the header, no line of the script is read.
TEST_F(EndToEnd, InsertChecksTheHeader) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    put("list.txt", "+1000\n");
    ASSERT_EQ(run_script("a.gba --pointers list.txt -o listed.txt").status, 0);
    ASSERT_EQ(run_script("a.gba -o plain.txt").status, 0);
    const std::string listed = read_file(path("listed.txt")), plain = read_file(path("plain.txt"));
    const std::string list_line =
        std::to_string(line_number(listed, "# pointer list:")) + ":1: error: ";
    const std::string end_line = std::to_string(line_number(listed, "# end code:")) + ":1: error: ";
    ASSERT_NE(list_line, "0:1: error: ");
    put("changed.txt", "+1004\n");
    put("listed-and-wrong.txt", listed + "ZZ\tA\n");
    const struct {
        const char *args;
        std::string said; // "" for a clean run
    } cases[] = {
        {"a.gba listed.txt --pointers list.txt", ""},
        {"a.gba plain.txt", ""},
        {"a.gba plain.txt --end FF", ""},
        {"a.gba listed.txt",
         "view.txt:" + list_line +
             "the script was made with a pointer list, and no --pointers is given: give "
             "--pointers the list the view was made with\n"},
        {"a.gba listed.txt --pointers changed.txt",
         "view.txt:" + list_line + "the script was made with a pointer list whose CRC-32 is " +
             crc32_text(crc32(0, "+00001000\n", 10)) + "; changed.txt's is " +
             crc32_text(crc32(0, "+00001004\n", 10)) +
             ": give --pointers the list the view was made with, or view the image again with "
             "this one\n"},
        {"a.gba plain.txt --pointers list.txt",
         "view.txt:" + list_line +
             "the script was made without a pointer list, and --pointers list.txt is given: "
             "leave --pointers out, or view the image again with the list\n"},
        {"a.gba plain.txt --end FE",
         "view.txt:" + end_line +
             "the script was made with the end code FF, and --end FE is given: give --end FF, or "
             "leave --end out\n"},
        {"a.gba listed-and-wrong.txt",
         "view.txt:" + list_line +
             "the script was made with a pointer list, and no --pointers is given: give "
             "--pointers the list the view was made with\n"},
    };
    for (const auto &c : cases) {
        result r = run_insert_on_view_txt(std::string(c.args) + " --check");
        if (c.said.empty()) {
            EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
            EXPECT_EQ(r.err, lines(SUMMARY_UNCHANGED_CHECK)) << c.args;
            continue;
        }
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, lines("dadivurorezud-insert: " + c.said + NOTHING_WRITTEN)) << c.args;
    }
}

namespace {

// A text without its lines that start with any of `heads`.
std::string without_lines(const std::string &text, std::initializer_list<const char *> heads) {
    std::string kept;
    for (size_t at = 0; at < text.size();) {
        const size_t next = std::min(text.find('\n', at), text.size() - 1) + 1;
        bool drop = false;
        for (const char *head : heads) {
            drop = drop || text.compare(at, strlen(head), head) == 0;
        }
        kept += drop ? "" : text.substr(at, next - at);
        at = next;
    }
    return kept;
}

std::string crc_text_of(const std::string &bytes) {
    return crc32_text(crc32(0, bytes.data(), bytes.size()));
}

} // namespace

// A script goes back only into the image, and with the table, that it was
// made from: the region's bytes, the pointer words taken and the table are
// held to the CRC-32 lines of its header. A change elsewhere in the image
// is no reason to refuse it.
TEST_F(EndToEnd, InsertTakesAScriptOnlyWhereItWasMade) {
    const std::string image = letters_image(), table = letters_table();
    put("a.gba", image);
    put("velquor.tbl", table);
    ASSERT_EQ(run_script("a.gba -o plain.txt").status, 0);
    put("refusing.txt", "-1004\n");
    ASSERT_EQ(run_script("a.gba --pointers refusing.txt -o refusing-view.txt").status, 0);
    const std::string plain = read_file(path("plain.txt"));
    const auto at_line = [&](const char *head) {
        return "dadivurorezud-insert: view.txt:" + std::to_string(line_number(plain, head)) +
               ":1: error: ";
    };
    // What the view was made from, computed here on its own: the region's
    // bytes up to where the image ends, the words as "OFFSET TARGET" lines.
    const std::string region_crc = crc_text_of(image.substr(MESSAGE_START));
    const std::string words_crc = crc_text_of("00001000 00145D92\n00001004 00145D9E\n");
    const std::string table_crc = crc_text_of(table);

    std::string swapped = table;
    std::swap(swapped[2 * 'A'], swapped[2 * 'B']);
    put("swapped.tbl", swapped);
    put("short.tbl", table.substr(0, 2 * 'Z' + 1)); // the same table, without its zeros
    std::string region = image;
    region[MESSAGE_START] = 'J';
    put("region.gba", region);
    std::string outside = image;
    outside[0x2000] = 0x55;
    put("outside.gba", outside);
    std::string words = image;
    words.replace(0x1004, 4, word_to(MESSAGE_START + 21)); // onto the third message instead
    put("words.gba", words);
    put("none.txt",
        without_lines(plain, {"# table CRC-32:", "# region CRC-32:", "# pointer words CRC-32:"}));
    put("no-region.txt", without_lines(plain, {"# region CRC-32:"}));
    put("two-missing.txt", without_lines(plain, {"# table CRC-32:", "# pointer words CRC-32:"}));
    put("words-only.txt", without_lines(plain, {"# table CRC-32:", "# region CRC-32:"}));
    std::string not_hex = plain;
    not_hex.replace(not_hex.find("# table CRC-32: ") + 16, 8, "1A2B3C4G");
    put("not-hex.txt", not_hex);
    std::string malformed = plain;
    malformed.replace(malformed.find("# region CRC-32: ") + 17, 8, "12345");
    put("malformed.txt", malformed);
    put("repeated.txt", "# table CRC-32: " + table_crc + "\n" + plain);

    const std::string table_error = "this script was made with a table whose CRC-32 is " +
                                    table_crc + "; swapped.tbl's is " + crc_text_of(swapped) +
                                    " (insert with the table the view was made with)\n";
    const std::string short_table = "dadivurorezud-insert: short.tbl: 181 bytes, not 512; the "
                                    "missing bytes count as zero\n";
    const std::string region_error = "this script was made from a region whose CRC-32 is " +
                                     region_crc + "; region.gba's is " +
                                     crc_text_of(region.substr(MESSAGE_START)) +
                                     " (insert into the image the view was made from)\n";
    const struct {
        const char *args;
        std::string said; // on standard error, before the count of errors
        int errors;
    } cases[] = {
        {"a.gba plain.txt", SUMMARY_UNCHANGED_CHECK, 0},
        {"outside.gba plain.txt", SUMMARY_UNCHANGED_CHECK, 0},
        {"a.gba plain.txt -t short.tbl", short_table + SUMMARY_UNCHANGED_CHECK, 0},
        {"a.gba plain.txt -t swapped.tbl", at_line("# table CRC-32:") + table_error, 1},
        {"a.gba plain.txt -t swapped.tbl --force", at_line("# table CRC-32:") + table_error, 1},
        {"region.gba plain.txt", at_line("# region CRC-32:") + region_error, 1},
        {"words.gba plain.txt",
         at_line("# pointer words CRC-32:") +
             "this script was made from pointer words whose CRC-32 is " + words_crc +
             "; words.gba's is " + crc_text_of("00001000 00145D92\n00001004 00145DA7\n") +
             " (insert into the image the view was made from, or view this one again)\n",
         1},
        // Both wrong: both said, the table first.
        {"region.gba plain.txt -t swapped.tbl",
         at_line("# table CRC-32:") + table_error + at_line("# region CRC-32:") + region_error, 2},
        // The list is wrong, so the words' CRC-32 would only say it again.
        {"a.gba refusing-view.txt",
         "dadivurorezud-insert: view.txt:" +
             std::to_string(line_number(read_file(path("refusing-view.txt")), "# pointer list:")) +
             ":1: error: the script was made with a pointer list, and no --pointers is given: "
             "give --pointers the list the view was made with\n",
         1},
        {"a.gba none.txt",
         "dadivurorezud-insert: view.txt: warning: not checked against the image: the script has "
         "no CRC-32 lines\n" +
             SUMMARY_UNCHANGED_CHECK,
         0},
        {"a.gba no-region.txt",
         "dadivurorezud-insert: view.txt: warning: not checked: the region (the script has no "
         "CRC-32 line for it)\n" +
             SUMMARY_UNCHANGED_CHECK,
         0},
        {"a.gba two-missing.txt",
         "dadivurorezud-insert: view.txt: warning: not checked: the table and the pointer words "
         "(the script has no CRC-32 line for them)\n" +
             SUMMARY_UNCHANGED_CHECK,
         0},
        {"a.gba words-only.txt",
         "dadivurorezud-insert: view.txt: warning: not checked: the table and the region (the "
         "script has no CRC-32 line for them)\n" +
             SUMMARY_UNCHANGED_CHECK,
         0},
        {"a.gba not-hex.txt",
         at_line("# table CRC-32:") +
             "'# table CRC-32: 1A2B3C4G' is no CRC-32 line: it is '# table CRC-32: XXXXXXXX' with "
             "eight hex digits\n",
         1},
        {"a.gba malformed.txt",
         at_line("# region CRC-32:") +
             "'# region CRC-32: 12345' is no CRC-32 line: it is '# region CRC-32: XXXXXXXX' with "
             "eight hex digits\n",
         1},
        {"a.gba repeated.txt",
         "dadivurorezud-insert: view.txt:" +
             std::to_string(line_number(plain, "# table CRC-32:") + 1) +
             ":1: error: a second '# table CRC-32:' line: the first is on line 1\n",
         1},
    };
    for (const auto &c : cases) {
        result r = run_insert_on_view_txt(std::string(c.args) + " --check");
        EXPECT_EQ(r.status, c.errors == 0 ? 0 : 1) << c.args << ": " << r.err;
        const std::string count =
            c.errors == 0 ? ""
                          : "dadivurorezud-insert: " + std::to_string(c.errors) + " error" +
                                (c.errors == 1 ? "" : "s") + "; nothing written\n";
        EXPECT_EQ(r.err, lines(c.said + count)) << c.args;
    }
}

// A script is read as an editor saved it: UTF-16 with a mark or, said
// aloud, without one; code page 932, said aloud; UTF-8. Lines and columns
// count the characters of the text as read, and a file that is not what it
// is read as is said once, where it first shows.
TEST_F(EndToEnd, InsertReadsScriptsAsEditorsSaveThem) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    std::string changed = letters_image();
    changed.replace(MESSAGE_START, 12, std::string("HI\x10\xFF", 4) + std::string(8, '\xFF'));
    const std::u16string text = u"145D92\tHI\u3042{FF}\r\n";
    // A table of full-width letters, for --fold-ascii.
    std::string wide = letters_table();
    wide.replace(2 * 'H', 2, "\x82\x67");
    wide.replace(2 * 'I', 2, "\x82\x68");
    put("wide.tbl", wide);
    const std::string summary = unchecked("view.txt") +
                                "dadivurorezud-insert: 1 block changed, 2 stayed; 8 bytes of "
                                "room left over\n";
    const std::string guessed = "dadivurorezud-insert: view.txt: warning: view.txt has no "
                                "byte-order mark but reads as ";
    const std::string otherwise =
        ", so it is read so; --encoding utf-8, cp932, utf-16le or utf-16be reads it otherwise\n";
    const std::string cp932 = "dadivurorezud-insert: view.txt:1:10: warning: this line is not "
                              "UTF-8, so the whole file is read as Shift-JIS (code page 932); "
                              "--encoding utf-8 would make such lines errors\n";
    const struct {
        const char *name;
        std::string script;
        const char *args;
        std::string said; // "" for a run that writes the new image
    } cases[] = {
        {"UTF-16LE with its mark", utf16(u"\uFEFF" + text, false), "", summary},
        {"UTF-16BE with its mark", utf16(u"\uFEFF" + text, true), "", summary},
        {"UTF-16LE without a mark", utf16(text, false), "",
         guessed + "UTF-16LE" + otherwise + summary},
        {"UTF-16BE without a mark", utf16(text, true), "",
         guessed + "UTF-16BE" + otherwise + summary},
        {"code page 932", "145D92\tHI\x82\xA0{FF}\n", "", cp932 + summary},
        {"code page 932, as asked", "145D92\tHI\x82\xA0{FF}\n", "--encoding CP932", summary},
        {"UTF-8", "145D92\tHI\xE3\x81\x82{FF}\n", "", summary},
        {"UTF-16, as asked", utf16(text, false), "--encoding utf-16", summary},
        {"full-width letters typed in ASCII, folded", "145D92\tHI\xE3\x81\x82{FF}\n",
         "--fold-ascii -t wide.tbl", summary},
    };
    for (const auto &c : cases) {
        put("view.txt", c.script);
        remove(path("new.gba").c_str());
        result r = run_insert(std::string("a.gba view.txt -o new.gba ") + c.args);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, lines(c.said)) << c.name;
        EXPECT_TRUE(read_file(path("new.gba")) == changed) << c.name;
    }
    const std::string nothing = "dadivurorezud-insert: 1 error; nothing written\n";
    const struct {
        const char *name;
        std::string script;
        const char *args;
        std::string said;
    } wrong[] = {
        {"a byte that is no character of code page 932", "145D92\tHI\x82\xA0\x82 {FF}\n", "",
         cp932 +
             "dadivurorezud-insert: view.txt:1:11: error: the byte {82} here is no character of "
             "code page 932, as the file is read\n" +
             nothing},
        {"bytes that are not UTF-8 after UTF-8 text, said once",
         "145D92\tHI\xE3\x81\x82{FF}\n# caf\xE9 \xE9\xE9\n", "",
         "dadivurorezud-insert: view.txt:2:6: error: the byte {E9} here is not UTF-8, and the "
         "file is read as UTF-8, since UTF-8 text comes before it; no more of it is read "
         "(--encoding cp932 reads it as code page 932)\n" +
             nothing},
        {"a zero byte in UTF-8, an error in its place", std::string("145D92\tHI\0{FF}\n", 15), "",
         unchecked("view.txt") +
             "dadivurorezud-insert: view.txt:1:10: error: no code shows as U+0000 in "
             "velquor.tbl\n" +
             nothing},
        {"columns of UTF-16 count its characters",
         utf16(u"\uFEFF145D92\t\u3042\u2603{FF}\n", false), "",
         unchecked("view.txt") +
             "dadivurorezud-insert: view.txt:1:9: error: no code shows as '\xE2\x98\x83' "
             "(U+2603) in velquor.tbl\n" +
             nothing},
        {"half a surrogate pair", utf16(u"\uFEFF145D92\tH\xD800I{FF}\n", false), "",
         "dadivurorezud-insert: view.txt:1:9: error: the UTF-16 unit D800 here is half a pair "
         "that has no other half\n" +
             nothing},
        {"a mark against the byte order asked for", utf16(u"\uFEFF" + text, true),
         "--encoding utf-16le",
         "dadivurorezud-insert: view.txt: error: view.txt starts with the byte-order mark of "
         "UTF-16BE, not of the UTF-16LE asked for\n" +
             nothing},
    };
    for (const auto &c : wrong) {
        put("view.txt", c.script);
        result r = run_insert(std::string("a.gba view.txt --check ") + c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, lines(said(c.said))) << c.name;
    }
    result bad = run_insert("a.gba view.txt --encoding latin-1 --check");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown encoding 'latin-1': it is utf-8, cp932"), std::string::npos)
        << bad.err;
}

// The CRC-32 that the header records is the list's, and a list's own errors
// come before any check of the header.
TEST_F(EndToEnd, InsertReadsThePointerList) {
    put("a.gba", letters_image());
    put("velquor.tbl", letters_table());
    put("list.txt", "+1000\n");
    ASSERT_EQ(run_script("a.gba --pointers list.txt -o view.txt").status, 0);
    const std::string crc = crc32_text(crc32(0, "+00001000\n", 10));
    EXPECT_NE(read_file(path("view.txt")).find(lines("# pointer list: list.txt, CRC-32 " + crc)),
              std::string::npos);
    put("list.txt", "+1000\n+1000\n");
    result r = run_insert("a.gba view.txt --pointers list.txt --check");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, lines("dadivurorezud-insert: list.txt:2:1: error: the offset 001000 is named "
                           "twice: line 1 names it +001000\n" +
                           NOTHING_WRITTEN));
    // A hundred errors of the list are printed, in order, and the rest
    // counted.
    std::string many;
    for (int i = 0; i < 105; i++) {
        many += "zz\n";
    }
    put("list.txt", many);
    r = run_insert("a.gba view.txt --pointers list.txt --check");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find(lines("dadivurorezud-insert: list.txt:1:1: error: ")), 0u) << r.err;
    EXPECT_NE(r.err.find(lines("list.txt:100:1: error: ")), std::string::npos);
    EXPECT_EQ(r.err.find("list.txt:101:1: error: "), std::string::npos);
    EXPECT_NE(r.err.find(lines("dadivurorezud-insert: list.txt: 5 more errors\n"
                               "dadivurorezud-insert: 105 errors; nothing written\n")),
              std::string::npos)
        << r.err;
    r = run_insert("a.gba view.txt --pointers - --check");
    EXPECT_EQ(r.status, 2);
    r = run_insert("a.gba view.txt --pointers no-such-list.txt --check");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, lines("dadivurorezud-insert: no-such-list.txt: No such file or directory\n"));
}

// Malformed and repeated header lines are errors; the end code that the
// header records is the one the insert uses.
TEST_F(EndToEnd, InsertTakesTheEndCodeFromTheHeader) {
    std::string image = letters_image();
    image[MESSAGE_START + 11] = '\xFE';
    put("a.gba", image);
    put("velquor.tbl", letters_table());
    put("bad.txt", "# end code: XY\n# end code: FE\n# end code: FF\n145D92\tHI{FE}\nZZ\tA\n");
    result bad = run_insert("a.gba bad.txt --check");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err,
              lines("dadivurorezud-insert: bad.txt:1:1: error: '# end code: XY' is no end code "
                    "line: it is '# end code: XX', where XX is FA, FB, FE or FF\n"
                    "dadivurorezud-insert: bad.txt:3:1: error: a second '# end code:' line: the "
                    "first is on line 2\n"
                    "dadivurorezud-insert: 2 errors; nothing written\n"));
    put("edit.txt", "# end code: FE\n145D92\tHI{FE}\n");
    result fe = run_insert("a.gba edit.txt -o new.gba");
    EXPECT_EQ(fe.status, 0) << fe.err;
    image.replace(MESSAGE_START, 12, "HI" + std::string(10, '\xFE'));
    EXPECT_TRUE(read_file(path("new.gba")) == image);
}

// On a cartridge of code, compressed data and tables, with noise that looks
// like pointers, the view and the insert agree: the unedited view inserts
// back to the same bytes, with and without the list of the words planted.
TEST_F(EndToEnd, InsertOfANoisyCartridgeGivesItBack) {
    const cartridge::made made = cartridge::make(27, cartridge::SMALLEST);
    put("cart.gba", made.image);
    put("planted.txt", cartridge::planted_list(made));
    put("velquor.tbl", testing_support::distinct_table());
    for (const char *list : {"", " --pointers planted.txt"}) {
        result view = run_script(std::string("cart.gba -o view.txt") + list);
        ASSERT_EQ(view.status, 0) << list << ": " << view.err;
        const std::string text = read_file(path("view.txt"));
        const std::string counts = text.substr(text.find("# pointer words: "), 200);
        if (*list != 0) {
            EXPECT_NE(counts.find(" " + std::to_string(made.words.size()) + " from the list"),
                      std::string::npos)
                << counts;
        }
        result r = run_insert(std::string("cart.gba view.txt -o new.gba") + list);
        EXPECT_EQ(r.status, 0) << list << ": " << r.err;
        EXPECT_EQ(r.err.find("dadivurorezud-insert: 0 blocks changed"), 0u) << r.err;
        EXPECT_TRUE(read_file(path("new.gba")) == made.image) << list;
    }
}

// A word that the list adds at any alignment starts a block, as it starts a
// line in the view: the block before it may then change alone.
TEST_F(EndToEnd, InsertCutsBlocksWhereTheListPoints) {
    std::string image = letters_image();                   // HELLO WORLD{FF} at 145D92
    const uint32_t value = 0x08000000 + MESSAGE_START + 6; // to the W
    for (int b = 0; b < 4; b++) {
        image[0x1101 + b] = static_cast<char>(value >> (8 * b));
    }
    put("a.gba", image);
    put("velquor.tbl", letters_table());
    put("list.txt", "+1101\n");
    put("edit.txt", "145D92\tHOWDY{20}\n145D98\tWORLD{FF}\n");
    result r = run_insert("a.gba edit.txt --pointers list.txt -o new.gba");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, lines(unchecked("edit.txt") +
                           "dadivurorezud-insert: 1 block changed, 3 stayed; 0 bytes of room left "
                           "over\n"));
    image.replace(MESSAGE_START, 6, "HOWDY ");
    EXPECT_TRUE(read_file(path("new.gba")) == image);
    // Without the list, 145D98 is the middle of the block at 145D92.
    result without = run_insert("a.gba edit.txt --check");
    EXPECT_EQ(without.status, 1);
    EXPECT_EQ(without.err,
              lines(unchecked("edit.txt") +
                    "dadivurorezud-insert: edit.txt:1:1: error: the block at 145D92 must end with "
                    "{FF}, as it does in the image\n"
                    "dadivurorezud-insert: edit.txt:2:1: error: no line of the view of the image "
                    "starts at 145D98\n"
                    "dadivurorezud-insert: 2 errors; nothing written\n"));
}
