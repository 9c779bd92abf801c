// Text that outgrows its place, through the programs: the insert's --free
// and --report, and the view of the new image with --moved.
#include "e2e_support.h"

#include "converter.h"
#include "crc32.h"
#include "test_support.h"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;
using testing_support::letters_table;
using testing_support::word_to;

namespace {

// access with F_OK tests only that the path exists, so a test can show that a refused or --check
// run left no new image or report behind.
bool exists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

// The first message sits at M, which the tests name by its hex offset 145D92 in scripts, reports
// and error messages.
constexpr uint32_t M = MESSAGE_START;

// Three messages, pointed to from a table at 0x1000; zeros from 0x2000 to
// the region, where text may move.
std::string moving_image() {
    // Exactly M zero bytes, so the text appended below starts at M and the whole image ends with
    // the last message.
    std::string image(M, '\0');
    image.replace(HEADER_NAME_OFFSET, 9, "VELQUOR X");
    // Three little-endian pointer words at 0x1000, 0x1004 and 0x1008 point to M, M+12 and M+21.
    // These are the starts of the 12-byte "HELLO WORLD\xFF", the 9-byte "GOOD BYE\xFF" and the
    // 8-byte "SEE YOU\xFF". The region is therefore 29 bytes, 145D92 to 145DAE, and the image ends
    // at 145DAF.
    image.replace(0x1000, 12, word_to(M) + word_to(M + 12) + word_to(M + 21));
    image += "HELLO WORLD\xFF"
             "GOOD BYE\xFF"
             "SEE YOU\xFF";
    return image;
}

std::string crc_text(const std::string &bytes) {
    // CRC-32 with a start value of 0 over all the bytes, formatted as the report and the view's
    // errors print it, so expected text can be built from an image.
    return crc32_text(crc32(0, bytes.data(), bytes.size()));
}

class Relocation : public EndToEnd {
  protected:
    // Each test starts from the same three files. edited.txt rewrites only the first message,
    // whose new text of 22 letters and its code is 23 bytes, 11 more than the 12-byte block holds.
    void SetUp() override {
        EndToEnd::SetUp();
        put("a.gba", moving_image());
        put("velquor.tbl", letters_table());
        put("edited.txt", "145D92\tHELLO THERE WIDE WORLD{FF}\n");
    }
};

// The summary for moving the first message into 2000-2FFF: 23 bytes placed, and 4096 minus 23
// leaves 4073. The two untouched messages count as stayed, and the moved block is not counted as
// changed.
const char MOVED_SUMMARY[] =
    "dadivurorezud-insert: 0 blocks changed, 2 stayed; 0 bytes of room left over; 1 group "
    "moved, 23 bytes placed in free space, 4073 left in it, 0 saved by storing groups once, the "
    "image grew by 0 bytes\n";

TEST_F(Relocation, TextThatDoesNotFitMovesAndItsWordIsRewritten) {
    // The 23 bytes cannot fit at 145D92, and 2000-2FFF is the only free space named, so the text
    // must land there.
    result r = run_insert("a.gba edited.txt --free 2000-2FFF --report moved.tsv -o new.gba");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, lines(unchecked("edited.txt") + MOVED_SUMMARY));
    std::string expected = moving_image();
    // The new text goes at the start of the free range, and the old bytes at 145D92 are left as
    // they were.
    expected.replace(0x2000, 23, "HELLO THERE WIDE WORLD\xFF");
    // Only the word at 0x1000 is rewritten; the words at 0x1004 and 0x1008 still point into the
    // region.
    expected.replace(0x1000, 4, word_to(0x2000));
    const std::string image = read_file(path("new.gba"));
    EXPECT_TRUE(image == expected);
    // The report has two comment lines with the CRCs of the input and output images, then a column
    // header, then one row per moved group. Old and new lengths are decimal (12 and 23); offsets
    // are six hex digits.
    EXPECT_EQ(read_file(path("moved.tsv")),
              "# text that dadivurorezud-insert moved out of its place\n"
              "# original image CRC-32: " +
                  crc_text(moving_image()) + "\n# new image CRC-32: " + crc_text(expected) +
                  "\nold offset\told length\tnew offset\tnew length\tpointer words\tstored\n"
                  "145D92\t12\t002000\t23\t001000\t\n");

