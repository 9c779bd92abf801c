#include "script_binding.h"

#include "crc32.h"

#include <algorithm>
#include <vector>

// The words taken, "OFFSET TARGET\n" each, in order of offset: the
// finding keeps every word it judged in that order, with what became of it.
static uint32_t words_crc(const std::vector<found_word> &words) {
    static const char HEX[] = "0123456789ABCDEF";
    uint32_t crc = 0;
    for (const found_word &w : words) {
        if (!is_taken(w.status)) {
            continue;
        }
        char line[18];
        for (int k = 0; k < 8; k++) {
            line[k] = HEX[(w.at >> (28 - 4 * k)) & 15];
            line[9 + k] = HEX[(w.target >> (28 - 4 * k)) & 15];
        }
        line[8] = ' ';
        line[17] = '\n';
        crc = crc32(crc, line, sizeof line);
    }
    return crc;
}

script_binding bind_script(const unsigned char *image, uint64_t size, uint32_t start,
                           const pointer_finding &finding, const unsigned char (*table)[3]) {
    script_binding b;
    const uint64_t end = std::min<uint64_t>(finding.region_end, size);
    b.region = end > start ? crc32(0, image + start, end - start) : 0;
    b.pointer_words = words_crc(finding.words);
    unsigned char used[CHAR_TABLE_BYTES];
    for (size_t i = 0; i < CHAR_TABLE_ENTRIES; i++) {
        used[2 * i] = table[i][0];
        used[2 * i + 1] = table[i][1];
    }
    b.table = crc32(0, used, sizeof used);
    return b;
}
