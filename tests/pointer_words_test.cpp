// Which words are pointer words: the rule on candidates, the translator's
// list and what it can get wrong, the checksum that records the list, and
// the header lines that hold a script to the settings it was made with.
#include "crc32.h"
#include "header_checks.h"
#include "input_file.h"
#include "messages.h"
#include "pointer_list.h"
#include "pointer_words.h"
#include "script_header.h"
#include "test_support.h"
#include "view_test_images.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The fixture region, 0x201 to 0x300; its last code, a 0xFC, takes the two
// bytes after it. By offset:
//   201 A  202 B  203 {FE}                   a line that ends no message
//   204 C  205 D  206 {FF}
//   207 E  208 {FC 01 02}  20B F  20C {FF}   a message; 209, 20A in a code
//   20D G  20E {FD 08}  210 {FF}             20F in a code
//   211 H ... 2FF H  300 {FC 01 02}          the region ends after 302
const uint32_t S = 0x201, E = 0x300;

std::string fixture(size_t size = 0x400) {
    std::string image(size, '\0');
    std::string region = "AB\xFE"
                         "CD\xFF"
                         "E\xFC\x01\x02"
                         "F\xFF"
                         "G\xFD\x08\xFF";
    region += std::string(0x300 - 0x211, 'H') + "\xFC\x01\x02";
    image.replace(S, region.size(), region);
    return image;
}

void put(std::string &image, uint32_t at, uint32_t target) {
    view_images::put_word(image, at, CARTRIDGE_ADDRESS + target);
}

struct judged {
    pointer_finding finding;
    pointer_list list;
};

// The rule, and the list when `entries` is given, on an image.
void judge(const std::string &image, const char *entries, judged *j, uint32_t start = S,
           uint32_t end = E, unsigned char end_code = 0xFF) {
    if (entries != nullptr) {
        j->list.given = true;
        j->list.name = "list.txt";
        read_pointer_list(entries, strlen(entries), &j->list);
    }
    find_pointers({reinterpret_cast<const unsigned char *>(image.data()), image.size(), start, end,
                   end_code, entries != nullptr ? &j->list : nullptr},
                  &j->finding);
}

const found_word *word_at(const pointer_finding &f, uint32_t at) {
    for (const found_word &w : f.words) {
        if (w.at == at) {
            return &w;
        }
    }
    return nullptr;
}

// What the list says, as the programs print it after the file's name.
std::string said(const pointer_list &list) {
    std::string text;
    for (const file_message &m : list.messages) {
        text += std::to_string(m.line) + ":" + std::to_string(m.column) + ": " +
                (m.error ? "error: " : "warning: ") + m.text + "\n";
    }
    return text;
}

constexpr int NO_WORD = -1; // not a candidate at all