    // The view of the new image shows where the text went, and the text.
    result view = run_script("new.gba --moved moved.tsv");
    ASSERT_EQ(view.status, 0) << view.err;
    EXPECT_NE(view.out.find(lines("# image: new.gba\n# moved text from moved.tsv\n")),
              std::string::npos)
        << view.out;
    // The old text is still in the new image at 145D92, so the view shows it under the place it
    // moved to, with the pointer words that now lead there.
    EXPECT_NE(view.out.find(lines("# moved to 002000 (pointer words 001000)\n"
                                  "145D92\tHELLO WORLD{FF}\n")),
              std::string::npos)
        << view.out;
    // The moved text itself, read from the new place, is listed under the old offset it came from.
    EXPECT_NE(view.out.find(lines("# moved from 145D92\n002000\tHELLO THERE WIDE WORLD{FF}\n")),
              std::string::npos)
        << view.out;

    // Such a view is for reading only.
    put("moved-view.txt", view.out);
    result refused = run_insert("a.gba moved-view.txt --check");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              lines("dadivurorezud-insert: moved-view.txt:2:1: error: this view was made with "
                    "--moved, of an image that the insert wrote, and is for reading only: edit the "
                    "view of the original image, and insert it into the original\n"
                    "dadivurorezud-insert: 1 error; nothing written\n"));
}

TEST_F(Relocation, AnUneditedViewWithFreeSpaceGivesTheImageBack) {
    ASSERT_EQ(run_script("a.gba -o view.txt").status, 0);
    // Two --free options, one with a comma list, give 4096 + 256 + 4096 = 8448 bytes of free
    // space, none of it used.
    result r = run_insert("a.gba view.txt --free 2000-2FFF,3000-30FF --free 4000-4FFF -o new.gba");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, lines("dadivurorezud-insert: 0 blocks changed, 3 stayed; 0 bytes of room "
                           "left over; 0 groups moved, 0 bytes placed in free space, 8448 left in "
                           "it, 0 saved by storing groups once, the image grew by 0 bytes\n"));
    // An unedited view gives back the original image byte for byte, even with free space named.
    EXPECT_TRUE(read_file(path("new.gba")) == moving_image());
}

TEST_F(Relocation, TheCheckWritesTheReportAndNoImage) {
    result r = run_insert("a.gba edited.txt --free 2000-2FFF --report moved.tsv --check");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string summary = MOVED_SUMMARY;
    // The --check note goes before the summary's trailing newline, so it ends the same line.
    summary.insert(summary.size() - 1, "; no image written (--check)");
    EXPECT_EQ(r.err, lines(unchecked("edited.txt") + summary));
    // Under --check the report is still written, with the same row as a real run.
    EXPECT_NE(read_file(path("moved.tsv")).find("145D92\t12\t002000\t23\t001000\t\n"),
              std::string::npos);
    EXPECT_FALSE(exists(path("new.gba")));
    // A report in a folder that does not exist is no other output, and
    // cannot be written: nothing is.
    result missing = run_insert("a.gba edited.txt --free 2000-2FFF --report no/such/folder.tsv "
                                "-o new.gba");
    // The report path's folder is missing. The run fails with status 1 and writes no image either,
    // since the two are written together or not at all.
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing written: neither the new image nor the report"),
              std::string::npos)
        << missing.err;
    EXPECT_FALSE(exists(path("new.gba")));
    result nowhere = run_insert("a.gba edited.txt --free 2000-2FFF --report no/such/folder.tsv "
                                "--check");
    // With --check only the report would be written, so the system's error for the path is shown
    // instead.
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.err.find("no/such/folder.tsv: No such file or directory"), std::string::npos)
        << nowhere.err;
    // To standard output, beside an image written to a file.
    result out = run_insert("a.gba edited.txt --free 2000-2FFF --report - -o new.gba");
    ASSERT_EQ(out.status, 0) << out.err;
    // The report on standard output is identical to the one written under --check, new-image CRC
    // included. So the check computes the same new image it would have written.
    EXPECT_EQ(out.out, read_file(path("moved.tsv")));
}

