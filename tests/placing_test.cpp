// Text that outgrows its place: each case puts a script into a small image
// and checks the new image byte for byte against what the rules give (its
// changes written out by hand), or the errors that name what cannot move.
#include "insert.h"
#include "moved_report.h"
#include "placing.h"
#include "pointer_list.h"
#include "test_support.h"
#include "view_test_images.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Computed once when the file's statics are set up; each test asserts it first.
const bool CONVERTERS_READY = encoding_ready();

// S is also the start passed to find_pointers and to the request.
constexpr uint32_t S = 0x100; // the region's start

// The messages of the region, from S on:
//   100 AB{FF}            two words to one run
//   103 CD{FF}
//   106 EF{FF} GH{FF}     one run of two blocks
//   10C IJ | 10E KL{FF}   two runs joined: IJ does not end with the end code
//   111 MN{FF}, 114 MN{FF}
//   117 O{FC 50 51}{FF}   a word points inside the 0xFC,
//   11C R{FF}             and this block is of the same run
//   11E UV                the region's last group, with no end code
const std::string REGION = "AB\xFF"
                           "CD\xFF"
                           "EF\xFFGH\xFF"
                           "IJKL\xFF"
                           "MN\xFFMN\xFF"
                           "O\xFC\x50\x51\xFFR\xFF"
                           "UV";
// The last byte is inclusive: REGION is 32 bytes, so E is 0x11F, the end that the free-range
// messages name.
const uint32_t E = S + static_cast<uint32_t>(REGION.size()) - 1;

// The words of a table at 0x40, stride 4, in order: their targets.
const std::vector<uint32_t> TABLE = {0x100, 0x100, 0x103, 0x106, 0x10C, 0x10E,
                                     0x111, 0x114, 0x117, 0x119, 0x11E};

// The image: the table's words, the region, zeros up to `size`; and the
// other words (offset, target) where they are given.
std::string image_of(const std::vector<uint32_t> &targets,
                     const std::vector<std::pair<uint32_t, uint32_t>> &others = {},
                     size_t size = 0x300) {
    // The image is zeros outside the region and the words, so a free range there holds one
    // repeated value. Table word k goes at 0x40 + 4k and holds CARTRIDGE_ADDRESS plus its target,
    // so TABLE[2], at 0x48, aims at 0x103.
    std::string image(size, '\0');
    image.replace(S, REGION.size(), REGION);
    for (size_t k = 0; k < targets.size(); k++) {
        view_images::put_word(image, 0x40 + 4 * k, CARTRIDGE_ADDRESS + targets[k]);
    }
    for (const auto &w : others) {
        view_images::put_word(image, w.first, CARTRIDGE_ADDRESS + w.second);
    }
    image.resize(size);
    return image;
}

// The bytes of a pointer word aimed at offset, as the patches expect them wherever a word is
// rewritten.
std::string word(uint32_t offset) {
    return testing_support::word_to(offset);
}

// The outcome of one insert_script call, with the image the caller would write and all messages
// joined into one string for comparison.
struct run_result {
    insert_result result;
    std::string image; // the new image: the image changed in place, and the tail
    std::vector<std::string> range_problems;
    std::string said; // every message, "LINE:COLUMN: error: TEXT" a line
};

