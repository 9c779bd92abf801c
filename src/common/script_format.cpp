#include "script_format.h"

#include "encoding.h"

#include <cstring>

static const char HEX[] = "0123456789ABCDEF";

// Characters that stand for themselves. Braces open and close tags. Code
// page 932 puts its user-defined area in the private-use area, and the two
// platforms' converters do not agree on every byte that maps to it.
static bool printable(unsigned long cp) {
    const bool brace = cp == '{' || cp == '}';
    const bool private_use = cp >= 0xE000 && cp <= 0xF8FF;
    return !is_control_character(cp) && !brace && !private_use;
}

bool is_blank_character(unsigned long cp) {
    return cp == 0x20 || cp == 0x3000;
}

void make_script_characters(const unsigned char (*char_table)[3], script_characters *characters) {
    characters->code_of.assign(0x10000, NO_CODE);
    for (size_t k = 0; k < CHAR_TABLE_ENTRIES; k++) {
        characters->text[k].clear();
        characters->blank[k] = false;
    }
    for (size_t k = 0; k < 0xFA; k++) {
        const std::string entry(reinterpret_cast<const char *>(char_table[k]));
        std::string utf8;
        unsigned long cp;
        // The round trip of the conversion makes each character one entry's
        // only: the lowest code with that character is the lowest with
        // that entry.
        if (entry.empty() || !cp932_to_utf8(entry, utf8) ||
            utf8_character(utf8.data(), utf8.size(), &cp) != utf8.size() || !printable(cp) ||
            characters->code_of[cp] != NO_CODE) {
            continue;
        }
        characters->text[k] = utf8;
        characters->blank[k] = is_blank_character(cp);
        characters->code_of[cp] = static_cast<unsigned char>(k);
    }
}

unsigned long full_width_form(unsigned long cp) {
    if (cp == ' ') {
        return 0x3000;
    }
    return cp > ' ' && cp < 0x7F ? cp + 0xFEE0 : 0;
}

void fold_ascii(script_characters *characters) {
    std::vector<unsigned char> &code_of = characters->code_of;
    for (unsigned long cp = ' '; cp < 0x7F; cp++) {
        if (cp != '{' && cp != '}' && code_of[cp] == NO_CODE) {
            code_of[cp] = code_of[full_width_form(cp)];
        }
    }
}

char *put_tag(char *out, const unsigned char *bytes, size_t n) {
    *out++ = '{';
    for (size_t i = 0; i < n; i++) {
        if (i > 0) {
            *out++ = ' ';
        }
        *out++ = HEX[bytes[i] >> 4];
        *out++ = HEX[bytes[i] & 15];
    }
    *out++ = '}';
    return out;
}

void append_tag(std::string &out, const unsigned char *bytes, size_t n) {
    char tag[16];
    out.append(tag, static_cast<size_t>(put_tag(tag, bytes, n) - tag));
}

std::string byte_tag(unsigned char byte) {
    std::string tag;
    append_tag(tag, &byte, 1);
    return tag;
}

// The value of each hex digit, either case, and -1 for every other byte.
struct hex_values {
    signed char of[256];
    constexpr hex_values() : of() {
        for (int c = 0; c < 256; c++) {
            of[c] = -1;
        }
        for (int d = 0; d < 10; d++) {
            of['0' + d] = static_cast<signed char>(d);
        }
        for (int d = 0; d < 6; d++) {
            of['A' + d] = of['a' + d] = static_cast<signed char>(10 + d);
        }
    }
};
constexpr hex_values HEX_VALUES;

static int hex_digit(char c) {
    return HEX_VALUES.of[static_cast<unsigned char>(c)];
}

size_t parse_tag(const char *text, size_t n, char *out, size_t *count) {
    *count = 0;
    for (size_t i = 1; i + 2 < n; i += 3) {
        const int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) {
            break;
        }
        out[(*count)++] = static_cast<char>(high * 16 + low);
        if (text[i + 2] == '}') {
            return i + 3;
        }
        if (text[i + 2] != ' ') {
            break;
        }
    }
    *count = 0;
    return 0;
}