// Each case is refused while reading the command line: status 2, the reason on one line and a
// usage text.
TEST_F(Relocation, BadFreeRangesAndReportsAreABadCommandLine) {
    put("view.txt", "145D92\tHELLO WORLD{FF}\n");
    // Each case pairs extra arguments with the reason text that must appear after the program name
    // in the error output.
    const struct {
        const char *args;
        const char *why;
    } cases[] = {
        {"--free 2000", "--free takes START-END, two hex offsets, such as 800000-80FFFF: '2000' "
                        "is not"},
        {"--free 2000-", "--free takes START-END, two hex offsets, such as 800000-80FFFF: "
                         "'2000-' is not"},
        {"--free 2000-2FFG", "--free takes START-END, two hex offsets, such as 800000-80FFFF: "
                             "'2000-2FFG' is not"},
        {"--free 2000-2FFF,", "--free takes START-END, two hex offsets, such as 800000-80FFFF: "
                              "'' is not"},
        {"--free 3000-2FFF", "--free 3000-2FFF: START comes after END"},
        {"--free G000-2FFF", "--free takes START-END, two hex offsets, such as 800000-80FFFF: "
                             "'G000-2FFF' is not"},
        {"--free 1FF0000-2000000", "--free 1FF0000-2000000 reaches past the cartridge window, "
                                   "which ends at 1FFFFFF"},
        {"--report - -o -", "the new image and the report cannot both go to standard output"},
        {"--report new.gba -o ./new.gba", "the report and the new image cannot be one file, "
                                          "new.gba"},
        {"--report sub/../new.gba -o new.gba", "the report and the new image cannot be one "
                                               "file, sub/../new.gba"},
        {"--report a.gba -o new.gba", "the report a.gba is a file being read (the image, the "
                                      "script, the table or the pointer list)"},
    };
    // sub must exist so that sub/../new.gba resolves to new.gba and is caught as the same file as
    // the image.
    mkdir(path("sub").c_str(), 0755);
    // view.txt is a one-row script, so only the extra arguments make the command line bad.
    for (const auto &c : cases) {
        result r = run_insert(std::string("a.gba view.txt ") + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(lines(std::string("dadivurorezud-insert: ") + c.why + "\n")),
                  std::string::npos)
            << c.args << "\n"
            << r.err;
        EXPECT_NE(r.err.find("usage: "), std::string::npos) << c.args;
    }
    // The full cartridge window is free space that may be named.
    EXPECT_EQ(run_insert("a.gba view.txt --free 1FFFF00-1FFFFFF --check").status, 1);
}

TEST_F(Relocation, FreeRangesThatAreWrongAreErrorsBeforeAnyPlacing) {
    std::string image = moving_image();
    // 0x2345 lies inside 2000-2FFF, so that range no longer holds one repeated value.
    image[0x2345] = 0x12;
    put("data.gba", image);
    // Three bad ranges, given out of offset order. The expected errors come sorted by offset and
    // all are reported before any text is placed.
    result r = run_insert("data.gba edited.txt --free 2000-2FFF,145000-145FFF --free 1008-100B "
                          "-o new.gba");
    EXPECT_EQ(r.status, 1);
    // 1008-100B holds the third pointer word, and 145000-145FFF covers the whole 29-byte region.
    // Each range draws its own error.
    EXPECT_EQ(r.err,
              lines(unchecked("edited.txt") +
                    "dadivurorezud-insert: free space 001008-00100B holds the pointer word at "
                    "001008, which is taken\n"
                    "dadivurorezud-insert: free space 002000-002FFF holds other bytes at "
                    "002345: free space must hold one repeated value, such as FF\n"
                    "dadivurorezud-insert: free space 145000-145FFF overlaps the message "
                    "region, 145D92-145DAE with its last code\n"
                    "dadivurorezud-insert: 3 errors; nothing written\n"));
    EXPECT_FALSE(exists(path("new.gba")));
}

TEST_F(Relocation, TextThatCannotMoveIsNamedWithItsReason) {
    // With no --free the 23-byte text has nowhere to go, and the error says by how much it is
    // over: 23 - 12 = 11.
    result r = run_insert("a.gba edited.txt -o new.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, lines(unchecked("edited.txt") +
                           "dadivurorezud-insert: edited.txt:1:1: error: the block at 145D92 is "
                           "11 bytes over: its text takes 23 bytes, the block has 12; it cannot "
                           "move: no free space was named (--free START-END names some)\n"
                           "dadivurorezud-insert: 1 error; nothing written\n"));
    // 2000-200F is 16 bytes, fewer than the 23 needed, so nothing is written, not even the report.
    r = run_insert("a.gba edited.txt --free 2000-200F --report moved.tsv -o new.gba");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the group at 145D92 must move and needs 23 bytes of free space; the "
                         "largest room left in the free ranges is 16 bytes"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(exists(path("new.gba")));
    EXPECT_FALSE(exists(path("moved.tsv")));
}