run_result run(const std::string &image, const std::string &script,
               const std::vector<free_range> *free, const char *list_text = nullptr,
               uint32_t end = E) {
    // Each slot takes two bytes of the letters table in turn, bytes 2i and 2i+1 going into slot i,
    // and its third byte stays 0.
    unsigned char slots[CHAR_TABLE_ENTRIES][3] = {};
    const std::string t = testing_support::letters_table();
    for (size_t i = 0; i < CHAR_TABLE_BYTES; i++) {
        slots[i / 2][i % 2] = static_cast<unsigned char>(t[i]);
    }
    pointer_list list;
    // Without list text, find_pointers gets no list, so words that the rule takes alone stay
    // unconfirmed. The check on list.errors below requires any given list to parse cleanly of
    // errors.
    if (list_text != nullptr) {
        read_pointer_list(list_text, strlen(list_text), &list);
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.data());
    pointer_finding finding;
    find_pointers({bytes, image.size(), S, end, 0xFF, list_text != nullptr ? &list : nullptr},
                  &finding);
    EXPECT_EQ(list.errors, 0u);
    // "velquor.tbl" is the name the errors use for the table, as in "no code shows as ... in
    // velquor.tbl".
    const insert_request request{slots, "velquor.tbl", 0xFF, S, end, &finding, free};
    run_result r;
    // Free ranges are checked only when some are named. A null free stands for none named, which
    // gives the "no free space was named" errors.
    if (free != nullptr) {
        r.range_problems = free_range_problems(request, bytes, image.size());
    }
    // insert_script reads the original bytes and writes into a copy of the same size. Anything
    // placed past the end comes back in result.tail and is appended.
    std::string copy = image;
    insert_script(request, bytes, reinterpret_cast<unsigned char *>(&copy[0]), copy.size(),
                  script.data(), script.size(), &r.result);
    r.image = copy + r.result.tail;
    // Every message, warnings included, ends with "\n", so an empty said means the run reported
    // nothing.
    for (const insert_message &m : r.result.messages) {
        r.said += std::to_string(m.line) + ":" + std::to_string(m.column) +
                  (m.error ? ": error: " : ": warning: ") + m.text + "\n";
    }
    return r;
}

using patches = std::vector<std::pair<uint32_t, std::string>>;

// Changes are applied in order. A change that reaches past the end first extends the image with
// 0xFF, as the placing does: a 6-byte change at 0x310 of a 0x300-byte image leaves 0x300 to 0x30F
// as 0xFF.
std::string patched(std::string image, const patches &changes) {
    for (const auto &c : changes) {
        if (c.first + c.second.size() > image.size()) {
            image.resize(c.first + c.second.size(), '\xFF');
        }
        image.replace(c.first, c.second.size(), c.second);
    }
    return image;
}

// Its 256 bytes are zeros in image_of's image, a single repeated value, so the range is accepted.
const std::vector<free_range> FREE = {{0x200, 0x2FF}};

