/*
 * Formats and prints the companions' messages on standard error. quoted escapes file text that a
 * terminal should not see. kept_messages holds only the earliest messages about a file while
 * counting all of them. print_file_message lays a message out for print_message, the single way
 * out, which on Windows first passes the line through in_ansi_code_page.
 */
#include "messages.h"

#include "encoding.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

// Counts each character, or the escape of one, as one shown; i ends where quoting stopped, so a
// remainder gets the dots. The bytes 61 1B FF read 'a\x1B\xFF', the escape character and the stray
// byte taking one turn each.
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
            // A byte that begins no well-formed character is escaped alone, and the next byte is
            // tried afresh.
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
        print_message("%s: %s: %s: %s\n", program, file.c_str(), kind, m.text.c_str());
        return;
    }
    print_message("%s: %s:%zu:%zu: %s: %s\n", program, file.c_str(), m.line, m.column, kind,
                  m.text.c_str());
}

std::string counted(uint64_t n, const char *word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Orders kept messages: by line, column, then the order they arose in.
static bool earlier(const file_message &a, size_t a_order, const file_message &b, size_t b_order) {
    if (a.line != b.line) {
        return a.line < b.line;
    }
    if (a.column != b.column) {
        return a.column < b.column;
    }
    return a_order < b_order;
}

// The order number comes from one counter shared by errors and warnings, so sorted() can place
// messages from both lists at one line and column by arrival.
void kept_messages::add(const file_message &m) {
    std::vector<entry> &kept = m.error ? errors_ : warnings_;
    (m.error ? error_count_ : warning_count_)++;
    const auto less = [](const entry &a, const entry &b) {
        return earlier(a.m, a.order, b.m, b.order);
    };
    const size_t order = order_++;
    if (kept.size() == MOST_MESSAGES) {
        // Full: a later one than every message kept is only counted.
        if (!earlier(m, order, kept.front().m, kept.front().order)) {
            return;
        }
        std::pop_heap(kept.begin(), kept.end(), less);
        kept.pop_back();
    }
    kept.push_back({m, order});
    std::push_heap(kept.begin(), kept.end(), less);
}

std::vector<file_message> kept_messages::sorted() const {
    std::vector<entry> all = errors_;
    all.insert(all.end(), warnings_.begin(), warnings_.end());
    std::sort(all.begin(), all.end(),
              [](const entry &a, const entry &b) { return earlier(a.m, a.order, b.m, b.order); });
    std::vector<file_message> out;
    out.reserve(all.size());
    for (const entry &e : all) {
        out.push_back(e.m);
    }
    return out;
}

void print_message(const char *format, ...) {
    // Most lines fit the buffer; a longer one is formatted again, whole.
    char buffer[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the whole line needs, so 256 or more means the buffer holds a
    // cut line. The second pass needs a fresh va_list, the first being spent, and room for a
    // terminator that pop_back drops.
    const int length = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string line = buffer;
    if (length >= static_cast<int>(sizeof buffer)) {
        line.assign(static_cast<size_t>(length) + 1, '\0');
        va_list again;
        va_start(again, format);
        vsnprintf(&line[0], line.size(), format, again);
        va_end(again);
        line.pop_back();
    }
#ifdef _WIN32
    line = in_ansi_code_page(line);
#endif
    fputs(line.c_str(), stderr);
}

#ifdef _WIN32
std::string in_ansi_code_page(const std::string &utf8) {
    if (GetACP() == CP_UTF8) {
        return utf8;
    }
    // The line goes through UTF-16, the first call asking for the count of units and the second
    // filling them, then back one character at a time.
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    std::string out;
    for (size_t i = 0; i < wide.size();) {
        // A character: one unit, or a pair of surrogates.
        const bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() &&
                          wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
        const int units = pair ? 2 : 1;
        char bytes[8];
        BOOL lossy = FALSE;
        // No best fit: a look-alike would name another file or character.
        const int got = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &wide[i], units, bytes,
                                            sizeof bytes, nullptr, &lossy);
        if (got > 0 && !lossy) {
            out.append(bytes, static_cast<size_t>(got));
        } else {
            // The code point of a pair is joined back: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200, written as U+1F600.
            const unsigned long cp =
                pair ? 0x10000 + ((wide[i] - 0xD800UL) << 10) + (wide[i + 1] - 0xDC00UL) : wide[i];
            char text[24];
            snprintf(text, sizeof text, "U+%04lX", cp);
            out += text;
        }
        i += static_cast<size_t>(units);
    }
    return out;
}
#endif
