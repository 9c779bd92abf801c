// A plain model of the script view, written straight from its rules on an
// image in memory, to cross-check the real view; and the view read back
// into bytes, which must give the image's own.
#ifndef DADIVUROREZUD_SCRIPT_MODEL_H
#define DADIVUROREZUD_SCRIPT_MODEL_H

#include "encoding.h"
#include "stream_model.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace script_model {

// An image: `base` zero bytes, then `data`.
struct image {
    const std::string &data;
    uint64_t base;
    uint64_t size() const {
        return base + data.size();
    }
    unsigned char at(uint64_t offset) const {
        return offset < base ? 0 : static_cast<unsigned char>(data[offset - base]);
    }
};

struct word {
    uint64_t at, target;
    bool alone = false; // taken alone onto a message's start, not confirmed by the list
};

// An entry of the translator's list: + takes the word at `at`, - refuses it.
struct list_entry {
    uint64_t at;
    bool add;
};

// One code of the region: the offset of its first byte, and its bytes.
struct code {
    uint64_t at;
    std::string bytes;
    bool cut; // the image ends inside it
};

// The codes of the region as the converter walks it, but that a code that
// the image's end cuts short holds every byte the image has of it and ends
// the walk; *ended tells whether the image ended before the region did.
inline std::vector<code> walk(const image &img, uint32_t start, uint32_t end, bool *ended) {
    std::vector<code> codes;
    model::stream in{img.data, img.base, start};
    uint32_t position = start;
    *ended = false;
    const uint64_t size = img.size();
    do {
        const uint64_t at = in.offset;
        if (at >= size) {
            *ended = true;
            break;
        }
        const unsigned char first = img.at(at);
        const uint64_t needs = first == 0xFC                             ? 3
                               : first != 0xFD                           ? 1
                               : at + 1 < size && img.at(at + 1) == 0x01 ? 4
                                                                         : 2;
        if (at + needs > size) {
            std::string bytes;
            for (uint64_t o = at; o < size; o++) {
                bytes += static_cast<char>(img.at(o));
            }
            codes.push_back({at, bytes, true});
            *ended = true;
            break;
        }
        const int b = in.getc();
        if (b == 0xFC) {
            in.seek_relative(2);
            position += 2;
        } else if (b == 0xFD) {
            const int d = in.getc();
            position += 1;
            if (d == 0x01) {
                in.seek_relative(1);
                const int f = in.getc();
                position += 2;
                if (f != 0x05) {
                    in.seek_relative(-2);
                    position -= 2;
                }
            }
        }
        std::string bytes;
        for (uint64_t o = at; o < in.offset; o++) {
            bytes += static_cast<char>(img.at(o));
        }
        codes.push_back({at, bytes, false});
        position += 1;
    } while (position <= end && position != 0);
    return codes;
}

inline uint64_t word_value(const image &img, uint64_t at) {
    uint64_t value = 0;
    for (int b = 3; b >= 0; b--) {
        value = value << 8 | img.at(at + static_cast<uint64_t>(b));
    }
    return value;
}

// Where a target lies among the codes: "" on a message's start, else why a
// word alone there is not taken, in the view's words.
inline std::string place_of(const std::vector<code> &codes, uint64_t target, uint32_t start,
                            unsigned char end_code) {
    for (size_t i = 0; i < codes.size(); i++) {
        const code &c = codes[i];
        if (target > c.at && target < c.at + c.bytes.size()) {
            return "alone, into a code";
        }
        if (target != c.at) {
            continue;
        }
        if (target == start) {
            return "";
        }
        const code &before = codes[i - 1];
        const unsigned char first = static_cast<unsigned char>(before.bytes[0]);
        if (before.bytes.size() == 1 && first == end_code) {
            return "";
        }
        return first >= 0xFA && first != 0xFD ? "alone, onto a line that starts no message"
                                              : "alone, into the middle of a line";
    }
    return "no code there";
}

// The words that look like pointers into start..end, as the rule judges
// them: aligned words none of whose bytes lies in the region (the argument
// bytes of its last code included) whose value is 0x08000000 + an offset
// of the region that the image holds.
struct judged_word {
    uint64_t at, target;
    bool in_table;
    std::string place; // "" for a message's start
};