// Words at given offsets to given targets, and what the rule makes of each.
TEST(PointerWords, TheRuleTakesTablesAndMessageStarts) {
    struct planted {
        uint32_t at, target;
        int status;     // a word_status, or NO_WORD
        int place = -1; // a target_place, where it matters
    };
    const struct {
        const char *name;
        std::vector<planted> words;
    } cases[] = {
        {"alone onto the region's start", {{0x40, 0x201, WORD_ALONE, ONTO_MESSAGE_START}}},
        {"alone onto the code after an end code", {{0x40, 0x207, WORD_ALONE}}},
        {"alone into the middle of a line", {{0x40, 0x202, WORD_NOT_TAKEN, INTO_LINE}}},
        {"alone onto the code after a line end that is not the end code",
         {{0x40, 0x204, WORD_NOT_TAKEN, ONTO_LINE}}},
        {"alone onto a 0xFD in the middle of a line", {{0x40, 0x20E, WORD_NOT_TAKEN, INTO_LINE}}},
        {"alone into a 0xFC", {{0x40, 0x209, WORD_NOT_TAKEN, INTO_CODE}}},
        {"alone into a 0xFD", {{0x40, 0x20F, WORD_NOT_TAKEN, INTO_CODE}}},
        {"three at stride 4, into lines and codes",
         {{0x40, 0x202, WORD_IN_TABLE},
          {0x44, 0x209, WORD_IN_TABLE},
          {0x48, 0x204, WORD_IN_TABLE}}},
        {"three at stride 44",
         {{0x40, 0x202, WORD_IN_TABLE},
          {0x6C, 0x202, WORD_IN_TABLE},
          {0x98, 0x203, WORD_IN_TABLE}}},
        {"three at stride 64",
         {{0x40, 0x202, WORD_IN_TABLE},
          {0x80, 0x202, WORD_IN_TABLE},
          {0xC0, 0x203, WORD_IN_TABLE}}},
        {"three at stride 68 are no table",
         {{0x40, 0x202, WORD_NOT_TAKEN},
          {0x84, 0x202, WORD_NOT_TAKEN},
          {0xC8, 0x203, WORD_NOT_TAKEN}}},
        {"two at one stride are no table",
         {{0x40, 0x202, WORD_NOT_TAKEN}, {0x44, 0x203, WORD_NOT_TAKEN}}},
        {"three at mixed strides are no table",
         {{0x40, 0x202, WORD_NOT_TAKEN},
          {0x44, 0x202, WORD_NOT_TAKEN},
          {0x4C, 0x203, WORD_NOT_TAKEN}}},
        {"a table's member onto a message's start counts as in the table",
         {{0x40, 0x201, WORD_IN_TABLE},
          {0x44, 0x207, WORD_IN_TABLE},
          {0x48, 0x20D, WORD_IN_TABLE}}},
        {"a row of five at stride 12, and a word among them in no row",
         {{0x40, 0x202, WORD_IN_TABLE},
          {0x4C, 0x202, WORD_IN_TABLE},
          {0x58, 0x202, WORD_IN_TABLE},
          {0x64, 0x202, WORD_IN_TABLE},
          {0x70, 0x202, WORD_IN_TABLE},
          {0x44, 0x203, WORD_NOT_TAKEN}}},
        {"the last of three in a row", // found from a-2d and a-d
         {{0x1F0 - 0x80, 0x202, WORD_IN_TABLE},
          {0x1F0 - 0x40, 0x202, WORD_IN_TABLE},
          {0x1F0, 0x202, WORD_IN_TABLE}}},
        {"a word that ends one byte before the region", {{0x1FC, 0x201, WORD_ALONE}}},
        {"a word that reaches into the region", {{0x200, 0x201, NO_WORD}}},
        {"a word one byte after the region and its last code's bytes",
         {{0x304, 0x211, WORD_ALONE}}},
        {"a word on the last code's argument bytes", {{0x300, 0x211, NO_WORD}}},
        {"a word to the last code's argument bytes", {{0x40, 0x301, WORD_NOT_TAKEN, INTO_CODE}}},
        {"a word to past the last code", {{0x40, 0x303, NO_WORD}}},
        {"a word to before the region", {{0x40, 0x200, NO_WORD}}},
        {"an unaligned word", {{0x41, 0x201, NO_WORD}}},
        {"the image's last word", {{0x3FC, 0x201, WORD_ALONE}}},
        {"a table across the region does not stand in a row", // 0x1FC, 0x304 are 0x108 apart
         {{0x1FC, 0x202, WORD_NOT_TAKEN}, {0x304, 0x202, WORD_NOT_TAKEN}}},
    };
    for (const auto &c : cases) {
        std::string image = fixture();
        for (const planted &p : c.words) {
            put(image, p.at, p.target);
        }
        judged j;
        judge(image, nullptr, &j);
        size_t taken = 0, words = 0;
        for (const planted &p : c.words) {
            const found_word *w = word_at(j.finding, p.at);
            if (p.status == NO_WORD) {
                EXPECT_EQ(w, nullptr) << c.name << ": " << std::hex << p.at;
                continue;
            }
            words++;
            ASSERT_NE(w, nullptr) << c.name << ": " << std::hex << p.at;
            EXPECT_EQ(w->target, p.target) << c.name;
            EXPECT_EQ(w->status, p.status) << c.name << ": " << std::hex << p.at;
            if (p.place >= 0) {
                EXPECT_EQ(w->place, p.place) << c.name;
            }
            taken += p.status != WORD_NOT_TAKEN ? 1 : 0;
        }
        EXPECT_EQ(j.finding.words.size(), words) << c.name;
        EXPECT_EQ(j.finding.taken.size(), taken) << c.name;
        EXPECT_EQ(j.finding.counts.taken(), taken) << c.name;
        EXPECT_EQ(j.finding.counts.not_taken, words - taken) << c.name;
        for (const pointer_word &w : j.finding.taken) {
            EXPECT_EQ(w.alone, word_at(j.finding, w.at)->status == WORD_ALONE) << c.name;
        }
    }
}

// The end code decides which lines start messages.
TEST(PointerWords, TheEndCodeDecidesWhereMessagesStart) {
    std::string image = fixture();
    put(image, 0x40, 0x204); // after the {FE}
    put(image, 0x80, 0x207); // after the {FF}
    judged ff, fe;
    judge(image, nullptr, &ff);
    judge(image, nullptr, &fe, S, E, 0xFE);
    EXPECT_EQ(word_at(ff.finding, 0x40)->status, WORD_NOT_TAKEN);
    EXPECT_EQ(word_at(ff.finding, 0x80)->status, WORD_ALONE);
    EXPECT_EQ(word_at(fe.finding, 0x40)->status, WORD_ALONE);
    EXPECT_EQ(word_at(fe.finding, 0x80)->status, WORD_NOT_TAKEN);
}

