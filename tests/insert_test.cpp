// The insert, in process: a view read back gives the image byte for byte,
// edits go where their blocks were, and every way a script can be wrong is
// an error on its line.
#include "insert.h"
#include "script_layout.h"
#include "script_model.h"
#include "script_view.h"
#include "test_support.h"
#include "view_test_images.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Checks insert_script in process against images built in memory. view_of renders a region as
// script text through write_view, and insert parses a script back into a copy of the image.
// messages prints what insert reported as "line:column: error|warning: text". expect_identity
// chains view and insert, once with LF and once with CR LF line ends. Each of view_of and insert
// runs find_pointers first and hands its finding on, so the rendering and the insert see the same
// pointer words. CONVERTERS_READY is computed once at static initialisation, and two tests assert
// it before anything else.
const bool CONVERTERS_READY = encoding_ready();

// The sink's context must point at a std::string. The bytes are appended to it and success is
// reported on every call, so the view collects in memory and a write never fails.
bool string_write(output_sink *sink, const unsigned char *buf, size_t n) {
    static_cast<std::string *>(sink->context)->append(reinterpret_cast<const char *>(buf), n);
    return true;
}

// Table bytes go in order into the slots: byte i lands in slots[i / 2][i % 2]. For example, bytes
// 2*0x10 and 2*0x10+1 fill slots[0x10][0] and slots[0x10][1]. The third byte of each slot stays
// zero from the initializer. A string shorter than CHAR_TABLE_BYTES leaves the remaining slots
// zero, and bytes past CHAR_TABLE_BYTES are ignored.
struct loaded_table {
    unsigned char slots[CHAR_TABLE_ENTRIES][3] = {};
    explicit loaded_table(const std::string &bytes) {
        for (size_t i = 0; i < CHAR_TABLE_BYTES && i < bytes.size(); i++) {
            slots[i / 2][i % 2] = static_cast<unsigned char>(bytes[i]);
        }
    }
};

// The pointer words that the rule takes in an image.
pointer_finding words_in(const std::string &image, uint32_t start, uint32_t end,
                         unsigned char end_code) {
    // The request carries the image bytes, its size, the region, the end code and a null pointer
    // list. Only pointer words found in the image itself are considered.
    pointer_finding finding;
    find_pointers({reinterpret_cast<const unsigned char *>(image.data()), image.size(), start, end,
                   end_code, nullptr},
                  &finding);
    return finding;
}

// The table is loaded, the region's pointer words are found, and the view is written into text.
// The names image.gba and velquor.tbl are the ones the view and the insert messages show.
std::string view_of(const std::string &image, const std::string &table, uint32_t start,
                    uint32_t end, unsigned char end_code = 0xFF) {
    const loaded_table t(table);
    std::string text;
    // The stream is static but reopened on every call, with a sink aimed at this call's own local
    // string.
    static output_stream out;
    output_open(&out, output_sink{-1, &text, string_write});
    write_view(
        reinterpret_cast<const unsigned char *>(image.data()), image.size(), t.slots,
        words_in(image, start, end, end_code), &out,
        view_inputs{"image.gba", "velquor.tbl", start, end, end_code, nullptr, true, nullptr, ""});
    // The flush pushes anything still buffered in the stream into text. Without it, the returned
    // view could lack its last lines.
    output_flush(&out);
    return text;
}

// What the insert says, and the image it leaves: the new image when there
// is no error, else "".
struct test_result : insert_result {
    // This holds the inserted image, meaning the written copy plus any tail bytes. It stays empty
    // whenever an error was reported, so failure tests compare it with "".
    std::string image;
};

// Pointers are found on the original image, optionally with a pointer list. insert_script then
// reads the original and writes into a same-sized copy. The free ranges and fold flag are passed
// through unchanged, so callers can test moves and --fold-ascii.
test_result insert(const std::string &image, const std::string &table, const std::string &script,
                   uint32_t start, uint32_t end, unsigned char end_code = 0xFF,
                   const std::vector<free_range> *free = nullptr, pointer_list *list = nullptr,
                   bool fold = false) {
    const loaded_table t(table);
    test_result result;
    pointer_finding words;
    find_pointers(pointer_request{reinterpret_cast<const unsigned char *>(image.data()),
                                  image.size(), start, end, end_code, list},
                  &words);
    // insert_script writes into this copy and reads its source bytes from the untouched original.
    // Any bytes it needs past the image's end come back separately in result.tail.
    std::string copy = image;
    insert_script(insert_request{t.slots, "velquor.tbl", end_code, start, end, &words, free, fold},
                  reinterpret_cast<const unsigned char *>(image.data()),
                  reinterpret_cast<unsigned char *>(&copy[0]), copy.size(), script.data(),
                  script.size(), &result);
    // The image is assembled only when there are no errors. A failed insert therefore always
    // leaves test_result::image empty.
    if (result.errors == 0) {
        result.image = copy + result.tail;
    }
    return result;
}

// The messages as the program prints them after the script's name.
std::string messages(const insert_result &r) {
    // Each message is printed in its kept order, with "error: " or "warning: " chosen by its flag.
    // No messages gives "", which the tests use to mean nothing was said.
    std::string text;
    for (const insert_message &m : r.messages) {
        text += std::to_string(m.line) + ":" + std::to_string(m.column) + ": " +
                (m.error ? "error: " : "warning: ") + m.text + "\n";
    }
    return text;
}

// The view of `image`, inserted back into it, gives it byte for byte; and
// again through an image that an insert wrote.
void expect_identity(const std::string &image, const std::string &table, uint32_t start,
                     uint32_t end, unsigned char end_code, const std::string &what) {
    // The unedited view must insert with no errors and no changed blocks, and must give back
    // exactly the same bytes.
    const std::string view = view_of(image, table, start, end, end_code);
    const test_result r = insert(image, table, view, start, end, end_code);
    ASSERT_EQ(r.errors, 0u) << what << "\n" << messages(r);
    EXPECT_EQ(r.changed, 0u) << what;
    EXPECT_TRUE(r.image == image) << what;
    // As an editor on Windows saves it, with CR LF line ends.
    std::string crlf;
    // Each '\n' becomes "\r\n" and every other byte is copied as it is. The parser must then treat
    // CR LF like LF and give the same image.
    for (char c : view) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    // ASSERT_EQ returns from expect_identity on failure, so a CR LF error skips the two byte
    // checks after it.
    const test_result w = insert(image, table, crlf, start, end, end_code);
    ASSERT_EQ(w.errors, 0u) << what << " (CR LF)\n" << messages(w);
    EXPECT_EQ(w.changed, 0u) << what << " (CR LF)";
    EXPECT_TRUE(w.image == image) << what << " (CR LF)";
}

