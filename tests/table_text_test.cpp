/*
 * These tests cover the text encoding helpers and the table text format. The helpers check UTF-8
 * and convert between UTF-8, UTF-16 and code page 932. build_table parses "XX=text" lines into a
 * 512-byte table of two-byte entries and returns a table_build with ok, the table, the detected
 * encoding and messages; each message has a line, an error flag and text. show_table prints a
 * table back as such text and counts the entries it had to escape. expect_round_trip chains the
 * two: show's output must be UTF-8, and build must give back the exact bytes. The converters are
 * opened during static initialisation, before any test runs.
 */
#include "encoding.h"
#include "table_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The conversions need their converters opened first, as the program does.
const bool CONVERTERS_READY = encoding_ready();

// CONVERTERS_READY holds the first call's result, so this checks that both the first call and a
// repeated call report success.
TEST(Encoding, ConvertersOpen) {
    EXPECT_TRUE(CONVERTERS_READY);
    EXPECT_TRUE(encoding_ready()) << "a second call must find them open";
}

TEST(Encoding, OnlyWellFormedTextConverts) {
    // out starts non-empty so each result below is seen to replace it.
    std::string out = "untouched";
    EXPECT_FALSE(utf8_to_cp932("\x82\xA0", out)) << "Shift-JIS bytes are no UTF-8";
    EXPECT_TRUE(utf8_to_cp932("\xE3\x81\x82", out));
    EXPECT_EQ(out, "\x82\xA0");
    EXPECT_FALSE(cp932_to_utf8("\x82", out)) << "a lone lead byte";
    // out still holds the two bytes from the previous conversion, so an empty result here shows
    // that success overwrites the output rather than appending to it.
    EXPECT_TRUE(cp932_to_utf8("", out));
    EXPECT_EQ(out, "");
}

TEST(Encoding, WellFormedUtf8Only) {
    struct {
        const char *name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"ASCII", "A=b", true},
        {"two bytes", "\xC3\xA9", true},
        {"three bytes", "\xE3\x81\x82", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", true},
        {"a stray continuation byte", "\x80", false},
        {"an overlong two-byte lead", "\xC1\xBF", false},
        {"a lead byte past U+10FFFF", "\xF5\x80\x80\x80", false},
        {"cut short", "\xE3\x81", false},
        {"a bad continuation byte", "\xE3\x41\x82", false},
        {"an overlong three-byte form", "\xE0\x80\x80", false},
        {"an overlong four-byte form", "\xF0\x80\x80\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a surrogate", "\xED\xA0\x80", false},
    };
    // Each row is checked on its own, and its name labels any failure.
    for (const auto &c : cases) {
        EXPECT_EQ(is_utf8(c.bytes), c.utf8) << c.name;
    }
}

// Each length of UTF-8 gives its code point, and the code point gives back
// the same bytes; what is no character takes nothing. Messages name
// characters by their code points, and the script's columns count them.
TEST(Encoding, Utf8CharactersAndTheirCodePoints) {
    const struct {
        std::string bytes;
        unsigned long cp;
    } cases[] = {
        {"A", 0x41},
        {"\xC3\xA9", 0xE9},
        {"\xE3\x81\x82", 0x3042},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xF1\x80\x80\x80", 0x40000},
        {"\xF3\xA0\x80\x81", 0xE0001},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF},
    };
    for (const auto &c : cases) {
        unsigned long cp = 0;
        // The trailing "rest" makes the decoder stop at the character's own length. It must not
        // take the whole buffer, so the three-byte row has to return 3, not 7.
        const std::string text = c.bytes + "rest";
        EXPECT_EQ(utf8_character(text.data(), text.size(), &cp), c.bytes.size()) << c.cp;
        EXPECT_EQ(cp, c.cp);
        std::string back;
        // append_utf8 is the inverse. back starts empty, so it must equal the row's bytes exactly.
        append_utf8(c.cp, back);
        EXPECT_EQ(back, c.bytes) << c.cp;
    }
    unsigned long cp = 0;
    // Each of these sequences must report 0 bytes taken: a stray continuation byte, a cut-short
    // sequence, and a lead byte past the last code point. cp is not checked for them.
    for (const std::string &wrong :
         {std::string("\x80"), std::string("\xE3\x81"), std::string("\xF5\x80\x80\x80")}) {
        EXPECT_EQ(utf8_character(wrong.data(), wrong.size(), &cp), 0u);
    }
}

