// A synthetic cartridge shaped like a real game's, to test and time the
// pointer finder against: a header; a message region of messages with line
// ends, end codes and placeholder forms; outside it, random bytes (as code,
// graphics and compressed data look), FF and 00 padding; pointer tables at
// several strides that cover nearly every message, whose entries' other
// fields hold small numbers and addresses outside the region, as a game's
// records do; lone words onto message starts; a few unaligned words that
// only a list can take. It
// returns the words it planted, so that what a finder takes can be scored.
// The same seed and size give the same bytes on every platform.
#ifndef DADIVUROREZUD_TOOLS_CARTRIDGE_H
#define DADIVUROREZUD_TOOLS_CARTRIDGE_H

#include "converter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace cartridge {

// How a planted word was planted.
enum kind { IN_TABLE, INTO_A_LINE, ALONE, UNALIGNED };

struct planted_word {
    uint32_t at, target;
    kind how;
    unsigned stride; // for words in tables
    // Whether the rule can see it: aligned, and in a row of three at one
    // stride or alone onto a message's start.
    bool visible() const {
        return how != UNALIGNED;
    }
};

struct made {
    std::string image;
    std::vector<planted_word> words; // by offset
    size_t messages = 0, unpointed = 0;
};

constexpr uint64_t SMALLEST = 8u << 20, LARGEST = 32u << 20;

namespace detail {

inline void put_word(std::string &image, uint32_t at, uint32_t target) {
    const uint32_t value = 0x08000000u + target; // wraps for values below it
    for (int b = 0; b < 4; b++) {
        image[at + static_cast<uint32_t>(b)] = static_cast<char>(value >> (8 * b));
    }
}

// One message: 20 to 120 codes (about 60), ordinary codes with a line end
// now and then, a 0xFC or a placeholder form, ending with 0xFF; now and
// then a run of further 0xFF, each of which starts a message too (*extra
// of them). *into gets the offsets (from the message's start) of codes in
// the middle of a line and inside codes.
inline std::string message(std::mt19937 &rng, std::vector<uint32_t> *into, unsigned *extra) {
    std::string m;
    const unsigned codes = 20 + rng() % 101;
    for (unsigned i = 0; i + 1 < codes; i++) {
        const unsigned pick = rng() % 100;
        if (pick < 6 && i > 0) {
            m += "\xFA\xFB\xFE"[rng() % 3]; // a line end that ends no message
        } else if (pick < 8) {
            m += "\xFC";
            m += static_cast<char>(rng() % 256);
            m += static_cast<char>(rng() % 256);
            into->push_back(static_cast<uint32_t>(m.size() - 1));
        } else if (pick < 10) {
            static const char *const forms[] = {"\xFD\x08", "\xFD\x0A", "\xFD\x0B"};
            m += pick == 8 ? std::string("\xFD\x01\x10\x05", 4) : forms[rng() % 3];
        } else {
            if (i > 2 && rng() % 4 == 0) {
                into->push_back(static_cast<uint32_t>(m.size()));
            }
            m += static_cast<char>(rng() % 0xFA);
        }
    }
    m += '\xFF';
    *extra = rng() % 50 == 0 ? 1 + rng() % 3 : 0;
    m += std::string(*extra, '\xFF');
    return m;
}

} // namespace detail