TEST(Insert, AnUneditedViewGivesTheImageBack) {
    ASSERT_TRUE(CONVERTERS_READY);
    // A fixed seed makes every round, and so every failure, reproducible.
    std::mt19937 rng(2301);
    const uint32_t start = 0x1000;
    for (int round = 0; round < 60; round++) {
        // The region runs from 200 to 3199 bytes past start.
        const uint32_t end = start + 200 + rng() % 3000;
        std::string image(start, '\0');
        // One round in four, the image stops 0 to 7 bytes short of end-start past start, so its
        // end cuts into the region. For example, end-start = 1000 and rng()%8 = 3 give n = 997.
        // Otherwise the image runs 1 to 40 bytes beyond that length.
        const size_t n = rng() % 4 == 0 ? end - start - rng() % 8 : end - start + 1 + rng() % 40;
        // The content kind rotates by round: random bytes, then dense codes, then text-like bytes.
        image += round % 3 == 0   ? testing_support::random_bytes(rng, n)
                 : round % 3 == 1 ? view_images::dense(rng, n)
                                  : view_images::text_like(rng, n);
        view_images::plant_pointers(rng, image, start, end, 30);
        // The end code is indexed from a four-byte literal by round%4, so round 5 uses 0xFE and
        // round 6 uses 0xFA. Non-0xFF end codes are exercised too.
        const unsigned char end_code = "\xFF\xFE\xFA\xFB"[round % 4];
        expect_identity(image, view_images::random_table(rng), start, end, end_code,
                        "round " + std::to_string(round));
    }
}

// The image ends at every offset around the region's end, inside codes of
// every form.
TEST(Insert, AnUneditedViewGivesTheImageBackAtTheImagesEnd) {
    // The table is drawn once and reused for all 300 rounds, so only the image's end varies.
    std::mt19937 rng(2302);
    const std::string table = view_images::random_table(rng);
    for (int round = 0; round < 300; round++) {
        // The region spans 0x1006 to 0x100C, and 0 to 13 bytes follow 0x1006. The image therefore
        // ends before, inside, at or up to 7 bytes past the region's end.
        std::string image(0x1006, '\0');
        image += view_images::dense(rng, rng() % 14);
        view_images::plant_pointers(rng, image, 0x1006, 0x100C, 3);
        expect_identity(image, table, 0x1006, 0x100C, 0xFF, "round " + std::to_string(round));
    }
}

// A view that editors have been at: its blocks changed in random ways that
// fit, then the view of the new image inserted into it gives it back.
TEST(Insert, EditsThatFitAndTheirViewsGiveBackTheNewImage) {
    // Twenty rounds each build a text-like region of 4000 bytes. They cut it into blocks and write
    // a script that shortens some blocks, then check the exact bytes and a second round trip.
    std::mt19937 rng(2303);
    const uint32_t start = 0x1000, end = 0x1000 + 4000;
    for (int round = 0; round < 20; round++) {
        std::string image(start, '\0');
        image += view_images::text_like(rng, end - start + 20);
        view_images::plant_pointers(rng, image, start, end, 20);
        const std::string table = view_images::random_table(rng);
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(image.data());
        script_layout layout;
        const pointer_finding words = words_in(image, start, end, 0xFF);
        // The layout is built from the same pointer finding the insert will compute, so the blocks
        // cut here match the insert's blocks.
        start_layout(image.size(), start, end, words.taken, &layout, words.lines);
        script_blocks cut;
        cut_blocks(bytes, &layout, 0xFF, &cut);
        const std::vector<script_block> &blocks = cut.blocks;
        // Every block that ends with 0xFF loses codes before it; the rest
        // stay out of the script.
        std::string script;
        std::string expected = image;
        for (const script_block &b : blocks) {
            // Only blocks that end with the end code and have no inner count are edited, and each
            // of those only half the time. All other blocks stay out of the script.
            if (!b.ends_with_end_code || b.inner > 0 || rng() % 2 == 0) {
                continue;
            }
            // keep is in [0, length - 1], so at least one byte is left for the end code.
            const uint32_t keep = static_cast<uint32_t>(rng() % (b.end - b.start));
            std::string text;
            bool whole = true;
            uint32_t p = b.start;
            // The walk steps one whole code at a time, so p lands on a code boundary at or past
            // keep. A multi-byte code that straddles keep pushes p beyond it.
            for (; p < b.start + keep;) {
                p += static_cast<uint32_t>(whole_code_length(bytes + p));
            }
            // p must stay below b.end so that the {FF} written at p still fits inside the block.
            // If the last code overran, the block is skipped.
            whole = p <= b.end - 1;
            if (!whole) {
                continue;
            }
            // Each kept byte is written as its own tag. Tags name bytes directly, so the random
            // table plays no part in how they are read back.
            for (uint32_t q = b.start; q < p; q++) {
                text += "{" + script_model::hex(bytes[q], 2) + "}";
            }
            // The offset is written as six hex digits and a tab, followed by the kept tags and the
            // end code, matching the view's line form.
            script += script_model::hex(b.start, 6) + "\t" + text + "{FF}\n";
            // The expected bytes become 0xFF from p to the block's end, one for the written {FF}
            // and the rest as fill. For example, a 12-byte block at 0x1000 that keeps 5 one-byte
            // codes gets 0xFF at 0x1005 through 0x100B.
            for (uint32_t q = p; q < b.end; q++) {
                expected[q] = '\xFF';
            }
        }
        // Moves are impossible here because no free ranges are given, so every edit must fit in
        // its own block.
        const test_result r = insert(image, table, script, start, end);
        ASSERT_EQ(r.errors, 0u) << round << "\n" << messages(r);
        EXPECT_TRUE(r.image == expected) << round;
        // The shortened image must itself survive an unedited round trip, including the CR LF
        // pass.
        expect_identity(r.image, table, start, end, 0xFF,
                        "the new image, round " + std::to_string(round));
    }
}