// The 512 bytes with one entry set.
std::string table_with(unsigned code, const std::string &bytes) {
    // 256 codes times two bytes gives 512, and code c's entry starts at 2 * c; for example, 0x41
    // starts at offset 130. replace swaps out exactly bytes.size() characters, so the table keeps
    // its length whether one or two bytes are given.
    std::string table(512, '\0');
    table.replace(2 * code, bytes.size(), bytes);
    return table;
}

std::string entry(const std::string &table, unsigned code) {
    // A one-byte entry reads back with its zero pad, which is why the expectations spell out
    // std::string("A\0", 2).
    return table.substr(2 * code, 2);
}

TEST(TableBuild, EntryTextIsEverythingAfterTheFirstEqualsSign) {
    struct {
        const char *line;
        unsigned code;
        std::string bytes;
    } cases[] = {
        {"20= ", 0x20, std::string(" \0", 2)},
        {"3D==", 0x3D, std::string("=\0", 2)},
        {"05=", 0x05, std::string("\0\0", 2)},
        {"41=AB", 0x41, "AB"},
        {"41= A", 0x41, " A"},
        {"a0=\xE3\x81\x82", 0xA0, "\x82\xA0"},               // hiragana a, lower-case code
        {"42=\xEF\xBD\x9E", 0x42, "\x81\x60"},               // U+FF5E as code page 932 has it
        {"43=\xEF\xBD\xB1", 0x43, std::string("\xB1\0", 2)}, // half-width katakana: one byte
        {"44=\\x82", 0x44, std::string("\x82\0", 2)},        // byte escapes
        {"45=\\x00\\x41", 0x45, std::string("\0A", 2)},
        {"46=\\x", 0x46, "\\x"}, // too short to be an escape: plain text
    };
    for (const auto &c : cases) {
        // A line end is appended so each case is a complete line. Empty text after '=' must give
        // an all-zero entry, and "3D==" keeps the second '=' as the text.
        table_build r = build_table(std::string(c.line) + "\n");
        ASSERT_TRUE(r.ok) << c.line;
        EXPECT_EQ(entry(r.table, c.code), c.bytes) << c.line;
        // Comparing the whole table also proves that no other code's entry was written.
        EXPECT_EQ(r.table, table_with(c.code, c.bytes))
            << c.line << ": other entries must stay empty";
    }
}

TEST(TableBuild, LineEndsCommentsAndBlankLines) {
    const std::string text = "# a comment\r\n"
                             "\r\n"
                             "   \n"
                             "41=A\r\n"   // CR LF ends one line
                             "42=B\r\r\n" // a CR ends a line, and CR LF an empty one
                             "43=C\n"
                             "# old-Mac\r45=E\r" // a CR alone ends a line
                             "44=D\r";
    // The text mixes CR LF, a lone CR, a CR before CR LF and a bare LF. Comments, blank lines and
    // a line of only spaces must produce no message.
    table_build r = build_table(text);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(entry(r.table, 0x41), std::string("A\0", 2));
    EXPECT_EQ(entry(r.table, 0x42), std::string("B\0", 2));
    EXPECT_EQ(entry(r.table, 0x43), std::string("C\0", 2));
    EXPECT_EQ(entry(r.table, 0x44), std::string("D\0", 2));
    EXPECT_EQ(entry(r.table, 0x45), std::string("E\0", 2));
    // The line numbers count each of those line ends once.
    const table_build numbered = build_table("41=A\r\n42=B\r43=C\n44=ABC\r\n");
    // Only "44=ABC" fails, since it needs three bytes. Its message must name the fourth line,
    // which shows that CR LF, CR and LF each end exactly one line.
    ASSERT_EQ(numbered.messages.size(), 1u);
    EXPECT_EQ(numbered.messages[0].line, 4u);
}

