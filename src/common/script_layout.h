// Where the lines of the script start and end, and where the game's
// pointers land: one walk over the message region of an image in memory
// cuts it into lines, which the pointer words then split; shared by the
// pointer finder, the view, which writes the lines, and the insert, which
// cuts the region into blocks along them.
#ifndef DADIVUROREZUD_COMMON_SCRIPT_LAYOUT_H
#define DADIVUROREZUD_COMMON_SCRIPT_LAYOUT_H

#include "pointer_words.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// How a line of the script ends.
enum line_ending : unsigned char {
    ENDS_WITH_CODE,      // its last code ends lines: 0xFA, 0xFB, 0xFC, 0xFE, 0xFF
    ENDS_BEFORE_POINTED, // a pointer word points to the code after it
    ENDS_AT_REGION_END,  // its last code is the region's last
    ENDS_AT_IMAGE_END,   // the image ends right after its last code
    ENDS_CUT,            // the image ends inside its last code
};

struct script_line {
    uint32_t start; // offset of its first code
    uint32_t last;  // offset of its last code
    uint32_t end;   // offset after its last byte
    line_ending how;
    bool pointed; // a pointer word points to its start
};

// A pointer word that points inside a code (at an argument byte of 0xFC or
// 0xFD), which splits nothing.
struct inner_pointer {
    pointer_word word;
    uint32_t code; // the offset of that code
    size_t line;   // the line that holds it
};

// The region's lines as one walk over its bytes cuts them, before any
// pointer word splits one: a line starts at the region's start and after
// every code that ends lines. The finder judges words by them, and the view
// and the insert split them where the words it takes point, so the region
// is walked once.
struct region_lines {
    std::vector<script_line> lines;
    bool image_ends = false; // the image ends inside the region or a code
    // How the walk took the region: bytes in runs, and codes one at a time.
    uint64_t run_bytes = 0, single_codes = 0;
};

// Walks the region start to end of an image of `size` bytes as the
// converter decodes it, and cuts it into lines. Where the image ends inside
// a code, the code holds every byte the image has of it and ends the walk.
void walk_region(const unsigned char *image, uint64_t size, uint32_t start, uint32_t end,
                 region_lines *out);

struct script_layout {
    uint32_t start, end;                       // the region, inclusive
    std::vector<pointer_word> pointers;        // the words taken, in order of target
    std::shared_ptr<const region_lines> plain; // the region's lines before they are split
    std::vector<inner_pointer> inner;          // those into the codes of the line being cut
    size_t line_count;                         // lines cut so far
    bool image_ends;                           // the image ends inside the region or a code
    uint64_t image_size;                       // the bytes that the image has
    // How the walk took the region: bytes in runs, and codes one at a time.
    uint64_t run_bytes, single_codes;
};

// Takes each line as the walk cuts it, with the pointer words that point
// inside its codes, in order of target, then of word: the view writes the
// region as it goes, the insert cuts it into blocks.
struct line_sink {
    void *context;
    void (*take)(void *context, const script_line &line, const inner_pointer *inner, size_t n);
};

// Starts the layout of the region start to end of an image of `size` bytes,
// with the pointer words taken (in order of target, then of offset), whose
// targets start lines; and the region's lines when a walk has cut them
// already (the finder's), else nullptr.
void start_layout(uint64_t size, uint32_t start, uint32_t end, std::vector<pointer_word> pointers,
                  script_layout *layout, std::shared_ptr<const region_lines> plain = nullptr);

// Cuts the region into lines: a line starts at the region's start, after
// every code that ends lines, and at every code that a pointer word points
// to. Each line goes to `sink`.
void walk_layout(const unsigned char *image, script_layout *layout, const line_sink &sink);

// A block of the region: the bytes from a line where the game may start
// reading a message (the region's start, a line that a pointer word points
// to, the line after an end code) up to the next such line, or to the end
// of the last code that the view shows. Text put back into the image never
// moves a block's start.
struct script_block {
    uint32_t start, end;       // its bytes: [start, end)
    size_t first_line, lines;  // its lines, in script_blocks::line_starts
    bool ends_with_end_code;   // its last code is the end code
    bool cut;                  // its last code is cut short by the image's end
    bool pointed;              // a pointer word points to its start
    size_t inner;              // the pointer words into its codes
    inner_pointer first_inner; // the first of them
};

// The blocks of a region, and where each of its lines starts.
struct script_blocks {
    std::vector<script_block> blocks;
    std::vector<uint32_t> line_starts;
};

// Walks the region of a started layout and cuts it into blocks for the
// given end code (one of 0xFA, 0xFB, 0xFE, 0xFF).
void cut_blocks(const unsigned char *image, script_layout *layout, unsigned char end_code,
                script_blocks *blocks);

// The walk takes runs of codes in one loop and leaves the rare forms to the
// converter's byte-at-a-time step; tests turn the run loop off to check
// that both cut the region the same way.
void set_script_run_loop(bool on);

// How many bytes a code takes when the image has all of them: 3 for 0xFC;
// for 0xFD, 4 in the name form 0xFD 0x01 x 0x05 and 2 otherwise; 1 for any
// other. `at` must hold the code's bytes (four after a 0xFD 0x01).
inline size_t whole_code_length(const unsigned char *at) {
    if (at[0] == 0xFC) {
        return 3;
    }
    if (at[0] != 0xFD) {
        return 1;
    }
    return at[1] == 0x01 && at[3] == 0x05 ? 4 : 2;
}

// How many bytes of the image from `at` on the code there needs to be
// known whole: 0xFC its two arguments, 0xFD its argument, and 0xFD 0x01 the
// byte that decides whether it is the name form. A code is cut short by
// the image's end when the image has fewer.
inline uint64_t code_needs(const unsigned char *image, uint64_t size, uint64_t at) {
    if (image[at] == 0xFC) {
        return 3;
    }
    if (image[at] != 0xFD) {
        return 1;
    }
    return at + 1 < size && image[at + 1] == 0x01 ? 4 : 2;
}

// Whether a code with this first byte ends its line.
inline bool ends_line(unsigned char first) {
    return first >= 0xFA && first != 0xFD;
}

#endif