// A small image to edit: a region from 0x100 on, with pointer words at 0x40.
//   # pointers at 000040
//   000100 HELLO WORLD{FF}                          block A, ends with {FF}
//   00010C BYE{FE}  000110 NOW{FF}                  block B
//   000114 ABCD                                     block C, before a pointed line
//   # pointers at 000044, 00004C
//   000118 EFG{FF}                                  block D
//   00011C {FC 01 02}  00011F XY{FD 08}{FF}          block E
//   # pointer at 000048 into the code at 000125
//   000124 Q{FC 41 42}  000128 R{FF}                 block F, frozen
//   00012A あ{FA}  00012C あ{FB}  00012E  {FF}        block G; the image ends after it
const uint32_t S = 0x100, E = 0x13F;

// The image has 0x100 zero bytes, with pointer words at 0x40 to 0x4C, followed by the text at S.
// The word at 0x48 targets 0x126, inside the three-byte code at 0x125. That pins block F and
// blocks every move of the run from 0x100.
std::string small_image() {
    std::string image(0x100, '\0');
    // Each word stores CARTRIDGE_ADDRESS plus an image offset, the form find_pointers takes as a
    // pointer.
    const auto word = [&](size_t at, uint32_t target) {
        view_images::put_word(image, at, CARTRIDGE_ADDRESS + target);
    };
    // The words at 0x44 and 0x4C both target 0x118, so the view lists them together on one comment
    // line.
    word(0x40, 0x100);
    word(0x44, 0x118);
    word(0x48, 0x126);
    word(0x4C, 0x118);
    // The literal is split after "Q\xFC" because a hex escape takes every hex digit that follows
    // it. "\xFCAB" would otherwise be read as one escape instead of 0xFC, 'A', 'B'.
    image += "HELLO WORLD\xFF"
             "BYE\xFENOW\xFF"
             "ABCD"
             "EFG\xFF"
             "\xFC\x01\x02XY\xFD\x08\xFF"
             "Q\xFC"
             "ABR\xFF"
             "\x10\xFA\x10\xFB \xFF";
    return image;
}

// The table has 256 two-byte entries, all zero at first. A to Z show as themselves and 0x20 as a
// space, each with a zero second byte. Code 0x10 holds 82 A0, which the view shows as あ.
std::string small_table() {
    std::string table(512, '\0');
    for (int c = 'A'; c <= 'Z'; c++) {
        table[2 * c] = static_cast<char>(c);
    }
    table[2 * 0x20] = ' ';
    // replace overwrites both bytes of the code's entry in place, so the table keeps its 512
    // bytes.
    table.replace(2 * 0x10, 2, "\x82\xA0");
    table.replace(2 * 0x21, 2, "\x81\x40"); // the full-width space
    table.replace(2 * 0x22, 2, "\x81\x60"); // the tilde of code page 932, U+FF5E
    return table;
}

TEST(Insert, TheSmallImageIsAsItsCommentSays) {
    // Every other small-image test relies on these offsets and lines, so this pins the view's
    // exact text, comments and image-end note included.
    const std::string view = view_of(small_image(), small_table(), S, E);
    EXPECT_NE(view.find("# pointers at 000040\n000100\tHELLO WORLD{FF}\n00010C\tBYE{FE}\n"
                        "000110\tNOW{FF}\n000114\tABCD\n# pointers at 000044, 00004C\n"
                        "000118\tEFG{FF}\n00011C\t{FC 01 02}\n00011F\tXY{FD 08}{FF}\n"
                        "# pointer at 000048 into the code at 000125\n000124\tQ{FC 41 42}\n"
                        "000128\tR{FF}\n00012A\t\xE3\x81\x82{FA}\n00012C\t\xE3\x81\x82{FB}\n"
                        "00012E\t {FF}\n# the image ends at offset 000130\n"),
              std::string::npos)
        << view;
}

// New bytes filled with the end code to a block's length.
std::string filled(const std::string &bytes, size_t span) {
    return bytes + std::string(span - bytes.size(), '\xFF');
}

