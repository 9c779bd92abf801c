#include "pointer_words.h"

#include "crc32.h"
#include "script_format.h"
#include "script_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

uint32_t little_endian_word(const unsigned char *at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Where each offset of the region lies among its codes, from one walk of
// the region that no pointer splits: the place of a target is a look-up.
struct region_map {
    const unsigned char *image;
    uint32_t start;
    unsigned char end_code;
    std::vector<unsigned char> place; // a target_place for each offset
    bool message_next;                // the next line starts a message
    uint32_t end;                     // after the last line so far
};

void map_line(void *context, const script_line &line, const inner_pointer *, size_t) {
    region_map &m = *static_cast<region_map *>(context);
    const unsigned char *image = m.image;
    unsigned char *place = m.place.data();
    const uint32_t first = line.start - m.start, last = line.last - m.start;
    memset(place + first, INTO_LINE, line.end - line.start);
    place[first] = m.message_next ? ONTO_MESSAGE_START : ONTO_LINE;
    // The argument bytes of the 0xFD codes before the last code, then those
    // of the last. Every code before the last is one byte or a 0xFD form.
    for (uint32_t p = line.start;;) {
        const void *fd = memchr(image + p, 0xFD, line.last - p);
        if (fd == nullptr) {
            break;
        }
        p = static_cast<uint32_t>(static_cast<const unsigned char *>(fd) - image);
        const size_t n = whole_code_length(image + p);
        memset(place + (p - m.start) + 1, INTO_CODE, n - 1);
        p += static_cast<uint32_t>(n);
    }
    memset(place + last + 1, INTO_CODE, line.end - line.last - 1);
    m.message_next = line.how == ENDS_WITH_CODE && image[line.last] == m.end_code;
    m.end = line.end;
}

void map_region(const pointer_request &r, region_map *m) {
    m->image = r.image;
    m->start = r.start;
    m->end_code = r.end_code;
    m->message_next = true;
    m->end = r.start;
    if (r.size <= r.start || r.start > r.end) {
        return; // the image ends before the region: no offset of it to point to
    }
    // The last code may take three bytes past the region's last offset.
    m->place.assign(static_cast<size_t>(std::min<uint64_t>(r.size, uint64_t{r.end} + 4) - r.start),
                    INTO_CODE);
    script_layout layout;
    start_layout(r.size, r.start, r.end, {}, &layout);
    walk_layout(r.image, &layout, line_sink{m, map_line});
}

// The candidates among the aligned words from `from` to `to`: those whose
// value is CARTRIDGE_ADDRESS + `lowest` + less than `span`.
void scan_words(const unsigned char *image, uint64_t from, uint64_t to, uint32_t lowest,
                uint32_t span, std::vector<found_word> &words) {
    const uint32_t base = CARTRIDGE_ADDRESS + lowest;
    uint64_t at = from;
    // Sixteen words at a time, with one test for all of them: nearly every
    // part of an image holds none.
    for (; at + 64 <= to; at += 64) {
        uint32_t w[16];
        memcpy(w, image + at, sizeof w);
        unsigned any = 0;
        for (uint32_t &word : w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            word = __builtin_bswap32(word);
#endif
            any |= word - base < span ? 1u : 0u;
        }
        if (any == 0) {
            continue;
        }
        for (uint32_t i = 0; i < 16; i++) {
            if (w[i] - base < span) {
                words.push_back({static_cast<uint32_t>(at + 4 * i), w[i] - CARTRIDGE_ADDRESS,
                                 WORD_NOT_TAKEN, INTO_CODE});
            }
        }
    }
    for (; at + 4 <= to; at += 4) {
        const uint32_t value = little_endian_word(image + at);
        if (value - base < span) {
            words.push_back(
                {static_cast<uint32_t>(at), value - CARTRIDGE_ADDRESS, WORD_NOT_TAKEN, INTO_CODE});
        }
    }
}

// One bit for each aligned word of the image.
struct word_bits {
    std::vector<uint64_t> bits;
    explicit word_bits(uint64_t size) : bits(static_cast<size_t>(size / 4 / 64 + 2), 0) {}
    void set(uint64_t slot) {
        bits[slot / 64] |= uint64_t{1} << (slot % 64);
    }
    bool has(uint64_t slot) const {
        return (bits[slot / 64] >> (slot % 64) & 1) != 0;
    }
    // The 64 bits from `slot` on.
    uint64_t from(uint64_t slot) const {
        const uint64_t low = bits[slot / 64] >> (slot % 64);
        const uint64_t high = slot % 64 == 0 ? 0 : bits[slot / 64 + 1] << (64 - slot % 64);
        return low | high;
    }
};

// Marks the candidates that stand three or more in a row at one stride.
// Each such row is found from its first member: from a, the candidates at
// a+d and a+2d.
void mark_tables(std::vector<found_word> &words, uint64_t size) {
    word_bits present(size), in_table(size);
    for (const found_word &w : words) {
        present.set(w.at / 4);
    }
    constexpr uint32_t STRIDES = WIDEST_TABLE_STRIDE / 4;
    for (const found_word &w : words) {
        const uint64_t slot = w.at / 4;
        // Bit k-1 tells whether a candidate stands k words on.
        const uint64_t ahead = present.from(slot + 1);
        for (uint32_t k = 1; k <= STRIDES; k++) {
            if ((ahead >> (k - 1) & 1) != 0 && (ahead >> (2 * k - 1) & 1) != 0) {
                in_table.set(slot);
                in_table.set(slot + k);
                in_table.set(slot + 2 * k);
            }
        }
    }
    for (found_word &w : words) {
        if (in_table.has(w.at / 4)) {
            w.status = WORD_IN_TABLE;
        }
    }
}

bool is_taken(word_status status) {
    return status == WORD_IN_TABLE || status == WORD_ALONE || status == WORD_FROM_LIST;
}

std::string word_text(uint32_t at) {
    return "the word at " + offset_text(at);
}

// A word's value as the view writes addresses: eight hex digits.
std::string value_text(uint32_t value) {
    char digits[16];
    snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(value));
    return digits;
}

