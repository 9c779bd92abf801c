#include "script_view.h"

#include "encoding.h"

#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
const char VIEW_LINE_END[] = "\r\n";
#else
const char VIEW_LINE_END[] = "\n";
#endif

namespace {

// Whether UTF-8 text is exactly one character, and which: every byte after
// the first continues it. (A character of code page 932 takes at most three
// bytes of UTF-8.)
bool one_character(const std::string &utf8, unsigned long *cp) {
    const size_t n = utf8.size();
    *cp = static_cast<unsigned char>(utf8[0]) & (n == 1 ? 0x7F : 0xFF >> (n + 1));
    bool one = true;
    for (size_t k = 1; k < n; k++) {
        const unsigned char c = static_cast<unsigned char>(utf8[k]);
        one = one && (c & 0xC0) == 0x80;
        *cp = (*cp << 6) | (c & 0x3F);
    }
    return one;
}

bool printable(unsigned long cp) {
    const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
    const bool blank = cp == 0x20 || cp == 0x3000;
    const bool brace = cp == '{' || cp == '}';
    // Code page 932 puts its user-defined area there, and the two
    // platforms' converters do not agree on every byte that maps to it.
    const bool private_use = cp >= 0xE000 && cp <= 0xF8FF;
    return !control && !blank && !brace && !private_use;
}

void text(output_stream *out, const std::string &s) {
    output_bytes(out, s.data(), s.size());
}

void line(output_stream *out, const std::string &s) {
    text(out, s);
    output_text(out, VIEW_LINE_END);
}

std::string hex2(unsigned value) {
    char b[4];
    snprintf(b, sizeof b, "%02X", value & 0xFF);
    return b;
}

std::string hex6(uint64_t value) {
    char b[24];
    snprintf(b, sizeof b, "%06llX", static_cast<unsigned long long>(value));
    return b;
}

// A tag: the bytes of a code in hexadecimal, in braces.
std::string tag(const unsigned char *bytes, size_t n) {
    std::string t = "{";
    for (size_t i = 0; i < n; i++) {
        t += (i == 0 ? "" : " ") + hex2(bytes[i]);
    }
    return t + "}";
}

// Bytes as they stand when printable ASCII, else as \xHH.
std::string readable(const unsigned char *bytes, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) {
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F) {
            s += static_cast<char>(bytes[i]);
        } else {
            s += "\\x" + hex2(bytes[i]);
        }
    }
    return s;
}

std::string utf8_word(const char *cp932) {
    std::string utf8;
    cp932_to_utf8(cp932, utf8); // the fixed words are code page 932 text
    return utf8;
}

// Arguments in ranges: "{FD 00}-{FD 07}, {FD 09}".
std::string argument_ranges(const std::vector<unsigned> &args) {
    std::string out;
    for (size_t i = 0; i < args.size(); i++) {
        size_t last = i;
        while (last + 1 < args.size() && args[last + 1] == args[last] + 1) {
            last++;
        }
        out += (i == 0 ? "{FD " : ", {FD ") + hex2(args[i]) + "}";
        if (last > i) {
            out += "-{FD " + hex2(args[last]) + "}";
        }
        i = last;
    }
    return out;
}

// Which 0xFD arguments print which word for this version letter, from the
// converter's own choice of words.
void word_lines(output_stream *out, unsigned char letter) {
    line(out, "# {FD 01 xx 05}: " + utf8_word(name_for_letter(letter)));
    std::vector<const char *> words;
    std::vector<std::vector<unsigned>> args;
    for (unsigned d = 0; d < 256; d++) {
        if (d == 0x01) {
            continue; // the name form, above; alone it prints the question marks
        }
        const char *word = placeholder_word(static_cast<unsigned char>(d), letter);
        size_t w = 0;
        while (w < words.size() && strcmp(words[w], word) != 0) {
            w++;
        }
        if (w == words.size()) {
            words.push_back(word);
            args.emplace_back();
        }
        args[w].push_back(d);
    }
    for (size_t w = 0; w < words.size(); w++) {
        std::string what = "nothing";
        if (*words[w] != 0) {
            what = utf8_word(words[w]);
        }
        std::string also;
        if (strcmp(words[w], QUESTION_WORD) == 0) {
            also = ", and {FD 01} when xx 05 does not follow";
        }
        line(out, "# " + argument_ranges(args[w]) + also + ": " + what);
    }
}