// Scripts that put text back: the bytes that change, and what is said.
TEST(Insert, EditsGoWhereTheirBlocksWere) {
    const std::string image = small_image(), table = small_table();
    // Each case gives a script, the byte runs expected to change, the count of changed blocks, the
    // bytes freed and the exact messages. The sums check out: room 13 in the lower-case case is 9
    // from the 12-byte block plus 4 from the 6-byte one.
    struct {
        const char *name;
        std::string script;
        std::vector<std::pair<uint32_t, std::string>> changes; // offset, new bytes
        size_t changed;
        uint64_t room;
        std::string said;
    } cases[] = {
        {"a shorter text, filled with the end code",
         "000100\tHI{FF}\n",
         {{0x100, filled("HI\xFF", 12)}},
         1,
         9,
         ""},
        {"as long as the block",
         "000100\tGOODBYE ALL{FF}\n",
         {{0x100, "GOODBYE ALL\xFF"}},
         1,
         0,
         ""},
        {"lines of a block merged", "00010C\tBYE NOW{FF}\n", {{0x10C, "BYE NOW\xFF"}}, 1, 0, ""},
        {"a text split over lines, with and without offsets",
         "# a comment\n000100\tH\n\tEL\n\n\tLO W\n  \t \n\tORLD{FF}\n000114\tAB\n\tCD\n",
         {},
         0,
         0,
         ""},
        {"continued lines after a comment",
         "00010C\tB\n# note\n\tYE{FE}\n000110\tNO\n\tW{FF}\n",
         {},
         0,
         0,
         ""},
        {"a block of exact length changed", "000114\tDCBA\n", {{0x114, "DCBA"}}, 1, 0, ""},
        {"the JIS X 0208 form of a character, for its code page 932 form",
         "000118\tEF\xE3\x80\x9C{FF}\n",
         {{0x118, "EF\x22\xFF"}},
         1,
         0,
         ""},
        {"a tag in either case", "000118\t{45}{4f}G{ff}\n", {{0x119, "O"}}, 1, 0, ""},
        {"tags for what has no character", "000118\t{45}{46}{47}{FF}\n", {}, 0, 0, ""},
        {"an end code before the last",
         "000100\tHI{FF}HO{FF}\n",
         {{0x100, filled("HI\xFFHO\xFF", 12)}},
         1,
         6,
         "1:10: warning: the block at 000100 has {FF} before its last code: the game will not "
         "read past it\n"},
        {"a blank at a line's end",
         "000100\tHI \n\t{FF}\n",
         {{0x100, filled("HI \xFF", 12)}},
         1,
         8,
         "1:10: warning: the line ends with a blank, which an editor may strip; write it as its "
         "tag, {20}\n"},
        {"a line of the view left out",
         "00012A\t\xE3\x81\x82{FA}\n00012E\t {FF}\n",
         {{0x12A, filled("\x10\xFA \xFF", 6)}},
         1,
         2,
         "1:1: warning: the view's line at 00012C is missing after this line, and its codes with "
         "it; to empty a line on purpose, keep its offset and the tab after it, with nothing "
         "after the tab\n"},
        {"... emptied on purpose",
         "00012A\t\xE3\x81\x82{FA}\n00012C\t\n00012E\t {FF}\n",
         {{0x12A, filled("\x10\xFA \xFF", 6)}},
         1,
         2,
         ""},
        {"... in a block laid out anew with a continued line",
         "00012A\t\xE3\x81\x82{FA}\n\t {FF}\n",
         {{0x12A, filled("\x10\xFA \xFF", 6)}},
         1,
         2,
         ""},
        {"... the last, whose end code went onto the line before",
         "00010C\tHI{FE}NOW{FF}\n",
         {{0x10C, filled("HI\xFENOW\xFF", 8)}},
         1,
         1,
         ""},
        {"a line continued, with no blank at its end",
         "000100\tHI\n\t{FF}\n",
         {{0x100, filled("HI\xFF", 12)}},
         1,
         9,
         ""},
        {"a byte-order mark, CR LF and CR line ends",
         "\xEF\xBB\xBF# view\r\n000100\tHO\r\t{FF}\r\n",
         {{0x100, filled("HO\xFF", 12)}},
         1,
         9,
         ""},
        {"hex offsets in lower case, fewer digits",
         "100\tHI{FF}\n12a\t{10}{FF}\n12c\t\n",
         {{0x100, filled("HI\xFF", 12)}, {0x12A, filled("\x10\xFF", 6)}},
         2,
         13,
         ""},
        {"an empty script", "", {}, 0, 0, ""},
        {"a script of two bytes", "#\n", {}, 0, 0, ""},
        {"no line end after the last line",
         "000100\tHI{FF}",
         {{0x100, filled("HI\xFF", 12)}},
         1,
         9,
         ""},
        {"a CR as the last byte", "000100\tHI{FF}\r", {{0x100, filled("HI\xFF", 12)}}, 1, 9, ""},
        {"a full-width blank at a line's end",
         "000100\t\xE3\x81\x82\xE3\x80\x80\n\t{FF}\n",
         {{0x100, filled("\x10\x21\xFF", 12)}},
         1,
         9,
         "1:9: warning: the line ends with a blank, which an editor may strip; write it as its "
         "tag, {21}\n"},
        {"two end codes before the last, one warning",
         "000100\tH{FF}I{FF}O{FF}\n",
         {{0x100, filled("H\xFFI\xFFO\xFF", 12)}},
         1,
         6,
         "1:9: warning: the block at 000100 has {FF} before its last code: the game will not "
         "read past it\n"},
        {"an offset with no text after it, its tab stripped",
         "000100\n\tHI{FF}\n",
         {{0x100, filled("HI\xFF", 12)}},
         1,
         9,
         ""},
        {"the frozen block as it stands", "000124\tQ{FC 41 42}\n000128\tR{FF}\n", {}, 0, 0, ""},
    };
    // Every case must insert with no errors. Its messages, which may be warnings, are compared
    // first, so a wrong warning is shown even when the bytes match.
    for (const auto &c : cases) {
        const test_result r = insert(image, table, c.script, S, E);
        EXPECT_EQ(messages(r), c.said) << c.name;
        ASSERT_EQ(r.errors, 0u) << c.name;
        std::string expected = image;
        for (const auto &change : c.changes) {
            // The expected image is the original with each listed run written over its offset.
            // Cases with no runs expect the image unchanged.
            expected.replace(change.first, change.second.size(), change.second);
        }
        EXPECT_TRUE(r.image == expected) << c.name;
        EXPECT_EQ(r.changed, c.changed) << c.name;
        // The small image has seven blocks, A to G, and each one either changed or stayed.
        EXPECT_EQ(r.stayed, 7 - c.changed) << c.name;
        // room is the total of block length minus new text length over changed blocks. For
        // example, HI{FF}HO{FF} takes 6 of block A's 12 bytes, leaving 6.
        EXPECT_EQ(r.room, c.room) << c.name;
    }
}