// The taken words come in order of target, then of offset, as the view
// and the insert look them up.
TEST(PointerWords, TakenWordsAreInOrderOfTarget) {
    std::string image = fixture();
    put(image, 0x40, 0x20D);
    put(image, 0x44, 0x201);
    put(image, 0x48, 0x20D);
    put(image, 0x308, 0x201);
    judged j;
    judge(image, nullptr, &j);
    ASSERT_EQ(j.finding.taken.size(), 4u);
    const uint32_t order[][2] = {{0x44, 0x201}, {0x308, 0x201}, {0x40, 0x20D}, {0x48, 0x20D}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(j.finding.taken[i].at, order[i][0]) << i;
        EXPECT_EQ(j.finding.taken[i].target, order[i][1]) << i;
    }
    // The words not taken, for the view to list, in the same order.
    put(image, 0x80, 0x20B);
    put(image, 0x90, 0x202);
    judged more;
    judge(image, nullptr, &more);
    const std::vector<found_word> untaken = untaken_words(more.finding);
    ASSERT_EQ(untaken.size(), 2u);
    EXPECT_EQ(untaken[0].at, 0x90u);
    EXPECT_EQ(untaken[1].at, 0x80u);
}

// An image that ends before the region, or inside it: a word can point
// only to an offset that the image holds.
TEST(PointerWords, OnlyOffsetsThatTheImageHolds) {
    std::string image = fixture(0x400);
    put(image, 0x40, 0x201);
    const std::string before = image.substr(0, 0x200);
    judged none;
    judge(before, nullptr, &none);
    EXPECT_TRUE(none.finding.words.empty());
    EXPECT_EQ(none.finding.region_end, S);
    // No region: its first offset after its last.
    judged no_region;
    judge(image, nullptr, &no_region, E, S);
    EXPECT_TRUE(no_region.finding.words.empty());
    EXPECT_EQ(no_region.finding.region_end, E);
    std::string cut = image.substr(0, 0x250);
    put(cut, 0x44, 0x250); // past the image's end
    put(cut, 0x48, 0x24F);
    judged j;
    judge(cut, nullptr, &j);
    EXPECT_EQ(j.finding.region_end, 0x250u);
    EXPECT_NE(word_at(j.finding, 0x40), nullptr);
    EXPECT_EQ(word_at(j.finding, 0x44), nullptr);
    EXPECT_NE(word_at(j.finding, 0x48), nullptr);
}

// The whole cartridge window: its last word is read, and the scan's fast
// path and its tail agree on words in every slot of a block of sixteen.
TEST(PointerWords, TheWholeCartridgeWindow) {
    std::string image = fixture(CARTRIDGE_WINDOW);
    put(image, CARTRIDGE_WINDOW - 4, 0x207);
    for (uint32_t slot = 0; slot < 16; slot++) {
        put(image, 0x10000 + 68 * slot, 0x211);
    }
    judged j;
    judge(image, "+1FFFFFE\n", &j);
    const found_word *last = word_at(j.finding, CARTRIDGE_WINDOW - 4);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->status, WORD_ALONE);
    EXPECT_EQ(j.finding.counts.alone, 17u);
    // A word past the window: of a larger image, only the window is read.
    EXPECT_EQ(said(j.list), "1:1: error: the word at 1FFFFFE reaches past the cartridge window, "
                            "at 2000000\n");
}

