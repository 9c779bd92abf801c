// A plain model of the script view, written straight from its rules on an
// image in memory, to cross-check the real view; and the view read back
// into bytes, which must give the image's own.
#ifndef DADIVUROREZUD_SCRIPT_MODEL_H
#define DADIVUROREZUD_SCRIPT_MODEL_H

#include "encoding.h"
#include "stream_model.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace script_model {

// One code of the region: the offset of its first byte, and the image's
// bytes from there to where the converter's stream goes on.
struct code {
    uint64_t at;
    std::string bytes;
};

// The codes of the region as the converter walks it; *ended tells whether
// the image ended inside a code or before the region's end.
inline std::vector<code> walk(const std::string &data, uint64_t base, uint32_t start, uint32_t end,
                              bool *ended) {
    std::vector<code> codes;
    model::stream in{data, base, start};
    uint32_t position = start;
    *ended = false;
    const uint64_t size = base + data.size();
    do {
        const uint64_t at = in.offset;
        const int b = in.getc();
        if (b == -1) {
            *ended = true;
            break;
        }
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
        for (uint64_t o = at; o < in.offset && o < size; o++) {
            bytes += o < base ? '\0' : data[o - base];
        }
        *ended = *ended || bytes.size() < in.offset - at;
        codes.push_back({at, bytes});
        position += 1;
    } while (position <= end && position != 0);
    return codes;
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
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x20 || cp == 0x3000 || cp == '{' ||
        cp == '}' || (cp >= 0xE000 && cp <= 0xF8FF)) {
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

// The region's lines of the view, with line feeds.
inline std::string lines(const std::string &data, uint64_t base, uint32_t start, uint32_t end,
                         const std::string &table, bool *ended) {
    std::string out;
    bool open = false;
    for (const code &c : walk(data, base, start, end, ended)) {
        const unsigned char first = static_cast<unsigned char>(c.bytes[0]);
        if (!open) {
            out += hex(c.at, 6) + "\t";
            open = true;
        }
        const std::string ch = first < 0xFA ? character(table, first) : "";
        if (!ch.empty()) {
            out += ch;
        } else {
            out += "{";
            for (size_t i = 0; i < c.bytes.size(); i++) {
                out += (i > 0 ? " " : "") + hex(static_cast<unsigned char>(c.bytes[i]), 2);
            }
            out += "}";
        }
        if (first == 0xFA || first == 0xFB || first == 0xFC || first == 0xFE || first == 0xFF) {
            out += "\n";
            open = false;
        }
    }
    return open ? out + "\n" : out;
}

// Reads a view back: each character as the code it stands for, each tag as
// its bytes. Returns "" when every line's offset is where its bytes are and
// the bytes are the image's from the region's start on, else what differs.
inline std::string read_back(const std::string &view, const std::string &data, uint64_t base,
                             uint32_t start, const std::string &table) {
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
            if (offset >= base && offset - base >= data.size()) {
                return "a byte past the image's end at " + hex(offset, 6);
            }
            const char image_byte = offset < base ? '\0' : data[offset - base];
            if (bytes[k] != image_byte) {
                return "the byte at " + hex(offset, 6) + " differs";
            }
        }
    }
    return "";
}

} // namespace script_model

#endif
