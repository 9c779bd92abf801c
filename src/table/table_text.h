// The text form of the character table: one entry a line, "HH=text".
#ifndef DADIVUROREZUD_TABLE_TEXT_H
#define DADIVUROREZUD_TABLE_TEXT_H

#include "text_reading.h"

#include <cstddef>
#include <string>
#include <vector>

struct table_message {
    size_t line; // 1-based line of the text table; 0 for the file as a whole
    bool error;  // an error stops the build; otherwise a warning
    std::string text;
};

struct table_build {
    std::string table;    // the 512 bytes, when there is no error
    const char *encoding; // how the text was read, for messages
    std::vector<table_message> messages;
    bool ok;
};

// Compiles the bytes of a text table into the 512-byte binary table. The
// reading is decided once for the whole file, by the rule every program
// here reads text with (decide_reading); a guess is a warning. A file that
// holds zero bytes and does not read as UTF-16 lines of entries is refused
// as a binary table. A text with no entry line at all builds nothing.
// `name` is the file's name, for the messages on the file as a whole.
table_build build_table(const std::string &text, text_encoding reading = TEXT_AUTO,
                        const std::string &name = "the text");

// Writes a 512-byte binary table as a UTF-8 text table that build_table
// turns back into the same bytes, also after an editor has stripped the
// blanks at the ends of its lines. Entries that are not CP932 text are
// written as byte escapes, and *escaped counts them; entries with a blank at
// either end are escaped too, but not counted.
std::string show_table(const std::string &table, size_t *escaped);

#endif