// The list: entries, comments, the forms of an offset, and its errors at
// their lines and columns.
TEST(PointerList, EntriesAndErrorsOnTheirLines) {
    const struct {
        const char *name;
        std::string text;
        std::vector<std::pair<uint32_t, bool>> entries; // offset, +
        std::string said;
    } cases[] = {
        {"entries, blanks, comments and the forms of an offset",
         "+100\n  -0x2a  # a comment\n# a line of comment\n\n\t+0XfF\t\n-DeadBeef\n",
         {{0x2A, false}, {0xFF, true}, {0x100, true}, {0xDEADBEEF, false}},
         ""},
        {"a byte-order mark, CR LF and CR line ends, no line end at the end",
         "\xEF\xBB\xBF+10\r\n+20\r+30",
         {{0x10, true}, {0x20, true}, {0x30, true}},
         ""},
        {"malformed entries",
         "+\n40\n*40\n+4G\n+0x\n  +1 2\n+123456789\n- 40\n",
         {},
         "1:1: error: '+' is no entry: an entry is +OFFSET to take the word at that offset, or "
         "-OFFSET to refuse it, with the offset in hex\n"
         "2:1: error: '40' is no entry: an entry is +OFFSET to take the word at that offset, or "
         "-OFFSET to refuse it, with the offset in hex\n"
         "3:1: error: '*40' is no entry: an entry is +OFFSET to take the word at that offset, or "
         "-OFFSET to refuse it, with the offset in hex\n"
         "4:1: error: '+4G' is no entry: an entry is +OFFSET to take the word at that offset, or "
         "-OFFSET to refuse it, with the offset in hex\n"
         "5:1: error: '+0x' is no entry: an entry is +OFFSET to take the word at that offset, or "
         "-OFFSET to refuse it, with the offset in hex\n"
         "6:3: error: '+1 2' is no entry: an entry is +OFFSET to take the word at that offset, or "
         "-OFFSET to refuse it, with the offset in hex\n"
         "7:1: error: '+123456789' is no entry: an entry is +OFFSET to take the word at that "
         "offset, or -OFFSET to refuse it, with the offset in hex\n"
         "8:1: error: '- 40' is no entry: an entry is +OFFSET to take the word at that offset, or "
         "-OFFSET to refuse it, with the offset in hex\n"},
        {"a byte that is not ASCII, in a comment too",
         "+40\n+44 # caf\xC3\xA9\n+48 #\x80\n",
         {{0x40, true}},
         "2:10: error: the byte 0xC3 is not ASCII: a pointer list is ASCII text\n"
         "3:6: error: the byte 0x80 is not ASCII: a pointer list is ASCII text\n"},
        {"an offset named twice, and both ways",
         "+40\n+0x40\n-44\n+44\n",
         {{0x40, true}, {0x44, false}},
         "2:1: error: the offset 000040 is named twice: line 1 names it +000040\n"
         "4:1: error: the offset 000044 is named both ways: line 3 names it -000044\n"},
        {"control characters are quoted safely",
         "+4\x1b[2J\n",
         {},
         "1:1: error: '+4\\x1B[2J' is no entry: an entry is +OFFSET to take the word at that "
         "offset, or -OFFSET to refuse it, with the offset in hex\n"},
    };
    for (const auto &c : cases) {
        pointer_list list;
        read_pointer_list(c.text.data(), c.text.size(), &list);
        EXPECT_EQ(said(list), c.said) << c.name;
        EXPECT_EQ(list.errors, static_cast<size_t>(std::count(c.said.begin(), c.said.end(), '\n')))
            << c.name;
        ASSERT_EQ(list.entries.size(), c.entries.size()) << c.name;
        for (size_t i = 0; i < c.entries.size(); i++) {
            EXPECT_EQ(list.entries[i].at, c.entries[i].first) << c.name << " " << i;
            EXPECT_EQ(list.entries[i].add, c.entries[i].second) << c.name << " " << i;
        }
    }
}

// The image of the list's cases: a table at 0x40, a lone word onto a
// message's start at 0x80, one into a line at 0x90, an unaligned word at
// 0xA1, two words that share a byte at 0xD1 (unaligned) and 0xD4 (aligned,
// into a code, not taken), and a word that holds no pointer at 0xB0.
std::string list_image() {
    std::string image = fixture();
    put(image, 0x40, 0x202);
    put(image, 0x44, 0x209);
    put(image, 0x48, 0x207);
    put(image, 0x80, 0x207);
    put(image, 0x90, 0x202);
    put(image, 0xA1, 0x204);
    put(image, 0xD1, 0x202); // 02 02 00 08
    put(image, 0xD4, 0x208); // 08 02 00 08: its first byte is the last of the word at 0xD1
    put(image, 0xB0, 0x12345);
    put(image, 0x3F4, 0x303); // just past the region
    return image;
}

