// Putting an edited script back into the image. The region is cut into
// blocks along the lines of the view of the original image (its start,
// every line a pointer word points to, every line after an end code); each
// block of the script is read back into bytes. In place, a block never
// moves its start, so that whatever points to a message still finds it: a
// block whose last code is the end code may shrink, and the rest of its
// bytes are filled with the end code; any other block keeps its length.
// Text that does not fit moves to free space (placing.h).
#ifndef DADIVUROREZUD_INSERT_H
#define DADIVUROREZUD_INSERT_H

#include "messages.h"
#include "moved_report.h"
#include "pointer_words.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A range of free space: its first and last image offsets.
struct free_range {
    uint32_t first, last;
};

struct insert_request {
    const unsigned char (*table)[3]; // the loaded character table
    std::string table_name;          // for messages
    unsigned char end_code;          // 0xFA, 0xFB, 0xFE or 0xFF
    uint32_t start, end;             // the region
    // The pointer words found in the original image for the same region and
    // end code: those taken, and the region's lines they split.
    const pointer_finding *finding;
    // The free space that text may move to, or nullptr when none was named.
    const std::vector<free_range> *free;
    // Read printable ASCII that no code shows as its full-width form.
    bool fold_ascii = false;
};

// An error or a warning, at a line and column of the script (from 1).
using insert_message = file_message;

struct insert_result {
    // The new image is the image given, changed in place, and then these
    // bytes, where text moved past its end.
    std::string tail;
    // The messages that are printed (kept_messages), by line and column,
    // and the counts of all of them.
    std::vector<insert_message> messages;
    size_t errors, warnings;
    kept_messages kept; // as they arise
    void say(size_t line, size_t column, bool error, const std::string &text);
    size_t changed, stayed; // blocks
    uint64_t room;          // bytes filled with the end code in the blocks changed in place
    // Text moved to free space: a row for each group, and the sums.
    std::vector<moved_row> moved;
    uint64_t placed;    // bytes placed in free space
    uint64_t free_left; // bytes left in the free ranges
    uint64_t saved;     // bytes not placed, as groups with the same bytes are stored once
    uint64_t grew;      // bytes the image grew by: the tail's
    // What the check of the new image found wrong, which is no fault of
    // the script: "" when it holds.
    std::string internal_error;
};

// Reads the script, the text of an edited view, and puts it into `image`,
// `size` bytes that start as the same as `original` (the image as read, at
// most the cartridge window), which the check of the new image holds them
// to. When there is no error, `image` and then result->tail are the new
// image; when there is one, what `image` holds is of no use.
void insert_script(const insert_request &request, const unsigned char *original,
                   unsigned char *image, size_t size, const char *script, size_t script_size,
                   insert_result *result);

#endif
