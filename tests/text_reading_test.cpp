// How a text that a person saved is read: the one rule of the table program
// and the insert, decided from the first bytes, and decoded with each
// fault at its line and column.
#include "encoding.h"
#include "text_reading.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Lays out each UTF-16 unit low byte first. A u"" literal already splits characters past FFFF into
// two units, so U+1F600 becomes four bytes, while a lone \xD800 or \xDC00 stays one unpaired unit.
std::string le(const std::u16string &text) {
    std::string out;
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// Each case fixes four things: the reading chosen, the length of the mark skipped, whether UTF-16
// was guessed, and where code page 932 was decided. None of the cases may give an error.
TEST(TextReading, TheReadingIsDecidedFromTheFirstBytes) {
    const struct {
        const char *name;
        std::string bytes;
        // TEXT_AUTO leaves the choice to the bytes; a named encoding is taken as asked, and
        // TEXT_UTF16 still takes its byte order from a mark, little-endian without one.
        text_encoding asked;
        const char *reading;
        // Bytes of byte-order mark at the start: 3 for EF BB BF, 2 for either UTF-16 mark, 0 when
        // there is none, also when UTF-16 is asked for with no mark.
        size_t mark;
        // Set only when UTF-16 is taken without a mark. The cases expect it when the first two
        // units are ASCII, neither zero nor DEL, with the zero bytes exactly in the high halves of
        // the units. Inputs such as "41\0\0", "A\0BC" or "\x7F\0A\0" stay UTF-8.
        bool guessed_utf16;
        size_t cp932_line, cp932_column;
    } cases[] = {
        {"plain ASCII", "41=A\n", TEXT_AUTO, "UTF-8", 0, false, 0, 0},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "41=A\n",
         TEXT_AUTO, "UTF-8", 3, false, 0, 0},
        {"UTF-16LE with its mark",
         "\xFF\xFE"
         "4\0"
         "1\0",
         TEXT_AUTO, "UTF-16LE", 2, false, 0, 0},
        {"UTF-16BE with its mark",
         std::string("\xFE\xFF\0"
                     "4",
                     4),
         TEXT_AUTO, "UTF-16BE", 2, false, 0, 0},
        {"UTF-16LE without a mark",
         std::string("4\0"
                     "1\0=\0",
                     6),
         TEXT_AUTO, "UTF-16LE", 0, true, 0, 0},
        {"UTF-16BE without a mark",
         std::string("\0"
                     "4\0"
                     "1",
                     4),
         TEXT_AUTO, "UTF-16BE", 0, true, 0, 0},
        {"zero bytes in other places are no UTF-16", std::string("41\0\0", 4), TEXT_AUTO, "UTF-8",
         0, false, 0, 0},
        {"... nor a second character that is no ASCII", std::string("A\0\0\0", 4), TEXT_AUTO,
         "UTF-8", 0, false, 0, 0},
        {"... nor a fourth byte that is not zero", std::string("A\0BC", 4), TEXT_AUTO, "UTF-8", 0,
         false, 0, 0},
        {"... nor DEL", std::string("\x7F\0A\0", 4), TEXT_AUTO, "UTF-8", 0, false, 0, 0},
        {"... nor, big-endian, a second character that is no ASCII", std::string("\0A\0\0", 4),
         TEXT_AUTO, "UTF-8", 0, false, 0, 0},
        {"... nor a third byte that is not zero", std::string("\0AB\0", 4), TEXT_AUTO, "UTF-8", 0,
         false, 0, 0},
        {"nor is a zero first character",
         std::string("\0\0"
                     "A\0",
                     4),
         TEXT_AUTO, "UTF-8", 0, false, 0, 0},
        {"code page 932 before any UTF-8", "# a\r\n41=\x82\xA0 \xE3\x81\x82\n", TEXT_AUTO,
         "Shift-JIS (code page 932)", 0, false, 2, 4},
        {"... counted in its own characters", "\x82\xA0\x82\xA0\x80\n", TEXT_AUTO,
         "Shift-JIS (code page 932)", 0, false, 1, 1},
        {"... on a line after a lone CR", "A\rB\xE9", TEXT_AUTO, "Shift-JIS (code page 932)", 0,
         false, 2, 2},
        {"code page 932 pairs that are UTF-8 decide nothing", "\xC2\x82\xE9", TEXT_AUTO, "UTF-8", 0,
         false, 0, 0},
        {"UTF-8 before a stray byte", "\xE3\x81\x82\xE9", TEXT_AUTO, "UTF-8", 0, false, 0, 0},
        {"asked: code page 932", "\xE3\x81\x82", TEXT_CP932, "Shift-JIS (code page 932)", 0, false,
         0, 0},
        {"asked: UTF-8", "\xE9\xEF", TEXT_UTF8, "UTF-8", 0, false, 0, 0},
        {"asked: UTF-16 takes the order of its mark", "\xFE\xFF", TEXT_UTF16, "UTF-16BE", 2, false,
         0, 0},
        {"asked: UTF-16 with no mark is little-endian", "A\0", TEXT_UTF16, "UTF-16LE", 0, false, 0,
         0},
    };
    for (const auto &c : cases) {
        const text_reading r = decide_reading(c.bytes, c.asked, "t.txt");
        EXPECT_STREQ(r.name, c.reading) << c.name;
        EXPECT_EQ(r.mark, c.mark) << c.name;
        EXPECT_EQ(r.guessed_utf16, c.guessed_utf16) << c.name;
        EXPECT_EQ(r.cp932_line, c.cp932_line) << c.name;
        EXPECT_EQ(r.cp932_column, c.cp932_column) << c.name;
        // An empty error means each case is accepted at this stage, even an asked one whose bytes
        // disagree, such as UTF-8 asked for "\xE9\xEF".
        EXPECT_EQ(r.error, "") << c.name;
    }
    // Asking for one UTF-16 order before the mark of the other is refused, with an error naming
    // the file passed in, the mark found and the order asked.
    EXPECT_EQ(decide_reading("\xFE\xFF", TEXT_UTF16LE, "t.txt").error,
              "t.txt starts with the byte-order mark of UTF-16BE, not of the UTF-16LE asked for");
    EXPECT_EQ(decide_reading("\xFF\xFE", TEXT_UTF16BE, "t.txt").error,
              "t.txt starts with the byte-order mark of UTF-16LE, not of the UTF-16BE asked for");
}

