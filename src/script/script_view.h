// The script view: every line of the message region with the image offset
// of its first code, every code's bytes shown, and where the game's
// pointers land, in UTF-8.
#ifndef DADIVUROREZUD_SCRIPT_VIEW_H
#define DADIVUROREZUD_SCRIPT_VIEW_H

#include "converter.h"
#include "moved_report.h"
#include "pointer_words.h"
#include "script_layout.h"

#include <cstdint>
#include <string>
#include <vector>

// What the view says of its inputs in its first lines.
struct view_inputs {
    std::string image_name; // as the user named it, or "(standard input)"
    std::string table_name;
    // The region to view, first and last offsets: the message region, but
    // for tests that look at a part of it.
    uint32_t start, end;
    unsigned char end_code;   // which ends a message: 0xFA, 0xFB, 0xFE or 0xFF
    const pointer_list *list; // the translator's list, or nullptr
    bool untaken;             // list the words that look like pointers but are not taken
    // The report of the insert that wrote the image, whose moved text the
    // view shows after the region; or nullptr.
    const moved_report *moved = nullptr;
    std::string moved_name;
};

// Writes the view of an image, whose first `size` bytes (up to the
// cartridge window) are in memory, to `out`: the comment lines, then the
// region's lines. The character table is the one loaded into `table`; the
// pointer words are those that find_pointers found for the same inputs.
// What the view is made from beyond the image: its lines' layout and the
// words left untaken. It is made before the output is opened, so that a
// run that runs out of memory does so before it has written anything.
struct view_plan {
    script_layout layout;
    std::vector<found_word> untaken;
};
void plan_view(uint64_t size, const pointer_finding &finding, const view_inputs &inputs,
               view_plan *plan);

// Writes the view of the image, as planned; the plan is used up.
void write_planned_view(const unsigned char *image, uint64_t size, const unsigned char (*table)[3],
                        const pointer_finding &finding, view_plan *plan, output_stream *out,
                        const view_inputs &inputs);

// Plans and writes the view in one step.
void write_view(const unsigned char *image, uint64_t size, const unsigned char (*table)[3],
                const pointer_finding &finding, output_stream *out, const view_inputs &inputs);

#endif
