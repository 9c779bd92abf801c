// The translator's list of pointer words: the last word on which words of
// the image are pointers. One entry a line, `+OFFSET` to take the word at
// that image offset (at any alignment), `-OFFSET` to refuse one that the
// rule takes; the offset in hex, `0x` optional, either case. A `#` starts a
// comment, blanks around an entry and blank lines are skipped; the file is
// ASCII, with a UTF-8 byte-order mark and LF, CR LF or CR line ends allowed.
#ifndef DADIVUROREZUD_COMMON_POINTER_LIST_H
#define DADIVUROREZUD_COMMON_POINTER_LIST_H

#include "messages.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct pointer_list_entry {
    uint32_t at; // the word's image offset
    bool add;    // + takes it, - refuses it
    size_t line, column;
};

struct pointer_list {
    bool given = false;
    std::string name; // as the user named it, for messages and the view's header
    std::vector<pointer_list_entry> entries; // in order of offset, each offset once
    std::vector<file_message> messages;      // what is wrong with it, in order of line
    size_t errors = 0;
};

// Reads the text of a list into `list` (whose name the caller sets): its
// entries, and an error for each line that is malformed, holds a byte that
// is not ASCII, or names an offset that an earlier line named.
void read_pointer_list(const char *text, size_t n, pointer_list *list);

// Reads the list file at `path` ("-" is refused on the command line, as
// standard input holds the image or the script) into `list`; false with
// errno set when it cannot be read. *id tells the file from others.
struct file_identity;
bool load_pointer_list(const char *path, pointer_list *list, file_identity *id);

// Adds an error or a warning about the list.
void say_about_list(pointer_list *list, size_t line, size_t column, bool error,
                    const std::string &text);

#endif