// Every way a script can be wrong: each is an error on its line and column,
// and nothing is written.
TEST(Insert, WrongScriptsAreErrorsOnTheirLines) {
    // No free ranges are given, and the word at 0x48 pins the whole run from 0x100. Every
    // over-long block therefore reports that it cannot move. Columns count characters from 1, so
    // text starts at column 8 after "000100" and the tab. Each byte that is not UTF-8 gets a
    // column of its own.
    const std::string image = small_image(), table = small_table();
    struct {
        const char *name;
        std::string script;
        std::string said;
    } cases[] = {
        {"a block one byte too long", "000100\tHELLO WORLDS{FF}\n",
         "1:1: error: the block at 000100 is 1 byte over: its text takes 13 bytes, the block has "
         "12; it moves only with the 7 blocks from 000100 (line 1 on), which cannot move: the "
         "pointer word at 000048 points inside its code at 000125, which a move would leave "
         "behind\n"},
        {"each block that does not fit", "000100\tHELLO  WORLD{FF}\n00010C\tBYE{FE}NOWS{FF}\n",
         "1:1: error: the block at 000100 is 1 byte over: its text takes 13 bytes, the block has "
         "12; it moves only with the 7 blocks from 000100 (line 1 on), which cannot move: the "
         "pointer word at 000048 points inside its code at 000125, which a move would leave "
         "behind\n2:1: error: the block at 00010C is 1 byte over: its text takes 9 bytes, the "
         "block "
         "has 8; it moves only with the 7 blocks from 000100 (line 1 on), which cannot move: the "
         "pointer word at 000048 points inside its code at 000125, which a move would leave "
         "behind\n"},
        {"a block that does not end with the end code, shorter", "000114\tABC\n",
         "1:1: error: the block at 000114 does not end with {FF}, so in place it keeps its 4 "
         "bytes: "
         "its text takes 3, 1 short; it moves only with the 7 blocks from 000100 (line 1 on), "
         "which cannot move: the "
         "pointer word at 000048 points inside its code at 000125, which a move would leave "
         "behind\n"},
        {"... and longer", "000114\tABCDE\n",
         "1:1: error: the block at 000114 does not end with {FF}, so in place it keeps its 4 "
         "bytes: "
         "its text takes 5, 1 over; it moves only with the 7 blocks from 000100 (line 1 on), which "
         "cannot move: the "
         "pointer word at 000048 points inside its code at 000125, which a move would leave "
         "behind\n"},
        {"a last line that held the end code, left out", "00010C\tBYE{FE}\n",
         "1:1: error: the block at 00010C must end with {FF}, as it does in the image\n"},
        {"a removed end code", "000100\tHELLO\n",
         "1:1: error: the block at 000100 must end with {FF}, as it does in the image\n"},
        {"an end code that is an argument byte", "000100\tHI{FC 01 FF}\n",
         "1:10: error: the block at 000100 must end with {FF}, as it does in the image: the {FF} "
         "at its end is an argument of the code here, {FC 01 FF}\n"},
        {"an end code that a code before it swallows", "000100\tHI{FC 01}{FF}\n",
         "1:10: error: the block at 000100 must end with {FF}, as it does in the image: the {FF} "
         "at its end is an argument of the code here, {FC 01 FF}\n"},
        {"... on the line before it", "000100\tHI{FD}\n\t{FF}\n",
         "1:10: error: the block at 000100 must end with {FF}, as it does in the image: the {FF} "
         "at its end is an argument of the code here, {FD FF}\n"},
        {"a code that is not whole at the block's end", "000114\tABC{FD}\n",
         "1:11: error: the block at 000114 ends inside a code: {FD} needs 1 more byte\n"},
        {"... on a continued line", "000114\tAB\n\tC{FD}\n",
         "2:3: error: the block at 000114 ends inside a code: {FD} needs 1 more byte\n"},
        {"... after a comment and a blank line", "000114\tAB\n# note\n \n\tC{FD}\n",
         "4:3: error: the block at 000114 ends inside a code: {FD} needs 1 more byte\n"},
        {"a 0xFC alone at the block's end", "000114\tABC{FC}\n",
         "1:11: error: the block at 000114 ends inside a code: {FC} needs 2 more bytes\n"},
        {"a block two bytes too long", "000118\tEFGHI{FF}\n",
         "1:1: error: the block at 000118 is 2 bytes over: its text takes 6 bytes, the block has "
         "4; it moves only with the 7 blocks from 000100 (line 1 on), which cannot move: the "
         "pointer word at 000048 points inside its code at 000125, which a move would leave "
         "behind\n"},
        {"an empty block that ends with the end code", "000118\t\n",
         "1:1: error: the block at 000118 must end with {FF}, as it does in the image\n"},
        {"a 0xFC cut short", "000100\tHI{FC 41}\n",
         "1:10: error: the block at 000100 ends inside a code: {FC 41} needs 1 more byte\n"},
        {"a block cut in the middle", "000110\tNOW{FF}\n",
         "1:1: error: the line at 000110 belongs to the block at 00010C, whose first line is not "
         "in the script: a block is put back whole, from its first line on\n"},
        {"... said once for the block", "00012C\t\xE3\x81\x82{FB}\n00012E\t {FF}\n",
         "1:1: error: the line at 00012C belongs to the block at 00012A, whose first line is not "
         "in the script: a block is put back whole, from its first line on\n"},
        {"an offset past every line", "3F1D00\tA\n",
         "1:1: error: no line of the view of the image starts at 3F1D00\n"},
        {"a character that no code shows", "000100\tHELLO W\xE2\x98\x83RLD{FF}\n",
         "1:15: error: no code shows as '\xE2\x98\x83' (U+2603) in velquor.tbl\n"},
        {"control characters, and a character past them",
         "000100\tHI\x01\x7F\xC2\x85\xC3\xA9{FF}\n",
         "1:10: error: no code shows as U+0001 in velquor.tbl\n"
         "1:11: error: no code shows as U+007F in velquor.tbl\n"
         "1:12: error: no code shows as U+0085 in velquor.tbl\n"
         "1:13: error: no code shows as '\xC3\xA9' (U+00E9) in velquor.tbl\n"},
        {"a letter that the table lacks", "000100\tHi{FF}\n",
         "1:9: error: no code shows as 'i' (U+0069) in velquor.tbl\n"},
        {"a code that is not whole, before a line that follows", "000100\tHI{FC}\n\t{FF}\n",
         "1:10: error: the block at 000100 ends inside a code: {FC FF} needs 1 more byte\n"},
        {"errors on two lines of a block", "000100\tH\xE2\x98\x83\n\t\xE2\x98\x83{FF}\n",
         "1:9: error: no code shows as '\xE2\x98\x83' (U+2603) in velquor.tbl\n"
         "2:2: error: no code shows as '\xE2\x98\x83' (U+2603) in velquor.tbl\n"},
        {"a character beyond the Basic Multilingual Plane", "000100\t\xF0\x9F\x98\x80{FF}\n",
         "1:8: error: no code shows as '\xF0\x9F\x98\x80' (U+1F600) in velquor.tbl\n"},
        {"bytes that are not UTF-8", "000100\tH\xE9{FF}\n",
         "1:9: error: the byte {E9} here is not UTF-8; the script is read as UTF-8\n"},
        {"three bytes that are no character: overlong, a surrogate, no continuation",
         "000100\t\xE0\x80\x80\xED\xA0\x80\xE3\x41\x41{FF}\n",
         "1:8: error: the byte {E0} here is not UTF-8; the script is read as UTF-8\n"
         "1:9: error: the byte {80} here is not UTF-8; the script is read as UTF-8\n"
         "1:10: error: the byte {80} here is not UTF-8; the script is read as UTF-8\n"
         "1:11: error: the byte {ED} here is not UTF-8; the script is read as UTF-8\n"
         "1:12: error: the byte {A0} here is not UTF-8; the script is read as UTF-8\n"
         "1:13: error: the byte {80} here is not UTF-8; the script is read as UTF-8\n"
         "1:14: error: the byte {E3} here is not UTF-8; the script is read as UTF-8\n"},
        {"a character cut at the line's end", "000100\tHI{FF}\xE3\x81\n",
         "1:14: error: the byte {E3} here is not UTF-8; the script is read as UTF-8\n"
         "1:15: error: the byte {81} here is not UTF-8; the script is read as UTF-8\n"},
        {"malformed tags", "000100\t{}{4}{41 }{4G}{FF}\n",
         "1:8: error: '{}' is no tag: a tag is two-digit hex numbers, separated by single "
         "spaces, in braces, such as {FD 01}\n"
         "1:10: error: '{4}' is no tag: a tag is two-digit hex numbers, separated by single "
         "spaces, in braces, such as {FD 01}\n"
         "1:13: error: '{41 }' is no tag: a tag is two-digit hex numbers, separated by single "
         "spaces, in braces, such as {FD 01}\n"
         "1:18: error: '{4G}' is no tag: a tag is two-digit hex numbers, separated by single "
         "spaces, in braces, such as {FD 01}\n"},
        {"a tag whose first digit is no hex digit", "000100\t{G1}{FF}\n",
         "1:8: error: '{G1}' is no tag: a tag is two-digit hex numbers, separated by single "
         "spaces, in braces, such as {FD 01}\n"},
        {"lone braces", "000100\tH}I{FF\n",
         "1:9: error: a '}' with no '{' before it\n1:11: error: a '{' that no '}' closes\n"},
        {"an offset where no line starts", "000101\tELLO WORLD{FF}\n",
         "1:1: error: no line of the view of the image starts at 000101\n"},
        {"offsets out of order", "000110\tX\n00010C\tBYE{FE}NOW{FF}\n",
         "1:1: error: the line at 000110 belongs to the block at 00010C, whose first line is not "
         "in the script: a block is put back whole, from its first line on\n"
         "2:1: error: offsets must increase: 00010C comes after 000110 on line 1\n"},
        {"an offset given twice", "000100\tHI{FF}\n000100\tHI{FF}\n",
         "2:1: error: offsets must increase: 000100 comes after 000100 on line 1\n"},
        {"a tab turned into spaces", "000100    HI{FF}\n",
         "1:1: error: the offset 000100 is followed by spaces, not a tab: a line of text starts "
         "with the hex offset of its first code and a tab (an editor may have turned the tab "
         "into spaces)\n"},
        {"... but a word that is no offset is not one", "BEAD HI\tX{FF}\n",
         "1:1: error: 'BEAD HI' is not an offset: a line of text starts with the hex offset of "
         "its first code and a tab\n"},
        {"no offset", "HELLO\tWORLD{FF}\n",
         "1:1: error: 'HELLO' is not an offset: a line of text starts with the hex offset of its "
         "first code and a tab\n"},
        {"a continued line with nothing to continue", "\tHI{FF}\n\tHO\n000100\tHI{FF}\n",
         "1:1: error: a line that starts with a tab continues the line above it, but no line "
         "with an offset comes before it\n"},
        {"continued lines of a line with an error are not read", "000100\tHI{FF}\nX\tY\n\tZ\n",
         "2:1: error: 'X' is not an offset: a line of text starts with the hex offset of its "
         "first code and a tab\n"},
        {"a zero byte where a tag's digit stands", std::string("000100\t{\0E}{FF}\n", 15),
         "1:8: error: '{\\x00E}' is no tag: a tag is two-digit hex numbers, separated by single "
         "spaces, in braces, such as {FD 01}\n"},
        {"a zero byte before an offset",
         std::string("\0"
                     "000100\tHI{FF}\n",
                     15),
         "1:1: error: '\\x00000100' is not an offset: a line of text starts with the hex offset "
         "of its first code and a tab\n"},
        {"an escape sequence and a long field, quoted safely",
         "\x1B[31m" + std::string(60, 'Z') + "\tHI{FF}\n",
         "1:1: error: '\\x1B[31m" + std::string(35, 'Z') +
             "'... is not an offset: a line of text starts with the hex offset of its first code "
             "and a tab\n"},
        {"a lead byte with a continuation that is no character", "000100\t\xE3\xC0\x80{FF}\n",
         "1:8: error: the byte {E3} here is not UTF-8; the script is read as UTF-8\n"
         "1:9: error: the byte {C0} here is not UTF-8; the script is read as UTF-8\n"
         "1:10: error: the byte {80} here is not UTF-8; the script is read as UTF-8\n"},
        {"a Latin-1 byte alone", "000100\tH\xB0I{FF}\n",
         "1:9: error: the byte {B0} here is not UTF-8; the script is read as UTF-8\n"},
        {"two braces that nothing closes", "000100\t{{\n",
         "1:8: error: a '{' that no '}' closes\n1:9: error: a '{' that no '}' closes\n"},
        {"hex digits in braces, not in pairs", "000100\t{FD0AB}{FF}\n",
         "1:8: error: '{FD0AB}' is no tag: a tag is two-digit hex numbers, separated by single "
         "spaces, in braces, such as {FD 01}\n"},
        {"... or no hex digits", "000100\t{FDxx}{FF}\n",
         "1:8: error: '{FDxx}' is no tag: a tag is two-digit hex numbers, separated by single "
         "spaces, in braces, such as {FD 01}\n"},
        {"nine hex digits", "123456789\tX\n",
         "1:1: error: '123456789' is not an offset: a line of text starts with the hex offset of "
         "its first code and a tab\n"},
        {"... and spaces after them", "123456789  X\n",
         "1:1: error: '123456789  X' is not an offset: a line of text starts with the hex offset "
         "of "
         "its first code and a tab\n"},
        {"hex digits, then a letter", "12G45 X\n",
         "1:1: error: '12G45 X' is not an offset: a line of text starts with the hex offset of "
         "its first code and a tab\n"},
        {"only hex digits, no tab", "ABCDEF0123\n",
         "1:1: error: 'ABCDEF0123' is not an offset: a line of text starts with the hex offset of "
         "its first code and a tab\n"},
        {"a line left out of a block whose text is wrong",
         "00012A\t\xE2\x98\x83{FA}\n00012E\t {FF}\n",
         "1:8: error: no code shows as '\xE2\x98\x83' (U+2603) in velquor.tbl\n"},
        {"a change to a block a word points into", "000124\tQ{FC 41 43}\n000128\tR{FF}\n",
         "1:1: error: the block at 000124 stays as it is: the pointer word at 000048 points "
         "inside its code at 000125\n"},
    };
    // Each case must print exactly the listed messages, in order, and report at least one error.
    // Because insert builds the image only on zero errors, the result must be "".
    for (const auto &c : cases) {
        const test_result r = insert(image, table, c.script, S, E);
        EXPECT_EQ(messages(r), c.said) << c.name;
        EXPECT_GT(r.errors, 0u) << c.name;
        EXPECT_EQ(r.image, "") << c.name;
    }
}

