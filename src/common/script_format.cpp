#include "script_format.h"

#include "encoding.h"

#ifdef _WIN32
const char SCRIPT_LINE_END[] = "\r\n";
#else
const char SCRIPT_LINE_END[] = "\n";
#endif

static const char HEX[] = "0123456789ABCDEF";

static bool is_control(unsigned long cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// Characters that stand for themselves. Braces open and close tags. Code
// page 932 puts its user-defined area in the private-use area, and the two
// platforms' converters do not agree on every byte that maps to it.
static bool printable(unsigned long cp) {
    const bool brace = cp == '{' || cp == '}';
    const bool private_use = cp >= 0xE000 && cp <= 0xF8FF;
    return !is_control(cp) && !brace && !private_use;
}

bool is_blank_character(unsigned long cp) {
    return cp == 0x20 || cp == 0x3000;
}

void make_script_characters(const unsigned char (*char_table)[3], script_characters *characters) {
    characters->code_of.assign(0x10000, -1);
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
            characters->code_of[cp] >= 0) {
            continue;
        }
        characters->text[k] = utf8;
        characters->blank[k] = is_blank_character(cp);
        characters->code_of[cp] = static_cast<short>(k);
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

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

size_t parse_tag(const char *text, size_t n, std::string &bytes) {
    const size_t had = bytes.size();
    for (size_t i = 1; i + 2 < n; i += 3) {
        const int high = hex_digit(text[i]), low = hex_digit(text[i + 1]);
        if (high < 0 || low < 0) {
            break;
        }
        bytes += static_cast<char>(high * 16 + low);
        if (text[i + 2] == '}') {
            return i + 3;
        }
        if (text[i + 2] != ' ') {
            break;
        }
    }
    bytes.resize(had);
    return 0;
}

void read_script_text(const script_characters &characters, const char *text, size_t n,
                      size_t column, std::string &bytes, std::vector<text_problem> &problems,
                      std::vector<size_t> *columns) {
    for (size_t i = 0; i < n;) {
        size_t length;
        unsigned long cp = 0;
        if (text[i] == '{') {
            length = parse_tag(text + i, n - i, bytes);
            if (length == 0) {
                const size_t close = std::string(text + i, n - i).find('}');
                length = close == std::string::npos ? 1 : close + 1;
                problems.push_back({column,
                                    close == std::string::npos ? TEXT_OPEN_BRACE : TEXT_NOT_A_TAG,
                                    std::string(text + i, length), 0});
            }
        } else if (text[i] == '}') {
            length = 1;
            problems.push_back({column, TEXT_CLOSE_BRACE, "}", 0});
        } else if ((length = utf8_character(text + i, n - i, &cp)) == 0) {
            length = 1;
            problems.push_back({column, TEXT_NOT_UTF8, std::string(text + i, 1), 0});
        } else if (cp < characters.code_of.size() && characters.code_of[cp] >= 0) {
            bytes += static_cast<char>(characters.code_of[cp]);
        } else {
            problems.push_back({column, TEXT_NO_CODE, std::string(text + i, length), cp});
        }
        if (columns != nullptr) {
            columns->resize(bytes.size(), column);
        }
        // A tag or a byte that is no UTF-8 is as many columns as bytes; a
        // character is one.
        column += text[i] == '{' || cp == 0 ? length : 1;
        i += length;
    }
}

char *put_offset(char *out, uint32_t offset) {
    int digits = 6;
    while (digits < 8 && (offset >> (4 * digits)) != 0) {
        digits++;
    }
    for (int d = digits - 1; d >= 0; d--) {
        *out++ = HEX[(offset >> (4 * d)) & 15];
    }
    return out;
}

std::string offset_text(uint32_t offset) {
    char text[16];
    return std::string(text, static_cast<size_t>(put_offset(text, offset) - text));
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

std::string script_path_text(const std::string &path) {
    std::string out;
    for (size_t i = 0; i < path.size();) {
        unsigned long cp;
        size_t len = utf8_character(path.data() + i, path.size() - i, &cp);
        const bool plain = len > 0 && !is_control(cp);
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