// What the list does to the words, and its errors on the image.
TEST(PointerList, AddsAndRefusesWords) {
    const std::string image = list_image();
    const struct {
        const char *name;
        const char *text;
        std::vector<std::pair<uint32_t, int>> words; // offset, status; -1 for none
        pointer_counts counts;
        std::string said;
    } cases[] = {
        {"no entries", "# none\n", {{0x80, WORD_ALONE}, {0xA1, -1}}, {3, 1, 0, 0, 2}, ""},
        {"+ takes an unaligned word", "+A1\n", {{0xA1, WORD_FROM_LIST}}, {3, 1, 1, 0, 2}, ""},
        {"+ confirms a lone word", "+80\n", {{0x80, WORD_FROM_LIST}}, {3, 0, 1, 0, 2}, ""},
        {"+ takes a word the rule does not",
         "+90\n",
         {{0x90, WORD_FROM_LIST}},
         {3, 1, 1, 0, 1},
         ""},
        {"- refuses a word of a table, which still counts as a neighbour",
         "-44\n",
         {{0x40, WORD_IN_TABLE}, {0x44, WORD_REFUSED}, {0x48, WORD_IN_TABLE}},
         {2, 1, 0, 1, 2},
         ""},
        {"- on a word not taken is a warning",
         "-90\n",
         {{0x90, WORD_NOT_TAKEN}},
         {3, 1, 0, 0, 2},
         "1:1: warning: the word at 000090 is not taken (alone, into the middle of a line), so "
         "there is nothing to refuse\n"},
        {"- on a word that is no candidate",
         "\n-B0\n",
         {},
         {3, 1, 0, 0, 1},
         "2:1: error: the word at 0000B0 does not look like a pointer word (an aligned word "
         "outside the message region that holds 08000000 + an offset of it), so there is nothing "
         "to refuse\n"},
        {"+ on a word that holds no pointer",
         "+B0\n",
         {},
         {3, 1, 0, 0, 1},
         "1:1: error: the word at 0000B0 holds 08012345, which is not 08000000 + an offset of "
         "the message region (08000201-08000302)\n"},
        {"+ on a word in the region, and on the last code's bytes",
         "+1FE\n+300\n",
         {},
         {3, 1, 0, 0, 1},
         "1:1: error: the word at 0001FE lies in the message region, 000201-000302: a pointer "
         "word lies outside it\n"
         "2:1: error: the word at 000300 lies in the message region, 000201-000302: a pointer "
         "word lies outside it\n"},
        {"+ on a word to the byte after the region's last code",
         "+3F4\n",
         {},
         {3, 1, 0, 0, 2},
         "1:1: error: the word at 0003F4 holds 08000303, which is not 08000000 + an offset of "
         "the message region (08000201-08000302)\n"},
        {"+ on a word after the region that holds no pointer",
         "+3F0\n",
         {},
         {3, 1, 0, 0, 2},
         "1:1: error: the word at 0003F0 holds 00000000, which is not 08000000 + an offset of "
         "the message region (08000201-08000302)\n"},
        {"+ on a word past the image's end",
         "+3FD\n",
         {},
         {3, 1, 0, 0, 1},
         "1:1: error: the word at 0003FD reaches past the image's end, at 000400\n"},
        {"+ on two words that share a byte",
         "+D1\n  +D4\n",
         {{0xD1, WORD_FROM_LIST}, {0xD4, WORD_FROM_LIST}},
         {3, 1, 2, 0, 1},
         "2:3: error: the word at 0000D4 shares bytes with the word at 0000D1, which is taken "
         "too\n"},
    };
    for (const auto &c : cases) {
        judged j;
        judge(image, c.text, &j);
        EXPECT_EQ(said(j.list), c.said) << c.name;
        for (const auto &w : c.words) {
            const found_word *found = word_at(j.finding, w.first);
            if (w.second < 0) {
                EXPECT_EQ(found, nullptr) << c.name;
                continue;
            }
            ASSERT_NE(found, nullptr) << c.name << ": " << std::hex << w.first;
            EXPECT_EQ(found->status, w.second) << c.name << ": " << std::hex << w.first;
        }
        if (j.list.errors == 0) {
            const pointer_counts &n = j.finding.counts;
            EXPECT_EQ(n.in_tables, c.counts.in_tables) << c.name;
            EXPECT_EQ(n.alone, c.counts.alone) << c.name;
            EXPECT_EQ(n.from_list, c.counts.from_list) << c.name;
            EXPECT_EQ(n.refused, c.counts.refused) << c.name;
            EXPECT_EQ(n.not_taken, c.counts.not_taken) << c.name;
            for (const pointer_word &w : j.finding.taken) {
                EXPECT_EQ(w.alone, word_at(j.finding, w.at)->status == WORD_ALONE) << c.name;
            }
        }
    }
}