TEST(Placing, GroupsThatMoveGoWhereTheRulesSay) {
    ASSERT_TRUE(CONVERTERS_READY);
    const std::string base = image_of(TABLE);
    // changes lists only what differs from base. For the group at 0x103 that grows to CDEFG{FF},
    // six bytes over a block of three, the text goes to 0x200, the table word at 0x48 is
    // rewritten, and the old bytes stay. In the first-fit case the range at 0x200 is tried first
    // although it is named second. The group at 0x100 needs 8 bytes and fills 0x200 to 0x207, so
    // the 6 bytes of 0x103 go to 0x280 and the 5 bytes of 0x111 follow at 0x286.
    struct {
        const char *name;
        std::string script;
        std::vector<free_range> free;
        patches changes;
        std::string said;
    } cases[] = {
        {"a group that fits in place", "000103\tC{FF}\n", FREE, {{0x103, "C\xFF\xFF"}}, ""},
        {"a group that grows and moves",
         "000103\tCDEFG{FF}\n",
         FREE,
         {{0x200, "CDEFG\xFF"}, {0x48, word(0x200)}},
         ""},
        {"two pointer words to one run",
         "000100\tABCD{FF}\n",
         FREE,
         {{0x200, "ABCD\xFF"}, {0x40, word(0x200)}, {0x44, word(0x200)}},
         ""},
        {"a run of two blocks, both in the script",
         "000106\tEFX{FF}\n000109\tGHY{FF}\n",
         FREE,
         {{0x200, "EFX\xFFGHY\xFF"}, {0x4C, word(0x200)}},
         ""},
        {"a block of a moved group left out of the script keeps its bytes",
         "000106\tEFX{FF}\n",
         FREE,
         {{0x200, "EFX\xFFGH\xFF"}, {0x4C, word(0x200)}},
         ""},
        {"two runs joined into a group, each word rewritten",
         "00010C\tIJX\n00010E\tKL{FF}\n",
         FREE,
         {{0x200, "IJXKL\xFF"}, {0x50, word(0x200)}, {0x54, word(0x203)}},
         ""},
        {"two identical growing groups, stored once",
         "000111\tMNOP{FF}\n000114\tMNOP{FF}\n",
         FREE,
         {{0x200, "MNOP\xFF"}, {0x58, word(0x200)}, {0x5C, word(0x200)}},
         ""},
        {"groups go first fit, in order of offset, with no fill",
         "000100\tABCDEFG{FF}\n000103\tCDEFG{FF}\n000111\tMNOP{FF}\n",
         {{0x280, 0x2FF}, {0x200, 0x207}},
         {{0x200, "ABCDEFG\xFF"},
          {0x280, "CDEFG\xFFMNOP\xFF"},
          {0x40, word(0x200)},
          {0x44, word(0x200)},
          {0x48, word(0x280)},
          {0x58, word(0x286)}},
         ""},
        {"a range past the image's end: the image grows, its tail FF",
         "000103\tCDEFG{FF}\n",
         {{0x310, 0x3FF}},
         {{0x300, std::string(0x10, '\xFF')}, {0x310, "CDEFG\xFF"}, {0x48, word(0x310)}},
         ""},
        {"a pointer into a code of the group",
         "000117\tOO{FC 50 51}\n00011B\t{FF}\n",
         FREE,
         {},
         "1:1: error: the block at 000117 stays as it is: the pointer word at 000064 points "
         "inside its code at 000118\n"},
        {"a pointer into a code of another block of the group",
         "00011C\tRST{FF}\n",
         FREE,
         {},
         "1:1: error: the block at 00011C is 2 bytes over: its text takes 4 bytes, the block has "
         "2; it moves only with the 2 blocks from 000117 (line 1 on), which cannot move: the "
         "pointer word at 000064 points inside its code at 000118, which a move would leave "
         "behind\n"},
        {"the region's last group, which does not end with the end code",
         "00011E\tUVW\n",
         FREE,
         {},
         "1:1: error: the block at 00011E does not end with {FF}, so in place it keeps its 2 "
         "bytes: its text takes 3, 1 over; it cannot move: it is the region's last group, and "
         "it does not end with {FF}\n"},
        {"a block with an error, in a group that moves, is an error alone",
         "000106\tEFX{FF}\n000109\tG\xE2\x98\x83{FF}\n",
         FREE,
         {},
         "2:9: error: no code shows as '\xE2\x98\x83' (U+2603) in velquor.tbl\n"},
        {"a block that fits, in a group that cannot move, is not named",
         "000106\tEFX{FF}\n000109\tG{FF}\n",
         {},
         {},
         "1:1: error: the block at 000106 is 1 byte over: its text takes 4 bytes, the block has "
         "3; it moves only with the 2 blocks from 000106 (line 1 on), which cannot move: no free "
         "space was named (--free START-END names some)\n"},
        {"no free space named",
         "000103\tCDEFG{FF}\n",
         {},
         {},
         "1:1: error: the block at 000103 is 3 bytes over: its text takes 6 bytes, the block has "
         "3; it cannot move: no free space was named (--free START-END names some)\n"},
        {"free space runs out: every group that finds no room is named",
         "000100\tABCDE{FF}\n000103\tCDEFG{FF}\n000106\tEFGHIJ{FF}\n",
         {{0x200, 0x205}},
         {},
         "2:1: error: the group at 000103 must move and needs 6 bytes of free space; the largest "
         "room left in the free ranges is 0 bytes\n"
         "3:1: error: the group at 000106 must move and needs 10 bytes of free space; the "
         "largest room left in the free ranges is 0 bytes\n"},
    };
    // When free space runs out, 0x200 to 0x205 holds 6 bytes and the group at 0x100 takes all of
    // them. That leaves 0 bytes for 0x103, which needs 6, and for 0x106, which needs 10:
    // EFGHIJ{FF} plus GH{FF}.
    for (const auto &c : cases) {
        // An empty free in a case means none named, which is passed as null rather than as an
        // empty list.
        const bool named = !c.free.empty();
        const run_result r = run(base, c.script, named ? &c.free : nullptr);
        EXPECT_EQ(r.said, c.said) << c.name;
        // Every case's ranges are valid, so any message comes from placing and not from the range
        // check.
        EXPECT_TRUE(r.range_problems.empty()) << c.name;
        // The image is compared only when nothing was reported; when there are errors, only the
        // error count is checked.
        if (c.said.empty()) {
            EXPECT_EQ(r.result.internal_error, "") << c.name;
            EXPECT_TRUE(r.image == patched(base, c.changes)) << c.name;
        } else {
            EXPECT_GT(r.result.errors, 0u) << c.name;
        }
    }
}

