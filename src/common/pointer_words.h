// Which words of an image are the game's pointers into the message region.
// A cartridge is mostly code, graphics and compressed data, whose bytes now
// and then hold a value that looks like a pointer; a false one would split a
// message and, once text moves, be written over. So a word that looks like a
// pointer (a candidate) is taken only where a game's pointers stand: in a
// table, or alone onto the start of a message. The translator's list has
// the last word. One definition, for the view and the insert alike.
#ifndef DADIVUROREZUD_COMMON_POINTER_WORDS_H
#define DADIVUROREZUD_COMMON_POINTER_WORDS_H

#include "messages.h"
#include "pointer_list.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A Game Boy Advance sees the cartridge at this address.
constexpr uint32_t CARTRIDGE_ADDRESS = 0x08000000;

// Candidates at most this many bytes apart can stand in one table.
constexpr uint32_t WIDEST_TABLE_STRIDE = 64;

// A pointer word that is taken: its offset, and the offset of the region
// it points to.
struct pointer_word {
    uint32_t at;
    uint32_t target;
    bool alone; // taken alone onto a message's start, and not confirmed by the list
};

// What became of a word.
enum word_status : unsigned char {
    WORD_IN_TABLE,  // taken: three or more candidates in a row at one stride
    WORD_ALONE,     // taken: alone, onto a message's start
    WORD_FROM_LIST, // taken: added or confirmed by a + of the list
    WORD_REFUSED,   // refused by a - of the list
    WORD_NOT_TAKEN, // a candidate that the rule does not take
};

// Where a word's target lies among the region's codes.
enum target_place : unsigned char {
    INTO_CODE,          // on an argument byte of 0xFC or 0xFD
    INTO_LINE,          // on a code in the middle of a line
    ONTO_LINE,          // on the first code of a line that starts no message
    ONTO_MESSAGE_START, // on the region's start or the code after an end code
};

// Whether a word of that status is taken: in a table, alone, or from the
// list.
bool is_taken(word_status status);

struct found_word {
    uint32_t at, target;
    word_status status;
    target_place place; // for a candidate: the rule judges by it
};

struct pointer_counts {
    size_t in_tables, alone, from_list, refused, not_taken;
    size_t taken() const {
        return in_tables + alone + from_list;
    }
};

struct pointer_request {
    const unsigned char *image;
    uint64_t size;       // at most the cartridge window
    uint32_t start, end; // the message region, inclusive
    unsigned char end_code;
    pointer_list *list; // its entries are applied, its problems added; or nullptr
};

struct region_lines;

struct pointer_finding {
    // After the last byte of the region's last code: the region as the
    // rule sees it, with the argument bytes of its last code past its end.
    uint32_t region_end;
    std::vector<found_word> words;   // every candidate and every word the list adds, by offset
    std::vector<pointer_word> taken; // in order of target, then of offset
    pointer_counts counts;
    // The CRC-32 of the list's entries that take effect: every +, and
    // every - that refuses a word the rule takes, as "+0000100A\n", by offset.
    uint32_t list_crc;
    // The region's lines, from the walk that judged the words: the view and
    // the insert split them where the words taken point.
    std::shared_ptr<const region_lines> lines;
};

// A candidate: an aligned 32-bit little-endian word, none of whose bytes
// lies in the region, whose value is CARTRIDGE_ADDRESS + an offset of the
// region that the image holds. A candidate is taken when it stands in a
// table (two more candidates at a-2d and a-d, at a-d and a+d, or at a+d and
// a+2d, for a stride d of 4 to WIDEST_TABLE_STRIDE), or when its target is
// a message's start; any other is not taken. The list then adds and
// refuses words; what is wrong with it goes to its messages, and when it
// has an error the finding is of no use.
void find_pointers(const pointer_request &request, pointer_finding *finding);

// The words of a finding that are not taken by the rule, in order of
// target, then of offset: what the view lists for the translator to judge.
std::vector<found_word> untaken_words(const pointer_finding &finding);

// Why a candidate that lies `place` is not taken, as the view says it:
// "alone, into the middle of a line".
const char *untaken_reason(target_place place);

#endif
