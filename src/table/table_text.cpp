#include "table_text.h"

#include "converter.h"
#include "encoding.h"

#include <cstdio>

namespace {

int hex_value(char c) {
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

bool all_hex(const std::string &s) {
    for (char c : s) {
        if (hex_value(c) < 0) {
            return false;
        }
    }
    return !s.empty();
}

// An entry written as byte escapes, "\xHH" one or more times and nothing
// else. One or two of them are no text that fits an entry (that would take
// four or more bytes), so the form cannot be mistaken for one; more are
// counted as the bytes they stand for, to say that they do not fit.
bool parse_escapes(const std::string &text, std::string &bytes) {
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 4) {
        if (text[i] != '\\' || text[i + 1] != 'x' || hex_value(text[i + 2]) < 0 ||
            hex_value(text[i + 3]) < 0) {
            return false;
        }
        bytes += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
    }
    return true;
}

std::string escape(const std::string &bytes) {
    std::string out;
    char b[8];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, "\\x%02X", c);
        out += b;
    }
    return out;
}

// How the file is read: its encoding, and the width and order of its units.
struct reading {
    text_encoding encoding;
    const char *name;
    size_t unit;     // bytes per unit: 1, or 2 for UTF-16
    bool big_endian; // for UTF-16
};

const reading UTF8 = {TEXT_UTF8, "UTF-8", 1, false};
const reading CP932 = {TEXT_CP932, "Shift-JIS (code page 932)", 1, false};
const reading UTF16LE = {TEXT_UTF16, "UTF-16LE", 2, false};
const reading UTF16BE = {TEXT_UTF16, "UTF-16BE", 2, true};

unsigned long unit_at(const std::string &text, size_t i, const reading &r) {
    if (r.unit == 1) {
        return static_cast<unsigned char>(text[i]);
    }
    const unsigned char a = static_cast<unsigned char>(text[i]);
    const unsigned char b = static_cast<unsigned char>(text[i + 1]);
    return r.big_endian ? (a << 8) | b : (b << 8) | a;
}