// Makes a cartridge of `size` bytes (SMALLEST to LARGEST) from `seed`.
inline made make(uint32_t seed, uint64_t size) {
    std::mt19937 rng(seed);
    made c;
    std::string &image = c.image;
    image.resize(size);
    // Random bytes everywhere first: the code, graphics and compressed
    // data between what follows.
    for (uint64_t at = 0; at < size; at += 4) {
        const uint32_t r = rng();
        for (uint64_t b = 0; b < 4 && at + b < size; b++) {
            image[at + b] = static_cast<char>(r >> (8 * b));
        }
    }
    const char name[] = "VELQUOR CARTRIDGE";
    image.replace(HEADER_NAME_OFFSET, HEADER_NAME_LENGTH, name, HEADER_NAME_LENGTH);
    image[HEADER_NAME_OFFSET + VERSION_LETTER_INDEX] = 'S';

    // The region, message after message; the last runs past its end as
    // far as its codes go.
    std::vector<uint32_t> starts, inner;
    uint32_t at = MESSAGE_START;
    while (at <= MESSAGE_END) {
        std::vector<uint32_t> into;
        unsigned extra;
        std::string m = detail::message(rng, &into, &extra);
        if (at + m.size() > MESSAGE_END + 1) {
            m = std::string(MESSAGE_END + 1 - at, 'A'); // ordinary codes to the end
            into.clear();
            extra = 0;
        }
        starts.push_back(at);
        for (uint32_t o : into) {
            inner.push_back(at + o);
        }
        image.replace(at, m.size(), m);
        for (unsigned k = 1; k <= extra; k++) {
            starts.push_back(at + static_cast<uint32_t>(m.size()) - k);
        }
        at += static_cast<uint32_t>(m.size());
    }
    std::sort(starts.begin(), starts.end());
    c.messages = starts.size();

    // Padding at the end: FF, then 00.
    const uint64_t zeros = size / 16, ffs = size / 8;
    for (uint64_t o = size - zeros - ffs; o < size - zeros; o++) {
        image[o] = '\xFF';
    }
    for (uint64_t o = size - zeros; o < size; o++) {
        image[o] = '\0';
    }

    // Where tables and words go: the random bytes before the region and
    // after it, in order, with random bytes between.
    struct area {
        uint32_t at, end;
    };
    area areas[] = {{0x200, MESSAGE_START - 0x100},
                    {(MESSAGE_END + 0x104) & ~3u, static_cast<uint32_t>(size - zeros - ffs)}};
    size_t in_area = 0;
    uint32_t cursor = areas[0].at;
    // Room for `bytes` at the cursor, aligned, after a gap of random bytes;
    // 0 when the areas are full.
    const auto room = [&](uint32_t bytes) -> uint32_t {
        for (;;) {
            const uint32_t from = (cursor + 64 + rng() % 4096) & ~3u;
            if (from + bytes + 64 <= areas[in_area].end) {
                cursor = from + bytes;
                return from;
            }
            if (++in_area == 2) {
                return 0;
            }
            cursor = areas[in_area].at;
        }
    };
    static const unsigned strides[] = {4, 8, 12, 24, 44};
    size_t next = 0; // the next message to point to
    while (next < starts.size()) {
        const unsigned pick = rng() % 1000;
        if (pick < 50) {
            c.unpointed++; // reached only by reading on past an end code
            next++;
            continue;
        }
        if (pick < 250) { // alone, onto its start
            const uint32_t w = room(4);
            if (w == 0) {
                break;
            }
            detail::put_word(image, w, starts[next]);
            c.words.push_back({w, starts[next++], ALONE, 0});
            continue;
        }
        if (pick < 280) { // unaligned: only the list can take it
            const uint32_t w = room(8) + 1 + rng() % 3;
            if (w < 4) {
                break;
            }
            detail::put_word(image, w, starts[next]);
            c.words.push_back({w, starts[next++], UNALIGNED, 0});
            continue;
        }
        // A table of 3 to 300 entries at one stride, for the messages in
        // order; now and then an entry into a line or a code.
        const unsigned stride = strides[rng() % 5];
        const uint32_t entries =
            std::min<uint32_t>(3 + rng() % 298, static_cast<uint32_t>(starts.size() - next));
        if (entries < 3) {
            c.unpointed += starts.size() - next;
            break;
        }
        const uint32_t first = room(entries * stride);
        if (first == 0) {
            break;
        }
        for (uint32_t k = 0; k < entries; k++) {
            // The other fields of the entry, as a game's records hold them:
            // small numbers, and addresses of work memory and of code.
            for (uint32_t field = 4; field < stride; field += 4) {
                static const uint32_t bases[] = {0, 0x02000000, 0x03000000, 0x08000000};
                const uint32_t base = bases[rng() % 4];
                detail::put_word(image, first + k * stride + field,
                                 base + (base == 0x08000000 ? rng() % 0x100000 : rng() % 0x8000) -
                                     0x08000000u);
            }
            uint32_t target = starts[next++];
            kind how = IN_TABLE;
            if (rng() % 400 == 0 && !inner.empty()) {
                target = inner[rng() % inner.size()];
                how = INTO_A_LINE;
                next--; // the message is pointed to by the next entry
            }
            detail::put_word(image, first + k * stride, target);
            c.words.push_back({first + k * stride, target, how, stride});
        }
    }
    c.unpointed += starts.size() - next;
    std::sort(c.words.begin(), c.words.end(),
              [](const planted_word &a, const planted_word &b) { return a.at < b.at; });
    return c;
}

// The planted words as a pointer list: "+OFFSET  # how".
inline std::string planted_list(const made &c) {
    std::string list = "# the words that make_cartridge planted\n";
    for (const planted_word &w : c.words) {
        static const char *const how[] = {"table", "table, into a line or a code", "alone",
                                          "unaligned"};
        char line[64];
        snprintf(line, sizeof line, "+%06X  # %s", static_cast<unsigned>(w.at), how[w.how]);
        list += line;
        if (w.how == IN_TABLE || w.how == INTO_A_LINE) {
            list += ", stride " + std::to_string(w.stride);
        }
        list += "\n";
    }
    return list;
}

} // namespace cartridge

#endif