// A block that holds a code that the image's end cuts short stays as it is.
TEST(Insert, ABlockCutByTheImagesEndStays) {
    // The image ends at 0x108, inside the {FD 01 33} code, so the last block holds a code cut
    // short by the image's end.
    std::string image(0x100, '\0');
    image += "AB\xFF"
             "CD\xFD\x01\x33";
    const std::string table = small_table();
    const std::string view = view_of(image, table, S, E);
    // The view still shows the cut code as one tag and then notes where the image ends.
    EXPECT_NE(view.find("000103\tCD{FD 01 33}\n# the image ends at offset 000108\n"),
              std::string::npos)
        << view;
    expect_identity(image, table, S, E, 0xFF, "the cut block");
    // Any change to that block is refused with an error. Only the view's own text for it is
    // accepted.
    const test_result r = insert(image, table, "000103\tDC{FD 01 33}\n", S, E);
    EXPECT_EQ(messages(r), "1:1: error: the block at 000103 holds a code that the image's end "
                           "cuts short, so it stays as it is: write it as the view does\n");
    // A block at the image's end whose new text the image's end would cut.
    std::string whole(0x100, '\0');
    // This image ends at 0x105, right after "CD", so a new {FD} at the block's end would need a
    // byte the image does not have.
    whole += "AB\xFF"
             "CD";
    // The error falls at column 9, where {FD} starts after "C".
    const test_result cut = insert(whole, table, "000103\tC{FD}\n", S, E);
    EXPECT_EQ(messages(cut),
              "1:9: error: the block at 000103 ends inside a code: {FD} needs 1 more byte\n");
}

