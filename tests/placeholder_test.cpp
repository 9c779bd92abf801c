/*
 * Checks what decode prints for the 0xFD code, where the byte after it and the letter passed to
 * decode pick a word or nothing. The decoder must match fixed cases, the reference in model for
 * all 256 bytes, and the words that the README and man page list. Each case places its codes at AT
 * in an image from image_with and decodes the inclusive range from AT to an end offset. The first
 * test pins every word to its bytes, so the later expectations, built from the same macros, rest
 * on known bytes.
 */
#include "encoding.h"
#include "stream_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

// Built once and read by both decode and model::decode, so their outputs can be compared byte for
// byte.
const std::string TABLE = distinct_table();

// Copied into std::string so that expectations can join words with + and "\n".
const std::string QUESTION = QUESTION_WORD;
const std::string NAME_S = NAME_FOR_S;
const std::string NAME_R = NAME_FOR_R;
const std::string NAME_OTHER = NAME_FOR_OTHER;
const std::string ROCKET = WORD_FOR_08;
const std::string FIRST_TEAM = FIRST_TEAM_WORD;
const std::string SECOND_TEAM = SECOND_TEAM_WORD;

// The one place where the words' bytes are written out, to pin them.
TEST(Placeholder, WordsAreTheirShiftJisBytes) {
    // Each macro stands beside its bytes written as escapes, so a changed word in the header shows
    // here instead of moving every other expectation along with it.
    const struct {
        const char *word;
        const char *bytes;
    } words[] = {
        {QUESTION_WORD, "\x81\x48\x81\x48\x81\x48\x81\x48"},
        {NAME_FOR_S, "\x83\x4A\x83\x43\x83\x67"},
        {NAME_FOR_R, "\x83\x8A\x83\x4E\x83\x84"},
        {NAME_FOR_OTHER, "\x8E\xE5\x90\x6C\x8C\xF6"},
        {WORD_FOR_08, "\x83\x8D\x83\x50\x83\x62\x83\x67"},
        {FIRST_TEAM_WORD, "\x83\x7D\x83\x4F\x83\x7D\x82\xBE\x82\xF1"},
        {SECOND_TEAM_WORD, "\x83\x41\x83\x4E\x83\x41\x82\xBE\x82\xF1"},
    };
    // Tracked by strlen so that LONGEST_WORD is checked to equal the longest of these words.
    size_t longest = 0;
    for (const auto &w : words) {
        EXPECT_EQ(std::string(w.word), std::string(w.bytes));
        longest = std::max(longest, strlen(w.word));
    }
    EXPECT_EQ(longest, LONGEST_WORD);
}

// for_s is expected with the letter 'S', for_r with 'R', and for_other with any other letter, as
// check chooses.
struct placeholder_case {
    std::string after_fd; // bytes after the 0xFD
    std::string for_s, for_r, for_other;
    uint32_t consumed; // bytes taken, 0xFD included, when the form is whole
};

// Offset in the image where each case's codes begin.
constexpr uint32_t AT = 0x20;

// Decodes 0xFD and its bytes, then a 0xFF as a marker, with each letter.
void check(const placeholder_case &c) {
    // Besides 'S' and 'R', four letters all expect for_other; 's' shows that only the capital
    // letter matches.
    const unsigned char letters[] = {'S', 'R', 0x00, 'X', 's', 0xFF};
    for (unsigned char letter : letters) {
        const std::string &word = letter == 'S' ? c.for_s : letter == 'R' ? c.for_r : c.for_other;
        // The trailing 0xFF decodes to the "\n" that the first expectation adds after the word.
        std::string codes = "\xFD" + c.after_fd + "\xFF";
        std::string image = image_with(0x80, AT, codes);
        // The end is inclusive: for after_fd "\x08" the codes are FD 08 FF, three bytes, so end is
        // 0x20 + 2 = 0x22.
        uint32_t end = AT + static_cast<uint32_t>(codes.size()) - 1;
        EXPECT_EQ(decode(image, TABLE, letter, AT, end), word + "\n")
            << "letter " << int(letter) << " argument "
            << int(static_cast<unsigned char>(c.after_fd[0]));
        // The marker right after the consumed bytes is where decoding goes on.
        EXPECT_EQ(decode(image, TABLE, letter, AT, AT + c.consumed - 1), word)
            << "letter " << int(letter) << " decodes past its own bytes";
    }
}

