// Images and tables for the tests of the view and the insert: random tables
// with every kind of entry, regions dense in control codes or like text, and
// pointer words planted where the game would have them and where it would
// not.
#ifndef DADIVUROREZUD_VIEW_TEST_IMAGES_H
#define DADIVUROREZUD_VIEW_TEST_IMAGES_H

#include "script_layout.h"
#include "script_model.h"

#include <random>
#include <string>
#include <vector>

namespace view_images {

// A table of the kinds of entry that a real one has and the kinds that
// must come out as tags: characters of both widths, empty entries,
// duplicates, blanks, braces, two characters, bytes that are no text.
inline std::string random_table(std::mt19937 &rng) {
    std::string table(512, '\0');
    for (size_t k = 0; k < 256; k++) {
        std::string entry;
        switch (rng() % 10) {
        case 0:
            break; // empty
        case 1:
            entry = static_cast<char>(0x21 + rng() % 0x5E); // ASCII, braces too
            break;
        case 2:
            entry = static_cast<char>(0xA1 + rng() % 0x3F); // half-width katakana
            break;
        case 3:
        case 4:
        case 5:
            entry = std::string(1, static_cast<char>(0x82 + rng() % 7)) +
                    static_cast<char>(0x40 + rng() % 0xBC); // double-byte, some invalid
            break;
        case 6:
            entry = table.substr(2 * (rng() % (k + 1)), 2); // a duplicate, or empty
            break;
        case 7:
            entry = rng() % 2 ? " " : "\x81\x40";
            break;
        case 8:
            entry = "AB";
            break;
        default:
            entry = std::string(1, static_cast<char>(rng())) + static_cast<char>(rng());
        }
        table.replace(2 * k, entry.size(), entry);
    }
    return table;
}

// Bytes rich in control codes and the forms they take.
inline std::string dense(std::mt19937 &rng, size_t n) {
    static const unsigned char pick[] = {0xFA, 0xFB, 0xFC, 0xFD, 0xFD, 0xFD, 0xFE,
                                         0xFF, 0x01, 0x01, 0x05, 0x05, 0x41, 0x20};
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += static_cast<char>(rng() % 3 == 0 ? rng() : pick[rng() % sizeof pick]);
    }
    return s;
}

// Bytes that read like text: runs of ordinary codes ended by a line break,
// with now and then a 0xFC or a placeholder in one of its forms.
inline std::string text_like(std::mt19937 &rng, size_t n) {
    static const std::string forms[] = {std::string("\xFD\x00", 2),
                                        "\xFD\x01\x10\x05",
                                        "\xFD\x01\x10\x20",
                                        "\xFD\x08",
                                        "\xFD\x0A",
                                        "\xFD\x31",
                                        "\xFC\x01\x02"};
    static const char breaks[] = {'\xFA', '\xFB', '\xFE', '\xFF'};
    std::string s;
    while (s.size() < n) {
        for (size_t run = 5 + rng() % 36; run > 0; run--) {
            s += static_cast<char>(rng() % 0xFA);
        }
        s += rng() % 10 < 7 ? std::string(1, breaks[rng() % 4]) : forms[rng() % 7];
    }
    s.resize(n);
    return s;
}

inline void put_word(std::string &image, uint64_t at, uint32_t value) {
    for (int b = 0; b < 4 && at + static_cast<uint64_t>(b) < image.size(); b++) {
        image[at + static_cast<uint64_t>(b)] = static_cast<char>(value >> (8 * b));
    }
}

// Plants about `count` words in the image outside the region start..end,
// as a game's pointer tables hold them (rows of three to six at one stride)
// and alone: to the starts of codes that begin a line and of codes in the
// middle of one, into codes, two to one place; and decoys that must split
// nothing: unaligned, inside the region, pointing past the image or
// outside the region.
inline void plant_pointers(std::mt19937 &rng, std::string &image, uint32_t start, uint32_t end,
                           int count) {
    // Decoys inside the region first: they are the region's bytes.
    for (int i = 0; i < count / 8; i++) {
        const uint64_t at = start + rng() % (end - start + 1);
        if (at < image.size()) {
            put_word(image, at & ~uint64_t{3}, CARTRIDGE_ADDRESS + start + rng() % (end - start));
        }
    }
    bool ended;
    const script_model::image model{image, 0};
    const std::vector<script_model::code> codes = script_model::walk(model, start, end, &ended);
    // Aligned slots before the region and after it.
    std::vector<uint64_t> slots;
    for (uint64_t at = 0x40; at + 3 < start && slots.size() < 4096; at += 4) {
        slots.push_back(at);
    }
    for (uint64_t at = (uint64_t{end} + 4) & ~uint64_t{3}; at + 4 <= image.size(); at += 4) {
        slots.push_back(at);
    }
    if (slots.empty() || codes.empty()) {
        return;
    }
    uint32_t previous = start;
    for (int planted = 0; planted < count;) {
        // A row of one (alone) to six words, at a stride of one to three slots.
        const size_t row = rng() % 3 == 0 ? 1 : 3 + rng() % 4, stride = 1 + rng() % 3;
        const size_t first = rng() % slots.size();
        for (size_t k = 0; k < row && first + k * stride < slots.size(); k++, planted++) {
            uint64_t at = slots[first + k * stride];
            const script_model::code &c = codes[rng() % codes.size()];
            uint32_t target = static_cast<uint32_t>(c.at);
            switch (rng() % 10) {
            case 0:
            case 1:
            case 2:
            case 3:
            case 4:
                break; // a code's start
            case 5:
                target = static_cast<uint32_t>(c.at + rng() % c.bytes.size()); // maybe into it
                break;
            case 6:
                target = previous; // two words to one place
                break;
            case 7:
                at += 1 + rng() % 3; // not aligned
                break;
            case 8:
                target = static_cast<uint32_t>(image.size() + rng() % 8); // past the image
                break;
            default:
                target = rng() % 2 ? start - 1 - rng() % 4 : end + 1 + rng() % 4; // outside
            }
            put_word(image, at, CARTRIDGE_ADDRESS + target);
            previous = target;
        }
    }
}

} // namespace view_images

#endif