inline std::vector<judged_word> candidates(const image &img, uint32_t start, uint32_t end,
                                           unsigned char end_code) {
    bool ended;
    const std::vector<code> codes = walk(img, start, end, &ended);
    const uint64_t extent = codes.empty() ? start : codes.back().at + codes.back().bytes.size();
    std::vector<judged_word> words;
    std::set<uint64_t> offsets;
    for (uint64_t at = 0; at + 4 <= img.size(); at += 4) {
        const uint64_t value = word_value(img, at);
        if ((at + 4 <= start || at >= extent) && value >= 0x08000000u + uint64_t{start} &&
            value < 0x08000000u + extent) {
            words.push_back({at, value - 0x08000000u, false, ""});
            offsets.insert(at);
        }
    }
    for (judged_word &w : words) {
        for (uint64_t d = 4; d <= 64; d += 4) {
            const auto has = [&](int k) {
                const int64_t at = static_cast<int64_t>(w.at) + k * static_cast<int64_t>(d);
                return at >= 0 && offsets.count(static_cast<uint64_t>(at)) != 0;
            };
            w.in_table =
                w.in_table || (has(-2) && has(-1)) || (has(-1) && has(1)) || (has(1) && has(2));
        }
        w.place = place_of(codes, w.target, start, end_code);
    }
    return words;
}

// The words taken: by the rule, then as the list adds and refuses them.
inline std::vector<word> pointer_words(const image &img, uint32_t start, uint32_t end,
                                       unsigned char end_code = 0xFF,
                                       const std::vector<list_entry> &list = {}) {
    std::map<uint64_t, word> taken;
    for (const judged_word &w : candidates(img, start, end, end_code)) {
        if (w.in_table || w.place.empty()) {
            taken[w.at] = word{w.at, w.target, !w.in_table};
        }
    }
    for (const list_entry &e : list) {
        if (e.add) {
            taken[e.at] = word{e.at, word_value(img, e.at) - 0x08000000u, false};
        } else {
            taken.erase(e.at);
        }
    }
    std::vector<word> words;
    for (const auto &w : taken) {
        words.push_back(w.second);
    }
    return words;
}

// The character an ordinary code stands for, or "".
inline std::string character(const std::string &table, unsigned k) {
    const std::string entry = model::slot(table, k);
    std::string utf8;
    if (entry.empty() || !cp932_to_utf8(entry, utf8)) {
        return "";
    }
    std::u32string points;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        for (size_t j = 1; j < len; j++) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
        }
        points += cp;
        i += len;
    }
    if (points.size() != 1) {
        return "";
    }
    const char32_t cp = points[0];
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == '{' || cp == '}' ||
        (cp >= 0xE000 && cp <= 0xF8FF)) {
        return "";
    }
    for (unsigned lower = 0; lower < k; lower++) {
        if (model::slot(table, lower) == entry) {
            return "";
        }
    }
    return utf8;
}

inline std::string hex(uint64_t value, int width) {
    char b[24];
    snprintf(b, sizeof b, "%0*llX", width, static_cast<unsigned long long>(value));
    return b;
}

inline std::string tag(const std::string &bytes) {
    std::string out = "{";
    for (size_t i = 0; i < bytes.size(); i++) {
        out += (i > 0 ? " " : "") + hex(static_cast<unsigned char>(bytes[i]), 2);
    }
    return out + "}";
}

