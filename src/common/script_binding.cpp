#include "script_binding.h"

#include "crc32.h"

#include <algorithm>
#include <cstdio>
#include <vector>

static uint32_t words_crc(const std::vector<pointer_word> &taken) {
    std::vector<pointer_word> by_offset = taken;
    std::sort(by_offset.begin(), by_offset.end(),
              [](const pointer_word &a, const pointer_word &b) { return a.at < b.at; });
    uint32_t crc = 0;
    for (const pointer_word &w : by_offset) {
        char line[19];
        snprintf(line, sizeof line, "%08X %08X\n", static_cast<unsigned>(w.at),
                 static_cast<unsigned>(w.target));
        crc = crc32(crc, line, 18);
    }
    return crc;
}

script_binding bind_script(const unsigned char *image, uint64_t size, uint32_t start,
                           const pointer_finding &finding, const unsigned char (*table)[3]) {
    script_binding b;
    const uint64_t end = std::min<uint64_t>(finding.region_end, size);
    b.region = end > start ? crc32(0, image + start, end - start) : 0;
    b.pointer_words = words_crc(finding.taken);
    unsigned char used[CHAR_TABLE_BYTES];
    for (size_t i = 0; i < CHAR_TABLE_ENTRIES; i++) {
        used[2 * i] = table[i][0];
        used[2 * i + 1] = table[i][1];
    }
    b.table = crc32(0, used, sizeof used);
    return b;
}
