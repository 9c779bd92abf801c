// The script's form, one set of rules for both directions: the view that
// writes the region as a script and the insert that reads an edited script
// back into bytes. A line of the region is `OFFSET<TAB>TEXT`; in TEXT an
// ordinary code stands as its character when it has one, and every other
// code as a tag, its bytes in hexadecimal in braces: {FC 01 02}.
#ifndef DADIVUROREZUD_COMMON_SCRIPT_FORMAT_H
#define DADIVUROREZUD_COMMON_SCRIPT_FORMAT_H

#include "converter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The line end the view writes: CR LF on Windows, as the converter's.
#ifdef _WIN32
inline constexpr char SCRIPT_LINE_END[] = "\r\n";
#else
inline constexpr char SCRIPT_LINE_END[] = "\n";
#endif

// Which code each character stands for, and back. A code stands for its
// character when its entry is exactly one printable character of code page
// 932 (no control, no private-use character, not a brace; the space and the
// full-width space count) and no lower code has the same entry: so every
// character reads back as one code.
// No ordinary code is 0xFF, so it marks a character that no code shows as.
constexpr unsigned char NO_CODE = 0xFF;

struct script_characters {
    // The character of each code in UTF-8; "" for a code shown as its tag.
    std::string text[CHAR_TABLE_ENTRIES];
    // Whether that character is a blank (a space or the full-width space),
    // which an editor may strip at the end of a line.
    bool blank[CHAR_TABLE_ENTRIES];
    // The code that stands for each character of the Basic Multilingual
    // Plane (code page 932 has none beyond it), or NO_CODE. One byte each,
    // so that the table stays in the processor's nearer caches.
    std::vector<unsigned char> code_of;
};
void make_script_characters(const unsigned char (*char_table)[3], script_characters *characters);

// The full-width form of a printable ASCII character (U+FF01 to U+FF5E, and
// U+3000 for the space), or 0 for anything else.
unsigned long full_width_form(unsigned long cp);

// Reads each printable ASCII character that no code shows as its full-width
// form's code, where a code shows that form: for a translator whose table
// has only full-width letters. A character that a code shows as itself,
// and the braces of tags, are never folded.
void fold_ascii(script_characters *characters);

// Whether a code point is a blank at the end of a line.
bool is_blank_character(unsigned long cp);

// What is wrong at a place in a script's text.
enum text_problem_kind {
    TEXT_NOT_UTF8,    // the bytes there are not UTF-8
    TEXT_NO_CODE,     // no code shows as that character
    TEXT_NOT_A_TAG,   // braces that hold no tag
    TEXT_OPEN_BRACE,  // a '{' that no '}' closes
    TEXT_CLOSE_BRACE, // a '}' with no '{' before it
};
struct text_problem {
    size_t at; // where in the text, in bytes
    text_problem_kind kind;
    std::string text; // the character or the braces, as written
    unsigned long cp; // the character's code point (TEXT_NO_CODE)
};

// The places in a text that cannot be read: the first `most` of them, in
// the order of the text, and how many there are in all. Only so many are
// ever printed, and a line of a million faults must not take the memory of
// a million messages.
struct text_problems {
    explicit text_problems(size_t most) : most(most) {}
    size_t most;
    std::vector<text_problem> first;
    size_t count = 0;
};

// Reads the text of a script line back into bytes: each character as the
// code that shows as it, each tag as its bytes. Writes the bytes it can read
// at `out`, which has room for n (no character or tag stands for more bytes
// than it is long), and returns their count; notes a problem for each
// place it cannot read. When `sources` is given, it gets, for every byte
// written, where in the text the character or tag that gave it starts.
size_t read_script_text(const script_characters &characters, const char *text, size_t n, char *out,
                        text_problems &problems, std::vector<size_t> *sources = nullptr);

// The characters of UTF-8 text, which is its width in columns: a tag or a
// byte that is no UTF-8 counts one a byte.
size_t count_characters(const char *text, size_t n);

// Writes the tag of n bytes (1 to 4) at out; returns where it ends.
char *put_tag(char *out, const unsigned char *bytes, size_t n);
void append_tag(std::string &out, const unsigned char *bytes, size_t n);
// The tag of one byte: "{FF}".
std::string byte_tag(unsigned char byte);
// Reads a tag at text[0], which is '{': one or more two-digit hex numbers
// in either case, separated by single spaces. Writes its bytes at `out`
// (at most n / 3 of them) and their count to *count, and returns its length
// in text; 0 when it is no tag.
size_t parse_tag(const char *text, size_t n, char *out, size_t *count);

// Writes an image offset as the view does, in upper-case hex of at least
// six digits, at out (which has room for 16); returns where it ends.
char *put_offset(char *out, uint32_t offset);
std::string offset_text(uint32_t offset);
// A byte in two upper-case hex digits: "FF".
std::string byte_text(unsigned char byte);
// Reads an offset written in hex of either case (1 to 8 digits).
bool parse_offset(const char *text, size_t n, uint32_t *offset);

// The next line of a script from *at on, without its line end (LF, CR LF
// or CR); *at moves to the line after it. False at the script's end.
bool next_script_line(const char *script, size_t size, size_t *at, const char **text, size_t *n);

// Whether a line is one that a script's reader skips: a comment, or one
// that is empty or holds only spaces and tabs.
bool skipped_script_line(const char *text, size_t n);

// "the image ends at 0003E8, before the message region at 145D92" for an
// image of `size` bytes that holds no byte of the region at `start`; else
// "". The view warns so, and the insert refuses such an image.
std::string image_ends_before(uint64_t size, uint32_t start);

// A path as the view's comments show it: UTF-8 as it is, and every byte
// that is not well-formed UTF-8 or that belongs to a control character as
// \xHH, so that the view is always UTF-8.
std::string script_path_text(const std::string &path);

#endif
