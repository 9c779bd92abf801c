// The script view against its plain model, and read back into the image's
// own bytes, on random and control-dense images with random tables and
// pointer words; and its run loop against the converter's byte-at-a-time
// step.
#include "script_format.h"
#include "script_layout.h"
#include "script_model.h"
#include "script_view.h"
#include "test_support.h"
#include "view_test_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Computed once when the test binary starts; each test that needs the code-page conversion asserts
// it before doing anything else.
const bool CONVERTERS_READY = encoding_ready();

// Output sink callback: `context` holds the std::string that collects the view, and every chunk is
// appended whole, so it always reports success.
bool string_write(output_sink *sink, const unsigned char *buf, size_t n) {
    static_cast<std::string *>(sink->context)->append(reinterpret_cast<const char *>(buf), n);
    return true;
}

// The view of an image in memory over offsets start to end, with the
// pointer words that the rule and the list `entries` (in the list's own
// form, "+40\n") take.
std::string view(const std::string &image, const std::string &table, uint32_t start, uint32_t end,
                 const std::string &entries = "", bool untaken = true) {
    // The state is reused across calls, but the loop below rewrites all CHAR_TABLE_ENTRIES
    // entries, so nothing from an earlier table survives into the next view.
    static converter_state state;
    // Padding with zeros lets callers pass short tables: entries past the given bytes become empty
    // and are written as tags.
    std::string padded = table;
    padded.resize(CHAR_TABLE_BYTES, '\0');
    // Entry k takes the table's bytes 2k and 2k+1, and its third byte is set to zero. For example,
    // the EdgeCases table's bytes 0x82 0xA0 at 2*0x05 fill entry 0x05.
    for (size_t k = 0; k < CHAR_TABLE_ENTRIES; k++) {
        state.char_table[k][0] = static_cast<unsigned char>(padded[2 * k]);
        state.char_table[k][1] = static_cast<unsigned char>(padded[2 * k + 1]);
        state.char_table[k][2] = 0;
    }
    std::string text;
    // Static like the state, but reopened on each call onto this call's local `text`, so every
    // call's output starts empty.
    static output_stream out;
    output_open(&out, output_sink{-1, &text, string_write});
    pointer_list list;
    // An empty `entries` means no list at all: find_pointers and write_view then get nullptr, and
    // only the rule picks pointer words.
    list.given = !entries.empty();
    list.name = "list.txt";
    // Parse problems are counted in list.errors. They are checked only after find_pointers, and
    // the early return skips write_view.
    read_pointer_list(entries.data(), entries.size(), &list);
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.data());
    pointer_finding finding;
    // 0xFF is the end code, the same default the model's pointer_words and lines use, so both
    // judge words alone by the same code.
    find_pointers({bytes, image.size(), start, end, 0xFF, list.given ? &list : nullptr}, &finding);
    if (list.errors != 0) {
        // This string never matches a model's lines, so a bad list makes the comparing test fail
        // rather than pass silently.
        return "errors in the list";
    }
    write_view(bytes, image.size(), state.char_table, finding, &out,
               view_inputs{"image.gba", "velquor.tbl", start, end, 0xFF,
                           list.given ? &list : nullptr, untaken, nullptr, ""});
    // Buffered bytes reach `text` only through the sink, so the flush must come before `text` is
    // returned.
    output_flush(&out);
    return text;
}

// The view after its header, which ends with the count of pointer words and
// the line that explains it: what the model gives.
std::string body(const std::string &text) {
    // The header ends with the count line and one line after it. The nested finds skip past the
    // end of both lines. When the marker is missing, "no header" is returned, and it can never
    // equal expected lines.
    const size_t at = text.find("# pointer words: ");
    return at == std::string::npos ? "no header"
                                   : text.substr(text.find('\n', text.find('\n', at) + 1) + 1);
}

