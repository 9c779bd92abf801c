// The common CRC-32 (the one of zip and PNG: polynomial 0xEDB88320,
// reflected, initial and final value 0xFFFFFFFF), with which a script
// records what it was made from. Table-driven and small, so that the
// programs need no library beyond the compiler's.
#ifndef DADIVUROREZUD_COMMON_CRC32_H
#define DADIVUROREZUD_COMMON_CRC32_H

#include <cstddef>
#include <cstdint>
#include <string>

// Goes on from `crc`, the CRC-32 of the bytes before (0 for none), over n
// more bytes: crc32(crc32(0, a), b) is the CRC-32 of a followed by b.
uint32_t crc32(uint32_t crc, const void *bytes, size_t n);

// A CRC-32 as scripts write it: eight upper-case hex digits.
std::string crc32_text(uint32_t crc);

#endif