// The view's lines after its header: the region's lines with the comment
// lines on pointer words before them, and the image's end where it shows.
// With `untaken`, each word not taken is named before the line that holds
// its target.
inline std::string lines(const image &img, uint32_t start, uint32_t end, const std::string &table,
                         unsigned char end_code = 0xFF, const std::vector<list_entry> &list = {},
                         bool untaken = false) {
    bool ended;
    const std::vector<code> codes = walk(img, start, end, &ended);
    const std::vector<word> words = pointer_words(img, start, end, end_code, list);
    std::set<uint64_t> listed; // taken by the list
    for (const list_entry &e : list) {
        if (e.add) {
            listed.insert(e.at);
        }
    }
    std::vector<std::tuple<uint64_t, uint64_t, std::string>> not_taken; // target, word, why
    for (const judged_word &w : candidates(img, start, end, end_code)) {
        if (untaken && !w.in_table && !w.place.empty() && listed.count(w.at) == 0) {
            not_taken.push_back({w.target, w.at, w.place});
        }
    }
    std::sort(not_taken.begin(), not_taken.end());
    std::map<uint64_t, bool> alone; // word -> taken alone
    // Which offsets start a code, which code holds each other offset.
    std::map<uint64_t, size_t> code_at;
    for (size_t i = 0; i < codes.size(); i++) {
        code_at[codes[i].at] = i;
    }
    std::map<size_t, std::vector<uint64_t>> pointed;                    // code -> words
    std::map<size_t, std::vector<std::tuple<uint64_t, uint64_t>>> into; // code -> (target, word)
    for (const word &w : words) {
        alone[w.at] = w.alone;
        auto found = code_at.upper_bound(w.target);
        --found; // the code at or before the target
        if (found->first == w.target) {
            pointed[found->second].push_back(w.at);
        } else {
            into[found->second].push_back({w.target, w.at});
        }
    }
    // Cut into lines.
    std::vector<std::vector<size_t>> line_codes;
    bool open = false;
    for (size_t i = 0; i < codes.size(); i++) {
        if (!open || pointed.count(i) != 0) {
            line_codes.emplace_back();
            open = true;
        }
        line_codes.back().push_back(i);
        const unsigned char first = static_cast<unsigned char>(codes[i].bytes[0]);
        if (!codes[i].cut && first >= 0xFA && first != 0xFD) {
            open = false;
        }
    }
    std::string out;
    size_t next_untaken = 0;
    for (const std::vector<size_t> &in_line : line_codes) {
        const code &last = codes[in_line.back()];
        for (; next_untaken < not_taken.size() &&
               std::get<0>(not_taken[next_untaken]) < last.at + last.bytes.size();
             next_untaken++) {
            const auto &w = not_taken[next_untaken];
            out += "# not taken: word at " + hex(std::get<1>(w), 6) + " to " +
                   hex(std::get<0>(w), 6) + " (" + std::get<2>(w) + ")\n";
        }
        for (size_t i : in_line) {
            std::vector<std::tuple<uint64_t, uint64_t>> words_into = into[i];
            std::sort(words_into.begin(), words_into.end());
            for (const auto &w : words_into) {
                out += "# pointer at " + hex(std::get<1>(w), 6) + " into the code at " +
                       hex(codes[i].at, 6) + "\n";
            }
        }
        if (pointed.count(in_line[0]) != 0) {
            std::vector<uint64_t> at = pointed[in_line[0]];
            std::sort(at.begin(), at.end());
            out += "# pointers at ";
            for (size_t k = 0; k < at.size(); k++) {
                out += (k > 0 ? ", " : "") + hex(at[k], 6) + (alone[at[k]] ? " (alone)" : "");
            }
            out += "\n";
        }
        out += hex(codes[in_line[0]].at, 6) + "\t";
        for (size_t k = 0; k < in_line.size(); k++) {
            const code &c = codes[in_line[k]];
            const unsigned char first = static_cast<unsigned char>(c.bytes[0]);
            std::string ch = first < 0xFA && !c.cut ? character(table, first) : "";
            // A blank that ends the line shows as its tag.
            if (k + 1 == in_line.size() && (ch == " " || ch == "\xE3\x80\x80")) {
                ch = "";
            }
            out += ch.empty() ? tag(c.bytes) : ch;
        }
        out += "\n";
    }
    if (ended) {
        out += "# the image ends at offset " + hex(img.size(), 6) + "\n";
    }
    return out;
}

// Reads a view back: each character as the code it stands for, each tag as
// its bytes. Returns "" when every line's offset is where its bytes are and
// the bytes are the image's from the region's start on, else what differs.
inline std::string read_back(const std::string &view, const image &img, uint32_t start,
                             const std::string &table) {
    std::map<std::string, unsigned> codes;
    for (unsigned k = 0; k < 0xFA; k++) {
        const std::string ch = character(table, k);
        if (!ch.empty() && !codes.emplace(ch, k).second) {
            return "two codes stand for " + ch;
        }
    }
    uint64_t offset = start;
    size_t i = 0;
    while (i < view.size()) {
        size_t end = view.find('\n', i);
        if (end == std::string::npos) {
            return "a line with no line end";
        }
        const std::string line = view.substr(i, end - i);
        i = end + 1;
        if (line[0] == '#') {
            continue;
        }
        if (line.size() < 8 || line[6] != '\t' || line.substr(0, 6) != hex(offset, 6)) {
            return "line " + line.substr(0, 6) + " is not at " + hex(offset, 6);
        }
        if (line.back() == ' ' || line.compare(line.size() - 3, 3, "\xE3\x80\x80") == 0) {
            return "line " + line.substr(0, 6) + " ends with a blank";
        }
        std::string bytes;
        for (size_t p = 7; p < line.size();) {
            if (line[p] == '{') {
                size_t close = line.find('}', p);
                for (size_t h = p + 1; h < close; h += 3) {
                    bytes += static_cast<char>(std::stoul(line.substr(h, 2), nullptr, 16));
                }
                p = close + 1;
                continue;
            }
            const unsigned char c = static_cast<unsigned char>(line[p]);
            const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            auto found = codes.find(line.substr(p, len));
            if (found == codes.end()) {
                return "no code stands for " + line.substr(p, len);
            }
            bytes += static_cast<char>(found->second);
            p += len;
        }
        if (bytes.empty()) {
            return "an empty line at " + hex(offset, 6);
        }
        for (size_t k = 0; k < bytes.size(); k++, offset++) {
            if (offset >= img.size()) {
                return "a byte past the image's end at " + hex(offset, 6);
            }
            if (static_cast<unsigned char>(bytes[k]) != img.at(offset)) {
                return "the byte at " + hex(offset, 6) + " differs";
            }
        }
    }
    return "";
}

} // namespace script_model

#endif
