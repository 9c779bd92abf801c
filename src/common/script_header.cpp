/*
 * Writes the header lines that record what a script was made with, and reads them back from the
 * script's leading comment and blank lines. The writers and the reader share the same head
 * strings, so any line the view writes matches the head the reader looks for. read_script_header
 * walks the lines after any byte-order mark, stops at the first line a reader does not skip, and
 * parses each line that starts with a known head. A malformed line is reported and not stored. The
 * first good line of each kind is stored with its line number, and any later good one is reported
 * as a second.
 */
#include "script_header.h"

#include "crc32.h"
#include "encoding.h"
#include "script_format.h"

#include <cstring>

namespace {

const char END_CODE[] = "# end code:";
const char POINTER_LIST[] = "# pointer list:";
const char LIST_CRC[] = ", CRC-32 ";
const char MOVED_TEXT[] = "# moved text from ";
const char REGION_CRC[] = "# region CRC-32:";
const char WORDS_CRC[] = "# pointer words CRC-32:";
const char TABLE_CRC[] = "# table CRC-32:";

bool starts_with(const char *text, size_t n, const char *head) {
    const size_t length = strlen(head);
    return n >= length && memcmp(text, head, length) == 0;
}

// The text after a line's head, without the blanks around it.
std::string rest_of(const char *text, size_t n, const char *head) {
    // Trims spaces and tabs on both sides, so "# end code:   FE  " yields "FE".
    size_t begin = strlen(head), end = n;
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        begin++;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) {
        end--;
    }
    return std::string(text + begin, end - begin);
}

bool parse_end_code(const std::string &text, unsigned char *code) {
    uint32_t value;
    // Needs exactly two hex digits naming an accepted end code: "fe" gives 0xFE and is taken,
    // while "FD", "FC" and "0FF" are refused.
    if (text.size() != 2 || !parse_offset(text.data(), 2, &value) ||
        (value != 0xFA && value != 0xFB && value != 0xFE && value != 0xFF)) {
        return false;
    }
    *code = static_cast<unsigned char>(value);
    return true;
}

bool parse_list(const std::string &text, script_header *h) {
    if (text == "none") {
        h->list_given = false;
        return true;
    }
    // rfind takes the last ", CRC-32 ", so a name holding that text still parses. With "a.bin,
    // CRC-32 1A2B3C4D", the eight digits follow it. An empty name (crc_at 0) is refused, and the
    // name itself is never stored.
    const size_t crc_at = text.rfind(LIST_CRC);
    const size_t digits = crc_at + strlen(LIST_CRC);
    if (crc_at == std::string::npos || crc_at == 0 || text.size() - digits != 8 ||
        !parse_offset(text.data() + digits, 8, &h->list_crc)) {
        return false;
    }
    h->list_given = true;
    return true;
}

// Notes that `line` holds the header line `what`: an error when it is the
// second, and false then.
bool first_of_its_kind(size_t *seen, size_t line, const char *what,
                       std::vector<file_message> &messages) {
    // Only a line that parsed calls this, so a malformed line before a good one does not make the
    // good one a second.
    if (*seen != 0) {
        messages.push_back({line, 1, true,
                            std::string("a second '") + what + "' line: the first is on line " +
                                std::to_string(*seen)});
        return false;
    }
    *seen = line;
    return true;
}

// A CRC-32 line, `head` and eight hex digits: its value in *crc, or an
// error when it is malformed or repeated.
void read_crc_line(const char *text, size_t length, size_t number, const char *head, size_t *seen,
                   uint32_t *crc, std::vector<file_message> &messages) {
    const std::string digits = rest_of(text, length, head);
    uint32_t value;
    // parse_offset takes either case, so "1a2b3c4d" is accepted; anything but exactly eight digits
    // is an error.
    if (digits.size() != 8 || !parse_offset(digits.data(), 8, &value)) {
        messages.push_back({number, 1, true,
                            quoted(text, length) + " is no CRC-32 line: it is '" + head +
                                " XXXXXXXX' with eight hex digits"});
    } else if (first_of_its_kind(seen, number, head, messages)) {
        *crc = value;
    }
}

} // namespace