// A token that the quick paths do not take: a tag of more than one byte, a
// character of two or four bytes, or something wrong. Writes its bytes and
// returns their count, with its length in the text in *length; SIZE_MAX
// when it is wrong (*length then covers the wrong part).
// `close` is where the first '}' of the text stands, or n when none does.
static size_t read_rare_token(const script_characters &characters, const char *text, size_t n,
                              size_t close, char *out, size_t *length) {
    size_t count = 0;
    unsigned long cp = 0;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    if (first == '{') {
        *length = parse_tag(text, n, out, &count);
        if (*length == 0) {
            *length = close == n ? 1 : close + 1;
            return SIZE_MAX;
        }
        return count;
    }
    *length = first == '}' ? 0 : utf8_character(text, n, &cp);
    // A character that an editor wrote in its JIS X 0208 form stands for
    // the code that shows its code page 932 form.
    cp = cp932_character(cp);
    if (*length == 0 || cp >= characters.code_of.size() || characters.code_of[cp] == NO_CODE) {
        *length = *length == 0 ? 1 : *length;
        return SIZE_MAX;
    }
    out[0] = static_cast<char>(characters.code_of[cp]);
    return 1;
}

// What is wrong with the `length` bytes at text[at].
static text_problem problem_at(const char *text, size_t at, size_t length) {
    const std::string what(text + at, length);
    unsigned long cp = 0;
    if (text[at] == '{') {
        return {at, what.back() == '}' ? TEXT_NOT_A_TAG : TEXT_OPEN_BRACE, what, 0};
    }
    if (text[at] == '}') {
        return {at, TEXT_CLOSE_BRACE, what, 0};
    }
    if (utf8_character(text + at, length, &cp) == 0) {
        return {at, TEXT_NOT_UTF8, what, 0};
    }
    return {at, TEXT_NO_CODE, what, cp};
}

size_t count_characters(const char *text, size_t n) {
    size_t count = 0;
    unsigned long cp;
    for (size_t i = 0; i < n; count++) {
        const size_t length = utf8_character(text + i, n - i, &cp);
        i += length > 0 ? length : 1;
    }
    return count;
}

// The code of the character of three bytes of UTF-8 at in[0..3), the most
// that a character of code page 932 takes, or -1.
static int three_byte_code(const unsigned char *code_of, const unsigned char *in) {
    const unsigned next = in[1] ^ 0x80u, last = in[2] ^ 0x80u;
    const unsigned long cp = (in[0] & 0x0Fu) << 12 | next << 6 | last;
    const bool well_formed = (next | last) < 0x40 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF);
    return well_formed && code_of[cp] != NO_CODE ? code_of[cp] : -1;
}

size_t read_script_text(const script_characters &characters, const char *text, size_t n, char *out,
                        text_problems &problems, std::vector<size_t> *sources) {
    size_t written = 0;
    size_t close = SIZE_MAX; // where the next '}' stands, once looked for; n for none
    const unsigned char *code_of = characters.code_of.data();
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < n;) {
        // The common kinds first, each a table look-up: a character of three
        // bytes (kana and kanji), a character of one byte (no brace stands
        // for a code), and a tag of one byte.
        const unsigned char first = in[i];
        size_t length = 1;
        int quick = -1;
        if ((first & 0xF0) == 0xE0 && n - i >= 3) {
            quick = three_byte_code(code_of, in + i);
            length = 3;
        } else if (first < 0x80 && code_of[first] != NO_CODE) {
            quick = code_of[first];
        } else if (first == '{' && n - i >= 4 && text[i + 3] == '}' &&
                   hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            quick = hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]);
            length = 4;
        }
        size_t count = 1;
        if (quick >= 0) {
            out[written] = static_cast<char>(quick);
        } else {
            // The next '}', looked for again only once it is passed: a line
            // of a million unclosed braces is read in linear time.
            if (first == '{' && (close < i || close == SIZE_MAX)) {
                const void *found = memchr(text + i, '}', n - i);
                close = found == nullptr
                            ? n
                            : static_cast<size_t>(static_cast<const char *>(found) - text);
            }
            const size_t close_here = first == '{' ? close - i : n - i;
            count =
                read_rare_token(characters, text + i, n - i, close_here, out + written, &length);
            if (count == SIZE_MAX) {
                count = 0;
                if (problems.first.size() < problems.most) {
                    problems.first.push_back(problem_at(text, i, length));
                }
                problems.count++;
            }
        }
        if (sources != nullptr) {
            sources->resize(written + count, i);
        }
        written += count;
        i += length;
    }
    return written;
}