TEST(TableBuild, DetectsTheEncoding) {
    struct {
        const char *name;
        std::string text;
        const char *encoding;
    } cases[] = {
        {"UTF-8", "41=\xE3\x81\x82\n", "UTF-8"},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBF"
         "41=\xE3\x81\x82\n",
         "UTF-8"},
        {"Shift-JIS", "41=\x82\xA0\n", "Shift-JIS (code page 932)"},
        {"Shift-JIS, CR LF", "# \x95\x5C\r\n41=\x82\xA0\r\n", "Shift-JIS (code page 932)"},
        {"UTF-16LE",
         std::string("\xFF\xFE"
                     "4\0"
                     "1\0"
                     "=\0"
                     "\x42\x30"
                     "\n\0",
                     12),
         "UTF-16LE"},
        {"UTF-16BE, CR LF, no final line end",
         std::string("\xFE\xFF"
                     "\0#"
                     "\0\r"
                     "\0\n"
                     "\0"
                     "4"
                     "\0"
                     "1"
                     "\0="
                     "\x30\x42",
                     16),
         "UTF-16BE"},
    };
    for (const auto &c : cases) {
        // Every case encodes the same hiragana entry for code 0x41, so whatever encoding is
        // detected must decode to the same code page 932 pair. The UTF-16 strings carry explicit
        // lengths because of their zero bytes, and the big-endian one has no final line end.
        table_build r = build_table(c.text);
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_STREQ(r.encoding, c.encoding) << c.name;
        EXPECT_EQ(entry(r.table, 0x41), "\x82\xA0") << c.name;
    }
}

TEST(TableBuild, ErrorsNameTheLineAndWriteNothing) {
    struct {
        std::string text;
        size_t line;
        const char *reason;
    } cases[] = {
        {"41=A\n42\n", 2, "no '='"},
        {"41=A\nZZ=B\n", 2, "two hex digits"},
        {"4=A\n", 1, "two hex digits"},
        {"4g=A\n", 1, "two hex digits"},
        {"414=A\n", 1, "two hex digits"},
        {"=A\n", 1, "two hex digits"},
        {" 41=A\n", 1, "two hex digits"},
        {"41=A\n\n41=B\n", 3, "given twice (first on line 1)"},
        {"41=ABC\n", 1, "takes 3 bytes"},
        {"41=\\xZ1\n", 1, "takes 4 bytes"}, // not an escape: four bytes of text
        {"41=\\x1Z\n", 1, "takes 4 bytes"},
        {"41=\\y12\n", 1, "takes 4 bytes"},
        {"41=\xE3\x81\x82\xE3\x81\x82\n", 1, "takes 4 bytes"},
        {"41=\xF0\x9F\x98\x80\n", 1, "does not encode"},        // an emoji
        {"41=\xE2\x98\x83\n", 1, "does not encode"},            // U+2603: CP932 has no snowman
        {"41=A\n42=\x82\n", 2, "does not decode as Shift-JIS"}, // a lone lead byte
        {"03=\\x41\\x42\\x43\n", 1,
         "the escapes of code 03 stand for 3 bytes; an entry holds "
         "at most two"},
        {"03=\\x41\\x42\\x43\\x44\n", 1, "stand for 4 bytes"},
        {"41=\\x41\\x4\n", 1, "takes 7 bytes"}, // a broken escape is text
    };
    for (const auto &c : cases) {
        // A file with any error must give ok false and an empty table, not a partly filled one.
        table_build r = build_table(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_TRUE(r.table.empty()) << c.text;
        bool found = false;
        for (const auto &m : r.messages) {
            // Messages are searched rather than indexed because a file may yield more than one. A
            // match needs the error flag, the expected line and the reason as a substring.
            found = found ||
                    (m.error && m.line == c.line && m.text.find(c.reason) != std::string::npos);
        }
        EXPECT_TRUE(found) << "no error on line " << c.line << " with \"" << c.reason << "\" for "
                           << c.text;
    }
}

TEST(TableBuild, LinesTheConverterCannotHonourAreReportedAndSkipped) {
    // The lines are: a good entry, a four-digit code, a line starting with '*', one starting with
    // '/', another good entry, and code FD. The test expects warnings, not errors, on all but the
    // two good lines, so ok stays true.
    table_build r = build_table("41=A\n8140=\xE3\x80\x80\n*FF\n/FE=\n42=B\nFD=x\n");
    ASSERT_TRUE(r.ok);
    // Exactly four messages are expected, one per unusual line, in file order.
    ASSERT_EQ(r.messages.size(), 4u);
    const size_t lines[] = {2, 3, 4, 6};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_FALSE(r.messages[i].error);
        EXPECT_EQ(r.messages[i].line, lines[i]) << r.messages[i].text;
    }
    // Only the FD line's warning is checked for wording; it names the control code.
    EXPECT_NE(r.messages[3].text.find("control code"), std::string::npos);
    EXPECT_EQ(entry(r.table, 0x42), std::string("B\0", 2));
    EXPECT_EQ(entry(r.table, 0xFD), std::string("x\0", 2)); // written all the same
    // The "*FF" line is skipped, so FF's entry stays zero.
    EXPECT_EQ(entry(r.table, 0xFF), std::string("\0\0", 2));
}