TEST(Placing, TheSumsAndTheRowsOfTheReport) {
    ASSERT_TRUE(CONVERTERS_READY);
    // 0x10C and 0x10E join into one group, and the groups at 0x111 and 0x114 are given the same
    // new text.
    const run_result r =
        run(image_of(TABLE), "00010C\tIJX\n00010E\tKL{FF}\n000111\tMNOP{FF}\n000114\tMNOP{FF}\n",
            &FREE);
    ASSERT_EQ(r.said, "");
    const std::vector<moved_row> &rows = r.result.moved;
    // There are three rows for four blocks: one row per moved group, in order of old offset, with
    // the joined group at 0x10C first.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].old_offset, 0x10Cu);
    // The old length of 5 is IJKL{FF}; the new text, IJX followed by KL{FF}, is 6.
    EXPECT_EQ(rows[0].old_length, 5u);
    EXPECT_EQ(rows[0].new_offset, 0x200u);
    EXPECT_EQ(rows[0].new_length, 6u);
    EXPECT_EQ(rows[0].words, (std::vector<uint32_t>{0x50, 0x54}));
    EXPECT_FALSE(rows[0].shared);
    EXPECT_EQ(rows[2].old_offset, 0x114u);
    // The group at 0x114 is stored once, at its twin's new offset, and its row names the group
    // whose bytes it shares.
    EXPECT_EQ(rows[2].new_offset, rows[1].new_offset);
    EXPECT_TRUE(rows[2].shared);
    EXPECT_EQ(rows[2].same_as, 0x111u);
    // placed counts the bytes written to free space, 6 + 5. The second MNOP{FF}, 5 bytes, counts
    // as saved instead, and free_left is what remains of FREE's 256 bytes.
    EXPECT_EQ(r.result.placed, 11u);
    EXPECT_EQ(r.result.saved, 5u);
    EXPECT_EQ(r.result.free_left, 0x100u - 11);
    // grew is zero because FREE lies inside the 0x300-byte image.
    EXPECT_EQ(r.result.grew, 0u);
    // Three blocks moved, none changed in place; the rest stayed.
    EXPECT_EQ(r.result.changed, 0u);
    EXPECT_EQ(r.result.stayed, 11u - 4);
}

TEST(Placing, WordsThatTheRuleTakesAloneAreRewrittenOnlyWhenTheListConfirmsThem) {
    ASSERT_TRUE(CONVERTERS_READY);
    // The table's word to 103 points to 100 instead; a word alone at 1F0
    // points to 103, and one at the odd offset 1F5 that only the list takes.
    std::vector<uint32_t> targets = TABLE;
    // With TABLE[2] aimed at 0x100, no table word points to 0x103, so only the word at 0x1F0 could
    // start a run there.
    targets[2] = 0x100;
    const std::string image = image_of(targets, {{0x1F0, 0x103}, {0x1F5, 0x103}});
    const std::string script = "000103\tCDEFG{FF}\n";
    const std::vector<free_range> free = {{0x200, 0x2FF}};
    // Without a list, the word at 0x1F0 is unconfirmed, so the block cannot move and is reported
    // as an error.
    const run_result alone = run(image, script, &free);
    EXPECT_EQ(alone.said,
              "1:1: error: the block at 000103 is 3 bytes over: its text takes 6 bytes, the block "
              "has 3; it cannot move: the pointer word at 0001F0 to 000103 was taken alone, and "
              "such a word is not rewritten unless the list confirms it: +0001F0 in the pointer "
              "list if it is a pointer, -0001F0 if it is not\n");
    // Confirming both words lets the group move. The word at 0x1F5 is rewritten only because the
    // list names it.
    const run_result confirmed = run(image, script, &free, "+1F0\n+1F5\n");
    ASSERT_EQ(confirmed.said, "");
    EXPECT_TRUE(confirmed.image ==
                patched(image, {{0x200, "CDEFG\xFF"}, {0x1F0, word(0x200)}, {0x1F5, word(0x200)}}));
    // Refused, the word starts no run: the block is read on to from 100,
    // and moves with it.
    const run_result refused = run(image, script, &free, "-1F0\n");
    ASSERT_EQ(refused.said, "");
    // AB{FF} and CDEFG{FF} move together to 0x200, so all three table words now aim there, while
    // the words at 0x1F0 and 0x1F5, neither of them taken, keep their bytes.
    EXPECT_TRUE(refused.image == patched(image, {{0x200, "AB\xFF"
                                                         "CDEFG\xFF"},
                                                 {0x40, word(0x200)},
                                                 {0x44, word(0x200)},
                                                 {0x48, word(0x200)}}));
}

