/*
 * Turns the text of a pointer list into entries sorted by offset, with every problem kept as a
 * message on the list. read_pointer_list skips any UTF-8 mark and hands each line to read_entry,
 * which checks the line and gathers its entry, with line and column, in a scratch vector. That
 * vector is then sorted by offset; only the first naming of each offset reaches `list->entries`,
 * and the rest become errors. load_pointer_list reads the file, then names the list and marks it
 * given.
 */
#include "pointer_list.h"

#include "encoding.h"
#include "input_file.h"
#include "script_format.h"

#include <algorithm>
#include <cstring>

void say_about_list(pointer_list *list, size_t line, size_t column, bool error,
                    const std::string &text) {
    // Only errors are counted; a warning is kept as a message but leaves `errors` unchanged.
    list->messages.push_back({line, column, error, text});
    list->errors += error ? 1 : 0;
}

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// Reads the entry of one line, if it has one; an error for what is wrong.
void read_entry(pointer_list *list, size_t number, const char *line, size_t length,
                std::vector<pointer_list_entry> &entries) {
    for (size_t i = 0; i < length; i++) {
        // The first byte at or above 0x80 ends the line's reading, with its column counted from 1.
        if (static_cast<unsigned char>(line[i]) >= 0x80) {
            say_about_list(list, number, i + 1, true,
                           "the byte 0x" + byte_text(static_cast<unsigned char>(line[i])) +
                               " is not ASCII: a pointer list is ASCII text");
            return;
        }
    }
    // The entry: what stands before a comment, without the blanks around it.
    const void *hash = memchr(line, '#', length);
    size_t end =
        hash != nullptr ? static_cast<size_t>(static_cast<const char *>(hash) - line) : length;
    size_t begin = 0;
    while (begin < end && blank(line[begin])) {
        begin++;
    }
    while (end > begin && blank(line[end - 1])) {
        end--;
    }
    if (begin == end) {
        return; // a blank line or a comment
    }
    const char *entry = line + begin;
    const size_t size = end - begin;
    // Parsing skips the sign, or the sign and "0x" when present: "+0x1A0" is read from "1A0", and
    // "+1A0" also from "1A0". The check on size keeps entry[2] within the entry.
    size_t digits = 1;
    if (size > 2 && entry[1] == '0' && (entry[2] == 'x' || entry[2] == 'X')) {
        digits = 3;
    }
    uint32_t at = 0;
    if ((entry[0] != '+' && entry[0] != '-') || !parse_offset(entry + digits, size - digits, &at)) {
        say_about_list(list, number, begin + 1, true,
                       quoted(entry, size) +
                           " is no entry: an entry is +OFFSET to take the word at that offset, "
                           "or -OFFSET to refuse it, with the offset in hex");
        return;
    }
    // The column is that of the entry's first character, after the leading blanks.
    entries.push_back({at, entry[0] == '+', number, begin + 1});
}

} // namespace

void read_pointer_list(const char *text, size_t n, pointer_list *list) {
    list->entries.clear();
    size_t at = utf8_mark_length(text, n);
    std::vector<pointer_list_entry> entries;
    const char *line;
    size_t length;
    for (size_t number = 1; next_script_line(text, n, &at, &line, &length); number++) {
        read_entry(list, number, line, length, entries);
    }
    // Each offset once: a second naming is an error on its own line.
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const pointer_list_entry &a, const pointer_list_entry &b) { return a.at < b.at; });
    for (size_t i = 0; i < entries.size(); i++) {
        const pointer_list_entry &e = entries[i];
        if (i == 0 || entries[i - 1].at != e.at) {
            list->entries.push_back(e);
            continue;
        }
        const pointer_list_entry &first = list->entries.back();
        const std::string both = first.add == e.add ? "named twice" : "named both ways";
        say_about_list(list, e.line, e.column, true,
                       "the offset " + offset_text(e.at) + " is " + both + ": line " +
                           std::to_string(first.line) + " names it " + (first.add ? "+" : "-") +
                           offset_text(first.at));
    }
    // A line has one message at most.
    std::stable_sort(list->messages.begin(), list->messages.end(),
                     [](const file_message &a, const file_message &b) { return a.line < b.line; });
}

bool load_pointer_list(const char *path, pointer_list *list, file_identity *id) {
    input_bytes bytes;
    if (!read_input(path, bytes, id)) {
        return false;
    }
    // A list that could not be read is left neither given nor named.
    list->given = true;
    list->name = path;
    read_pointer_list(reinterpret_cast<const char *>(bytes.data()), bytes.size(), list);
    return true;
}
