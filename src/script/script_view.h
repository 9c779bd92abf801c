// The script view: every line of the message region with the image offset
// of its first code, every code's bytes shown, and where the game's
// pointers land, in UTF-8.
#ifndef DADIVUROREZUD_SCRIPT_VIEW_H
#define DADIVUROREZUD_SCRIPT_VIEW_H

#include "converter.h"

#include <cstdint>
#include <string>

// What the view says of its inputs in its first lines.
struct view_inputs {
    std::string image_name; // as the user named it, or "(standard input)"
    std::string table_name;
    // The region to view, first and last offsets: the message region, but
    // for tests that look at a part of it.
    uint32_t start, end;
};

// Writes the view of an image, whose first `size` bytes (up to the
// cartridge window) are in memory, to `out`: the comment lines, then the
// region's lines. The character table is the one loaded into `table`.
void write_view(const unsigned char *image, uint64_t size, const unsigned char (*table)[3],
                output_stream *out, const view_inputs &inputs);

#endif