// A code at the end of one block must not reach into the next: the game
// would read the two as one.
TEST(Insert, ABlockMustNotReachIntoTheNext) {
    std::string image(0x100, '\0');
    // Three words pointing at 0x102 form a table, so 0x102 becomes a line start. The loop comment
    // notes that a single word there is not taken.
    for (size_t at = 0x40; at < 0x4C; at += 4) { // a table: a word alone there is not taken
        view_images::put_word(image, at, CARTRIDGE_ADDRESS + 0x102);
    }
    // A broken name form at the end of the first block, whose look-ahead
    // byte is the second block's second byte.
    image += "\xFD\x01"
             "AB\xFF";
    const std::string table = small_table();
    // The view splits the bytes into a block {FD 01} at 0x100 and a block AB{FF} at 0x102.
    EXPECT_NE(view_of(image, table, S, E)
                  .find("000100\t{FD 01}\n# pointers at 000040, 000044, 000048\n000102\tAB{FF}\n"),
              std::string::npos);
    // Per the comment above, the {FD} code's look-ahead byte is the second block's second byte.
    // Writing {05} there changes how far the code at 0x100 reaches, so block 0x102 would no longer
    // start on a code.
    const test_result r = insert(image, table, "000102\tA{05}{FF}\n", S, E);
    EXPECT_EQ(messages(r), "1:1: error: the block at 000102 would no longer start at a code: the "
                           "last code of the block at 000100 now reaches into it\n");
    // Said on the first line of the block whose code reaches on, where the
    // script has it.
    const test_result both = insert(image, table, "000100\t{FD 01}\n000102\tA{05}{FF}\n", S, E);
    EXPECT_EQ(messages(both), "1:1: error: the block at 000102 would no longer start at a code: "
                              "the last code of the block at 000100 now reaches into it\n");
    const test_result later = insert(image, table, "# one\n# two\n000102\tA{05}{FF}\n", S, E);
    EXPECT_EQ(later.messages.at(0).line, 3u);

    // A block that ends inside a code throws the next blocks' starts off
    // too, one after another, though the script leaves them alone: that
    // follows from the one error, which is all that is said.
    std::string chain(0x100, '\0');
    // The words point at 0x100, 0x103 and 0x107, which is 0x100 + 3*2 + 1. That gives three
    // blocks: 01 02 03, then 01 FC FC 02, then 03 FF.
    for (uint32_t i = 0; i < 3; i++) {
        view_images::put_word(chain, 0x40 + 4 * i, CARTRIDGE_ADDRESS + 0x100 + 3 * i + (i > 1));
    }
    chain += "\x01\x02\x03"
             "\x01\xFC\xFC\x02"
             "\x03\xFF";
    // The {FC} at column 16 needs two more bytes than block 0x100 holds. Only that one error is
    // reported, even though it would also shift the starts of the blocks after it.
    const test_result cut = insert(chain, table, "000100\t{01}{02}{FC}\n", S, E);
    EXPECT_EQ(messages(cut),
              "1:16: error: the block at 000100 ends inside a code: {FC} needs 2 more bytes\n");
}

// The end code decides which blocks may shrink.
TEST(Insert, TheEndCodeIsTheOneGiven) {
    const std::string image = small_image(), table = small_table();
    // With 0xFE, the block at 0x100 runs on to the line after BYE{FE}.
    const test_result r = insert(image, table, "000100\tHELLO{FE}\n", S, E, 0xFE);
    // With 0xFE as the end code, block 0x100 runs from HELLO through BYE{FE}, 16 bytes. The 6-byte
    // text leaves room 10.
    ASSERT_EQ(r.errors, 0u) << messages(r);
    // The fill uses the given end code. HELLO is followed by the written 0xFE and then ten more
    // 0xFE of fill, making 11 in the 16 bytes.
    EXPECT_EQ(r.image.substr(0x100, 16), "HELLO\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE\xFE");
    EXPECT_EQ(r.room, 10u);
    // With 0xFF, block 0x100 ends at 0x10B with 0xFF in the image, so HELLO{FE} lacks the end code
    // it must keep.
    const test_result ff = insert(image, table, "000100\tHELLO{FE}\n", S, E, 0xFF);
    EXPECT_EQ(messages(ff),
              "1:1: error: the block at 000100 must end with {FF}, as it does in the image\n");
}