// A word that the list adds may share no byte with a word taken by the
// rule either: the error is on the list's line.
TEST(PointerList, AWordItAddsOverlapsATable) {
    std::string image = list_image();
    put(image, 0xD8, 0x202); // with 0xD4 and 0xDC, a table at stride 4
    put(image, 0xDC, 0x202);
    put(image, 0x3F9, 0x202); // unaligned, after every candidate
    for (const char *entries : {"+D1\n", "+D1\n+3F9\n"}) {
        judged j;
        judge(image, entries, &j);
        EXPECT_EQ(said(j.list), "1:1: error: the word at 0000D1 shares bytes with the word at "
                                "0000D4, which is taken too\n")
            << entries;
    }
    judged at_the_end;
    judge(image, "+3F9\n", &at_the_end);
    EXPECT_EQ(said(at_the_end.list), "");
    EXPECT_EQ(word_at(at_the_end.finding, 0x3F9)->status, WORD_FROM_LIST);
}

// The CRC-32 of the list is over the entries that take effect, each as its
// sign and eight digits, in order of offset: not over the file's text.
TEST(PointerList, ItsChecksumIsOverTheEntriesThatTakeEffect) {
    const std::string image = list_image();
    judged a, b, none;
    judge(image, "-90\n+80\n-44\n+A1\n", &a);
    judge(image, "# the same words, written otherwise\n+0xa1\n\n-0x44\r\n+080 # lone\n", &b);
    judge(image, "-90\n", &none);
    const std::string effective = "-00000044\n+00000080\n+000000A1\n";
    EXPECT_EQ(a.finding.list_crc, ::crc32(0, reinterpret_cast<const Bytef *>(effective.data()),
                                          static_cast<uInt>(effective.size())));
    EXPECT_EQ(b.finding.list_crc, a.finding.list_crc);
    EXPECT_EQ(none.finding.list_crc, 0u); // the CRC-32 of nothing
}