char *put_offset(char *out, uint32_t offset) {
    if (offset < 0x1000000) { // six digits, as every offset of a cartridge has: a line's
        out[0] = HEX[offset >> 20];
        out[1] = HEX[(offset >> 16) & 15];
        out[2] = HEX[(offset >> 12) & 15];
        out[3] = HEX[(offset >> 8) & 15];
        out[4] = HEX[(offset >> 4) & 15];
        out[5] = HEX[offset & 15];
        return out + 6;
    }
    const int digits = offset < 0x10000000 ? 7 : 8;
    for (int d = digits - 1; d >= 0; d--) {
        *out++ = HEX[(offset >> (4 * d)) & 15];
    }
    return out;
}

std::string offset_text(uint32_t offset) {
    char text[16];
    return std::string(text, static_cast<size_t>(put_offset(text, offset) - text));
}

std::string byte_text(unsigned char byte) {
    return {HEX[byte >> 4], HEX[byte & 15]};
}

bool parse_offset(const char *text, size_t n, uint32_t *offset) {
    if (n == 0 || n > 8) {
        return false;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < n; i++) {
        const int digit = hex_digit(text[i]);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    *offset = value;
    return true;
}

bool next_script_line(const char *script, size_t size, size_t *at, const char **text, size_t *n) {
    if (*at >= size) {
        return false;
    }
    const char *start = script + *at;
    const size_t left = size - *at;
    const void *lf = memchr(start, '\n', left);
    const size_t to_lf =
        lf != nullptr ? static_cast<size_t>(static_cast<const char *>(lf) - start) : left;
    const void *cr = memchr(start, '\r', to_lf);
    *text = start;
    *n = cr != nullptr ? static_cast<size_t>(static_cast<const char *>(cr) - start) : to_lf;
    // A CR right before the LF ends the line with it.
    const bool pair = cr != nullptr && *n + 1 == to_lf && lf != nullptr;
    *at += *n + (pair ? 2 : 1);
    return true;
}

bool skipped_script_line(const char *text, size_t n) {
    if (n > 0 && text[0] == '#') {
        return true;
    }
    for (size_t i = 0; i < n; i++) {
        if (text[i] != ' ' && text[i] != '\t') {
            return false;
        }
    }
    return true;
}

std::string script_path_text(const std::string &path) {
    std::string out;
    for (size_t i = 0; i < path.size();) {
        unsigned long cp;
        size_t len = utf8_character(path.data() + i, path.size() - i, &cp);
        const bool plain = len > 0 && !is_control_character(cp);
        len = len > 0 ? len : 1;
        for (size_t k = 0; k < len; k++) {
            const unsigned char c = static_cast<unsigned char>(path[i + k]);
            if (plain) {
                out += static_cast<char>(c);
            } else {
                out += "\\x";
                out += HEX[c >> 4];
                out += HEX[c & 15];
            }
        }
        i += len;
    }
    return out;
}

std::string image_ends_before(uint64_t size, uint32_t start) {
    if (size > start) {
        return "";
    }
    return "the image ends at " + offset_text(static_cast<uint32_t>(size)) +
           ", before the message region at " + offset_text(start);
}