// The count of errors is the program's to cut; every one is here.
// A table of full-width letters, as an English translator may meet it:
// what was typed in ASCII is named with its full-width form and code, and
// --fold-ascii reads it as that, but never a character a code shows as
// itself. Tags typed the wrong way get a word on what was meant.
TEST(Insert, HintsForWhatWasMeant) {
    ASSERT_TRUE(CONVERTERS_READY);
    // The table is all zeros except the entries below, so no code shows as an ASCII letter except
    // Z.
    std::string table(512, '\0');
    table.replace(2 * 0x41, 2, "\x82\x60"); // A, full-width
    table.replace(2 * 0x42, 2, "\x82\x61"); // B, full-width
    table.replace(2 * 0x20, 2, "\x81\x40"); // the full-width space
    table.replace(2 * 0x21, 2, "\x81\x49"); // !, full-width
    // Only the first byte of code 0x10 is set to 'Z', leaving its second byte zero. Z therefore
    // shows as itself here, while 0x11 holds the full-width Z.
    table.replace(2 * 0x10, 1, "Z");        // Z as itself ...
    table.replace(2 * 0x11, 2, "\x82\x79"); // ... and full-width
    std::string image(S, '\0');
    // The single block is twelve 0x10 codes and 0xFF, 13 bytes in all. The image is then padded
    // with zeros to E + 1.
    image += std::string(12, '\x10') + "\xFF";
    image.resize(E + 1, '\0');
    // Both strings are spliced into the expected messages: the fold hint after a suggestion, and
    // the tag rule after a quoted tag.
    const std::string hint = "? --fold-ascii reads such characters as their full-width forms";
    const std::string not_a_tag = " is no tag: a tag is two-digit hex numbers, separated by "
                                  "single spaces, in braces, such as {FD 01}";
    const struct {
        const char *name;
        std::string script;
        bool fold;
        std::string said, bytes; // the messages, or the block's new bytes
    } cases[] = {
        {"letters in ASCII", "000100\tA B!c{FF}\n", false,
         "1:8: error: no code shows as 'A' (U+0041) in velquor.tbl: did you mean '\xEF\xBC\xA1' "
         "(code 41)" +
             hint +
             "\n1:9: error: no code shows as ' ' (U+0020) in velquor.tbl: did you mean "
             "'\xE3\x80\x80' (code 20)" +
             hint +
             "\n1:10: error: no code shows as 'B' (U+0042) in velquor.tbl: did you mean "
             "'\xEF\xBC\xA2' (code 42)" +
             hint +
             "\n1:11: error: no code shows as '!' (U+0021) in velquor.tbl: did you mean "
             "'\xEF\xBC\x81' (code 21)" +
             hint + "\n1:12: error: no code shows as 'c' (U+0063) in velquor.tbl\n",
         ""},
        {"... read as their full-width forms", "000100\tA B!Z{FF}\n", true, "",
         "\x41\x20\x42\x21\x10\xFF"},
        {"... but not one that no code shows in either form", "000100\tAc{FF}\n", true,
         "1:9: error: no code shows as 'c' (U+0063) in velquor.tbl\n", ""},
        {"full-width braces",
         "000100\t\xEF\xBD\x9B"
         "FF\xEF\xBD\x9D\n",
         false,
         "1:8: error: no code shows as '\xEF\xBD\x9B' (U+FF5B) in velquor.tbl: a tag is written "
         "in ASCII braces, { and }\n1:9: error: no code shows as 'F' (U+0046) in velquor.tbl\n"
         "1:10: error: no code shows as 'F' (U+0046) in velquor.tbl\n1:11: error: no code shows "
         "as '\xEF\xBD\x9D' (U+FF5D) in velquor.tbl: a tag is written in ASCII braces, { and }\n",
         ""},
        {"a tag without its spaces", "000100\t{FD0A}{ff}\n", false,
         "1:8: error: '{FD0A}'" + not_a_tag + ": write {FD 0A}\n", ""},
        {"... of three bytes, in lower case", "000100\t{fc0102}{FF}\n", false,
         "1:8: error: '{fc0102}'" + not_a_tag + ": write {fc 01 02}\n", ""},
        {"an odd count of digits is no such tag", "000100\t{FD0}{FF}\n", false,
         "1:8: error: '{FD0}'" + not_a_tag + "\n", ""},
    };
    for (const auto &c : cases) {
        // The fold flag is passed through to insert_request on each case. No free list or pointer
        // list is given.
        const test_result r = insert(image, table, c.script, S, E, 0xFF, nullptr, nullptr, c.fold);
        EXPECT_EQ(messages(r), c.said) << c.name;
        // A case that expects no messages also expects bytes. The block gets its new bytes, and
        // 0xFF fills the rest up to S + 13.
        if (c.said.empty()) {
            std::string expected = image;
            expected.replace(S, c.bytes.size(), c.bytes);
            // For example, the fold case writes 41 20 42 21 10 FF, six bytes, so 0xFF fills the
            // other seven. The 0x10 shows that ASCII Z matched code 0x10 as itself and was not
            // folded to 0x11.
            std::fill(expected.begin() + S + static_cast<long>(c.bytes.size()),
                      expected.begin() + S + 13, '\xFF');
            EXPECT_TRUE(r.image == expected) << c.name;
        }
    }
}

// The last line of a block that does not end with the end code, left out,
// is warned of too: only an end code written on an earlier line excuses it.
TEST(Insert, ALastLineLeftOutOfABlockWithoutTheEndCode) {
    std::string image(S, '\0');
    // The word at 0x40 points at 0x100, and the two at 0x44 and 0x48 point at 0x105. Those two
    // form a table, which makes 0x105 a line start.
    for (uint32_t at = 0x40; at < 0x4C; at += 4) { // a table: two words to the second line
        view_images::put_word(image, at, CARTRIDGE_ADDRESS + (at == 0x40 ? 0x100 : 0x105));
    }
    // Bytes run 0x100 to 0x107. The lines are AB{FA} at 0x100, CD at 0x103 and EF{FF} at 0x105,
    // and the block at 0x100 ends before 0x105 without the end code.
    image += "AB\xFA"
             "CD"
             "EF\xFF";
    image.resize(E + 1, '\0');
    // Leaving out 0x103's line is only a warning here. The {FA} written on the earlier line does
    // not excuse it, because that is not the end code.
    const test_result r = insert(image, small_table(), "000100\tAB{FA}\n", S, E);
    EXPECT_NE(messages(r).find("1:1: warning: the view's line at 000103 is missing after this "
                               "line, and its codes with it"),
              std::string::npos)
        << messages(r);
}

TEST(Insert, EveryErrorIsCounted) {
    std::string script;
    // The first line is accepted. Each of the 249 repeats gives one "offsets must increase" error,
    // since its offset is not above the one before.
    for (int i = 0; i < 250; i++) {
        script += "000100\tHI{FF}\n";
    }
    const test_result r = insert(small_image(), small_table(), script, S, E);
    // errors counts all 249 errors, even though not all of them are kept.
    EXPECT_EQ(r.errors, 249u);
    // The first hundred are kept, for printing.
    ASSERT_EQ(r.messages.size(), 100u);
    EXPECT_EQ(r.messages.front().line, 2u);
    EXPECT_EQ(r.messages.back().line, 101u);
}

} // namespace