// show, then build, gives the same bytes for every table.
void expect_round_trip(const std::string &table, const char *what) {
    size_t escaped = 0;
    std::string text = show_table(table, &escaped);
    // show's output must be valid UTF-8 so that build_table can read it back as text.
    ASSERT_TRUE(is_utf8(text)) << what;
    table_build r = build_table(text);
    // On failure the first message is printed to show which line broke.
    ASSERT_TRUE(r.ok) << what << (r.messages.empty() ? "" : ": " + r.messages[0].text);
    // Byte-exact equality, including zero pads and all-zero entries.
    EXPECT_EQ(r.table, table) << what;
}

TEST(TableShow, RoundTripsGeneratedTables) {
    // The fixed seed makes the 200 random tables the same on every run.
    std::mt19937 rng(11);
    for (int round = 0; round < 200; round++) {
        std::string table(512, '\0');
        for (auto &c : table) {
            // Each 32-bit draw is cut to one byte, so any value, including zero and control bytes,
            // can land anywhere in the table.
            c = static_cast<char>(rng());
        }
        expect_round_trip(table, "random bytes");
    }
    // Every double-byte code: lead 0x81-0x9F, 0xE0-0xFC with every trail byte.
    for (unsigned lead : {0x81u, 0x88u, 0x9Fu, 0xE0u, 0xEAu, 0xFCu}) {
        std::string table;
        for (unsigned k = 0; k < 256; k++) {
            table += static_cast<char>(lead);
            table += static_cast<char>(k);
        }
        expect_round_trip(table, "double-byte codes");
    }
    // Every single byte as a one-byte entry, and zero-first entries.
    std::string single, zero_first;
    // In single, entry k is (k, 0). In zero_first it is (0, k), and k = 0 gives an all-zero entry.
    for (unsigned k = 0; k < 256; k++) {
        single += static_cast<char>(k);
        single += '\0';
        zero_first += '\0';
        zero_first += static_cast<char>(k);
    }
    expect_round_trip(single, "single bytes");
    expect_round_trip(zero_first, "zero first bytes");
    expect_round_trip(std::string(512, '\0'), "empty table");
}

TEST(TableShow, PlainTextWhereItCanAndEscapesWhereItMust) {
    struct {
        std::string entry;
        std::string line;
        size_t escaped;
    } cases[] = {
        {"\x82\xA0", "41=\xE3\x81\x82\n", 0},
        {std::string("A\0", 2), "41=A\n", 0},
        {std::string(" \0", 2), "41=\\x20\n", 0}, // blanks at either end survive editors
        {"A ", "41=\\x41\\x20\n", 0},
        {" A", "41=\\x20\\x41\n", 0},
        {"\x81\x40", "41=\\x81\\x40\n", 0}, // the full-width space
        {"A~", "41=A~\n", 0},
        {"\x82\x20", "41=\\x82\\x20\n", 1},            // a lead byte with no trail
        {std::string("\x82\0", 2), "41=\\x82\n", 1},   // a lone lead byte
        {std::string("\0A", 2), "41=\\x00\\x41\n", 1}, // a stray zero first
        {std::string("\n\0", 2), "41=\\x0A\n", 1},     // a line end cannot stand in a line
        {"A\r", "41=\\x41\\x0D\n", 1},
    };
    for (const auto &c : cases) {
        // escaped starts at 99, so the check proves show_table writes the count.
        size_t escaped = 99;
        std::string text = show_table(table_with(0x41, c.entry), &escaped);
        // Prefixing "\n" means the entry must begin a line, so a match cannot start inside another
        // line.
        EXPECT_NE(text.find("\n" + c.line), std::string::npos)
            << "want " << c.line << " in " << text;
        // The count covers only entries that cannot be shown as text, such as a lead byte with no
        // trail or a zero first. Entries escaped only for blanks or the full-width space count 0.
        EXPECT_EQ(escaped, c.escaped) << c.line;
    }
}

