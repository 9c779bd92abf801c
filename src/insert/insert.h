// Putting an edited script back into the image, in place. The region is cut
// into blocks along the lines of the view of the original image (its start,
// every line a pointer word points to, every line after an end code); each
// block of the script is read back into bytes and put where the block was,
// never moving a block's start, so that whatever points to a message still
// finds it. A block whose last code is the end code may shrink, and the rest
// of its bytes are filled with the end code; any other block keeps its
// length.
#ifndef DADIVUROREZUD_INSERT_H
#define DADIVUROREZUD_INSERT_H

#include "messages.h"
#include "pointer_words.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct insert_request {
    const unsigned char (*table)[3]; // the loaded character table
    std::string table_name;          // for messages
    unsigned char end_code;          // 0xFA, 0xFB, 0xFE or 0xFF
    uint32_t start, end;             // the region
    // The pointer words found in the original image for the same region and
    // end code: those taken, and the region's lines they split.
    const pointer_finding *finding;
};

// An error or a warning, at a line and column of the script (from 1).
using insert_message = file_message;

struct insert_result {
    std::string image;                    // the new image, when there is no error
    std::vector<insert_message> messages; // in the order of the script's lines
    size_t errors;
    size_t changed, stayed; // blocks
    uint64_t room;          // bytes filled with the end code in the changed blocks
};

// Reads the script, the text of an edited view, and puts it into the image,
// the original (at most the cartridge window), in place: when there is no
// error, it is the new image. (When there is one, what the image holds is of
// no use.)
void insert_script(const insert_request &request, unsigned char *image, size_t size,
                   const char *script, size_t script_size, insert_result *result);

#endif
