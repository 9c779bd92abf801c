// The header of a view: its comment lines before the first line with an
// offset. Some of them record what the script's meaning depends on (the end
// code, the pointer list), so that the insert can hold a script to the
// settings it was made with. The view writes them and the insert reads
// them, both from here.
#ifndef DADIVUROREZUD_COMMON_SCRIPT_HEADER_H
#define DADIVUROREZUD_COMMON_SCRIPT_HEADER_H

#include "messages.h"
#include "pointer_list.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a script's header records. A line number of 0: the header has no
// such line.
struct script_header {
    size_t end_code_line = 0;
    unsigned char end_code = 0;
    size_t list_line = 0;
    bool list_given = false; // "# pointer list: NAME, CRC-32 X" rather than "none"
    uint32_t list_crc = 0;
    size_t moved_line = 0; // "# moved text from REPORT": a view of moved text, for reading only
    // The CRC-32 lines of what the script was made from (script_binding.h).
    size_t region_crc_line = 0, words_crc_line = 0, table_crc_line = 0;
    uint32_t region_crc = 0, words_crc = 0, table_crc = 0;
};

// The lines as the view writes them, without a line end:
// "# end code: FF"
std::string end_code_comment(unsigned char end_code);
// "# moved text from REPORT", in the view of an image that the insert
// wrote, given its report
std::string moved_text_comment(const std::string &report);
// "# pointer list: NAME, CRC-32 1A2B3C4D", or "# pointer list: none" for
// no list (nullptr).
std::string pointer_list_comment(const pointer_list *list, uint32_t crc);

// "# region CRC-32: 1A2B3C4D", "# pointer words CRC-32: ...",
// "# table CRC-32: ...": the CRC-32 lines of what a script was made from.
std::string region_crc_comment(uint32_t crc);
std::string words_crc_comment(uint32_t crc);
std::string table_crc_comment(uint32_t crc);

// Reads the header of a script (its text in UTF-8, with or without a
// byte-order mark): the comment and blank lines before its first other line. A line
// that starts as one of the recorded lines but is malformed, or that
// repeats one, is an error in `messages`.
void read_script_header(const char *script, size_t n, script_header *header,
                        std::vector<file_message> &messages);

#endif