std::string end_code_comment(unsigned char end_code) {
    // byte_text's two upper-case digits are exactly the form parse_end_code requires.
    return std::string(END_CODE) + " " + byte_text(end_code);
}

std::string moved_text_comment(const std::string &report) {
    return MOVED_TEXT + script_path_text(report);
}

std::string region_crc_comment(uint32_t crc) {
    return std::string(REGION_CRC) + " " + crc32_text(crc);
}

std::string words_crc_comment(uint32_t crc) {
    return std::string(WORDS_CRC) + " " + crc32_text(crc);
}

std::string table_crc_comment(uint32_t crc) {
    return std::string(TABLE_CRC) + " " + crc32_text(crc);
}

std::string pointer_list_comment(const pointer_list *list, uint32_t crc) {
    if (list == nullptr) {
        return std::string(POINTER_LIST) + " none";
    }
    // The name goes through script_path_text so that the header stays UTF-8. Only the CRC is read
    // back, so the escaped name never has to round-trip.
    return std::string(POINTER_LIST) + " " + script_path_text(list->name) + LIST_CRC +
           crc32_text(crc);
}

void read_script_header(const char *script, size_t n, script_header *header,
                        std::vector<file_message> &messages) {
    *header = script_header{};
    // A leading byte-order mark would otherwise stop the first line from matching any head.
    size_t at = utf8_mark_length(script, n);
    const char *text;
    size_t length;
    // Every line is counted, including blank ones, so reported numbers match the script's own
    // lines.
    for (size_t number = 1; next_script_line(script, n, &at, &text, &length); number++) {
        if (!skipped_script_line(text, length)) {
            return; // the first line with an offset ends the header
        }
        if (starts_with(text, length, MOVED_TEXT)) {
            // Only the first moved-text line's number is kept; repeats raise no error and the
            // report after the head is never read.
            header->moved_line = header->moved_line != 0 ? header->moved_line : number;
        } else if (starts_with(text, length, REGION_CRC)) {
            read_crc_line(text, length, number, REGION_CRC, &header->region_crc_line,
                          &header->region_crc, messages);
        } else if (starts_with(text, length, WORDS_CRC)) {
            read_crc_line(text, length, number, WORDS_CRC, &header->words_crc_line,
                          &header->words_crc, messages);
        } else if (starts_with(text, length, TABLE_CRC)) {
            read_crc_line(text, length, number, TABLE_CRC, &header->table_crc_line,
                          &header->table_crc, messages);
        } else if (starts_with(text, length, END_CODE)) {
            unsigned char code;
            if (!parse_end_code(rest_of(text, length, END_CODE), &code)) {
                messages.push_back({number, 1, true,
                                    quoted(text, length) +
                                        " is no end code line: it is '# end code: XX', "
                                        "where XX is FA, FB, FE or FF"});
            } else if (first_of_its_kind(&header->end_code_line, number, END_CODE, messages)) {
                header->end_code = code;
            }
        } else if (starts_with(text, length, POINTER_LIST)) {
            // Parsing into a copy leaves the header untouched when the line is malformed or a
            // second one.
            script_header read = *header;
            if (!parse_list(rest_of(text, length, POINTER_LIST), &read)) {
                messages.push_back(
                    {number, 1, true,
                     quoted(text, length) +
                         " is no pointer list line: it is '# pointer list: none', or '# pointer "
                         "list: NAME, CRC-32 XXXXXXXX' with eight hex digits"});
            } else if (first_of_its_kind(&header->list_line, number, POINTER_LIST, messages)) {
                header->list_given = read.list_given;
                header->list_crc = read.list_crc;
            }
        }
    }
}