// The CRC-32 is the common one: zlib's, on random bytes of every length
// and in pieces.
TEST(Crc32, IsZlibs) {
    EXPECT_EQ(crc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(crc32_text(0x0A1B2C3Du), "0A1B2C3D");
    std::mt19937 rng(2701);
    for (int round = 0; round < 200; round++) {
        const std::string bytes = testing_support::random_bytes(rng, rng() % 700);
        const auto *data = reinterpret_cast<const Bytef *>(bytes.data());
        const uint32_t expected = ::crc32(0, data, static_cast<uInt>(bytes.size()));
        EXPECT_EQ(crc32(0, bytes.data(), bytes.size()), expected) << bytes.size();
        const size_t cut = bytes.empty() ? 0 : rng() % bytes.size();
        EXPECT_EQ(crc32(crc32(0, bytes.data(), cut), bytes.data() + cut, bytes.size() - cut),
                  expected)
            << bytes.size() << " cut at " << cut;
    }
}

// What the header records, and what is wrong with its lines.
TEST(ScriptHeader, ReadsWhatTheViewRecords) {
    const struct {
        const char *name;
        std::string text;
        size_t end_line;
        unsigned char end_code;
        size_t list_line;
        bool list_given;
        uint32_t crc;
        std::string said;
    } cases[] = {
        {"as the view writes them",
         "# image: a.gba\n# end code: FE\n# pointer list: my list.txt, CRC-32 0A1b2C3D\n"
         "000100\tA\n",
         2, 0xFE, 3, true, 0x0A1B2C3D, ""},
        {"none, a byte-order mark, CR LF, blanks",
         "\xEF\xBB\xBF# end code:   fa \r\n\r\n# pointer list: none\r\n", 1, 0xFA, 3, false, 0, ""},
        {"no header lines", "# image: a.gba\n000100\tA\n", 0, 0, 0, false, 0, ""},
        {"tabs around the value", "# end code:\tFB\t\n# pointer list:\tnone\t\n", 1, 0xFB, 2, false,
         0, ""},
        {"a header of two bytes", "#\n", 0, 0, 0, false, 0, ""},
        {"no value", "# end code:\n", 0, 0, 0, false, 0,
         "1:1: error: '# end code:' is no end code line: it is '# end code: XX', where XX is FA, "
         "FB, FE or FF\n"},
        {"an empty script", "", 0, 0, 0, false, 0, ""},
        {"lines after the first line with an offset are text", "000100\tA\n# end code: FX\n", 0, 0,
         0, false, 0, ""},
        {"malformed lines",
         "# end code: FC\n# end code: F\n# pointer list: list.txt\n"
         "# pointer list: list.txt, CRC-32 123\n# pointer list: , CRC-32 12345678\n"
         "# pointer list: x, CRC-32 1234567G\n",
         0, 0, 0, false, 0,
         "1:1: error: '# end code: FC' is no end code line: it is '# end code: XX', where XX is "
         "FA, FB, FE or FF\n"
         "2:1: error: '# end code: F' is no end code line: it is '# end code: XX', where XX is FA, "
         "FB, FE or FF\n"
         "3:1: error: '# pointer list: list.txt' is no pointer list line: it is '# pointer list: "
         "none', or '# pointer list: NAME, CRC-32 XXXXXXXX' with eight hex digits\n"
         "4:1: error: '# pointer list: list.txt, CRC-32 123' is no pointer list line: it is '# "
         "pointer list: none', or '# pointer list: NAME, CRC-32 XXXXXXXX' with eight hex digits\n"
         "5:1: error: '# pointer list: , CRC-32 12345678' is no pointer list line: it is '# "
         "pointer list: none', or '# pointer list: NAME, CRC-32 XXXXXXXX' with eight hex "
         "digits\n"
         "6:1: error: '# pointer list: x, CRC-32 1234567G' is no pointer list line: it is '# "
         "pointer list: none', or '# pointer list: NAME, CRC-32 XXXXXXXX' with eight hex "
         "digits\n"},
        {"repeated lines",
         "# end code: FF\n# pointer list: none\n# end code: FF\n# pointer list: none\n", 1, 0xFF, 2,
         false, 0,
         "3:1: error: a second '# end code:' line: the first is on line 1\n"
         "4:1: error: a second '# pointer list:' line: the first is on line 2\n"},
    };
    for (const auto &c : cases) {
        script_header h;
        std::vector<file_message> messages;
        read_script_header(c.text.data(), c.text.size(), &h, messages);
        pointer_list as_list;
        as_list.messages = messages;
        EXPECT_EQ(said(as_list), c.said) << c.name;
        EXPECT_EQ(h.end_code_line, c.end_line) << c.name;
        if (c.end_line != 0) {
            EXPECT_EQ(h.end_code, c.end_code) << c.name;
        }
        EXPECT_EQ(h.list_line, c.list_line) << c.name;
        EXPECT_EQ(h.list_given, c.list_given) << c.name;
        EXPECT_EQ(h.list_crc, c.crc) << c.name;
    }
    // A view of moved text: the first such line is the one the insert names.
    const std::string moved = "# image: new.gba\n# moved text from moved.tsv\n# end code: FF\n"
                              "# moved text from other.tsv\n000100\tA\n";
    script_header h;
    std::vector<file_message> messages;
    read_script_header(moved.data(), moved.size(), &h, messages);
    EXPECT_EQ(h.moved_line, 2u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(moved_text_comment("my \x01report.tsv"), "# moved text from my \\x01report.tsv");
}

// The insert's checks of the header against its command line.
TEST(ScriptHeader, HoldsTheInsertToTheSettingsOfTheView) {
    script_header recorded;
    recorded.end_code_line = 12;
    recorded.end_code = 0xFE;
    std::vector<file_message> messages;
    EXPECT_EQ(decide_end_code(recorded, false, 0xFF, messages), 0xFE);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(decide_end_code(recorded, true, 0xFE, messages), 0xFE);
    EXPECT_TRUE(messages.empty());
    decide_end_code(recorded, true, 0xFA, messages);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].line, 12u);
    EXPECT_EQ(messages[0].text, "the script was made with the end code FE, and --end FA is given: "
                                "give --end FE, or leave --end out");
    messages.clear();
    EXPECT_EQ(decide_end_code(script_header{}, true, 0xFA, messages), 0xFA);
    EXPECT_EQ(decide_end_code(script_header{}, false, 0xFF, messages), 0xFF);
    EXPECT_TRUE(messages.empty());

    pointer_list given, none;
    given.given = true;
    given.name = "list.txt";
    script_header with_list, without_list, silent;
    with_list.list_line = without_list.list_line = 13;
    with_list.list_given = true;
    with_list.list_crc = 0x11223344;
    const struct {
        const char *name;
        const script_header &header;
        const pointer_list &list;
        uint32_t crc;
        const char *said; // "" for nothing
    } cases[] = {
        {"the same list", with_list, given, 0x11223344, ""},
        {"none for none", without_list, none, 0, ""},
        {"no line: the command line decides", silent, given, 0x55, ""},
        {"another list", with_list, given, 0x55667788,
         "the script was made with a pointer list whose CRC-32 is 11223344; list.txt's is "
         "55667788: give --pointers the list the view was made with, or view the image again "
         "with this one"},
        {"no list given", with_list, none, 0,
         "the script was made with a pointer list, and no --pointers is given: give --pointers "
         "the list the view was made with"},
        {"a list given for none", without_list, given, 0x55,
         "the script was made without a pointer list, and --pointers list.txt is given: leave "
         "--pointers out, or view the image again with the list"},
    };
    for (const auto &c : cases) {
        std::vector<file_message> found;
        check_pointer_list(c.header, c.list, c.crc, found);
        if (*c.said == 0) {
            EXPECT_TRUE(found.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.name;
        EXPECT_EQ(found[0].line, 13u) << c.name;
        EXPECT_TRUE(found[0].error) << c.name;
        EXPECT_EQ(found[0].text, c.said) << c.name;
    }
}

} // namespace

namespace {

// Text of a file quoted in a message: safe for a terminal, and short.
TEST(Messages, QuoteTextSafely) {
    const std::string forty(40, 'x');
    const struct {
        const char *name;
        std::string text, quoted;
    } cases[] = {
        {"plain", "+10 zz", "'+10 zz'"},
        {"characters of every length", "\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80",
         "'\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80'"},
        {"control characters", std::string("a\x1b[2J\x00\t\x7F", 8), "'a\\x1B[2J\\x00\\x09\\x7F'"},
        {"a control character of two bytes", "\xC2\x85x", "'\\xC2\\x85x'"},
        {"the bounds of the control characters", "\x1F \x7E\x7F\xC2\x9F\xC2\xA0",
         "'\\x1F \x7E\\x7F\\xC2\\x9F\xC2\xA0'"},
        {"bytes that are not UTF-8", "\xE9\xE3\x81", "'\\xE9\\xE3\\x81'"},
        {"forty characters, whole", forty, "'" + forty + "'"},
        {"one more, cut", forty + "y", "'" + forty + "'..."},
        {"an escape counts as one", std::string(39, 'x') + "\x01z",
         "'" + std::string(39, 'x') + "\\x01'..."},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(quoted(c.text), c.quoted) << c.name;
    }
}

// Of any number of messages, those printed are the hundred errors and the
// hundred warnings with the lowest line and column, in that order, whatever
// the order they arise in; the counts are of all.
TEST(Messages, TheLowestAreKeptAndAllCounted) {
    kept_messages kept;
    // Errors from the last line up, three to a line, and a warning on every
    // line; the columns of a line arise out of order.
    for (size_t line = 500; line >= 1; line--) {
        for (size_t column : {7, 3, 5}) {
            kept.add(
                {line, column, true, "e" + std::to_string(line) + ":" + std::to_string(column)});
        }
        kept.add({line, 1, false, "w" + std::to_string(line)});
    }
    kept.add({0, 0, true, "about the whole file"});
    kept.add({2, 3, true, "a second at 2:3"});
    EXPECT_EQ(kept.errors(), 1502u);
    EXPECT_EQ(kept.warnings(), 500u);
    const std::vector<file_message> shown = kept.sorted();
    ASSERT_EQ(shown.size(), 200u);
    std::string errors, warnings;
    for (const file_message &m : shown) {
        (m.error ? errors : warnings) += m.text + " ";
    }
    std::string expected_errors = "about the whole file ";
    for (size_t line = 1; line <= 34; line++) {
        for (const char *column : {"3", "5", "7"}) {
            expected_errors += "e" + std::to_string(line) + ":" + column + " ";
            if (line == 2 && std::string(column) == "3") {
                expected_errors += "a second at 2:3 ";
            }
        }
    }
    // The hundred: the one without a line, the second at 2:3, the three of
    // each line up to 32, and two of line 33.
    expected_errors.resize(expected_errors.find("e33:7 "));
    EXPECT_EQ(errors, expected_errors);
    std::string expected_warnings;
    for (size_t line = 1; line <= 100; line++) {
        expected_warnings += "w" + std::to_string(line) + " ";
    }
    EXPECT_EQ(warnings, expected_warnings);
    // Arising in any order, the hundred lowest are the ones kept.
    std::mt19937 rng(41);
    std::vector<file_message> all;
    kept_messages shuffled;
    for (int k = 0; k < 3000; k++) {
        all.push_back({1 + rng() % 400, 1 + rng() % 9, true, std::to_string(k)});
        shuffled.add(all.back());
    }
    std::stable_sort(all.begin(), all.end(), [](const file_message &a, const file_message &b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    std::string lowest, kept_ones;
    for (size_t k = 0; k < MOST_MESSAGES; k++) {
        lowest += all[k].text + " ";
    }
    for (const file_message &m : shuffled.sorted()) {
        kept_ones += m.text + " ";
    }
    EXPECT_EQ(kept_ones, lowest);
    EXPECT_EQ(shuffled.errors(), 3000u);
    // In order of line, then column, with errors and warnings together.
    for (size_t i = 1; i < shown.size(); i++) {
        EXPECT_TRUE(shown[i - 1].line < shown[i].line ||
                    (shown[i - 1].line == shown[i].line && shown[i - 1].column <= shown[i].column))
            << i;
    }
}

} // namespace