// The view of `image` over start to end must be the model's, line for line,
// must read back into the image's bytes, and must be the same whether the
// run loop or the converter's step takes the codes.
void expect_promise(const std::string &image, const std::string &table, uint32_t start,
                    uint32_t end, const std::string &what) {
    // Base 0 means the model's image is exactly `image`, with no leading zero bytes added.
    const script_model::image model_image{image, 0};
    const std::string text = view(image, table, start, end);
    const std::string expected =
        script_model::lines(model_image, start, end, table, 0xFF, {}, true);
    // A failed ASSERT returns only from this helper, so the calling loop goes on to its next
    // round. The remaining checks are skipped for this image.
    ASSERT_TRUE(body(text) == expected) << what << "\n" << body(text) << "\nexpected\n" << expected;
    // Read-back covers the whole text, header included, because read_back skips every line that
    // starts with '#'.
    EXPECT_EQ(script_model::read_back(text, model_image, start, table), "") << what;
    // The second view is built with the run loop off, and the loop is switched back on right
    // after, so later tests see it on. The comparison covers the full text, header included.
    set_script_run_loop(false);
    const std::string stepped = view(image, table, start, end);
    set_script_run_loop(true);
    EXPECT_TRUE(stepped == text) << what << ": the run loop and the step differ";
}

// Random and control-dense regions with random tables and pointer words of
// every kind; the image ends inside the region or after it.
TEST(ScriptView, KeepsItsPromiseOnRandomImages) {
    ASSERT_TRUE(CONVERTERS_READY);
    // A fixed seed makes every round's image, table and pointers the same on each run.
    std::mt19937 rng(1801);
    // The region spans 6001 offsets, and the image adds 4096 to 8191 bytes after `start`. So in
    // some rounds the image ends inside the region, and in others after it.
    const uint32_t start = MESSAGE_START, end = MESSAGE_START + 6000;
    for (int round = 0; round < 24; round++) {
        const size_t n = 4096 + rng() % 4096;
        std::string image(start, '\0');
        // Odd rounds use uniformly random bytes, even rounds the control-dense generator.
        image += round % 2 ? testing_support::random_bytes(rng, n) : view_images::dense(rng, n);
        view_images::plant_pointers(rng, image, start, end, 40);
        expect_promise(image, view_images::random_table(rng), start, end,
                       "round " + std::to_string(round));
    }
}

// Near the region's end, and with the image ending at every offset around
// it, inside codes of every form.
TEST(ScriptView, KeepsItsPromiseAtTheRegionsEnd) {
    std::mt19937 rng(1802);
    const std::string table = view_images::random_table(rng);
    // The region is seven offsets, 0x1006 to 0x100C. With 0 to 13 bytes after `start`, the image
    // can end at the region's start, inside any code near its end, or up to seven bytes past it.
    const uint32_t start = 0x1006, end = 0x100C;
    for (int round = 0; round < 400; round++) {
        std::string image(start, '\0');
        image += view_images::dense(rng, rng() % 14);
        view_images::plant_pointers(rng, image, start, end, 3);
        expect_promise(image, table, start, end, "round " + std::to_string(round));
    }
}

// The image ends before the region, or at its start.
TEST(ScriptView, ImagesThatEndBeforeTheRegion) {
    const std::string table = testing_support::distinct_table();
    // Each size ends the image at or before MESSAGE_START. The walk then finds no code at all, and
    // the body holds only the line giving the image's end, with the size padded to six hex digits.
    for (size_t size : {size_t{0}, size_t{0xB0}, size_t{MESSAGE_START}}) {
        const std::string text = view(std::string(size, '\0'), table, MESSAGE_START, MESSAGE_END);
        EXPECT_EQ(body(text), "# the image ends at offset " + script_model::hex(size, 6) + "\n")
            << size;
    }
}