// What is wrong with a + entry for a word that is no candidate, or "".
std::string unfit_word(const pointer_request &r, uint32_t region_end, uint32_t at) {
    if (uint64_t{at} + 4 > r.size) {
        return word_text(at) + " reaches past the image's end, at " +
               offset_text(static_cast<uint32_t>(r.size));
    }
    if (at < region_end && at + 4 > r.start) {
        return word_text(at) + " lies in the message region, " + offset_text(r.start) + "-" +
               offset_text(region_end - 1) + ": a pointer word lies outside it";
    }
    const uint32_t value = little_endian_word(r.image + at);
    if (value - CARTRIDGE_ADDRESS - r.start >= region_end - r.start) {
        return word_text(at) + " holds " + value_text(value) + ", which is not " +
               value_text(CARTRIDGE_ADDRESS) + " + an offset of the message region (" +
               value_text(CARTRIDGE_ADDRESS + r.start) + "-" +
               value_text(CARTRIDGE_ADDRESS + region_end - 1) + ")";
    }
    return "";
}

// Applies the list's entries to the words the rule has judged.
void apply_list(const pointer_request &r, const region_map &map, pointer_finding *f) {
    pointer_list *list = r.list;
    std::vector<found_word> &words = f->words;
    std::vector<found_word> added;
    std::string effective;
    for (const pointer_list_entry &e : list->entries) {
        const auto found =
            std::lower_bound(words.begin(), words.end(), e.at,
                             [](const found_word &w, uint32_t at) { return w.at < at; });
        const bool candidate = found != words.end() && found->at == e.at;
        const std::string sign = e.add ? "+" : "-";
        if (e.add && candidate) {
            found->status = WORD_FROM_LIST;
        } else if (e.add) {
            const std::string unfit = unfit_word(r, map.end, e.at);
            if (!unfit.empty()) {
                say_about_list(list, e.line, e.column, true, unfit);
                continue;
            }
            const uint32_t target = little_endian_word(r.image + e.at) - CARTRIDGE_ADDRESS;
            added.push_back({e.at, target, WORD_FROM_LIST,
                             static_cast<target_place>(map.place[target - r.start])});
        } else if (!candidate) {
            say_about_list(list, e.line, e.column, true,
                           word_text(e.at) +
                               " does not look like a pointer word (an aligned word outside the "
                               "message region that holds " +
                               value_text(CARTRIDGE_ADDRESS) +
                               " + an offset of it), so there is nothing to refuse");
            continue;
        } else if (!is_taken(found->status)) {
            say_about_list(list, e.line, e.column, false,
                           word_text(e.at) + " is not taken (" + untaken_reason(found->place) +
                               "), so there is nothing to refuse");
            continue;
        } else {
            found->status = WORD_REFUSED;
        }
        char entry[16];
        *put_offset(entry, e.at) = '\0';
        effective += sign + std::string(8 - strlen(entry), '0') + entry + "\n";
    }
    f->list_crc = crc32(0, effective.data(), effective.size());
    if (!added.empty()) {
        words.insert(words.end(), added.begin(), added.end());
        std::sort(words.begin(), words.end(),
                  [](const found_word &a, const found_word &b) { return a.at < b.at; });
    }
    // A word the list adds may not share a byte with another taken word.
    const found_word *last = nullptr;
    for (const found_word &w : words) {
        if (!is_taken(w.status)) {
            continue;
        }
        if (last != nullptr && w.at < last->at + 4) {
            // One of the two is the list's; the error goes on its line, on
            // the later one's where both are.
            const auto entry = std::lower_bound(
                list->entries.begin(), list->entries.end(), w.at,
                [](const pointer_list_entry &e, uint32_t at) { return e.at < at; });
            const bool later = entry != list->entries.end() && entry->at == w.at && entry->add;
            const uint32_t at = later ? w.at : last->at, other = later ? last->at : w.at;
            const pointer_list_entry &e =
                *std::lower_bound(list->entries.begin(), list->entries.end(), at,
                                  [](const pointer_list_entry &x, uint32_t a) { return x.at < a; });
            say_about_list(list, e.line, e.column, true,
                           word_text(at) + " shares bytes with the word at " + offset_text(other) +
                               ", which is taken too");
        }
        last = &w;
    }
    std::stable_sort(list->messages.begin(), list->messages.end(),
                     [](const file_message &a, const file_message &b) {
                         return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
}

} // namespace

const char *untaken_reason(target_place place) {
    switch (place) {
    case INTO_CODE:
        return "alone, into a code";
    case INTO_LINE:
        return "alone, into the middle of a line";
    default:
        return "alone, onto a line that starts no message";
    }
}

void find_pointers(const pointer_request &r, pointer_finding *f) {
    *f = pointer_finding{};
    region_map map;
    map_region(r, &map);
    f->region_end = map.end;
    const uint32_t span = map.end - r.start;
    if (span > 0) {
        scan_words(r.image, 0, r.start, r.start, span, f->words);
        scan_words(r.image, (uint64_t{map.end} + 3) & ~uint64_t{3}, r.size, r.start, span,
                   f->words);
    }
    mark_tables(f->words, r.size);
    for (found_word &w : f->words) {
        w.place = static_cast<target_place>(map.place[w.target - r.start]);
        if (w.status != WORD_IN_TABLE && w.place == ONTO_MESSAGE_START) {
            w.status = WORD_ALONE;
        }
    }
    f->list_crc = 0;
    if (r.list != nullptr) {
        apply_list(r, map, f);
    }
    for (const found_word &w : f->words) {
        pointer_counts &c = f->counts;
        c.in_tables += w.status == WORD_IN_TABLE ? 1 : 0;
        c.alone += w.status == WORD_ALONE ? 1 : 0;
        c.from_list += w.status == WORD_FROM_LIST ? 1 : 0;
        c.refused += w.status == WORD_REFUSED ? 1 : 0;
        c.not_taken += w.status == WORD_NOT_TAKEN ? 1 : 0;
        if (is_taken(w.status)) {
            f->taken.push_back({w.at, w.target, w.status == WORD_ALONE});
        }
    }
    std::sort(f->taken.begin(), f->taken.end(), [](const pointer_word &a, const pointer_word &b) {
        return a.target != b.target ? a.target < b.target : a.at < b.at;
    });
}

std::vector<found_word> untaken_words(const pointer_finding &finding) {
    std::vector<found_word> words;
    for (const found_word &w : finding.words) {
        if (w.status == WORD_NOT_TAKEN) {
            words.push_back(w);
        }
    }
    std::sort(words.begin(), words.end(), [](const found_word &a, const found_word &b) {
        return a.target != b.target ? a.target < b.target : a.at < b.at;
    });
    return words;
}

std::pair<size_t, size_t> words_pointing_at(const std::vector<pointer_word> &taken,
                                            uint32_t target) {
    const auto by_target = [](const pointer_word &w, uint32_t t) { return w.target < t; };
    const auto first = std::lower_bound(taken.begin(), taken.end(), target, by_target);
    auto last = first;
    while (last != taken.end() && last->target == target) {
        ++last;
    }
    return {static_cast<size_t>(first - taken.begin()), static_cast<size_t>(last - taken.begin())};
}