TEST(Placing, TheRegionsStartWithNoWordCannotMove) {
    ASSERT_TRUE(CONVERTERS_READY);
    std::vector<uint32_t> targets = TABLE;
    // Both words that aimed at 0x100 now aim at 0x103, so nothing points to the region's start.
    targets[0] = targets[1] = 0x103;
    const run_result r = run(image_of(targets), "000100\tABC{FF}\n", &FREE);
    EXPECT_EQ(r.said, "1:1: error: the block at 000100 is 1 byte over: its text takes 4 bytes, the "
                      "block has 3; it cannot move: no taken pointer word points to its start, "
                      "000100, so nothing would lead the game to it\n");
}

TEST(Placing, AnUneditedViewWithFreeSpaceChangesNothing) {
    ASSERT_TRUE(CONVERTERS_READY);
    const std::string image = image_of(TABLE);
    // There is one script line for every block, each with the text it already holds, so every
    // block fits where it is and nothing moves even though free space is named.
    const std::string script = "000100\tAB{FF}\n000103\tCD{FF}\n000106\tEF{FF}\n000109\tGH{FF}\n"
                               "00010C\tIJ\n00010E\tKL{FF}\n000111\tMN{FF}\n000114\tMN{FF}\n"
                               "000117\tO{FC 50 51}\n00011B\t{FF}\n00011C\tR{FF}\n"
                               "00011E\tUV\n";
    const run_result r = run(image, script, &FREE);
    ASSERT_EQ(r.said, "");
    EXPECT_TRUE(r.image == image);
    EXPECT_TRUE(r.result.moved.empty());
}

// A code of a moved block is checked where the block went, with the bytes
// that follow it there.
TEST(Placing, TheCodesOfAMovedGroupAreChecked) {
    ASSERT_TRUE(CONVERTERS_READY);
    // EFXY is four bytes in a block of three, so its group must move, and the end code is still
    // required of it.
    const run_result r = run(image_of(TABLE), "000106\tEFXY\n000109\tGH{FF}\n", &FREE);
    EXPECT_EQ(r.said, "1:1: error: the block at 000106 must end with {FF}, as it does in the "
                      "image\n");
    // IJX{FC} ends the block on a code that needs two bytes after it. The column is 11, because
    // "{" follows the seven characters of "00010C\t" and then IJX.
    const run_result cut = run(image_of(TABLE), "00010C\tIJX{FC}\n00010E\tKL{FF}\n", &FREE);
    EXPECT_EQ(cut.said, "1:11: error: the block at 00010C ends inside a code: {FC} needs 2 more "
                        "bytes\n");
}

