// What a script's meaning depends on, beyond its settings: the region's
// bytes, the pointer words taken and the table. The view records a CRC-32
// of each in the script's header and the insert computes them again, so
// that a script goes back only into the image, and with the table, it was
// made from. The image as a whole is not bound: a patch outside the region
// (a new font, say) leaves a script in progress good.
#ifndef DADIVUROREZUD_COMMON_SCRIPT_BINDING_H
#define DADIVUROREZUD_COMMON_SCRIPT_BINDING_H

#include "converter.h"
#include "pointer_words.h"

#include <cstdint>

struct script_binding {
    uint32_t region;        // the region's bytes, up to the end of its last code that the image has
    uint32_t pointer_words; // the taken words, "OFFSET TARGET\n" each, by offset
    uint32_t table;         // the table's 512 bytes as used: short padded with zeros, long cut
};

// The table: CHAR_TABLE_ENTRIES slots as load_char_table fills them.
script_binding bind_script(const unsigned char *image, uint64_t size, uint32_t start,
                           const pointer_finding &finding, const unsigned char (*table)[3]);

#endif