TEST(Placeholder, WordsByArgumentAndLetter) {
    // The first three arguments are built with a length because they hold NUL bytes. 0x01 takes
    // two more bytes and consumes 4; every other argument consumes 2, including 0x31 and above,
    // which print nothing.
    const placeholder_case cases[] = {
        {std::string(1, '\0'), QUESTION, QUESTION, QUESTION, 2},
        {std::string("\x01\x99\x05", 3), NAME_S, NAME_R, NAME_OTHER, 4},
        {std::string("\x01\x00\x05", 3), NAME_S, NAME_R, NAME_OTHER, 4},
        {"\x02", QUESTION, QUESTION, QUESTION, 2},
        {"\x07", QUESTION, QUESTION, QUESTION, 2},
        {"\x08", ROCKET, ROCKET, ROCKET, 2},
        {"\x09", QUESTION, QUESTION, QUESTION, 2},
        {"\x0A", SECOND_TEAM, FIRST_TEAM, SECOND_TEAM, 2},
        {"\x0B", FIRST_TEAM, SECOND_TEAM, SECOND_TEAM, 2},
        {"\x0C", QUESTION, QUESTION, QUESTION, 2},
        {"\x25", QUESTION, QUESTION, QUESTION, 2},
        {"\x30", QUESTION, QUESTION, QUESTION, 2},
        {"\x31", "", "", "", 2},
        {"\x80", "", "", "", 2},
        {"\xFF", "", "", "", 2},
    };
    for (const auto &c : cases) {
        check(c);
    }
}

TEST(Placeholder, EveryArgumentMatchesTheModel) {
    // char(d) appended to a std::string keeps d = 0 as a byte. For d = 0x01 the name form reads 05
    // 05. The end AT + 4 covers all five bytes, 0x41 included.
    for (unsigned d = 0; d < 256; d++) {
        for (unsigned char letter : {'S', 'R', '\0'}) {
            std::string image =
                image_with(0x80, AT, std::string("\xFD") + char(d) + "\x05\x05\x41");
            EXPECT_EQ(decode(image, TABLE, letter, AT, AT + 4),
                      model::decode(image, TABLE, letter, AT, AT + 4))
                << "argument " << d;
        }
    }
}

TEST(Placeholder, BrokenNameFormPrintsQuestionMarksAndDecodesTheLookAhead) {
    // Each broken 0x01 form prints QUESTION, and decoding goes on right after the 0x01, so the
    // bytes it looked ahead at are decoded as codes of their own. In the last case the inner FD 01
    // 42 05 is whole and prints NAME_S.
    struct {
        std::string codes;
        std::string expected;
    } cases[] = {
        // x and f are decoded next, control codes included.
        {"\xFD\x01\xFF\x41", QUESTION + "\n" + model::slot(TABLE, 0x41)},
        {"\xFD\x01\xFD\x08", QUESTION + ROCKET},
        {"\xFD\x01\x41\xFC\x42\x43\x44",
         QUESTION + model::slot(TABLE, 0x41) + "\n" + model::slot(TABLE, 0x44)},
        // A second 0x01 form inside the first one's look-ahead.
        {"\xFD\x01\xFD\x01\x42\x05", QUESTION + NAME_S},
    };
    for (const auto &c : cases) {
        std::string image = image_with(0x80, AT, c.codes);
        EXPECT_EQ(decode(image, TABLE, 'S', AT, AT + uint32_t(c.codes.size()) - 1), c.expected);
    }
}

// A file that cannot be opened reads as an empty string, which the ASSERT_FALSE checks below turn
// into a failure.
std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The README and the man page list every word that 0xFD prints, in UTF-8
// beside its Shift-JIS bytes, for each letter: the manuals say what the
// program does.
TEST(Placeholder, ManualsListEveryWordWithItsBytes) {
    ASSERT_TRUE(encoding_ready());
    // SOURCE_DIR is a string literal joined to the path at compile time.
    const std::string readme = read_text(SOURCE_DIR "/README.md");
    const std::string man = read_text(SOURCE_DIR "/man/dadivurorezud.1");
    ASSERT_FALSE(readme.empty());
    ASSERT_FALSE(man.empty());
    for (unsigned char letter : {'S', 'R', 'X'}) {
        std::vector<const char *> words = {name_for_letter(letter)};
        // Arguments 0x00 to 0x30 are the ones checked for words; 0x31 is checked once at the end
        // as printing nothing.
        for (unsigned d = 0; d <= 0x30; d++) {
            words.push_back(placeholder_word(static_cast<unsigned char>(d), letter));
        }
        for (const char *word : words) {
            std::string utf8, hex;
            ASSERT_TRUE(cp932_to_utf8(word, utf8));
            // Bytes are written as two upper-case hex digits separated by spaces, so the bytes
            // 0xAB 0x0C give "AB 0C". b has room for a space, two digits and the NUL.
            for (const char *p = word; *p != 0; p++) {
                char b[4];
                snprintf(b, sizeof b, "%s%02X", p == word ? "" : " ",
                         static_cast<unsigned char>(*p));
                hex += b;
            }
            // The README shows the bytes in backticks after the UTF-8 word, and the man page shows
            // them in parentheses.
            EXPECT_NE(readme.find(utf8 + " `" + hex + "`"), std::string::npos)
                << "README lacks " << utf8 << " " << hex;
            EXPECT_NE(man.find(utf8 + " (" + hex + ")"), std::string::npos)
                << "man page lacks " << utf8 << " " << hex;
        }
    }
    EXPECT_STREQ(placeholder_word(0x31, 'S'), "");
    EXPECT_NE(readme.find("| 0xFD 0x31 to 0xFF | nothing |"), std::string::npos);
    EXPECT_NE(man.find("0xFD 0x31 to 0xFF\nnothing."), std::string::npos);
}

} // namespace