TEST(Placing, FreeRangesThatAreWrongAreNamedBeforeAnyPlacing) {
    ASSERT_TRUE(CONVERTERS_READY);
    // The two bytes at 0x280 and 0x290 put data inside parts of FREE, so only ranges that avoid
    // them are good.
    std::string image = image_of(TABLE);
    image[0x280] = 0x12;
    image[0x290] = 0x34;
    const std::string script = "000103\tC{FF}\n";
    struct {
        const char *name;
        std::vector<free_range> free;
        std::string said;
    } cases[] = {
        {"a range in the region",
         {{0x110, 0x1FF}},
         "free space 000110-0001FF overlaps the message region, 000100-00011F with its last "
         "code"},
        {"a range that ends at the region's start",
         {{0x90, 0x100}},
         "free space 000090-000100 overlaps the message region, 000100-00011F with its last "
         "code"},
        {"overlapping ranges",
         {{0x200, 0x20F}, {0x20F, 0x21F}},
         "free space 00020F-00021F overlaps free space 000200-00020F"},
        {"a range over a taken word",
         {{0x66, 0x7F}},
         "free space 000066-00007F holds the pointer word at 000064, which is taken"},
        {"a range that ends on a taken word's first byte",
         {{0x30, 0x40}},
         "free space 000030-000040 holds the pointer word at 000040, which is taken"},
        {"a range that starts on a taken word's last byte",
         {{0x67, 0x7F}},
         "free space 000067-00007F holds the pointer word at 000064, which is taken"},
        {"a range that holds data, said once",
         {{0x200, 0x2FF}},
         "free space 000200-0002FF holds other bytes at 000280: free space must hold one "
         "repeated value, such as FF"},
        {"a range whose last byte differs",
         {{0x200, 0x280}},
         "free space 000200-000280 holds other bytes at 000280: free space must hold one "
         "repeated value, such as FF"},
    };
    for (const auto &c : cases) {
        const run_result r = run(image, script, &c.free);
        // Each range is reported once. 0x66 to 0x7F also covers the word at 0x68 but is named for
        // the word at 0x64, which spans 0x64 to 0x67. 0x200 to 0x2FF holds data at both 0x280 and
        // 0x290 but names only 0x280.
        ASSERT_EQ(r.range_problems.size(), 1u) << c.name;
        EXPECT_EQ(r.range_problems[0], c.said) << c.name;
    }
    // One repeated value, whatever it is, and a range just past a word.
    const std::vector<free_range> good = {{0x291, 0x2FF}, {0x6C, 0x7F}, {0x120, 0x1FF}, {0, 0x3F}};
    // 0x291 starts just after the data at 0x290; 0x6C just after the last table word, which spans
    // 0x68 to 0x6B; 0x120 just after E; and the range 0 to 0x3F ends just before the first word.
    EXPECT_TRUE(run(image, script, &good).range_problems.empty());
    std::string ff = image;
    // A range of 0xFF bytes is accepted just as one of zeros is.
    ff.replace(0x200, 0x80, std::string(0x80, '\xFF'));
    const std::vector<free_range> all_ff = {{0x200, 0x27F}};
    EXPECT_TRUE(run(ff, script, &all_ff).range_problems.empty());
}

TEST(Placing, AnImageThatEndsInsideTheRegionDoesNotGrow) {
    ASSERT_TRUE(CONVERTERS_READY);
    // The image stops at 0x118, before E at 0x11F.
    const std::string image = image_of(TABLE).substr(0, 0x118);
    const std::vector<free_range> past = {{0x200, 0x2FF}};
    const run_result r = run(image, "000103\tCDEFG{FF}\n", &past);
    ASSERT_EQ(r.range_problems.size(), 1u);
    EXPECT_EQ(r.range_problems[0],
              "free space 000200-0002FF reaches past the image's end, at 000118, but the image "
              "ends inside the message region, which growing it would change");
    // An image that holds the region whole may grow from its very end.
    const std::string whole = image_of(TABLE).substr(0, E + 1);
    // E + 1 is 0x120, the image's length, so the range starts right at the end and the text is
    // placed wholly past it.
    const std::vector<free_range> after = {{E + 1, E + 0x10}};
    const run_result grown = run(whole, "000103\tCDEFG{FF}\n", &after);
    EXPECT_TRUE(grown.range_problems.empty());
    ASSERT_EQ(grown.said, "");
    EXPECT_TRUE(grown.image == patched(whole, {{E + 1, "CDEFG\xFF"}, {0x48, word(E + 1)}}));
    // grew counts the 6 bytes of CDEFG{FF} added past the end.
    EXPECT_EQ(grown.result.grew, 6u);
}

// The check of the new image, made to fail through its seam: a byte flipped
// anywhere that the placing wrote, or anywhere that it did not, is found.
TEST(Placing, TheCheckOfTheNewImageFindsAFlippedByte) {
    ASSERT_TRUE(CONVERTERS_READY);
    const std::string image = image_of(TABLE);
    // The block at 0x100 is changed in place, with A{FF} written into its three bytes, and the one
    // at 0x103 moves to 0x200. The new image therefore has bytes outside the changes, in a changed
    // block, in a rewritten word and in moved text.
    const std::string script = "000100\tA{FF}\n000103\tCDEFG{FF}\n";
    struct {
        uint64_t offset;
        const char *said;
    } cases[] = {
        {0x10, "the byte at 000010 changed, outside everything the script changes"},
        {0x150, "the byte at 000150 changed, outside everything the script changes"},
        {0x100, "the block at 000100 does not hold its new text"},
        {0x102, "the block at 000100 does not hold its new text"},
        {0x49, "the pointer word at 000048 does not hold 08000200"},
        {0x202, "the text moved to 000200 is not there"},
    };
    for (const auto &c : cases) {
        // Set back to UINT64_MAX after each run, the value these tests use for no flip, so the
        // next case and the plain run after the loop see none.
        set_new_image_fault(c.offset);
        const run_result r = run(image, script, &FREE);
        set_new_image_fault(UINT64_MAX);
        // The flip never shows as a script message; it is reported only through internal_error.
        EXPECT_EQ(r.said, "") << c.offset;
        EXPECT_EQ(r.result.internal_error, c.said) << c.offset;
    }
    EXPECT_EQ(run(image, script, &FREE).result.internal_error, "");
    // A byte of text placed past the image's end.
    const std::vector<free_range> past = {{0x300, 0x3FF}};
    // With free space at 0x300, the moved text lies wholly in the tail, and 0x302 is its third
    // byte.
    set_new_image_fault(0x302);
    const run_result tail = run(image, script, &past);
    set_new_image_fault(UINT64_MAX);
    EXPECT_EQ(tail.result.internal_error, "the text moved to 000300 is not there");
}

} // namespace

