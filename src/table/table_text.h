// The text form of the character table: one entry a line, "HH=text".
#ifndef DADIVUROREZUD_TABLE_TEXT_H
#define DADIVUROREZUD_TABLE_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

struct table_message {
    size_t line; // 1-based line of the text table
    bool error;  // an error stops the build; otherwise a warning
    std::string text;
};

// How a text table is read: decided from its bytes, or as the user says.
enum text_encoding { TEXT_AUTO, TEXT_UTF8, TEXT_CP932, TEXT_UTF16 };

struct table_build {
    std::string table;    // the 512 bytes, when there is no error
    const char *encoding; // how the text was read, for messages
    std::vector<table_message> messages;
    bool ok;
};

// Compiles the bytes of a text table into the 512-byte binary table. The
// reading is decided once for the whole file. Left to decide it: a file
// that starts with a UTF-16 byte-order mark is UTF-16, one that is
// well-formed UTF-8 (mark or not) is UTF-8, and any other is code page 932,
// with a warning on its first line that is not UTF-8.
table_build build_table(const std::string &text, text_encoding reading = TEXT_AUTO);

// Writes a 512-byte binary table as a UTF-8 text table that build_table
// turns back into the same bytes, also after an editor has stripped the
// blanks at the ends of its lines. Entries that are not CP932 text are
// written as byte escapes, and *escaped counts them; entries with a blank at
// either end are escaped too, but not counted.
std::string show_table(const std::string &table, size_t *escaped);

#endif
