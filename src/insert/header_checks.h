// What the insert checks in a script's header before it reads a line of
// text: that the script is put back with the settings it was made with.
#ifndef DADIVUROREZUD_INSERT_HEADER_CHECKS_H
#define DADIVUROREZUD_INSERT_HEADER_CHECKS_H

#include "messages.h"
#include "pointer_list.h"
#include "script_binding.h"
#include "script_header.h"

#include <cstdint>
#include <vector>

// The end code of the run: the one --end gives, or else the one the header
// records, or else FF. An --end that the header contradicts is an error.
unsigned char decide_end_code(const script_header &header, bool end_given, unsigned char end_code,
                              std::vector<file_message> &messages);

// The pointer list that the header records must be the one given, none
// for none, and of the same CRC-32 (that of its entries that take effect).
void check_pointer_list(const script_header &header, const pointer_list &list, uint32_t crc,
                        std::vector<file_message> &messages);

// The CRC-32 lines of the header against what the insert finds: the
// table's, then the region's, then the pointer words' (left out when
// `words_too` is false: the end code or the list was wrong, and a
// mismatch would only repeat that; `messages` holds no error when it is
// true). A mismatch is an error on
// its line. When all is right so far, lines that are missing are one warning, with no line, naming
// what was not checked.
void check_binding(const script_header &header, const script_binding &found, bool words_too,
                   const std::string &image_name, const std::string &table_name,
                   std::vector<file_message> &messages);

#endif