namespace {

// The report reads back as it was written, and every way its text can be
// wrong is an error on its line.
TEST(MovedReport, ReadsBackWhatItWrites) {
    // The second row shares the first's new offset and names 0x145D92. The third row has no words
    // and a new offset of seven hex digits.
    moved_report report;
    report.original_crc = 0x1A2B3C4D;
    report.new_crc = 0x99AA0F12;
    report.rows = {{0x145D92, 47, 0x2000, 65, {0x1000, 0x1004}, false, 0, 0},
                   {0x145DC1, 47, 0x2000, 65, {0x1008}, true, 0x145D92, 0},
                   {0x145E00, 3, 0x1000000, 5, {}, false, 0, 0}};
    const std::string text = moved_report_text(report);
    // Offsets are written as at least six upper-case hex digits, so 0x2000 is 002000 and 0x1000000
    // is 1000000. A shared row's last field is "same as" and an offset; any other row leaves it
    // empty.
    EXPECT_EQ(text, "# text that dadivurorezud-insert moved out of its place\n"
                    "# original image CRC-32: 1A2B3C4D\n"
                    "# new image CRC-32: 99AA0F12\n"
                    "old offset\told length\tnew offset\tnew length\tpointer words\tstored\n"
                    "145D92\t47\t002000\t65\t001000,001004\t\n"
                    "145DC1\t47\t002000\t65\t001008\tsame as 145D92\n"
                    "145E00\t3\t1000000\t5\t\t\n");
    moved_report back;
    std::vector<file_message> problems;
    read_moved_report(text.data(), text.size(), &back, problems);
    // The text after << is built only on failure, so problems[0] is read only when problems is not
    // empty.
    ASSERT_TRUE(problems.empty()) << problems[0].text;
    EXPECT_EQ(back.original_crc, report.original_crc);
    EXPECT_EQ(back.new_crc, report.new_crc);
    ASSERT_EQ(back.rows.size(), 3u);
    for (size_t k = 0; k < 3; k++) {
        const moved_row &a = report.rows[k], &b = back.rows[k];
        EXPECT_EQ(b.old_offset, a.old_offset) << k;
        EXPECT_EQ(b.old_length, a.old_length) << k;
        EXPECT_EQ(b.new_offset, a.new_offset) << k;
        EXPECT_EQ(b.new_length, a.new_length) << k;
        EXPECT_EQ(b.shared, a.shared) << k;
        EXPECT_EQ(b.same_as, a.same_as) << k;
        EXPECT_EQ(b.line, 5 + k) << k;
    }
    EXPECT_EQ(back.rows[0].words, report.rows[0].words);
    // Blank lines and comments between the rows are skipped.
    std::string spaced = text;
    spaced.insert(spaced.find("145DC1"), "\n# a note\n");
    // back and problems are reused here. Having three rows afterwards shows that reading replaces
    // the rows rather than adding to them.
    read_moved_report(spaced.data(), spaced.size(), &back, problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(back.rows.size(), 3u);
    // An empty field of words is none, not a word.
    EXPECT_TRUE(back.rows[2].words.empty());
}

TEST(MovedReport, WrongTextIsAnErrorOnItsLine) {
    const std::string head = "# original image CRC-32: 1A2B3C4D\n# new image CRC-32: 99AA0F12\n"
                             "old offset\told length\tnew offset\tnew length\tpointer words\t"
                             "stored\n";
    const std::string columns =
        "old offset\told length\tnew offset\tnew length\tpointer words\tstored";
    // Columns count from 1. The CRC-32 digits follow "# original image CRC-32: ", 25 characters,
    // so they start at 26. In a row, "145D92\t47\t002000\t" is 17 characters, so the new length
    // starts at 18, the words at 21, and the stored field after "001000\t" at 28. A nine-digit
    // length ends at 26, so after an empty words field the stored field starts at 29.
    struct {
        const char *name;
        std::string text;
        std::string said; // LINE:COLUMN: TEXT
    } cases[] = {
        {"a CRC-32 of seven digits", "# original image CRC-32: 1A2B3C4\n",
         "1:26: '1A2B3C4' is not a CRC-32: eight hex digits"},
        {"a new CRC-32 that is no hex", "# new image CRC-32: 1A2B3C4G\n",
         "1:21: '1A2B3C4G' is not a CRC-32: eight hex digits"},
        {"no line that names the columns", "# original image CRC-32: 1A2B3C4D\n145D92\t1\n",
         "2:1: a report names its columns first: " + columns},
        {"no CRC-32 lines", columns + "\n",
         "1:1: this is not a report of dadivurorezud-insert: it has no line '# new image "
         "CRC-32: ...'"},
        {"no CRC-32 of the original", "# new image CRC-32: 99AA0F12\n" + columns + "\n",
         "1:1: this is not a report of dadivurorezud-insert: it has no line '# original image "
         "CRC-32: ...'"},
        {"no columns", "# original image CRC-32: 1A2B3C4D\n# new image CRC-32: 99AA0F12\n",
         "1:1: this is not a report of dadivurorezud-insert: it has no line '" + columns + "...'"},
        {"five fields", head + "145D92\t47\t002000\t65\t001000\n",
         "4:1: a row has six fields, separated by tabs: " + columns},
        {"an offset that is no hex", head + "145D9X\t47\t002000\t65\t001000\t\n",
         "4:1: '145D9X' is not a hex offset"},
        {"a length that is no count", head + "145D92\t4x\t002000\t65\t001000\t\n",
         "4:8: '4x' is not a count"},
        {"no length", head + "145D92\t\t002000\t65\t001000\t\n", "4:8: '' is not a count"},
        {"columns of the right length, wrongly named",
         "# original image CRC-32: 1A2B3C4D\nOLD offset\told length\tnew offset\tnew "
         "length\tpointer words\tstored\n",
         "2:1: a report names its columns first: " + columns},
        {"a length of ten digits", head + "145D92\t47\t002000\t1234567890\t001000\t\n",
         "4:18: '1234567890' is not a count"},
        {"a word that is no hex", head + "145D92\t47\t002000\t65\t001000,1004Z\t\n",
         "4:28: '1004Z' is not the hex offset of a pointer word"},
        {"a stored field that says something else", head + "145D92\t47\t002000\t65\t001000\tsame\n",
         "4:28: 'same' is not 'same as' and the offset of a group"},
        {"same as no offset", head + "145D92\t47\t002000\t65\t001000\tsame as x\n",
         "4:28: 'same as x' is not 'same as' and the offset of a group"},
        {"... after no words", head + "145D92\t47\t002000\t65\t\tsame as x\n",
         "4:22: 'same as x' is not 'same as' and the offset of a group"},
        {"a length of nine digits, the most", head + "145D92\t47\t002000\t123456789\t\tx\n",
         "4:29: 'x' is not 'same as' and the offset of a group"},
        {"rows out of order",
         head + "145D92\t47\t002000\t65\t001000\t\n145D00\t3\t002041\t4\t001004\t\n",
         "5:1: the rows must go in order of old offset"},
    };
    for (const auto &c : cases) {
        moved_report report;
        std::vector<file_message> problems;
        read_moved_report(c.text.data(), c.text.size(), &report, problems);
        // Each wrong text gives exactly one problem, and that problem is an error, not a warning.
        ASSERT_EQ(problems.size(), 1u) << c.name;
        EXPECT_TRUE(problems[0].error) << c.name;
        EXPECT_EQ(std::to_string(problems[0].line) + ":" + std::to_string(problems[0].column) +
                      ": " + problems[0].text,
                  c.said)
            << c.name;
    }
}

} // namespace
