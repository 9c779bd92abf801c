#include "pointer_words.h"

#include "crc32.h"
#include "input_file.h"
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

// The region's lines, as the finder looks up where a target lies.
struct region_map {
    const unsigned char *image;
    const std::vector<script_line> *lines;
    unsigned char end_code;
    uint32_t end; // after the last line
};

// Whether the game may start reading a message at line i: the region's
// first line, and a line after the end code.
bool starts_message(const region_map &m, size_t i) {
    if (i == 0) {
        return true;
    }
    // Before a line, a line that ends with a code: only the last line of
    // the region ends otherwise.
    const script_line &before = (*m.lines)[i - 1];
    return m.image[before.last] == m.end_code;
}

// Where a target lies in line i, which holds it. Every code before a line's
// last is an ordinary code or a 0xFD form.
target_place place_in_line(const region_map &m, size_t i, uint32_t target) {
    const script_line &line = (*m.lines)[i];
    if (target == line.start) {
        return starts_message(m, i) ? ONTO_MESSAGE_START : ONTO_LINE;
    }
    if (target >= line.last) {
        return target == line.last ? INTO_LINE : INTO_CODE;
    }
    uint32_t code = line.start;
    while (code < target) {
        code +=
            m.image[code] == 0xFD ? static_cast<uint32_t>(whole_code_length(m.image + code)) : 1;
    }
    return code == target ? INTO_LINE : INTO_CODE;
}

// The places of the words' targets, in one pass over the lines in order of
// target.
void place_words(const region_map &m, std::vector<found_word> &words) {
    std::vector<uint64_t> by_target(words.size());
    for (size_t k = 0; k < words.size(); k++) {
        by_target[k] = uint64_t{words[k].target} << 32 | k;
    }
    std::sort(by_target.begin(), by_target.end());
    const std::vector<script_line> &lines = *m.lines;
    size_t i = 0;
    for (const uint64_t key : by_target) {
        found_word &w = words[static_cast<uint32_t>(key)];
        while (lines[i].end <= w.target) {
            i++;
        }
        w.place = place_in_line(m, i, w.target);
    }
}

// Four words, as the processor's vector registers hold them.
typedef uint32_t four_words __attribute__((vector_size(16)));

// Whether any of the sixteen little-endian words from `at` on has a value
// from `base` to base + span - 1: one test for sixteen, since nearly every
// part of an image holds none.
bool any_candidate(const unsigned char *at, uint32_t base, uint32_t span) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    (void)at, (void)base, (void)span;
    return true; // the words would need their bytes swapped: each is tested alone
#else
    const four_words low = {base, base, base, base}, room = {span, span, span, span};
    four_words a, b, c, d;
    memcpy(&a, at, 16);
    memcpy(&b, at + 16, 16);
    memcpy(&c, at + 32, 16);
    memcpy(&d, at + 48, 16);
    const four_words in = (a - low < room) | (b - low < room) | (c - low < room) | (d - low < room);
    uint64_t halves[2];
    memcpy(halves, &in, sizeof halves);
    return (halves[0] | halves[1]) != 0;
#endif
}

// The candidates among the aligned words from `from` to `to`: those whose
// value is CARTRIDGE_ADDRESS + `lowest` + less than `span`.
void scan_words(const unsigned char *image, uint64_t from, uint64_t to, uint32_t lowest,
                uint32_t span, std::vector<found_word> &words) {
    const uint32_t base = CARTRIDGE_ADDRESS + lowest;
    const auto take = [&](uint64_t at) {
        const uint32_t value = little_endian_word(image + at);
        if (value - base < span) {
            words.push_back(
                {static_cast<uint32_t>(at), value - CARTRIDGE_ADDRESS, WORD_NOT_TAKEN, INTO_CODE});
        }
    };
    uint64_t at = from;
    for (; at + 64 <= to; at += 64) {
        if (any_candidate(image + at, base, span)) {
            for (uint64_t word = at; word < at + 64; word += 4) {
                take(word);
            }
        }
    }
    for (; at + 4 <= to; at += 4) {
        take(at);
    }
}

// Marks the candidates that stand three or more in a row at one stride.
// Each such row is found from its first member, a: from the candidates in
// the 2 * WIDEST_TABLE_STRIDE bytes after it, those at a+d and a+2d.
void mark_tables(std::vector<found_word> &words) {
    constexpr uint32_t SLOTS = 2 * WIDEST_TABLE_STRIDE / 4;
    for (size_t i = 0; i < words.size(); i++) {
        // Which of the next SLOTS words are candidates (bit k-1 for k words
        // on), and where they stand in `words`.
        uint64_t ahead = 0;
        size_t index[SLOTS + 1];
        for (size_t j = i + 1; j < words.size() && words[j].at - words[i].at <= 4 * SLOTS; j++) {
            const uint32_t k = (words[j].at - words[i].at) / 4;
            ahead |= uint64_t{1} << (k - 1);
            index[k] = j;
        }
        for (uint32_t k = 1; 2 * k <= SLOTS; k++) {
            if ((ahead >> (k - 1) & 1) != 0 && (ahead >> (2 * k - 1) & 1) != 0) {
                words[i].status = WORD_IN_TABLE;
                words[index[k]].status = WORD_IN_TABLE;
                words[index[2 * k]].status = WORD_IN_TABLE;
            }
        }
    }
}

std::string word_text(uint32_t at) {
    return "the word at " + offset_text(at);
}

// A word's value, or an offset in the list's checksum: eight hex digits.
std::string value_text(uint32_t value) {
    char digits[16];
    snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(value));
    return digits;
}

// What is wrong with a + entry for a word that is no candidate, or "".
std::string unfit_word(const pointer_request &r, uint32_t region_end, uint32_t at) {
    if (uint64_t{at} + 4 > r.size) {
        // Only the window is read of a larger image.
        const char *end = r.size < CARTRIDGE_WINDOW ? "the image's end" : "the cartridge window";
        return word_text(at) + " reaches past " + end + ", at " +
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
            // Taken by the list: where it points does not judge it.
            added.push_back({e.at, target, WORD_FROM_LIST, INTO_LINE});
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
        effective += sign + value_text(e.at) + "\n";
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
            const bool later = entry != list->entries.end() && entry->at == w.at;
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
    // A line has one message at most.
    std::stable_sort(list->messages.begin(), list->messages.end(),
                     [](const file_message &a, const file_message &b) { return a.line < b.line; });
}

} // namespace

bool is_taken(word_status status) {
    return status == WORD_IN_TABLE || status == WORD_ALONE || status == WORD_FROM_LIST;
}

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
    auto lines = std::make_shared<region_lines>();
    walk_region(r.image, r.size, r.start, r.end, lines.get());
    const region_map map{r.image, &lines->lines, r.end_code,
                         lines->lines.empty() ? r.start : lines->lines.back().end};
    f->region_end = map.end;
    const uint32_t span = map.end - r.start;
    if (span > 0) {
        scan_words(r.image, 0, r.start, r.start, span, f->words);
        scan_words(r.image, (uint64_t{map.end} + 3) & ~uint64_t{3}, r.size, r.start, span,
                   f->words);
    }
    mark_tables(f->words);
    place_words(map, f->words);
    for (found_word &w : f->words) {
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
    f->lines = std::move(lines);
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