// A little-endian pointer word to an image offset.
std::string word_to(uint32_t target) {
    // The bytes are written lowest first, the order the model's word_value reads back. For
    // example, target 0x102 gives CARTRIDGE_ADDRESS + 0x102 split into four bytes from the low
    // end.
    const uint32_t value = CARTRIDGE_ADDRESS + target;
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// Each form, at the region's end and at the image's end, the chains whose
// bytes another code takes, blanks at the ends of lines, and pointer words;
// written out by hand. The region is 0x100 to `end`, the image's bytes from
// 0x100 on are `bytes`, and pointer words stand at 0x40, 0x44, ..., each
// taken by the list.
TEST(ScriptView, EdgeCases) {
    // There are 256 two-byte entries, all empty except five. 0x41 is "A", and 0x42 is "{", which
    // is refused and so shows as a tag. 0x05 is a double-byte character, 0x20 a space, and 0x21
    // the full-width space. Every other code shows as a tag.
    std::string table(512, '\0');
    table.replace(2 * 0x41, 1, "A");
    table.replace(2 * 0x42, 1, "{");
    table.replace(2 * 0x05, 2, "\x82\xA0");
    table.replace(2 * 0x20, 1, " ");
    table.replace(2 * 0x21, 2, "\x81\x40");
    const std::string S = "\xE3\x80\x80"; // the full-width space
    struct {
        const char *name;
        uint32_t end; // the region's last offset
        std::string bytes;
        std::vector<uint32_t> pointers; // targets of words at 0x40, 0x44, ...
        std::string lines;              // after the header
    } cases[] = {
        {"FC FD 01: the 0xFC takes both",
         0x104,
         "\xFC\xFD\x01\x41\xFF\x41",
         {},
         "000100\t{FC FD 01}\n000103\tA{FF}\n"},
        {"FD 01 FD 08: the second 0xFD is a code again",
         0x104,
         std::string("\xFD\x01\xFD\x08\xFF\x41", 6),
         {},
         "000100\t{FD 01}{FD 08}{FF}\n"},
        {"FD 01 FF 41: a line ends inside the look-ahead",
         0x104,
         std::string("\xFD\x01\xFF\x41\xFF\x41", 6),
         {},
         "000100\t{FD 01}{FF}\n000103\tA{FF}\n"},
        {"FD 01 x 05: the name",
         0x105,
         std::string("\xFD\x01\x42\x05\x05\xFF\x41", 7),
         {},
         "000100\t{FD 01 42 05}\xE3\x81\x82{FF}\n"},
        {"a brace in the table is a tag", 0x102, "\x42\x41\xFE\x41", {}, "000100\t{42}A{FE}\n"},
        {"an empty entry", 0x102, "\x43\x41\xFA\x41", {}, "000100\t{43}A{FA}\n"},
        {"0xFC at the region's end takes two bytes past it",
         0x101,
         "\x41\xFC\x01\x02\x41",
         {},
         "000100\tA{FC 01 02}\n"},
        {"0xFD 0x01 at the region's end reads three past it",
         0x100,
         "\xFD\x01\x41\x05\x41",
         {},
         "000100\t{FD 01 41 05}\n"},
        {"a broken name at the region's end stops there",
         0x100,
         "\xFD\x01\x41\x41\x41",
         {},
         "000100\t{FD 01}\n"},
        {"a broken name just before the end: x is the last code",
         0x102,
         "\xFD\x01\x41\x42\x41",
         {},
         "000100\t{FD 01}A\n"},
        {"0xFC at the image's end",
         0x110,
         "\xFC\x41",
         {},
         "000100\t{FC 41}\n# the image ends at offset 000102\n"},
        {"0xFC alone at the image's end",
         0x110,
         "\xFC",
         {},
         "000100\t{FC}\n# the image ends at offset 000101\n"},
        {"0xFD at the image's end",
         0x110,
         "\x41\xFD",
         {},
         "000100\tA{FD}\n# the image ends at offset 000102\n"},
        {"0xFD 0x01 at the image's end",
         0x110,
         std::string("\xFD\x01", 2),
         {},
         "000100\t{FD 01}\n# the image ends at offset 000102\n"},
        {"0xFD 0x01 x at the image's end",
         0x110,
         std::string("\xFD\x01\x33", 3),
         {},
         "000100\t{FD 01 33}\n# the image ends at offset 000103\n"},
        {"0xFD 0x01 with its 0x01 on the region's last byte",
         0x101,
         std::string("\xFD\x01\x33", 3),
         {},
         "000100\t{FD 01 33}\n# the image ends at offset 000103\n"},
        {"0xFD 0x01 x on the region's last three bytes, the image ending there",
         0x102,
         std::string("\xFD\x01\x33", 3),
         {},
         "000100\t{FD 01 33}\n# the image ends at offset 000103\n"},
        {"the image ends between codes",
         0x110,
         "\x41\xFF\x41",
         {},
         "000100\tA{FF}\n000102\tA\n# the image ends at offset 000103\n"},
        {"0xFC at the region's end, the image ending inside it",
         0x100,
         "\xFC\x41",
         {},
         "000100\t{FC 41}\n# the image ends at offset 000102\n"},
        {"the image ends right after the region", 0x101, "\x41\x41", {}, "000100\tAA\n"},
        {"spaces inside a line are spaces",
         0x105,
         "\x41\x20\x41\x21\x41\xFF",
         {},
         "000100\tA A" + S + "A{FF}\n"},
        {"a space before a line-ending tag is a space",
         0x102,
         "\x41\x20\xFF",
         {},
         "000100\tA {FF}\n"},
        {"a space at the region's end is a tag", 0x101, "\x41\x20\x41", {}, "000100\tA{20}\n"},
        {"a full-width space at the image's end is a tag",
         0x110,
         "\x41\x21",
         {},
         "000100\tA{21}\n# the image ends at offset 000102\n"},
        {"a space before a pointed-to line is a tag",
         0x104,
         "\x41\x20\x41\x20\xFF",
         {0x102},
         "000100\tA{20}\n# pointers at 000040\n000102\tA {FF}\n"},
        {"a pointed-to line splits a line",
         0x104,
         "\x41\x41\x41\x41\xFF",
         {0x102, 0x100},
         "# pointers at 000044\n000100\tAA\n# pointers at 000040\n000102\tAA{FF}\n"},
        {"two words to one place, named in order",
         0x103,
         "\x41\xFF\x41\xFF",
         {0x102, 0x102},
         "000100\tA{FF}\n# pointers at 000040, 000044\n000102\tA{FF}\n"},
        {"a word to a line that starts anyway",
         0x103,
         "\x41\xFF\x41\xFF",
         {0x102},
         "000100\tA{FF}\n# pointers at 000040\n000102\tA{FF}\n"},
        {"a word into a code splits nothing",
         0x106,
         "\x41\xFC\x01\x02\x41\xFD\x08",
         {0x103, 0x106},
         "# pointer at 000040 into the code at 000101\n000100\tA{FC 01 02}\n# pointer at 000044 "
         "into the code at 000105\n000104\tA{FD 08}\n"},
        {"a word into the name form, and one at its line",
         0x104,
         std::string("\x41\xFD\x01\x41\x05", 5),
         {0x104, 0x100},
         "# pointer at 000040 into the code at 000101\n# pointers at 000044\n000100\tA{FD 01 41 "
         "05}\n"},
        {"a word to the x of a broken name starts a line there",
         0x104,
         std::string("\xFD\x01\x41\x42\xFF", 5),
         {0x102},
         "000100\t{FD 01}\n# pointers at 000040\n000102\tA{42}{FF}\n"},
        {"a word into a code that the image's end cuts",
         0x110,
         std::string("\x41\xFD\x01", 3),
         {0x102},
         "# pointer at 000040 into the code at 000101\n000100\tA{FD 01}\n# the image "
         "ends at offset 000103\n"},
    };
    for (const auto &c : cases) {
        // The pointer words at 0x40, 0x44, ... lie before the region at 0x100, so none of their
        // bytes falls inside it.
        std::string image(0x100, '\0');
        for (size_t i = 0; i < c.pointers.size(); i++) {
            image.replace(0x40 + 4 * i, 4, word_to(c.pointers[i]));
        }
        image += c.bytes;
        std::string entries;
        std::vector<script_model::list_entry> model_list;
        for (size_t i = 0; i < c.pointers.size(); i++) {
            // Offsets are written in hex with no padding, giving "+40\n", "+44\n"; model_list
            // mirrors the same entries so both sides take identical words.
            entries += "+" + script_model::hex(0x40 + 4 * i, 1) + "\n";
            model_list.push_back({0x40 + 4 * i, true});
        }
        const std::string text = view(image, table, 0x100, c.end, entries);
        EXPECT_EQ(body(text), c.lines) << c.name;
        const script_model::image model_image{image, 0};
        // Each handwritten expectation is checked against the view and against the model, so a
        // case pins both to the same lines.
        EXPECT_EQ(script_model::lines(model_image, 0x100, c.end, table, 0xFF, model_list, true),
                  c.lines)
            << c.name << " (the model)";
        EXPECT_EQ(script_model::read_back(text, model_image, 0x100, table), "") << c.name;
    }
}

// Which entries stand for their character, and which are written as tags.
TEST(ScriptView, WhichCodesStandForTheirCharacter) {
    ASSERT_TRUE(CONVERTERS_READY);
    struct {
        const char *name;
        std::string entry;
        const char *shown; // "" for a tag
        bool blank;
    } cases[] = {
        {"ASCII", std::string("A\0", 2), "A", false},
        {"tilde", std::string("~\0", 2), "~", false},
        {"backslash", std::string("\\\0", 2), "\\", false},
        {"a double-byte character", "\x82\xA0", "\xE3\x81\x82", false},
        {"half-width katakana", std::string("\xB1\0", 2), "\xEF\xBD\xB1", false},
        {"U+FF5E", "\x81\x60", "\xEF\xBD\x9E", false},
        {"a space", std::string(" \0", 2), " ", true},
        {"the full-width space", "\x81\x40", "\xE3\x80\x80", true},
        {"empty", std::string("\0\0", 2), "", false},
        {"a zero first", std::string("\0A", 2), "", false},
        {"two characters", "AB", "", false},
        {"two spaces", "  ", "", false},
        {"a lone lead byte", std::string("\x82\0", 2), "", false},
        {"a lead byte with no trail", "\x82\x20", "", false},
        {"an opening brace", std::string("{\0", 2), "", false},
        {"a closing brace", std::string("}\0", 2), "", false},
        {"a tab", std::string("\t\0", 2), "", false},
        {"a line feed", std::string("\n\0", 2), "", false},
        {"DEL", std::string("\x7F\0", 2), "", false},
        {"the user-defined area", "\xF0\x40", "", false},
    };
    for (const auto &c : cases) {
        // The same entry goes to three codes. Only 0x10 may be shown: 0x11 repeats a lower code's
        // entry, and 0xFA is a control code at or above 0xFA.
        unsigned char table[CHAR_TABLE_ENTRIES][3] = {};
        memcpy(table[0x10], c.entry.data(), 2);
        memcpy(table[0x11], c.entry.data(), 2); // a duplicate is never shown
        memcpy(table[0xFA], c.entry.data(), 2); // nor a control code's entry
        static script_characters characters;
        make_script_characters(table, &characters);
        EXPECT_EQ(characters.text[0x10], c.shown) << c.name;
        EXPECT_EQ(characters.blank[0x10], c.blank) << c.name;
        EXPECT_EQ(characters.text[0x11], "") << c.name;
        EXPECT_EQ(characters.text[0xFA], "") << c.name;
        unsigned long cp;
        // Only when `shown` is exactly one UTF-8 character: reading it back must give code 0x10,
        // the lowest code with that entry, not its duplicate 0x11.
        if (*c.shown != 0 && utf8_character(c.shown, strlen(c.shown), &cp) == strlen(c.shown)) {
            EXPECT_EQ(characters.code_of[cp], 0x10u) << c.name << ": does not read back";
        }
    }
}

// A layout's lines, as the walk hands them over.
struct walked {
    script_layout layout;
    std::vector<script_line> lines;
};

// Line sink callback: it copies each line into the `walked` behind `context` and ignores the inner
// pointers and their count.
void keep_line(void *context, const script_line &line, const inner_pointer *, size_t) {
    static_cast<walked *>(context)->lines.push_back(line);
}

void walk(const std::string &image, uint32_t start, uint32_t end, walked *w) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.data());
    // The layout starts with an empty brace-initialized argument, so this walk is not given any
    // pointer words.
    start_layout(image.size(), start, end, {}, &w->layout);
    walk_layout(bytes, &w->layout, line_sink{w, keep_line});
}