// The lines of a text, without their line ends (LF, CR LF, or a CR alone,
// as old editors of one system wrote them), in the file's own bytes. An odd
// byte at the end of a UTF-16 file stays on the last line, which then does
// not decode.
std::vector<std::string> split_lines(const std::string &text, const reading &r) {
    std::vector<std::string> lines;
    const size_t w = r.unit;
    size_t start = 0;
    for (size_t i = 0; i + w <= text.size(); i += w) {
        const unsigned long u = unit_at(text, i, r);
        if (u != '\n' && u != '\r') {
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        if (u == '\r' && i + 2 * w <= text.size() && unit_at(text, i + w, r) == '\n') {
            i += w; // CR LF ends one line
        }
        start = i + w;
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

bool is_hex(char c) {
    return hex_value(c) >= 0;
}

// Whether UTF-8 text holds a line of an entry, two hex digits and '='.
bool has_entry_line(const std::string &utf8) {
    for (size_t start = 0; start < utf8.size();) {
        const size_t end = utf8.find_first_of("\r\n", start);
        const std::string line = utf8.substr(start, end - start);
        if (line.size() >= 3 && is_hex(line[0]) && is_hex(line[1]) && line[2] == '=') {
            return true;
        }
        start = end == std::string::npos ? utf8.size() : end + 1;
    }
    return false;
}

// How the file is read, decided once by the common rule: takes off its
// byte-order mark, and says what the user should know, or why it cannot be
// read. A table adds one check of its own: zero bytes in a file that does
// not read as UTF-16 lines of entries make a binary table, not a text one.
struct decision {
    reading r;
    size_t warning_line; // 0 for the file as a whole
    std::string warning, error;
};

decision decide(std::string &text, text_encoding asked, const std::string &name) {
    const text_reading how = decide_reading(text, asked, name);
    decision d;
    d.r = UTF8;
    d.warning_line = how.cp932_line;
    d.warning = reading_warning(how, name);
    d.error = how.error;
    if (how.encoding == TEXT_UTF16) {
        d.r = how.big_endian ? UTF16BE : UTF16LE;
    } else if (how.encoding == TEXT_CP932) {
        d.r = CP932;
    }
    text.erase(0, how.mark);
    std::string utf8;
    const bool entries = how.encoding == TEXT_UTF16 && utf16_to_utf8(text, how.big_endian, utf8) &&
                         utf8.find('\0') == std::string::npos && has_entry_line(utf8);
    const bool binary =
        asked == TEXT_AUTO &&
        (how.guessed_utf16 ? !entries
                           : how.encoding != TEXT_UTF16 && text.find('\0') != std::string::npos);
    if (binary) {
        d.warning.clear();
        d.error = name +
                  " looks like a binary table, not a text table: it holds zero bytes. "
                  "dadivurorezud-table show " +
                  name + " writes a binary table as text";
    }
    return d;
}

bool decode_line(const std::string &line, const reading &r, std::string &utf8) {
    if (r.encoding == TEXT_UTF16) {
        return utf16_to_utf8(line, r.big_endian, utf8);
    }
    if (r.encoding == TEXT_CP932) {
        return cp932_to_utf8(line, utf8);
    }
    utf8 = line;
    return is_utf8(line);
}

bool blank(const std::string &line) {
    return line.find_first_not_of(" \t") == std::string::npos;
}

bool is_blank_cp(unsigned long cp) {
    return cp == ' ' || cp == '\t' || cp == 0x3000;
}

// How many blanks (space, tab, the full-width space) well-formed UTF-8 text
// has at its start and at its end; the end counts none when all are blanks.
void count_blanks(const std::string &text, size_t *front, size_t *back) {
    std::vector<unsigned long> cps;
    unsigned long cp;
    for (size_t i = 0; i < text.size();) {
        i += utf8_character(text.data() + i, text.size() - i, &cp);
        cps.push_back(cp);
    }
    *front = 0;
    while (*front < cps.size() && is_blank_cp(cps[*front])) {
        ++*front;
    }
    *back = 0;
    while (*front + *back < cps.size() && is_blank_cp(cps[cps.size() - 1 - *back])) {
        ++*back;
    }
}

std::string blanks_said(size_t n, const char *where) {
    return std::to_string(n) + (n == 1 ? " blank" : " blanks") + " at its " + where;
}

// What a text's blanks at its ends are, for an error that they may cause.
std::string blank_hint(const std::string &text) {
    size_t front, back;
    count_blanks(text, &front, &back);
    if (front > 0 && back > 0) {
        return " (it has " + blanks_said(front, "start") + " and " + blanks_said(back, "end") + ")";
    }
    if (front > 0 || back > 0) {
        return " (it has " + (front > 0 ? blanks_said(front, "start") : blanks_said(back, "end")) +
               ")";
    }
    return "";
}

// Characters that code page 932 has twice over, in the one-byte set and as
// a full-width character, so that a text must say which.
struct ambiguous_character {
    const char *utf8, *name;
    const char *one_byte, *full_width;
};
const ambiguous_character AMBIGUOUS[] = {
    {"\xC2\xA5", "YEN SIGN U+00A5", "\\ (5C)", "\xEF\xBF\xA5 (81 8F)"},
    {"\xE2\x80\xBE", "OVERLINE U+203E", "~ (7E)", "\xEF\xBF\xA3 (81 50)"},
};

// The bytes of an entry's text, or why it has none.
bool entry_bytes(const std::string &code, const std::string &value, std::string &bytes,
                 std::string &problem) {
    const bool escapes = parse_escapes(value, bytes);
    for (const ambiguous_character &a : AMBIGUOUS) {
        if (!escapes && value.find(a.utf8) != std::string::npos) {
            problem = "the text of code " + code + " has " + a.name +
                      ", which code page 932 has twice: write " + a.one_byte + " or " +
                      a.full_width;
            return false;
        }
    }
    if (!escapes && !utf8_to_cp932(value, bytes)) {
        problem = "the text of code " + code + " does not encode to Shift-JIS" + blank_hint(value);
        return false;
    }
    if (bytes.size() > 2) {
        const std::string count = std::to_string(bytes.size());
        problem = "the text of code " + code + " takes " + count + " bytes in Shift-JIS";
        if (escapes) {
            problem = "the escapes of code " + code + " stand for " + count + " bytes";
        }
        problem += "; an entry holds at most two";
        if (!escapes) {
            problem += blank_hint(value);
        }
        return false;
    }
    return true;
}

// Whether an entry's text that fits ends with a blank, and is not all
// blanks: an editor that strips blanks at the ends of lines would change it.
bool ends_with_blank(const std::string &value) {
    size_t front, back;
    count_blanks(value, &front, &back);
    return back > 0;
}

} // namespace

table_build build_table(const std::string &raw, text_encoding asked, const std::string &name) {
    table_build result{std::string(CHAR_TABLE_BYTES, '\0'), "UTF-8", {}, true};
    std::string text = raw;
    const decision d = decide(text, asked, name);
    const reading r = d.r;
    auto say = [&](size_t line, bool error, const std::string &what) {
        result.messages.push_back({line, error, what});
        result.ok = result.ok && !error;
    };
    if (!d.error.empty()) {
        say(0, true, d.error);
        result.table.clear();
        return result;
    }
    if (!d.warning.empty()) {
        say(d.warning_line, false, d.warning);
    }
    std::vector<std::string> lines = split_lines(text, r);
    result.encoding = r.name;
    // Errors in a file not read as UTF-8 say how it was read: a wrong guess
    // shows there.
    std::string how;
    if (r.encoding != TEXT_UTF8) {
        how = std::string(" (the file is read as ") + r.name + ")";
    }
    auto fail = [&](size_t line, const std::string &what) { say(line, true, what + how); };

    std::vector<size_t> defined_on(CHAR_TABLE_ENTRIES, 0);
    size_t entries = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        const size_t n = i + 1;
        // Comments are skipped unread, whatever their bytes.
        if (lines[i].size() >= r.unit && unit_at(lines[i], 0, r) == '#') {
            continue;
        }
        std::string line;
        if (!decode_line(lines[i], r, line)) {
            say(n, true, std::string("the line does not decode as ") + r.name);
            continue;
        }
        if (blank(line)) {
            continue;
        }
        if (line[0] == '*' || line[0] == '/') {
            say(n, false,
                std::string("skipped: '") + line[0] +
                    (line[0] == '*' ? "' marks a newline code" : "' marks an end-of-string code") +
                    ", which the converter does not use");
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            fail(n, "malformed line: no '=' after the code");
            continue;
        }
        const std::string code = line.substr(0, eq);
        if (!all_hex(code) || code.size() % 2 != 0) {
            fail(n, "malformed line: the code must be two hex digits");
            continue;
        }
        if (code.size() > 2) {
            say(n, false, "skipped: the code " + code + " is more than one byte");
            continue;
        }
        entries++;
        const unsigned k = unsigned(hex_value(code[0]) * 16 + hex_value(code[1]));
        const bool control = k >= 0xFA;
        const std::string value = line.substr(eq + 1);
        std::string bytes, problem;
        const bool fits = entry_bytes(code, value, bytes, problem);
        if (!fits && !control) {
            fail(n, problem);
            continue;
        }
        if (defined_on[k] != 0) {
            fail(n, "code " + code + " is given twice (first on line " +
                        std::to_string(defined_on[k]) + ")");
            continue;
        }
        defined_on[k] = n;
        // Tables made for other tools name their control codes here; the
        // converter never prints these entries, so any text is welcome.
        if (!fits) {
            say(n, false,
                problem + "; code " + code +
                    " is a control code, whose entry the converter never prints, so "
                    "it is left empty");
            continue;
        }
        if (control) {
            say(n, false,
                "code " + code + " is a control code; the converter never prints its entry");
        }
        if (ends_with_blank(value)) {
            say(n, false,
                "the text of code " + code +
                    " ends with a blank, which an editor may strip; write it as a \\xHH "
                    "escape, as show does");
        }
        result.table.replace(size_t{2} * k, bytes.size(), bytes);
    }
    if (entries == 0 && result.ok) {
        say(0, true, "no entry in " + name);
    }
    if (!result.ok) {
        result.table.clear();
    }
    return result;
}

namespace {

// Whether an entry's text has a blank at either end, which an editor that
// strips trailing blanks would take away: a space, or the full-width space
// of code page 932.
bool blank_at_an_end(const std::string &text) {
    return text == "\x81\x40" || text.front() == ' ' || text.back() == ' ';
}

} // namespace

std::string show_table(const std::string &table, size_t *escaped) {
    std::string out = "# Character table for dadivurorezud: one entry a line, HH=text.\n"
                      "# Entries that are not Shift-JIS text, or that begin or end with a\n"
                      "# blank, are written as \\xHH byte escapes.\n";
    *escaped = 0;
    size_t entries = 0;
    for (size_t k = 0; k < CHAR_TABLE_ENTRIES; k++) {
        std::string entry = table.substr(2 * k, 2);
        entry.resize(2, '\0');
        if (entry[0] == '\0' && entry[1] == '\0') {
            continue; // no entry
        }
        // The converter prints an entry up to its first zero byte; a second
        // byte after a zero, or bytes that are no text, need the escapes.
        std::string text = entry[1] == '\0' ? entry.substr(0, 1) : entry;
        std::string utf8;
        bool plain = entry[0] != '\0' && cp932_to_utf8(text, utf8);
        for (unsigned char c : text) {
            plain = plain && c >= 0x20 && c != 0x7F; // line ends and controls
        }
        char code[4];
        snprintf(code, sizeof code, "%02X", unsigned(k));
        if (plain && !blank_at_an_end(text)) {
            out += std::string(code) + "=" + utf8 + "\n";
        } else {
            out += std::string(code) + "=" + escape(text) + "\n";
            *escaped += plain ? 0 : 1;
        }
        entries++;
    }
    // A text with no entry builds nothing, so an empty table says one of its
    // empty entries.
    if (entries == 0) {
        out += "00=\n";
    }
    return out;
}
