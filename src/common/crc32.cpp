/*
 * Computes the reflected CRC-32 with tables built at compile time, sixteen bytes per step and then
 * one byte at a time, and writes a value as hex text. The tables are constant, so calls share no
 * changing state.
 */
#include "crc32.h"

namespace {

// Sixteen tables of 256 entries, so that the loop takes sixteen bytes at a
// time (the view takes the CRC-32 of the whole region on every run).
struct crc_tables {
    uint32_t of[16][256];
    constexpr crc_tables() : of() {
        for (uint32_t b = 0; b < 256; b++) {
            uint32_t c = b;
            for (int k = 0; k < 8; k++) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            of[0][b] = c;
        }
        for (uint32_t b = 0; b < 256; b++) {
            for (int t = 1; t < 16; t++) {
                // Row t gives a byte's effect with t zero bytes after it, so one step can fold in
                // sixteen bytes at their sixteen places.
                of[t][b] = (of[t - 1][b] >> 8) ^ of[0][of[t - 1][b] & 0xFF];
            }
        }
    }
};
constexpr crc_tables TABLES;

uint32_t little_endian(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

uint32_t crc32(uint32_t crc, const void *bytes, size_t n) {
    const auto *p = static_cast<const unsigned char *>(bytes);
    const auto &t = TABLES.of;
    // Inverted in and out, so crc 0 starts from 0xFFFFFFFF and a result passed back in goes on
    // where it stopped.
    uint32_t c = ~crc;
    for (; n >= 16; n -= 16, p += 16) {
        const uint32_t a = little_endian(p) ^ c, b = little_endian(p + 4), d = little_endian(p + 8),
                       e = little_endian(p + 12);
        // The first byte has fifteen bytes after it and goes through row 15; the last goes through
        // row 0.
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
            t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
    }
    for (; n > 0; n--, p++) {
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    }
    return ~c;
}

std::string crc32_text(uint32_t crc) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int d = 7; d >= 0; d--, crc >>= 4) {
        text[static_cast<size_t>(d)] = HEX[crc & 15];
    }
    return text;
}