// Each fault where it stands, in characters of the text as read; UTF-8 is
// said once.
TEST(TextReading, DecodingSaysWhereTheTextIsWrong) {
    // ASSERT rather than EXPECT: if encoding_ready() is false the test stops here instead of
    // running every decoding case.
    ASSERT_TRUE(encoding_ready());
    const struct {
        const char *name;
        std::string bytes;
        text_encoding asked;
        // utf8 is the text expected on success. said holds the expected messages, each as
        // line:column: text and a newline, and is empty exactly when decoding must succeed.
        std::string utf8, said;
    } cases[] = {
        {"UTF-8 as it is, without its mark", "\xEF\xBB\xBFok\xE3\x81\x82", TEXT_AUTO,
         "ok\xE3\x81\x82", ""},
        {"UTF-8, its first fault only", "\xE3\x81\x82\r\n\xE3\x81\x82\xE9\xE9\n\xE9", TEXT_AUTO, "",
         "2:2: the byte {E9} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"UTF-8 after eight bytes of ASCII",
         "0123456789\xE3\x81\x82"
         "abcdefgh\xC3\xA9\xF0\x9F\x98\x80\xE9",
         TEXT_UTF8, "",
         "1:22: the byte {E9} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"an overlong form of three bytes", "ab\xE0\x80\x80", TEXT_UTF8, "",
         "1:3: the byte {E0} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"a surrogate in three bytes", "\xED\xA0\x80", TEXT_UTF8, "",
         "1:1: the byte {ED} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"the first and last of three bytes, whole", "\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF",
         TEXT_UTF8, "\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF", ""},
        {"a lead of three bytes before too few", "a\xE3\x81", TEXT_UTF8, "",
         "1:2: the byte {E3} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"... or before no continuation",
         "a\xE3\x41\x81"
         "b",
         TEXT_UTF8, "",
         "1:2: the byte {E3} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"... or before one continuation",
         "a\xE3\x81\x41"
         "b",
         TEXT_UTF8, "",
         "1:2: the byte {E3} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"a lead that is never UTF-8, before a continuation", "a\xC0\x80", TEXT_UTF8, "",
         "1:2: the byte {C0} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"a lead of two bytes at the end", "a\xC3", TEXT_UTF8, "",
         "1:2: the byte {C3} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"a lead of two bytes before no continuation",
         "a\xC3"
         "b",
         TEXT_UTF8, "",
         "1:2: the byte {C3} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"a continuation with no lead", "a\x80\x80", TEXT_UTF8, "",
         "1:2: the byte {80} here is not UTF-8, and the file is read as UTF-8, since UTF-8 text "
         "comes before it; no more of it is read (--encoding cp932 reads it as code page 932)\n"},
        {"code page 932, the edges of its lead and second bytes", "\xFC\x4B\xDF\x41\x81\x40\x80",
         TEXT_CP932, "",
         "1:5: the byte {80} here is no character of code page 932, as the file is read\n"},
        {"code page 932, line ends kept", "\x82\xA0\r\nA\rB\n", TEXT_CP932,
         "\xE3\x81\x82\r\nA\rB\n", ""},
        {"code page 932, each fault", "\x82\xA0\x80\n\x82\xA0\xB1\x80\n", TEXT_CP932, "",
         "1:2: the byte {80} here is no character of code page 932, as the file is read\n"
         "2:3: the byte {80} here is no character of code page 932, as the file is read\n"},
        {"code page 932, leads of both ranges, and bytes that follow none",
         "\xE0\x40\x82\x7F\x82\xFD\xFD\x82", TEXT_CP932, "",
         "1:2: the byte {82} here is no character of code page 932, as the file is read\n"
         "1:4: the byte {82} here is no character of code page 932, as the file is read\n"
         "1:5: the byte {FD} here is no character of code page 932, as the file is read\n"
         "1:6: the byte {FD} here is no character of code page 932, as the file is read\n"
         "1:7: the byte {82} here is no character of code page 932, as the file is read\n"},
        {"code page 932, a lead byte alone before a line end", "\x82\nA\x82 \n\x80", TEXT_CP932, "",
         "1:1: the byte {82} here is no character of code page 932, as the file is read\n"
         "2:2: the byte {82} here is no character of code page 932, as the file is read\n"
         "3:1: the byte {80} here is no character of code page 932, as the file is read\n"},
        {"UTF-16, a pair whole", le(u"\uFEFFa\U0001F600b\r\n"), TEXT_AUTO,
         "a\xF0\x9F\x98\x80"
         "b\r\n",
         ""},
        {"UTF-16, half a pair", le(u"\uFEFFab\n\xDC00z"), TEXT_AUTO, "",
         "2:1: the UTF-16 unit DC00 here is half a pair that has no other half\n"},
        {"UTF-16, the first half of a pair at the end", le(u"\uFEFFa\xD800"), TEXT_AUTO, "",
         "1:2: the UTF-16 unit D800 here is half a pair that has no other half\n"},
        {"UTF-16, the first half of a pair before no second",
         le(u"\uFEFF\xD800"
            u"ab"),
         TEXT_AUTO, "", "1:1: the UTF-16 unit D800 here is half a pair that has no other half\n"},
        {"UTF-16, the first half of a pair before a character past the second halves",
         le(u"\uFEFF\xD800\xE000"), TEXT_AUTO, "",
         "1:1: the UTF-16 unit D800 here is half a pair that has no other half\n"},
        {"UTF-16, the character just below the halves of pairs", le(u"\uFEFF\uD7FF"), TEXT_AUTO,
         "\xED\x9F\xBF", ""},
        {"UTF-16BE, half a pair, named in its byte order",
         std::string("\xFE\xFF\xD8\x00\x00"
                     "a",
                     6),
         TEXT_AUTO, "", "1:1: the UTF-16 unit D800 here is half a pair that has no other half\n"},
        {"UTF-16, an odd byte at the end", le(u"\uFEFFab") + "x", TEXT_AUTO, "",
         "1:3: the file ends with half a UTF-16 unit, the byte {78}\n"},
    };
    // Each case decides its reading from its own bytes first, so the automatic choices tested
    // above feed the decoding here.
    for (const auto &c : cases) {
        const text_reading r = decide_reading(c.bytes, c.asked, "t.txt");
        // storage and utf8 are fresh per case; utf8 is a view, compared only within this iteration
        // while storage and c.bytes are alive.
        std::string storage;
        std::string_view utf8;
        std::vector<file_message> problems;
        const bool ok = decode_text(c.bytes, r, storage, &utf8, problems);
        std::string said;
        for (const file_message &m : problems) {
            said += std::to_string(m.line) + ":" + std::to_string(m.column) + ": " + m.text + "\n";
        }
        EXPECT_EQ(said, c.said) << c.name;
        // A reported problem and success exclude each other: ok must be false exactly when some
        // message was expected.
        EXPECT_EQ(ok, c.said.empty()) << c.name;
        // On failure no decoded text is checked, since the failing cases give none.
        if (ok) {
            EXPECT_EQ(utf8, c.utf8) << c.name;
        }
    }
}