TEST_F(Relocation, TheImageGrowsIntoFreeSpacePastItsEnd) {
    std::string image = moving_image();
    // The region reaches 3F1D00, and its last code is whole.
    image.resize(0x400000, '\0');
    put("long.gba", image);
    // The range starts 0x10 bytes past the image's end at 0x400000.
    result r = run_insert("long.gba edited.txt --free 400010-40FFFF -o new.gba");
    ASSERT_EQ(r.status, 0) << r.err;
    // 39 = 16 bytes of gap up to 0x400010 plus the 23 bytes of text.
    EXPECT_NE(r.err.find("the image grew by 39 bytes"), std::string::npos) << r.err;
    // The gap between the old end and the placed text is filled with 0xFF bytes.
    std::string expected = image + std::string(0x10, '\xFF') + "HELLO THERE WIDE WORLD\xFF";
    expected.replace(0x1000, 4, word_to(0x400010));
    EXPECT_TRUE(read_file(path("new.gba")) == expected);
    // Its report, to a file beside an image on standard output, and the
    // view of the text past the region.
    r = run_insert("long.gba edited.txt --free 400010-40FFFF --report moved.tsv -o -");
    ASSERT_EQ(r.status, 0) << r.err;
    // With -o - the image goes to standard output while the report still goes to its file.
    EXPECT_TRUE(r.out == expected);
    put("out.gba", r.out);
    result view = run_script("out.gba --moved moved.tsv");
    EXPECT_EQ(view.status, 0) << view.err;
    EXPECT_NE(view.out.find(lines("# moved from 145D92\n400010\tHELLO THERE WIDE WORLD{FF}\n")),
              std::string::npos);
    // Not where the image ends inside the region: growing it would change
    // the region.
    r = run_insert("a.gba edited.txt --free 150000-15FFFF -o new2.gba");
    // a.gba ends at 145DAF, right after the region, so free space from 150000 would need the image
    // to grow.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("free space 150000-15FFFF reaches past the image's end, at 145DAF, but "
                         "the image ends inside the message region"),
              std::string::npos)
        << r.err;
}

