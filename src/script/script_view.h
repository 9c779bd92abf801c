// The script view: every line of the message region with the image offset
// of its first code, and every code's bytes shown, in UTF-8.
#ifndef DADIVUROREZUD_SCRIPT_VIEW_H
#define DADIVUROREZUD_SCRIPT_VIEW_H

#include "converter.h"

#include <cstdint>
#include <string>

// What the view says of its inputs in its first lines.
struct view_inputs {
    const char *image_path;
    const char *table_path;
    // The image's size where the system knows it (a regular file), else -1:
    // then the end that the reads met is told.
    int64_t image_size;
    // The region to view, first and last offsets: the message region, but
    // for tests that look at a part of it.
    uint32_t start, end;
};

// The text that an ordinary code stands for in the view: its entry's one
// character in UTF-8, or "" when the code is written as {XX}. The entry
// stands for itself when it is exactly one printable character of code page
// 932 (no control, no space, no private-use character, not a brace) and no
// lower code has the same entry, so that every character reads back as one
// code.
void view_characters(const converter_state *state, std::string characters[CHAR_TABLE_ENTRIES]);

// Writes the view to `out`: the comment lines, then the region's lines. The
// state holds the open image, the loaded table and the header name, as the
// converter's driver leaves them; its output stream is not used for the
// view. Stops early when the image cannot be read (state->image.read_error)
// or `out` cannot be written.
void write_view(converter_state *state, output_stream *out, const view_inputs &inputs);

// The line end of the view's text: CR LF on Windows, as the converter's.
extern const char VIEW_LINE_END[];

#endif
