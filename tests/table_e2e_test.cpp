// End-to-end tests of the table program: build and show from the command
// line, on files in a temporary folder.
#include "e2e_support.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

using namespace e2e;

namespace {

const std::string TEXT = "# sample\n41=\xE3\x81\x82\n42=B\n";

std::string expected_table() {
    std::string table(512, '\0');
    table.replace(2 * 0x41, 2, "\x82\xA0");
    table.replace(2 * 0x42, 1, "B");
    return table;
}

TEST_F(EndToEnd, TableBuildWritesVelquorTblByDefault) {
    put("t.txt", TEXT);
    result r = run_table("build t.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(path("velquor.tbl")) == expected_table());

    result named = run_table("build t.txt -o other.tbl");
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(read_file(path("other.tbl")) == expected_table());
}

// Code page 932 as Windows defines it, through iconv on Unix and the Win32
// functions on Windows: both builds must give the same bytes, and refuse
// the same look-alikes.
TEST_F(EndToEnd, TableBuildGivesTheSameBytesOnEveryPlatform) {
    put("t.txt", "01=\xEF\xBD\x9E\n"   // U+FF5E FULLWIDTH TILDE
                 "02=\xEF\xBC\x8D\n"   // U+FF0D FULLWIDTH HYPHEN-MINUS
                 "03=\xEF\xBF\xA0\n"   // U+FFE0 FULLWIDTH CENT SIGN
                 "04=\xEF\xBF\xA2\n"   // U+FFE2 FULLWIDTH NOT SIGN
                 "05=\xE2\x88\xA5\n"   // U+2225 PARALLEL TO
                 "06=\xEF\xBD\xB1\n"   // U+FF71 half-width katakana A
                 "07=\xE2\x91\xA0\n"   // U+2460 CIRCLED DIGIT ONE
                 "08=\xE3\x88\xB1\n"); // U+3231 PARENTHESIZED IDEOGRAPH STOCK
    result r = run_table("build t.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected(512, '\0');
    expected.replace(
        2, 16, std::string("\x81\x60\x81\x7C\x81\x91\x81\xCA\x81\x61\xB1\0\x87\x40\x87\x8A", 16));
    EXPECT_TRUE(read_file(path("velquor.tbl")) == expected);

    put("snow.txt", "01=\xE2\x98\x83\n"); // U+2603 SNOWMAN is no character of code page 932
    result snow = run_table("build snow.txt -o snow.tbl");
    EXPECT_EQ(snow.status, 1);
    EXPECT_NE(snow.err.find("snow.txt:1: error:"), std::string::npos) << snow.err;
}

TEST_F(EndToEnd, TableBuildErrorsLeaveTheOldTableAlone) {
    put("velquor.tbl", "old");
    put("bad.txt", "41=A\n42=ABC\n41=C\n");
    result r = run_table("build bad.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.txt:2: error:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("bad.txt:3: error:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("no table written"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(path("velquor.tbl")), "old");
}

TEST_F(EndToEnd, TableBuildThatCannotWriteLeavesNothingBehind) {
    put("t.txt", TEXT);
    // The output name is taken by a folder: the rename fails.
    ASSERT_EQ(mkdir(path("velquor.tbl").c_str(), 0755), 0);
    result r = run_table("build t.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("velquor.tbl"), std::string::npos) << r.err;
    // Into a folder that does not exist: the temporary file cannot be made.
    result missing = run_table("build t.txt -o no/such/dir/velquor.tbl");
    EXPECT_EQ(missing.status, 1);
    std::string cmd = "ls -A " + shell_quoted(dir) + " > " + shell_quoted(path(".listing"));
    ASSERT_EQ(system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(path(".listing")), ".listing\nt.txt\nvelquor.tbl\n")
        << "temporary files left";
}

TEST_F(EndToEnd, TableWarningsNameTheirLines) {
    put("t.txt", "41=A\n8140=B\n*FF\nFE=x\n");
    result r = run_table("build t.txt");
    EXPECT_EQ(r.status, 0);
    for (const char *line : {"t.txt:2: warning:", "t.txt:3: warning:", "t.txt:4: warning:"}) {
        EXPECT_NE(r.err.find(line), std::string::npos) << line << " in " << r.err;
    }
}

TEST_F(EndToEnd, TableShowRoundTrips) {
    std::string table = expected_table();
    table.replace(2 * 0x10, 2, std::string("\x82\0", 2)); // a lone lead byte
    put("velquor.tbl", table);
    result shown = run_table("show velquor.tbl");
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out,
              lines("# Character table for dadivurorezud: one entry a line, HH=text.\n"
                    "# Entries that are not Shift-JIS text, or that begin or end with a\n"
                    "# blank, are written as \\xHH byte escapes.\n"
                    "10=\\x82\n"
                    "41=\xE3\x81\x82\n"
                    "42=B\n"));
    EXPECT_NE(shown.err.find("1 entry is not Shift-JIS text"), std::string::npos) << shown.err;
    put("shown.txt", shown.out);
    result built = run_table("build shown.txt -o again.tbl");
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_TRUE(read_file(path("again.tbl")) == table);
}

const std::string USAGE =
    "usage: dadivurorezud-table build [-o OUTPUT] [--encoding ENCODING] [--force] TEXT\n"
    "       dadivurorezud-table show [-o OUTPUT] [--force] TABLE\n";

// A wrong command line says in one line what was wrong, then the usage.
TEST_F(EndToEnd, TableProgramSaysWhatIsWrongWithTheCommandLine) {
    put("t.txt", TEXT);
    const struct {
        const char *args;
        const char *why;
    } cases[] = {
        {"", "no command: build or show"},
        {"frobnicate", "unknown command 'frobnicate': build or show"},
        {"frob x", "unknown command 'frob': build or show"},
        {"build", "build needs one file"},
        {"show", "show needs one file"},
        {"build a b", "build takes only one file"},
        {"build t.txt -x out", "unknown option '-x'"},
        {"--verbose", "unknown option '--verbose'"},
        {"build t.txt -o", "option '-o' needs a value"},
        {"build t.txt --encoding", "option '--encoding' needs a value"},
        {"build t.txt --encoding latin-1",
         "unknown encoding 'latin-1': it is utf-8, cp932 (windows-31j, sjis, shift_jis) or "
         "utf-16 (utf-16le, utf-16be)"},
        {"show velquor.tbl --encoding utf-8", "show takes no --encoding: a binary table has none"},
    };
    for (const auto &c : cases) {
        result r = run_table(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, lines(std::string("dadivurorezud-table: ") + c.why + "\n" + USAGE))
            << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_FALSE(std::ifstream(path("velquor.tbl")).good()) << "a wrong command line wrote a table";
}

// Options stand anywhere on the line, as with other command-line programs.
TEST_F(EndToEnd, TableProgramTakesOptionsAnywhere) {
    put("t.txt", TEXT);
    for (const char *args : {"build -o x.tbl t.txt", "-o x.tbl build t.txt", "build t.txt -o x.tbl",
                             "build --output=x.tbl t.txt", "--encoding=utf-8 build t.txt -ox.tbl",
                             "build --encoding utf-8 t.txt --output x.tbl"}) {
        ASSERT_EQ(remove(path("x.tbl").c_str()) == 0 || errno == ENOENT, true);
        result r = run_table(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_TRUE(read_file(path("x.tbl")) == expected_table()) << args;
    }
}

TEST_F(EndToEnd, TableProgramReportsMissingFiles) {
    result missing = run_table("build missing.txt");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("dadivurorezud-table: missing.txt: ", 0), 0u) << missing.err;
    result show_missing = run_table("show missing.tbl");
    EXPECT_EQ(show_missing.status, 1);
    EXPECT_EQ(show_missing.err.rfind("dadivurorezud-table: missing.tbl: ", 0), 0u)
        << show_missing.err;
}

TEST_F(EndToEnd, TableProgramHelpAndVersion) {
    for (const char *args : {"--help", "-h", "build t.txt --help", "show -h"}) {
        result r = run_table(args);
        EXPECT_EQ(r.status, 0) << args;
        EXPECT_EQ(r.out.rfind(lines(USAGE), 0), 0u) << args << ": " << r.out;
        for (const char *says :
             {"build TEXT", "show TABLE", "velquor.tbl", "- is standard output", "--encoding",
              "utf-8, cp932", "windows-31j, sjis", "utf-16le, utf-16be", "--force",
              native() ? "man dadivurorezud-table" : "doc\\dadivurorezud-table.txt"}) {
            EXPECT_NE(r.out.find(says), std::string::npos) << args << ": no " << says;
        }
        EXPECT_EQ(r.err, "") << args;
    }
    result version = run_table("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, lines("dadivurorezud-table 1.2.0\n"));
    if (native()) {
        result full = run_table("--help", "", "> /dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_NE(full.err.find("cannot write standard output"), std::string::npos) << full.err;
    }
}

TEST_F(EndToEnd, TableProgramRefusesFolders) {
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    for (const char *args : {"build folder", "show folder"}) {
        result r = run_table(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find("folder"), std::string::npos) << r.err;
    }
}

TEST_F(EndToEnd, TableShowOfShortAndLongTables) {
    const std::string table = expected_table();
    struct {
        size_t size;
        const char *says;
    } cases[] = {
        {0x84, "132 bytes, not 512; the missing bytes count as zero"},
        // A table of one byte: entry 00's first byte, which must not be lost.
        {1, "1 byte, not 512; the missing bytes count as zero"},
        {600, "600 bytes, not 512; only the first 512 are used. Is it a text table?"},
    };
    for (const auto &c : cases) {
        std::string bytes = table;
        bytes[0] = 'Q'; // entry 00 shows as Q
        bytes.resize(c.size, 'z');
        put("odd.tbl", bytes);
        result r = run_table("show odd.tbl");
        EXPECT_EQ(r.status, 0) << c.size;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.out.find(lines("\n00=Q\n")), std::string::npos) << c.size;
        // As the converter reads it: the entries in the first 512 bytes.
        put("odd.txt", r.out);
        ASSERT_EQ(run_table("build odd.txt -o again.tbl").status, 0);
        std::string expected = bytes;
        expected.resize(512, '\0');
        EXPECT_TRUE(read_file(path("again.tbl")) == expected) << c.size;
    }
    std::string escapes = table;
    escapes.replace(2 * 0x10, 2, std::string("\x82\0", 2));
    escapes.replace(2 * 0x11, 2, std::string("\0\x41", 2));
    put("escapes.tbl", escapes);
    result r = run_table("show escapes.tbl");
    EXPECT_NE(r.err.find("2 entries are not Shift-JIS text"), std::string::npos) << r.err;
}

TEST_F(EndToEnd, TablePathsInAnyScript) {
    const std::string folder = "\xED\x91\x9C";                                       // Hangul
    const std::string text = "\xE3\x83\x86\xE3\x83\xBC\xE3\x83\x96\xE3\x83\xAB.txt"; // kana
    ASSERT_EQ(mkdir(path(folder).c_str(), 0755), 0);
    put(folder + "/" + text, TEXT);
    result built = run_table("build " + shell_quoted(folder + "/" + text) + " -o " +
                             shell_quoted(folder + "/t.tbl"));
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_TRUE(read_file(path(folder + "/t.tbl")) == expected_table());
    result shown = run_table("show " + shell_quoted(folder + "/t.tbl"));
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find(lines("41=\xE3\x81\x82\n")), std::string::npos) << shown.out;

    result missing = run_table("build " + shell_quoted(folder + "/" + text + ".none"));
    EXPECT_EQ(missing.status, 1);
    // On Windows, in the console's code page, with each character it lacks
    // as U+XXXX.
    const std::string printed = said(folder + "/" + text + ".none");
    EXPECT_EQ(missing.err.rfind("dadivurorezud-table: " + printed + ": ", 0), 0u) << missing.err;
}

mode_t mode_of(const std::string &file) {
    struct stat info;
    return lstat(file.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Through symbolic links, the file that they name is replaced, beside
// itself, and the links stay links.
TEST_F(EndToEnd, TableBuildThroughLinksReplacesTheFileTheyName) {
    if (!native()) {
        GTEST_SKIP() << "symbolic links are a Unix matter here";
    }
    struct {
        const char *name;
        const char *out;                                        // the -o argument
        std::vector<std::pair<std::string, std::string>> links; // name, target
        const char *target;                                     // the file that gets the table
    } cases[] = {
        {"a relative link",
         "velquor.tbl",
         {{"velquor.tbl", "shared/velquor.tbl"}},
         "shared/velquor.tbl"},
        {"an absolute link",
         "velquor.tbl",
         {{"velquor.tbl", "@/shared/velquor.tbl"}},
         "shared/velquor.tbl"},
        {"an absolute link in another folder",
         "work/velquor.tbl",
         {{"work/velquor.tbl", "@/shared/velquor.tbl"}},
         "shared/velquor.tbl"},
        {"a chain of links",
         "velquor.tbl",
         {{"velquor.tbl", "a.tbl"}, {"a.tbl", "shared/b.tbl"}, {"shared/b.tbl", "velquor.tbl"}},
         "shared/velquor.tbl"},
        {"a link in another folder",
         "work/velquor.tbl",
         {{"work/velquor.tbl", "../shared/velquor.tbl"}},
         "shared/velquor.tbl"},
        {"a link to a table not made yet",
         "velquor.tbl",
         {{"velquor.tbl", "shared/new.tbl"}},
         "shared/new.tbl"},
    };
    put("t.txt", TEXT);
    for (const auto &c : cases) {
        ASSERT_EQ(system(("cd " + shell_quoted(dir) +
                          " && rm -rf shared work velquor.tbl a.tbl && "
                          "mkdir shared work")
                             .c_str()),
                  0);
        if (std::string(c.target) == "shared/velquor.tbl") {
            put(c.target, "the shared table");
        }
        for (const auto &link : c.links) {
            std::string to = link.second[0] == '@' ? dir + link.second.substr(1) : link.second;
            ASSERT_EQ(symlink(to.c_str(), path(link.first).c_str()), 0) << c.name;
        }
        result r = run_table(std::string("build t.txt -o ") + c.out);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_TRUE(read_file(path(c.target)) == expected_table()) << c.name;
        for (const auto &link : c.links) {
            EXPECT_TRUE(S_ISLNK(mode_of(path(link.first)))) << c.name << ": " << link.first;
        }
        EXPECT_TRUE(S_ISREG(mode_of(path(c.target)))) << c.name;
        EXPECT_EQ(leftovers(dir) + leftovers(path("shared")) + leftovers(path("work")), "")
            << c.name;
    }
    // Links that go round lead to no file: nothing is written.
    ASSERT_EQ(symlink("loop-b", path("loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", path("loop-b").c_str()), 0);
    result loop = run_table("build t.txt -o loop-a");
    EXPECT_EQ(loop.status, 1);
    EXPECT_EQ(loop.err, "dadivurorezud-table: loop-a: Too many levels of symbolic links\n");
    EXPECT_TRUE(S_ISLNK(mode_of(path("loop-a"))));
}

// The new table keeps the mode of the one it replaces, and its owner and
// group where the system allows; a new one gets the usual mode under the
// umask.
TEST_F(EndToEnd, TableBuildKeepsTheModeAndOwnerOfTheTableItReplaces) {
    if (!native()) {
        GTEST_SKIP() << "Unix modes and owners";
    }
    put("t.txt", TEXT);
    for (mode_t old : {0444, 0600, 0640, 0755}) {
        put("velquor.tbl", "old");
        ASSERT_EQ(chmod(path("velquor.tbl").c_str(), old), 0);
        result r = run_table("build t.txt");
        EXPECT_EQ(r.status, 0) << std::oct << old << ": " << r.err;
        EXPECT_TRUE(read_file(path("velquor.tbl")) == expected_table());
        EXPECT_EQ(mode_of(path("velquor.tbl")) & 07777, old) << std::oct << old;
        ASSERT_EQ(chmod(path("velquor.tbl").c_str(), 0644), 0);
    }
    for (const auto &umask_mode :
         std::vector<std::pair<std::string, mode_t>>{{"022", 0644}, {"077", 0600}, {"002", 0664}}) {
        remove(path("new.tbl").c_str());
        result r = run_table("build t.txt -o new.tbl", "umask " + umask_mode.first + "; ");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(mode_of(path("new.tbl")) & 07777, umask_mode.second) << umask_mode.first;
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another owner needs root";
    }
    put("velquor.tbl", "old");
    ASSERT_EQ(chown(path("velquor.tbl").c_str(), 1234, 5678), 0);
    ASSERT_EQ(chmod(path("velquor.tbl").c_str(), 0640), 0);
    result r = run_table("build t.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat info;
    ASSERT_EQ(stat(path("velquor.tbl").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 5678u);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// What is not a regular file gets the bytes straight: a FIFO that another
// process reads, standard output, a device; and stays what it was.
TEST_F(EndToEnd, TableBuildWritesStraightIntoWhatIsNoRegularFile) {
    put("t.txt", TEXT);
    result out = run_table("build t.txt -o -");
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(out.out == expected_table()) << "standard output must get the bytes as they are";
    EXPECT_FALSE(std::ifstream(path("velquor.tbl")).good());
    if (!native()) {
        return; // FIFOs and devices are Unix matters here
    }
    result full = run_table("build t.txt -o -", "", "> /dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "dadivurorezud-table: standard output: No space left on device\n");

    ASSERT_EQ(mkfifo(path("out.fifo").c_str(), 0644), 0);
    result fifo = run_table("build t.txt -o out.fifo", "timeout 10 cat out.fifo > got.tbl & ", "",
                            "; s=$?; wait; exit $s");
    EXPECT_EQ(fifo.status, 0) << fifo.err;
    EXPECT_TRUE(read_file(path("got.tbl")) == expected_table());
    EXPECT_TRUE(S_ISFIFO(mode_of(path("out.fifo"))));

    // A link to standard output's own file, as /dev/stdout is, with a pipe
    // there: the reader gets the table.
    ASSERT_EQ(symlink("/proc/self/fd/1", path("stdout-link").c_str()), 0);
    result piped =
        run_table("build t.txt -o stdout-link", "set -o pipefail; ", "| cat > piped.tbl");
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(read_file(path("piped.tbl")) == expected_table());
    EXPECT_EQ(leftovers(dir), "");

    if (geteuid() != 0) {
        GTEST_SKIP() << "making devices needs root";
    }
    // Devices of our own, in the test's folder: one that takes everything
    // and one that is always full.
    ASSERT_EQ(mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod(path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    result null = run_table("build t.txt -o null");
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_TRUE(S_ISCHR(mode_of(path("null"))));
    result device_full = run_table("build t.txt -o full");
    EXPECT_EQ(device_full.status, 1);
    EXPECT_EQ(device_full.err, "dadivurorezud-table: full: No space left on device\n");
    EXPECT_TRUE(S_ISCHR(mode_of(path("full"))));
    EXPECT_EQ(leftovers(dir), "");
}

// The text being read is never the output, however it is named.
TEST_F(EndToEnd, TableBuildRefusesToWriteOverTheTextItReads) {
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    put("t.txt", TEXT);
    std::vector<std::string> names = {"t.txt", "./t.txt", "sub/../t.txt"};
    if (native()) {
        ASSERT_EQ(symlink("t.txt", path("link.txt").c_str()), 0);
        ASSERT_EQ(link(path("t.txt").c_str(), path("hard.txt").c_str()), 0);
        names.insert(names.end(), {"link.txt", "hard.txt", dir + "/t.txt"});
    }
    for (const std::string &name : names) {
        result r = run_table("build t.txt -o " + shell_quoted(name));
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.err, lines("dadivurorezud-table: the output " + name +
                               " is the text table being read\n" + USAGE))
            << name;
        EXPECT_EQ(read_file(path("t.txt")), TEXT) << name;
    }
    if (native()) {
        result r = run_table("build link.txt -o t.txt");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(read_file(path("t.txt")), TEXT);
    }
    EXPECT_EQ(leftovers(dir), "");
}

// The reading is decided once for the whole file, and said when it is not
// UTF-8; --encoding decides it instead.
TEST_F(EndToEnd, TableBuildSaysHowItReadsTheText) {
    std::string table = expected_table();
    const std::u16string body = u"# \u8868\r\n41=\u3042\r\n42=B";
    struct {
        const char *name;
        std::string text;
        const char *args;
        int status;
        std::string err; // after "dadivurorezud-table: t.txt:"
    } cases[] = {
        {"UTF-16LE", utf16(u"\uFEFF" + body + u"\r\n", false), "", 0, ""},
        {"UTF-16LE, no final line end", utf16(u"\uFEFF" + body, false), "", 0, ""},
        {"UTF-16BE", utf16(u"\uFEFF" + body + u"\n", true), "", 0, ""},
        {"UTF-16BE, no final line end", utf16(u"\uFEFF" + body, true), "", 0, ""},
        {"UTF-16 without a mark, as asked", utf16(body, false), "--encoding utf-16", 0, ""},
        {"UTF-16 with a byte too many", utf16(u"\uFEFF" + body + u"\n", false) + "x", "", 1,
         "4: error: the line does not decode as UTF-16LE\n"},
        {"Shift-JIS", "# \x95\x5C\r\n41=\x82\xA0\n42=B\n", "", 0,
         "1: warning: this line is not UTF-8, so the whole file is read as Shift-JIS (code page "
         "932); --encoding utf-8 would make such lines errors\n"},
        {"Shift-JIS, as asked", "# \x95\x5C\r\n41=\x82\xA0\n42=B\n", "--encoding cp932", 0, ""},
        {"UTF-8 first, then a byte that is not", "41=\xE3\x81\x82\n42=\xE9\n", "", 1,
         "2: error: the line does not decode as UTF-8\n"},
        {"code page 932 first, then pairs that happen to be UTF-8",
         "# \x95\x5C\n41=\x82\xA0\n42=B\n# \xC2\x82\n", "", 0,
         "1: warning: this line is not UTF-8, so the whole file is read as Shift-JIS (code page "
         "932); --encoding utf-8 would make such lines errors\n"},
        {"UTF-8 forced on Shift-JIS", "41=\x82\xA0\n42=B\n", "--encoding utf-8", 1,
         "1: error: the line does not decode as UTF-8\n"},
        {"code page 932 forced on UTF-8 kana", "41=\xE3\x81\x82\n42=B\n", "--encoding cp932", 1,
         "1: error: the line does not decode as Shift-JIS (code page 932)\n"},
    };
    for (const auto &c : cases) {
        put("t.txt", c.text);
        remove(path("velquor.tbl").c_str());
        result r = run_table(std::string("build t.txt ") + c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
        const std::string err =
            c.err.empty() ? ""
                          : lines("dadivurorezud-table: t.txt:" + c.err) +
                                (c.status == 0 ? ""
                                               : lines("dadivurorezud-table: velquor.tbl: "
                                                       "no table written\n"));
        EXPECT_EQ(r.err, err) << c.name;
        if (c.status == 0) {
            EXPECT_TRUE(read_file(path("velquor.tbl")) == table) << c.name;
        }
    }
}

// One stray Latin-1 byte in a comment of a UTF-8 table: the file is read as
// Shift-JIS, and the user is told, with every error reminding them.
TEST_F(EndToEnd, TableBuildWarnsOfAStrayByteThatIsNotUtf8) {
    put("t.txt", "# caf\xE9 menu\n10=\xC2\xB0\n");
    result r = run_table("build t.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("t.txt:1: warning: this line is not UTF-8, so the whole file is read as "
                         "Shift-JIS"),
              std::string::npos)
        << r.err;
    put("kana.txt", "# caf\xE9 menu\n01=\xE3\x81\x82\n02=\xE3\x81\x82\xE3\x81\x82\n");
    result kana = run_table("build kana.txt -o kana.tbl");
    EXPECT_EQ(kana.status, 1);
    EXPECT_NE(kana.err.find("kana.txt:2: error: the line does not decode as Shift-JIS (code page "
                            "932)"),
              std::string::npos)
        << kana.err;
    EXPECT_NE(kana.err.find("kana.txt:3: error: the text of code 02 takes 6 bytes in Shift-JIS; "
                            "an entry holds at most two (the file is read as Shift-JIS (code page "
                            "932))"),
              std::string::npos)
        << kana.err;
    result forced = run_table("build --encoding utf-8 kana.txt -o kana.tbl");
    EXPECT_EQ(forced.status, 1);
    EXPECT_NE(forced.err.find(lines("kana.txt:3: error: the text of code 02 takes 4 bytes in "
                                    "Shift-JIS; an entry holds at most two\n")),
              std::string::npos)
        << forced.err;
    EXPECT_EQ(forced.err.find("warning"), std::string::npos) << forced.err;
}

// Tables made for other tools name the control codes 0xFA to 0xFF; the
// converter never prints those entries, so long names are left empty.
TEST_F(EndToEnd, TableBuildTakesControlCodeNamesOfOtherTools) {
    put("t.txt", "FA=[wait]\nFB=[line]\nFC=\xF0\x9F\x98\x80\nFD=[var]\nFE=x\nFF=[END]\n41="
                 "\xE3\x81\x82\n42=B\n");
    result r = run_table("build t.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string table = expected_table();
    table.replace(2 * 0xFE, 1, "x");
    EXPECT_TRUE(read_file(path("velquor.tbl")) == table);
    for (int line = 1; line <= 6; line++) {
        EXPECT_NE(r.err.find("t.txt:" + std::to_string(line) + ": warning: "), std::string::npos)
            << line << " in " << r.err;
    }
    EXPECT_NE(r.err.find("t.txt:6: warning: the text of code FF takes 5 bytes in Shift-JIS; an "
                         "entry holds at most two; code FF is a control code, whose entry the "
                         "converter never prints, so it is left empty"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("t.txt:3: warning: the text of code FC does not encode to Shift-JIS"),
              std::string::npos)
        << r.err;

    put("escapes.txt", "03=\\x41\\x42\\x43\n");
    result escapes = run_table("build escapes.txt -o e.tbl");
    EXPECT_EQ(escapes.status, 1);
    EXPECT_NE(escapes.err.find("escapes.txt:1: error: the escapes of code 03 stand for 3 bytes; an "
                               "entry holds at most two"),
              std::string::npos)
        << escapes.err;
}

// What an editor does that strips the blanks at the ends of lines.
std::string strip_trailing_blanks(const std::string &text) {
    std::string out, line;
    for (char c : text) {
        if (c == '\n') {
            size_t end = line.find_last_not_of(" \t\r");
            out += line.substr(0, end == std::string::npos ? 0 : end + 1) + "\n";
            line.clear();
        } else {
            line += c;
        }
    }
    return out + line;
}

TEST_F(EndToEnd, TableShowSurvivesAnEditorThatStripsBlanks) {
    std::string table = expected_table();
    table.replace(2 * 0x00, 2, std::string(" \0", 2));
    table.replace(2 * 0x01, 2, "A ");
    table.replace(2 * 0x02, 2, " A");
    table.replace(2 * 0x03, 2, "  ");
    table.replace(2 * 0x04, 2, "\x81\x40"); // the full-width space
    table.replace(2 * 0x05, 2, std::string("\t\0", 2));
    put("velquor.tbl", table);
    result shown = run_table("show velquor.tbl");
    ASSERT_EQ(shown.status, 0);
    put("edited.txt", strip_trailing_blanks(shown.out));
    result built = run_table("build edited.txt -o again.tbl");
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_TRUE(read_file(path("again.tbl")) == table) << shown.out;
    EXPECT_NE(shown.out.find(lines("00=\\x20\n")), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find(lines("04=\\x81\\x40\n")), std::string::npos) << shown.out;
}

} // namespace

namespace {

// A table made by an old editor whose lines end with a CR alone is a table,
// not one comment line.
TEST_F(EndToEnd, TableBuildEndsLinesAtALoneCr) {
    put("mac.txt", "# my table\r01=\xE3\x81\x82\r02=\xE3\x82\xA2\r");
    result r = run_table("build mac.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected(512, '\0');
    expected.replace(2, 4, "\x82\xA0\x83\x41");
    EXPECT_TRUE(read_file(path("velquor.tbl")) == expected);
    put("bad.txt", "01=A\r02=ABC\r03=B\r");
    result bad = run_table("build bad.txt -o bad.tbl");
    EXPECT_NE(bad.err.find("bad.txt:2: error: the text of code 02 takes 3 bytes"),
              std::string::npos)
        << bad.err;
}

// A text with no entry line builds nothing and says so; an empty entry is
// an entry.
TEST_F(EndToEnd, TableBuildOfATextWithNoEntryWritesNothing) {
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"an empty file", ""},
        {"comments and blank lines", "# a table to be\n\n   \n# ...\n"},
        {"lines skipped with a warning only", "*FF\n/FE=\n8140=x\n"},
    };
    for (const auto &c : cases) {
        put("t.txt", c.text);
        put("velquor.tbl", "the old table");
        result r = run_table("build t.txt");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(lines("dadivurorezud-table: error: no entry in t.txt\n")),
                  std::string::npos)
            << c.name << ": " << r.err;
        EXPECT_EQ(read_file(path("velquor.tbl")), "the old table") << c.name;
    }
    put("t.txt", "# only empty entries\n05=\n");
    result empty = run_table("build t.txt");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_TRUE(read_file(path("velquor.tbl")) == std::string(512, '\0'));
    // An empty table shows as text that builds back into it.
    result shown = run_table("show velquor.tbl -o shown.txt");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(run_table("build shown.txt -o again.tbl").status, 0);
    EXPECT_TRUE(read_file(path("again.tbl")) == std::string(512, '\0'));
}

// A binary table given to build is named as one, with the command that
// shows it as text.
TEST_F(EndToEnd, TableBuildRefusesABinaryTable) {
    put("t.txt", TEXT);
    ASSERT_EQ(run_table("build t.txt -o built.tbl").status, 0);
    std::string letters(512, '\0'); // one-byte entries: they read as UTF-16LE letters
    for (size_t k = 0; k < 256; k++) {
        letters[2 * k] = static_cast<char>('A' + k % 26);
    }
    const std::string tables[] = {
        read_file(path("built.tbl")),        // as the program builds it
        std::string(512, '\0'),              // an empty table
        std::string(511, '\0'),              // one cut short, of an odd length
        letters,                             // no zero character in UTF-16, no entry line
        utf16(u"0G=x\r\n41 = a\r\n", false), // UTF-16 whose lines are no entries
        utf16(u"41=A\r\n", false) + "x",     // UTF-16 with a byte too many
        utf16(u"41=A\r\n", false) + std::string(2, '\0'), // and with a zero character
    };
    for (const std::string &table : tables) {
        put("game.tbl", table);
        result r = run_table("build game.tbl -o out.tbl");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  lines("dadivurorezud-table: error: game.tbl looks like a binary table, not a "
                        "text table: it holds zero bytes. dadivurorezud-table show game.tbl "
                        "writes a binary table as text\n"
                        "dadivurorezud-table: out.tbl: no table written\n"));
        EXPECT_FALSE(std::ifstream(path("out.tbl")).good());
    }
}

// A text in UTF-16 without a byte-order mark, as some tools write it, is
// read as UTF-16 in the byte order its zero bytes show, with a warning.
TEST_F(EndToEnd, TableBuildReadsUtf16WithoutAMark) {
    const std::u16string body = u"# \u8868\r\n41=\u3042\r\n42=B\r\n";
    for (bool big : {false, true}) {
        put("t.txt", utf16(body, big));
        remove(path("velquor.tbl").c_str());
        result r = run_table("build t.txt");
        const std::string order = big ? "UTF-16BE" : "UTF-16LE";
        EXPECT_EQ(r.status, 0) << order << ": " << r.err;
        EXPECT_EQ(r.err, lines("dadivurorezud-table: warning: t.txt has no byte-order mark but "
                               "reads as " +
                               order +
                               ", so it is read so; --encoding utf-8, cp932, utf-16le or "
                               "utf-16be reads it otherwise\n"))
            << order;
        EXPECT_TRUE(read_file(path("velquor.tbl")) == expected_table()) << order;
    }
}

// --encoding takes the names people type, in any case; a byte-order mark
// that contradicts a named byte order is an error.
TEST_F(EndToEnd, TableBuildTakesTheEncodingNamesPeopleType) {
    const std::string utf8 = "41=\xE3\x81\x82\n42=B\n", sjis = "41=\x82\xA0\n42=B\n";
    const std::u16string body = u"41=\u3042\n42=B\n";
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"UTF-8", utf8},
        {"utf8", utf8},
        {"Utf-8", utf8},
        {"CP932", sjis},
        {"Windows-31J", sjis},
        {"SJIS", sjis},
        {"Shift_JIS", sjis},
        {"shift-jis", sjis},
        {"UTF-16", utf16(body, false)},
        {"utf-16le", utf16(body, false)},
        {"UTF-16BE", utf16(body, true)},
        {"utf-16be", "\xFE\xFF" + utf16(body, true)},
    };
    for (const auto &c : cases) {
        put("t.txt", c.text);
        remove(path("velquor.tbl").c_str());
        result r = run_table(std::string("build t.txt --encoding ") + c.name);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_TRUE(read_file(path("velquor.tbl")) == expected_table()) << c.name;
    }
    // A mark that agrees with the order named is read past; one that does
    // not is an error.
    const struct {
        std::string text;
        const char *name, *says;
    } marks[] = {
        {"\xFF\xFE" + utf16(body, false), "utf-16le", ""},
        {"\xFE\xFF" + utf16(body, true), "utf-16be", ""},
        {"\xFF\xFE" + utf16(body, false), "utf-16be",
         "dadivurorezud-table: error: t.txt starts with the byte-order mark of UTF-16LE, not of "
         "the UTF-16BE asked for\n"},
        {"\xFE\xFF" + utf16(body, true), "UTF-16LE",
         "dadivurorezud-table: error: t.txt starts with the byte-order mark of UTF-16BE, not of "
         "the UTF-16LE asked for\n"},
    };
    for (const auto &m : marks) {
        put("t.txt", m.text);
        remove(path("velquor.tbl").c_str());
        result r = run_table(std::string("build t.txt --encoding ") + m.name);
        const bool agrees = *m.says == '\0';
        EXPECT_EQ(r.status, agrees ? 0 : 1) << m.name << ": " << r.err;
        if (agrees) {
            EXPECT_EQ(r.err, "") << m.name;
            EXPECT_TRUE(read_file(path("velquor.tbl")) == expected_table()) << m.name;
        } else {
            EXPECT_EQ(r.err, lines(std::string(m.says) +
                                   "dadivurorezud-table: velquor.tbl: no table written\n"))
                << m.name;
            EXPECT_FALSE(std::ifstream(path("velquor.tbl")).good()) << m.name;
        }
    }
}

// An entry that is wrong says where its blanks are; one that fits but ends
// with a blank gets a warning.
TEST_F(EndToEnd, TableBuildSaysWhereTheBlanksAre) {
    put("t.txt",
        "01=\xE3\x81\x82  \n02=\xE3\x80\x80\xE3\x81\x82\t\n03=A \n04=\xE2\x98\x83 \n05=  \n"
        "06= B\n07=\xE3\x80\x80\t\xE3\x81\x82\n");
    result r = run_table("build t.txt");
    EXPECT_EQ(r.status, 1);
    for (const char *says :
         {"t.txt:1: error: the text of code 01 takes 4 bytes in Shift-JIS; an entry holds at most "
          "two (it has 2 blanks at its end)",
          "t.txt:2: error: the text of code 02 takes 5 bytes in Shift-JIS; an entry holds at most "
          "two (it has 1 blank at its start and 1 blank at its end)",
          "t.txt:3: warning: the text of code 03 ends with a blank, which an editor may strip; "
          "write it as a \\xHH escape, as show does",
          "t.txt:4: error: the text of code 04 does not encode to Shift-JIS (it has 1 blank at "
          "its end)",
          "t.txt:7: error: the text of code 07 takes 5 bytes in Shift-JIS; an entry holds at most "
          "two (it has 2 blanks at its start)"}) {
        EXPECT_NE(r.err.find(says), std::string::npos) << says << "\n" << r.err;
    }
    // All blanks, or a blank only at the start: no warning.
    EXPECT_EQ(r.err.find("t.txt:5:"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("t.txt:6:"), std::string::npos) << r.err;
}

// The JIS X 0208 forms of seven characters are read as code page 932 has
// them; show writes its own form, and show then build keeps the bytes. The
// yen sign and the overline are in code page 932 twice: an error names both.
TEST_F(EndToEnd, TableBuildReadsJisFormsAsCodePage932) {
    put("t.txt", "01=\xE3\x80\x9C\n" // WAVE DASH
                 "02=\xE2\x80\x96\n" // DOUBLE VERTICAL LINE
                 "03=\xE2\x80\x94\n" // EM DASH
                 "04=\xE2\x88\x92\n" // MINUS SIGN
                 "05=\xC2\xA2\n"     // CENT SIGN
                 "06=\xC2\xA3\n"     // POUND SIGN
                 "07=\xC2\xAC\n");   // NOT SIGN
    result r = run_table("build t.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected(512, '\0');
    expected.replace(2, 14, "\x81\x60\x81\x61\x81\x5C\x81\x7C\x81\x91\x81\x92\x81\xCA");
    EXPECT_TRUE(read_file(path("velquor.tbl")) == expected);
    result shown = run_table("show velquor.tbl -o shown.txt");
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(read_file(path("shown.txt")).find(lines("01=\xEF\xBD\x9E\n")), std::string::npos);
    ASSERT_EQ(run_table("build shown.txt -o again.tbl").status, 0);
    EXPECT_TRUE(read_file(path("again.tbl")) == expected);

    put("yen.txt", "01=\xC2\xA5\n02=\xE2\x80\xBE\n");
    result yen = run_table("build yen.txt -o yen.tbl");
    EXPECT_EQ(yen.status, 1);
    EXPECT_NE(yen.err.find(said("yen.txt:1: error: the text of code 01 has YEN SIGN U+00A5, "
                                "which code page 932 has twice: write \\ (5C) or \xEF\xBF\xA5 (81 "
                                "8F)")),
              std::string::npos)
        << yen.err;
    EXPECT_NE(yen.err.find(said("yen.txt:2: error: the text of code 02 has OVERLINE U+203E, "
                                "which code page 932 has twice: write ~ (7E) or \xEF\xBF\xA3 (81 "
                                "50)")),
              std::string::npos)
        << yen.err;
}

// "-" reads the text to build, or the table to show, from standard input;
// show -o writes the text through the writer, with show's own line ends,
// and never over the table it shows.
TEST_F(EndToEnd, TableProgramReadsStandardInputAndShowsIntoAFile) {
    put("t.txt", TEXT);
    result built = run_table("build - -o from-stdin.tbl < t.txt");
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_TRUE(read_file(path("from-stdin.tbl")) == expected_table());
    result shown = run_table("show - < from-stdin.tbl");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find(lines("41=\xE3\x81\x82\n")), std::string::npos) << shown.out;
    result to_file = run_table("show from-stdin.tbl -o shown.txt");
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    EXPECT_TRUE(read_file(path("shown.txt")) == shown.out);
    put("bad.txt", "41=ABC\n");
    result named = run_table("build - -o x.tbl < bad.txt");
    EXPECT_NE(named.err.find("(standard input):1: error:"), std::string::npos) << named.err;
    std::vector<std::string> names = {"from-stdin.tbl", "./from-stdin.tbl"};
    if (native()) {
        ASSERT_EQ(symlink("from-stdin.tbl", path("link.tbl").c_str()), 0);
        names.push_back("link.tbl");
    }
    for (const std::string &name : names) {
        result r = run_table("show from-stdin.tbl -o " + name);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.err, lines("dadivurorezud-table: the output " + name +
                               " is the table being shown\n" + USAGE))
            << name;
        EXPECT_TRUE(read_file(path("from-stdin.tbl")) == expected_table()) << name;
    }
}

} // namespace