// The run loop takes the bulk of a text-like region, and the converter's
// step only the rare forms; both cut the whole region the same way.
TEST(ScriptView, TheRunLoopTakesTheBulkOfTheRegion) {
    std::mt19937 rng(1804);
    std::string image(MESSAGE_START, '\0');
    // The text fills MESSAGE_START through MESSAGE_END inclusive, so the image ends right after
    // the region and `region` below is its length.
    image += view_images::text_like(rng, MESSAGE_END - MESSAGE_START + 1);
    walked fast, stepped;
    walk(image, MESSAGE_START, MESSAGE_END, &fast);
    const uint64_t region = image.size() - MESSAGE_START;
    // Bounds on the split: with a region of 10000 bytes, the run loop must take more than 9000
    // bytes, and fewer than 200 codes may go one at a time.
    EXPECT_GT(fast.layout.run_bytes, region * 9 / 10);
    EXPECT_LT(fast.layout.single_codes, region / 50);
    set_script_run_loop(false);
    walk(image, MESSAGE_START, MESSAGE_END, &stepped);
    set_script_run_loop(true);
    // With the run loop off, no bytes may be counted as run bytes, so this walk goes by the step
    // alone.
    EXPECT_EQ(stepped.layout.run_bytes, 0u);
    // The sizes are asserted first because the loop below indexes both vectors by the same i.
    ASSERT_EQ(fast.lines.size(), stepped.lines.size());
    for (size_t i = 0; i < fast.lines.size(); i++) {
        const script_line &a = fast.lines[i], &b = stepped.lines[i];
        // Lines must agree on start, last, end, how and pointed, not only on where they begin.
        ASSERT_TRUE(a.start == b.start && a.last == b.last && a.end == b.end && a.how == b.how &&
                    a.pointed == b.pointed)
            << "line " << i << " at " << script_model::hex(a.start, 6);
    }
}