// Names differ in case, hyphens and underscores, and several aliases lead to code page 932;
// "latin-1" and "utf-16-le" are refused.
TEST(TextReading, EncodingNamesAsPeopleTypeThem) {
    text_encoding e = TEXT_AUTO;
    const std::pair<const char *, text_encoding> names[] = {
        {"UTF-8", TEXT_UTF8},        {"utf8", TEXT_UTF8},    {"CP932", TEXT_CP932},
        {"Windows-31J", TEXT_CP932}, {"sjis", TEXT_CP932},   {"Shift_JIS", TEXT_CP932},
        {"shift-jis", TEXT_CP932},   {"utf-16", TEXT_UTF16}, {"UTF-16LE", TEXT_UTF16LE},
        {"utf-16be", TEXT_UTF16BE},
    };
    for (const auto &n : names) {
        // ASSERT stops the test at the first refused name, so a value left in e by the name before
        // is never compared.
        ASSERT_TRUE(encoding_named(n.first, &e)) << n.first;
        EXPECT_EQ(e, n.second) << n.first;
    }
    // Only the return value is checked for refused names; what e holds afterwards is left open.
    EXPECT_FALSE(encoding_named("latin-1", &e));
    EXPECT_FALSE(encoding_named("utf-16-le", &e));
}

} // namespace
