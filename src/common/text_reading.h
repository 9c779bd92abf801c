// How a text file that a person saved is read: the one rule of the table
// program and the insert. Editors save text as UTF-8, as UTF-16 with or
// without a byte-order mark (Notepad's "Unicode"), or as code page 932 (a
// Japanese Windows's "ANSI"); the reading is decided once for the whole
// file, from its first bytes, or as the user says with --encoding, and a
// guess is said aloud.
#ifndef DADIVUROREZUD_COMMON_TEXT_READING_H
#define DADIVUROREZUD_COMMON_TEXT_READING_H

#include "messages.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How a text is read: decided from its bytes (TEXT_AUTO), or as the user
// says. UTF-16 is little-endian unless a byte-order mark says otherwise; the
// two named byte orders take a mark only when it agrees.
enum text_encoding { TEXT_AUTO, TEXT_UTF8, TEXT_CP932, TEXT_UTF16, TEXT_UTF16LE, TEXT_UTF16BE };

// The reading an --encoding name asks for, in any case: utf-8, utf8,
// cp932, windows-31j, sjis, shift_jis, shift-jis (these three mean code page
// 932, as everywhere here), utf-16, utf-16le, utf-16be. False for another.
bool encoding_named(const std::string &name, text_encoding *reading);

// What an unknown --encoding name is told.
std::string unknown_encoding(const std::string &name);

struct text_reading {
    text_encoding encoding; // TEXT_UTF8, TEXT_CP932 or TEXT_UTF16
    bool big_endian;        // for UTF-16
    size_t mark;            // the bytes of the byte-order mark at the start, which are skipped
    const char *name;       // "UTF-8", "Shift-JIS (code page 932)", "UTF-16LE" or "UTF-16BE"
    // A guess that is said aloud: UTF-16 from the first two characters,
    // with no mark; or code page 932, at the line and column (from 1) of
    // the first byte that is not UTF-8. 0 when there was no such guess.
    bool guessed_utf16;
    size_t cp932_line, cp932_column;
    std::string error; // a mark that contradicts the byte order asked for
};

// Decides how `bytes` are read. Left to decide:
// - a UTF-16 byte-order mark makes UTF-16 in its order;
// - no mark, but first four bytes that are two ASCII characters in UTF-16
//   (x 00 y 00, or 00 x 00 y), make UTF-16 in that order, said aloud;
// - a UTF-8 mark makes UTF-8;
// - a file whose first byte that is not UTF-8 comes before its first
//   well-formed UTF-8 character of two or more bytes is code page 932, said
//   aloud (code page 932 text can hold pairs that happen to be UTF-8, so
//   "no UTF-8 anywhere" would be the wrong test);
// - any other is UTF-8.
text_reading decide_reading(std::string_view bytes, text_encoding asked,
                            const std::string &file_name);

// The warning that says how a guess was made, "" when none was: for UTF-16
// about the file as a whole, for code page 932 at cp932_line (and column).
std::string reading_warning(const text_reading &r, const std::string &file_name);

// Decodes a text read as `r` decides, after its mark, to UTF-8, its line
// ends as they are: *utf8 is the text, in `storage`, or in `bytes` itself
// for UTF-8, which is used as it is. Each place that does not decode is a problem at its
// line and column, counted in characters of the text as read: a byte of
// code page 932 that is no character, UTF-16 units that are not, and, in
// UTF-8, the first byte that is not (after it the text is not UTF-8, and
// no more of it is worth saying). True when there is none.
bool decode_text(std::string_view bytes, const text_reading &r, std::string &storage,
                 std::string_view *utf8, std::vector<file_message> &problems);

#endif