TEST_F(Relocation, TheMovedViewHoldsTheReportToTheImage) {
    // A valid report and new image that each case below changes one part of.
    ASSERT_EQ(run_insert("a.gba edited.txt --free 2000-2FFF --report moved.tsv -o new.gba").status,
              0);
    const std::string report = read_file(path("moved.tsv"));
    // A null said marks the case where the good report is read against a.gba instead of new.gba,
    // so the error text has to be built from the two CRCs.
    const struct {
        const char *name;
        std::string report;
        const char *said;
    } cases[] = {
        {"the original image", report, nullptr},
        {"not a report", "hello\n",
         "bad.tsv:1:1: error: a report names its columns first: old offset\told length\tnew "
         "offset\tnew length\tpointer words\tstored\n"},
        {"a row past the image",
         report.substr(0, report.rfind("145D92")) + "145D92\t12\t2000000\t23\t001000\t\n",
         "bad.tsv:5:1: error: this row does not fit new.gba: its new place ends at 2000017, past "
         "the image's end, at 145DAF\n"},
        {"an old place outside the region",
         report.substr(0, report.rfind("145D92")) + "001000\t12\t002000\t23\t001000\t\n",
         "bad.tsv:5:1: error: this row does not fit new.gba: its old place, 001000 and 12 bytes, "
         "is not in the message region\n"},
    };
    for (const auto &c : cases) {
        put("bad.tsv", c.report);
        const bool original = c.said == nullptr;
        // Only the first case reads the original image; the others read new.gba.
        result r = run_script(std::string(original ? "a.gba" : "new.gba") + " --moved bad.tsv");
        EXPECT_EQ(r.status, 1) << c.name;
        const std::string said =
            original ? "bad.tsv:1:1: error: this report is of an image whose CRC-32 is " +
                           crc_text(read_file(path("new.gba"))) + "; a.gba's is " +
                           crc_text(moving_image()) +
                           " (give the image that the insert wrote with this report)\n"
                     : std::string(c.said);
        EXPECT_EQ(r.err, lines("dadivurorezud-script: " + said +
                               "dadivurorezud-script: nothing written\n"))
            << c.name;
        // Any error writes nothing to standard output.
        EXPECT_EQ(r.out, "") << c.name;
    }
    // Rows that do not fit, each after the report's own lines.
    const std::string head = report.substr(0, report.rfind("145D92"));
    const struct {
        const char *row;
        const char *said;
    } rows[] = {
        {"145D92\t0\t002000\t23\t001000\t\n", "a group of no bytes"},
        {"145D92\t12\t002000\t0\t001000\t\n", "a group of no bytes"},
        {"145D92\t30\t002000\t23\t001000\t\n",
         "its old place, 145D92 and 30 bytes, is not in the message region"},
        {"145D92\t12\t145D80\t23\t001000\t\n", "its new place, 145D80, lies in the message region"},
        {"145D92\t12\t002000\t23\t001000\tsame as 145D00\n",
         "it is the same as 145D00, but no row of that group has the same new place"},
    };
    for (const auto &c : rows) {
        put("bad.tsv", head + c.row);
        result r = run_script("new.gba --moved bad.tsv");
        EXPECT_EQ(r.status, 1) << c.row;
        EXPECT_EQ(r.err, lines(std::string("dadivurorezud-script: bad.tsv:5:1: error: this row "
                                           "does not fit new.gba: ") +
                               c.said + "\ndadivurorezud-script: nothing written\n"))
            << c.row;
    }
    // The second row claims to share 145D92's place but gives 20 bytes, not 23. So the new offset
    // alone is not enough to match.
    put("bad.tsv", head + "145D92\t12\t002000\t23\t001000\t\n145D9E\t9\t002000\t20\t001004\t"
                          "same as 145D92\n");
    result shared = run_script("new.gba --moved bad.tsv");
    EXPECT_NE(shared.err.find("bad.tsv:6:1: error: this row does not fit new.gba: it is the same "
                              "as 145D92, but no row of that group has the same new place"),
              std::string::npos)
        << shared.err;
    // Same as a group stored once itself, or placed elsewhere; each row
    // that does not fit is named.
    put("bad.tsv", head + "145D92\t12\t002000\t23\t001000\t\n145D9E\t9\t002000\t23\t001004\t"
                          "same as 145D92\n145DA7\t8\t002000\t23\t001008\tsame as 145D9E\n"
                          "145DAA\t2\t002001\t23\t00100C\tsame as 145D92\n");
    shared = run_script("new.gba --moved bad.tsv");
    EXPECT_EQ(shared.err,
              lines("dadivurorezud-script: bad.tsv:7:1: error: this row does not fit new.gba: it "
                    "is the same as 145D9E, but no row of that group has the same new place\n"
                    "dadivurorezud-script: bad.tsv:8:1: error: this row does not fit new.gba: it "
                    "is the same as 145D92, but no row of that group has the same new place\n"
                    "dadivurorezud-script: nothing written\n"));
    mkdir(path("folder").c_str(), 0755);
    result folder = run_script("new.gba --moved folder");
    // A folder given as the report is an error from reading it, status 1, not a bad command line.
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find("dadivurorezud-script: folder: "), std::string::npos) << folder.err;
    result no_image = run_script("--moved moved.tsv");
    // Without an image the command line itself is bad: status 2.
    EXPECT_EQ(no_image.status, 2);
    EXPECT_NE(no_image.err.find("no image given"), std::string::npos);
    // Both the image and the report from standard input is refused as a bad command line.
    result both = run_script("- --moved - < new.gba");
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("the image and the report cannot both be standard input"),
              std::string::npos);
    // The report from standard input.
    result piped = run_script("new.gba --moved - < moved.tsv");
    EXPECT_EQ(piped.status, 0) << piped.err;
    // The report read from standard input is named (standard input) in the view's header.
    EXPECT_NE(piped.out.find("# moved text from (standard input)"), std::string::npos);
}

