#include "messages.h"

#include "encoding.h"

#include <cstdio>

std::string quoted(const char *text, size_t n) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out = "'";
    size_t shown = 0, i = 0;
    for (; i < n && shown < QUOTED_MOST; shown++) {
        unsigned long cp = 0;
        const size_t length = utf8_character(text + i, n - i, &cp);
        if (length == 0 || is_control_character(cp)) {
            const auto byte = static_cast<unsigned char>(text[i]);
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
            // A control character of two bytes (U+0080 to U+009F) shows both.
            for (size_t k = 1; k < length; k++) {
                const auto more = static_cast<unsigned char>(text[i + k]);
                out += "\\x";
                out += HEX[more >> 4];
                out += HEX[more & 15];
            }
            i += length > 0 ? length : 1;
            continue;
        }
        out.append(text + i, length);
        i += length;
    }
    return out + (i < n ? "'..." : "'");
}

void print_file_message(const char *program, const std::string &file, const file_message &m) {
    const char *kind = m.error ? "error" : "warning";
    if (m.line == 0) { // about the file as a whole
        fprintf(stderr, "%s: %s: %s: %s\n", program, file.c_str(), kind, m.text.c_str());
        return;
    }
    fprintf(stderr, "%s: %s:%zu:%zu: %s: %s\n", program, file.c_str(), m.line, m.column, kind,
            m.text.c_str());
}
