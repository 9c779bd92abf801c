// Placing the blocks that a script changes. The region is cut into runs,
// each reached by the game through its pointer words (the region's start,
// or a line that a taken word points to, up to the next), and runs into
// groups: a run whose last block does not end with the end code runs on
// into the next. A group whose every block fits its own place stays where
// it is, as the in-place rules say; any other moves as a whole to the free
// space the translator named, first fit, with every taken pointer word to
// the start of one of its runs rewritten to its new place. Its old place
// keeps its old bytes, so that anything still reading it reads stale text,
// never garbage. Before anything is written, the new image is read back
// and checked against the original.
#ifndef DADIVUROREZUD_INSERT_PLACING_H
#define DADIVUROREZUD_INSERT_PLACING_H

#include "insert.h"
#include "script_layout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the script says of one block: its first line is line first_line of
// the script, which starts at byte first_at; its new bytes are `size` long,
// at `at` in the buffer of every block's new bytes.
struct block_text {
    bool present = false; // the script has its first line
    bool broken = false;  // an error in its lines: it is not placed
    bool failed = false;  // it does not fit, or its codes are wrong
    size_t first_line = 0, first_at = 0;
    size_t at = 0, size = 0;
};

// Where a block's new bytes went, for the check of their codes there: at
// `at` in the `size` bytes of `bytes`, which are the new image for a block
// changed in place and its group's new bytes for one that moved. The codes
// of a moved group are checked among its own bytes: what follows its end
// code in the image does not change how they read.
struct placed_block {
    size_t block;
    const unsigned char *bytes;
    uint64_t size, at;
};

// Where a group was placed, and its bytes: `size` at `at` in
// placing::moving_bytes.
struct new_place {
    uint32_t offset;
    size_t at, size;
};

struct placing {
    const insert_request &request;
    const unsigned char *original; // the image as it was
    unsigned char *image;          // the same bytes, which become the new image
    size_t size;
    const script_blocks &cut;         // its blocks
    std::vector<block_text> &texts;   // what the script says of each
    const std::string &bytes;         // their new bytes
    insert_result *result;            // messages, counts, the tail, the report rows
    std::vector<placed_block> placed; // blocks whose new bytes were placed
    std::vector<size_t> in_place;     // blocks changed in place, in order
    std::vector<size_t> moved_blocks; // blocks of the groups that moved
    // The new bytes of every group that moves, one after another; where
    // each group that moved was placed, with its bytes there; and what each
    // rewritten word now holds, for the check of the new image.
    std::string moving_bytes;
    std::vector<new_place> new_places;
    std::vector<std::pair<uint32_t, uint32_t>> rewritten;
};

// The free ranges that are wrong, as messages after the program's name,
// before any placing: a range that overlaps the region (with its last
// code), another range or a taken pointer word, that holds more than one
// byte value inside the image, or that reaches past the image's end when
// the image ends inside the region.
std::vector<std::string> free_range_problems(const insert_request &request,
                                             const unsigned char *image, size_t size);

// Places every group: in place, moved, or named as one that cannot be.
// The new image is p.image, and p.result->tail past its end.
void place_groups(placing &p);

// Reads the new image back and checks it against the original and the
// placing: "" when it holds, else what failed.
std::string check_new_image(const placing &p);

// Flips the byte at this offset of the new image before it is checked, so
// that tests can see the check fail; UINT64_MAX for none.
void set_new_image_fault(uint64_t offset);

#endif