// Groups stored once and groups with two words: the view shows each place
// once, under every old place that shares it, in order of new offset.
TEST_F(Relocation, TheMovedViewShowsEachPlaceOnce) {
    std::string image(M, '\0');
    // Four words: the first and fourth both point to M, and the other two point to M+3 and M+6.
    image.replace(0x1000, 16, word_to(M) + word_to(M + 3) + word_to(M + 6) + word_to(M));
    // Three 3-byte messages, the first two with the same text.
    image += "AB\xFF"
             "AB\xFF"
             "CD\xFF";
    put("three.gba", image);
    // The two ABXY{FF} texts (5 bytes each) are equal and can be stored once. CDXYZ{FF} is 6
    // bytes.
    put("edited.txt", "145D92\tABXY{FF}\n145D95\tABXY{FF}\n145D98\tCDXYZ{FF}\n");
    result r = run_insert("three.gba edited.txt --free 3000-30FF,2000-2007 --report moved.tsv -o "
                          "new.gba");
    ASSERT_EQ(r.status, 0) << r.err;
    // 11 = 5 + 6 bytes placed, 5 saved by the shared copy, and 256 + 8 - 11 = 253 left. The 8-byte
    // range 2000-2007 has only 3 bytes left after the first group, so the 6-byte text goes to
    // 3000.
    EXPECT_NE(r.err.find("3 groups moved, 11 bytes placed in free space, 253 left in it, 5 saved "
                         "by storing groups once"),
              std::string::npos)
        << r.err;
    // A row lists every pointer word of its group, comma-separated; the shared copy's row names
    // the group it is the same as.
    EXPECT_NE(read_file(path("moved.tsv"))
                  .find("145D92\t3\t002000\t5\t001000,00100C\t\n"
                        "145D95\t3\t002000\t5\t001004\tsame as 145D92\n"
                        "145D98\t3\t003000\t6\t001008\t\n"),
              std::string::npos)
        << read_file(path("moved.tsv"));
    result view = run_script("new.gba --moved moved.tsv");
    ASSERT_EQ(view.status, 0) << view.err;
    // Each old place is shown under its own new place, in order of new offset, even where two
    // share 002000.
    EXPECT_NE(view.out.find(lines("# moved to 002000 (pointer words 001000, 00100C)\n"
                                  "145D92\tAB{FF}\n"
                                  "# moved to 002000 (pointer words 001004)\n"
                                  "145D95\tAB{FF}\n"
                                  "# moved to 003000 (pointer words 001008)\n"
                                  "145D98\tCD{FF}\n")),
              std::string::npos)
        << view.out;
    // The shared text is shown once at 002000, under both old places it came from.
    EXPECT_NE(view.out.find(lines("# moved from 145D92, 145D95\n002000\tABXY{FF}\n"
                                  "# moved from 145D98\n003000\tCDXYZ{FF}\n")),
              std::string::npos)
        << view.out;
}

// A word of the list that the insert rewrote now points to moved text: the
// view of the new image with the same list takes that as no error.
TEST_F(Relocation, TheMovedViewTakesTheListOfTheOriginal) {
    std::string image = moving_image();
    // Clears all three table words so that only the listed word below points into the region.
    image.replace(0x1000, 12, std::string(12, '\0'));
    image.replace(0x1003, 4, word_to(M)); // one word, at an odd offset
    put("odd.gba", image);
    // The pointer list names the single word at 0x1003.
    put("list.txt", "+1003\n");
    put("edited.txt", "145D92\tHELLO THERE WIDE WORLD{FF}\n");
    result r = run_insert("odd.gba edited.txt --pointers list.txt --free 2000-2FFF --report "
                          "moved.tsv -o new.gba");
    ASSERT_EQ(r.status, 0) << r.err;
    // No word points to the other messages: the game reaches them by
    // reading on, so they move too.
    std::string expected = image;
    // 40 = 23 + 9 + 8: with no words for the two later messages, all three move together in their
    // old order.
    expected.replace(0x2000, 40, "HELLO THERE WIDE WORLD\xFFGOOD BYE\xFFSEE YOU\xFF");
    // Only the listed word at 0x1003 is rewritten.
    expected.replace(0x1003, 4, word_to(0x2000));
    EXPECT_TRUE(read_file(path("new.gba")) == expected);
    result view = run_script("new.gba --pointers list.txt --moved moved.tsv");
    EXPECT_EQ(view.status, 0) << view.err;
    // The same list is read against the new image, where its word now points outside the region,
    // and no warning is printed.
    EXPECT_EQ(view.err, "");
    EXPECT_NE(view.out.find(lines("# moved to 002000 (pointer words 001003)\n")), std::string::npos)
        << view.out;
}

} // namespace
