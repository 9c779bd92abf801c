// The text form of the character table: one entry a line, "HH=text".
#ifndef DADIVUROREZUD_TABLE_TEXT_H
#define DADIVUROREZUD_TABLE_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

struct table_message {
    size_t line; // 1-based line of the text table; 0 for the file as a whole
    bool error;  // an error stops the build; otherwise a warning
    std::string text;
};

// How a text table is read: decided from its bytes, or as the user says.
// UTF-16 is little-endian unless a byte-order mark says otherwise; the two
// named byte orders take a mark only when it agrees.
enum text_encoding { TEXT_AUTO, TEXT_UTF8, TEXT_CP932, TEXT_UTF16, TEXT_UTF16LE, TEXT_UTF16BE };

// The reading an --encoding name asks for, in any case: utf-8, utf8,
// cp932, windows-31j, sjis, shift_jis, shift-jis (these three mean code page
// 932, as everywhere here), utf-16, utf-16le, utf-16be. False for another.
bool encoding_named(const std::string &name, text_encoding *reading);

struct table_build {
    std::string table;    // the 512 bytes, when there is no error
    const char *encoding; // how the text was read, for messages
    std::vector<table_message> messages;
    bool ok;
};

// Compiles the bytes of a text table into the 512-byte binary table. The
// reading is decided once for the whole file. Left to decide it: a file
// that starts with a UTF-16 byte-order mark is UTF-16; one that holds zero
// bytes is UTF-16 with a warning when it reads as UTF-16 lines of entries
// (big-endian when its first byte is zero), and else refused as a binary
// table; one that is well-formed UTF-8 (mark or not) is UTF-8; and any other
// is code page 932, with a warning on its first line that is not UTF-8. A
// text with no entry line at all builds nothing. `name` is the file's name,
// for the messages on the file as a whole.
table_build build_table(const std::string &text, text_encoding reading = TEXT_AUTO,
                        const std::string &name = "the text");

// Writes a 512-byte binary table as a UTF-8 text table that build_table
// turns back into the same bytes, also after an editor has stripped the
// blanks at the ends of its lines. Entries that are not CP932 text are
// written as byte escapes, and *escaped counts them; entries with a blank at
// either end are escaped too, but not counted.
std::string show_table(const std::string &table, size_t *escaped);

#endif