// Tags and offsets, both ways.
TEST(ScriptFormat, TagsAndOffsets) {
    const struct {
        const char *text;
        size_t length; // 0: no tag
        std::string bytes;
    } tags[] = {
        {"{41}", 4, "A"},
        {"{fd 01 ab 05}x", 13, "\xFD\x01\xAB\x05"},
        {"{Fc 00 7F}", 10, std::string("\xFC\x00\x7F", 3)},
        {"{}", 0, ""},
        {"{4}", 0, ""},
        {"{41 }", 0, ""},
        {"{41  42}", 0, ""},
        {"{41,42}", 0, ""},
        {"{4G}", 0, ""},
        {"{41", 0, ""},
        {"{", 0, ""},
    };
    for (const auto &t : tags) {
        char bytes[16];
        // count is preset to 99 so that a value the parser never wrote stands out. It is checked
        // only when a tag is expected.
        size_t count = 99;
        // The result is the number of characters the tag takes, so "{fd 01 ab 05}x" gives 13 and
        // leaves the x. Hex digits may be any case, but pairs need exactly one space between them
        // and none at the ends.
        EXPECT_EQ(parse_tag(t.text, strlen(t.text), bytes, &count), t.length) << t.text;
        if (t.length > 0) {
            EXPECT_EQ(std::string(bytes, count), t.bytes) << t.text;
        }
    }
    std::string tag;
    append_tag(tag, reinterpret_cast<const unsigned char *>("\xFD\x01\xAB\x05"), 4);
    EXPECT_EQ(tag, "{FD 01 AB 05}");

    // Offsets are padded to at least six uppercase hex digits, and longer ones are written in
    // full, up to the eight digits of 0xFFFFFFFF.
    EXPECT_EQ(offset_text(0), "000000");
    EXPECT_EQ(offset_text(0x145D92), "145D92");
    EXPECT_EQ(offset_text(0x1000000), "1000000");
    EXPECT_EQ(offset_text(0xFFFFFFFF), "FFFFFFFF");
    uint32_t offset = 7;
    EXPECT_TRUE(parse_offset("145d92", 6, &offset));
    EXPECT_EQ(offset, 0x145D92u);
    EXPECT_TRUE(parse_offset("0", 1, &offset));
    EXPECT_EQ(offset, 0u);
    // These inputs must all be refused: an empty string, nine digits, an inner space, a sign and a
    // "0x" prefix.
    for (const char *bad : {"", "12345678A", "14 5D", "-1", "0x10"}) {
        EXPECT_FALSE(parse_offset(bad, strlen(bad), &offset)) << bad;
    }
}

// Paths in the view's comments are always UTF-8.
TEST(ScriptFormat, PathsAreAlwaysUtf8) {
    EXPECT_EQ(script_path_text("game.gba"), "game.gba");
    EXPECT_EQ(script_path_text("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.gba"),
              "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.gba");
    // Bytes that are not valid UTF-8 are written as \x escapes, byte by byte; here the lone 0xE9
    // becomes "\xE9".
    EXPECT_EQ(script_path_text("caf\xE9.gba"), "caf\\xE9.gba");
    // Control characters are escaped even when the UTF-8 is valid: the tab, DEL, and U+0085 as its
    // two bytes C2 85.
    EXPECT_EQ(script_path_text("a\tb\x7F\xC2\x85"), "a\\x09b\\x7F\\xC2\\x85");
    // A sequence that the end of the string cuts short is escaped byte by byte.
    EXPECT_EQ(script_path_text("\xE3\x83"), "\\xE3\\x83");
}

} // namespace