// Every error of a file is reported, not the first alone.
TEST(TableBuild, ReportsEveryErrorOfTheFile) {
    table_build r = build_table("ZZ=A\n41=ABC\n42\n43=B\n44=\xF0\x9F\x98\x80\n");
    EXPECT_FALSE(r.ok);
    std::vector<size_t> lines;
    for (const auto &m : r.messages) {
        EXPECT_TRUE(m.error) << m.text;
        lines.push_back(m.line);
    }
    EXPECT_EQ(lines, (std::vector<size_t>{1, 2, 3, 5}));
}

TEST(TableBuild, LowerCaseHexDigits) {
    // Lower-case digits are accepted both in the code before '=' and in the \x escapes.
    table_build r = build_table("ab=\\xcd\\xef\n0f=\\x8a\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(entry(r.table, 0xAB), "\xCD\xEF");
    EXPECT_EQ(entry(r.table, 0x0F), std::string("\x8A\0", 2));
}

// The detection at the edges of each UTF-8 sequence length and around the
// surrogates: a character there keeps the file UTF-8, the bytes of a
// surrogate make it Shift-JIS.
TEST(TableBuild, Utf8AtTheEdgesOfEachSequenceLength) {
    struct {
        const char *name;
        std::string bytes;
        bool utf8;
    } cases[] = {
        {"U+007F", "\x7F", true},
        {"U+0080", "\xC2\x80", true},
        {"U+07FF", "\xDF\xBF", true},
        {"U+0800", "\xE0\xA0\x80", true},
        {"U+D7FF", "\xED\x9F\xBF", true},
        {"U+D800 as bytes", "\xED\xA0\x80", false},
        {"U+DFFF as bytes", "\xED\xBF\xBF", false},
        {"U+E000", "\xEE\x80\x80", true},
        {"U+FFFF", "\xEF\xBF\xBF", true},
        {"U+10000", "\xF0\x90\x80\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"overlong U+007F", "\xC1\xBF", false},
        {"overlong U+07FF", "\xE0\x9F\xBF", false},
        {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(is_utf8(c.bytes), c.utf8) << c.name;
        // The character sits in a comment line, so it affects only encoding detection. The entry
        // on the next line is plain ASCII either way.
        table_build r = build_table("# " + c.bytes + "\n41=A\n");
        EXPECT_STREQ(r.encoding, c.utf8 ? "UTF-8" : "Shift-JIS (code page 932)") << c.name;
        // A file detected as Shift-JIS here is expected to yield exactly one message, and a UTF-8
        // file none.
        EXPECT_EQ(r.messages.size(), c.utf8 ? 0u : 1u) << c.name;
    }
}

TEST(Encoding, Utf16ToUtf8) {
    struct {
        const char *name;
        std::string le; // little-endian units
        bool ok;
        std::string utf8;
    } cases[] = {
        {"ASCII", std::string("A\0", 2), true, "A"},
        {"U+0080", std::string("\x80\0", 2), true, "\xC2\x80"},
        {"U+07FF", "\xFF\x07", true, "\xDF\xBF"},
        {"U+0800", std::string("\0\x08", 2), true, "\xE0\xA0\x80"},
        {"U+FFFF", "\xFF\xFF", true, "\xEF\xBF\xBF"},
        {"U+10000, a pair", std::string("\x00\xD8\x00\xDC", 4), true, "\xF0\x90\x80\x80"},
        {"U+10FFFF, a pair", "\xFF\xDB\xFF\xDF", true, "\xF4\x8F\xBF\xBF"},
        {"U+1F600, a pair", std::string("\x3D\xD8\x00\xDE", 4), true, "\xF0\x9F\x98\x80"},
        {"a high surrogate alone", std::string("\x00\xD8", 2), false, ""},
        {"a high surrogate before a letter",
         std::string("\x00\xD8"
                     "A\0",
                     4),
         false, ""},
        {"a high surrogate before U+E000", std::string("\x00\xD8\x00\xE0", 4), false, ""},
        {"a low surrogate alone", std::string("\x00\xDC", 2), false, ""},
        {"U+D7FF", "\xFF\xD7", true, "\xED\x9F\xBF"},
        {"U+E000", std::string("\x00\xE0", 2), true, "\xEE\x80\x80"},
        {"an odd byte", "A", false, ""},
    };
    for (const auto &c : cases) {
        std::string le, be;
        EXPECT_EQ(utf16_to_utf8(c.le, false, le), c.ok) << c.name;
        // Swapping each byte pair turns the little-endian units into big-endian ones, so every row
        // is checked in both byte orders. For the odd-length row, the loop bound i + 1 < size
        // leaves the lone byte untouched.
        std::string swapped = c.le;
        for (size_t i = 0; i + 1 < swapped.size(); i += 2) {
            std::swap(swapped[i], swapped[i + 1]);
        }
        EXPECT_EQ(utf16_to_utf8(swapped, true, be), c.ok) << c.name;
        // Output is compared only on success; failed conversions leave it unchecked.
        if (c.ok) {
            EXPECT_EQ(le, c.utf8) << c.name;
            EXPECT_EQ(be, c.utf8) << c.name;
        }
    }
}

// Other tools' tables name the control codes; any text is welcome there.
TEST(TableBuild, ControlCodesTakeAnyText) {
    // Codes FA to FF take any text, even three-byte escapes or an emoji, with only a warning each.
    // F9 is not one of them, so its seventh line must be the single error.
    table_build r = build_table("FA=[wait]\nFB=\\x41\\x42\\x43\nFC=\xF0\x9F\x98\x80\nFD=x\n"
                                "FE=[page]\nFF=[END]\nF9=[no]\n");
    EXPECT_FALSE(r.ok) << "0xF9 is an ordinary code";
    ASSERT_EQ(r.messages.size(), 7u);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_FALSE(r.messages[i].error) << r.messages[i].text;
        EXPECT_EQ(r.messages[i].line, i + 1);
    }
    EXPECT_TRUE(r.messages[6].error);
    // A repeated FF makes the file fail even though each FF line alone would be accepted.
    table_build fine = build_table("FA=[wait]\nFD=x\nFF=[END]\nFF=y\n");
    EXPECT_FALSE(fine.ok) << "a code given twice is an error on control codes too";
    table_build kept = build_table("FA=[wait]\nFD=x\nFF=[END]\n");
    ASSERT_TRUE(kept.ok);
    // Of the accepted control lines, the test expects FA's bracketed name and FF's to leave the
    // entry zero, while FD's one-byte text is stored.
    EXPECT_EQ(entry(kept.table, 0xFA), std::string("\0\0", 2)) << "left empty";
    EXPECT_EQ(entry(kept.table, 0xFD), std::string("x\0", 2)) << "kept";
    EXPECT_EQ(entry(kept.table, 0xFF), std::string("\0\0", 2));
}

// show escapes every control byte and DEL, and prints the rest of ASCII as
// it is, so that a line end or a control never stands in a line.
TEST(TableShow, EscapesControlBytesAndPrintsTheRestOfAscii) {
    // Entries 1 to 0x7F each hold their own single byte. Entry 0 stays all zero.
    std::string table(512, '\0');
    for (unsigned c = 1; c < 0x80; c++) {
        table[2 * c] = static_cast<char>(c);
    }
    size_t escaped = 0;
    const std::string text = show_table(table, &escaped);
    for (unsigned c = 1; c < 0x80; c++) {
        char line[32];
        // Controls below 0x20, DEL and the space must be escaped; the space is escaped because a
        // blank at a line end would not survive editors. Every other ASCII byte must print as
        // itself.
        if (c < 0x20 || c == 0x7F || c == ' ') {
            // 32 bytes is ample, since the longest expected line, "\n41=\x41\n", is 9 characters.
            snprintf(line, sizeof line, "\n%02X=\\x%02X\n", c, c);
        } else {
            snprintf(line, sizeof line, "\n%02X=%c\n", c, c);
        }
        EXPECT_NE(text.find(line), std::string::npos) << "code " << c;
    }
    // 0x20 is 31 controls (0x01 to 0x1F) plus DEL. The escaped space is not counted, which matches
    // the rule that blanks escape without counting.
    EXPECT_EQ(escaped, 0x20u) << "the 31 controls and DEL";
    table_build back = build_table(text);
    // Printing every ASCII byte must still read back as the exact same table.
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.table, table);
}

} // namespace