void header(const converter_state *state, output_stream *out, const view_inputs &inputs) {
    const unsigned char letter = state->header_name[VERSION_LETTER_INDEX];
    line(out, std::string("# image: ") + inputs.image_path);
    // Up to its first zero, as the converter prints it.
    const size_t name_length = strlen(reinterpret_cast<const char *>(state->header_name));
    line(out, "# header name: " + readable(state->header_name, name_length));
    line(out, "# version letter: " + readable(&letter, 1) + ", which selects these words:");
    word_lines(out, letter);
    line(out, std::string("# table: ") + inputs.table_path);
    line(out, "# region: " + hex6(inputs.start) + "-" + hex6(inputs.end));
}

bool ends_line(unsigned char first) {
    return first >= 0xFA && first != 0xFD;
}

output_sink discard_sink() {
    return output_sink{-1, nullptr,
                       [](output_sink *, const unsigned char *, size_t) { return true; }};
}

} // namespace

void view_characters(const converter_state *state, std::string characters[CHAR_TABLE_ENTRIES]) {
    for (size_t k = 0; k < 0xFA; k++) {
        characters[k].clear();
        const char *entry = reinterpret_cast<const char *>(state->char_table[k]);
        const std::string bytes(entry);
        std::string utf8;
        unsigned long cp;
        if (bytes.empty() || !cp932_to_utf8(bytes, utf8) || !one_character(utf8, &cp) ||
            !printable(cp)) {
            continue;
        }
        bool duplicate = false;
        for (size_t lower = 0; lower < k; lower++) {
            duplicate =
                duplicate ||
                strcmp(reinterpret_cast<const char *>(state->char_table[lower]), entry) == 0;
        }
        if (!duplicate) {
            characters[k] = utf8;
        }
    }
}

void write_view(converter_state *state, output_stream *out, const view_inputs &inputs) {
    std::string characters[CHAR_TABLE_ENTRIES];
    view_characters(state, characters);
    header(state, out, inputs);

    // The converter's own walk over the region, with the bytes it skips read
    // too; what it prints goes nowhere.
    output_open(&state->out, discard_sink());
    state->code.read_skipped = true;
    uint64_t left = start_messages(state, inputs.start, inputs.end);
    bool open_line = false, cut = false;
    while (left > 0 && !out->write_error) {
        const uint64_t at = image_tell(&state->image);
        if (!decode_code(state, &left)) {
            cut = true;
            break;
        }
        if (state->image.read_error) {
            break; // a byte of this code is lost: it is not shown in part
        }
        const code_record &code = state->code;
        const uint64_t moved = image_tell(&state->image) - at;
        const size_t shown = code.count < moved ? code.count : static_cast<size_t>(moved);
        if (shown < moved) {
            cut = true; // the image ends inside this code
        }
        if (!open_line) {
            text(out, hex6(at) + "\t");
            open_line = true;
        }
        const unsigned char first = code.bytes[0];
        if (first < 0xFA && !characters[first].empty()) {
            text(out, characters[first]);
        } else {
            text(out, tag(code.bytes, shown));
        }
        if (ends_line(first)) {
            output_text(out, VIEW_LINE_END);
            open_line = false;
        }
    }
    if (open_line) {
        output_text(out, VIEW_LINE_END);
    }
    if (cut && !state->image.read_error) {
        uint64_t end = image_end(&state->image);
        if (inputs.image_size >= 0) {
            end = static_cast<uint64_t>(inputs.image_size);
        }
        line(out, "# the image ends at offset " + hex6(end));
    }
}
