#include "text_reading.h"

#include "encoding.h"
#include "script_format.h"

#include <cstdint>
#include <cstdio>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const char UTF8_NAME[] = "UTF-8";
const char CP932_NAME[] = "Shift-JIS (code page 932)";
const char UTF16LE_NAME[] = "UTF-16LE";
const char UTF16BE_NAME[] = "UTF-16BE";

bool starts_with(std::string_view s, const char *head, size_t n) {
    return s.compare(0, n, head, n) == 0;
}

// A character of code page 932 that starts with this byte takes two bytes.
bool cp932_lead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// A byte that may follow a lead byte in a character of code page 932.
bool cp932_trail(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

bool ascii_character(char c) {
    return c > 0 && c < 0x7F;
}

// Counts lines and columns through a text as a script's reader does: a
// line ends with LF, CR LF or CR.
struct place {
    size_t line = 1, column = 1;
    bool after_cr = false;
    // Takes a character of the text as read (its code point, or any value
    // for one that is not decoded).
    void pass(unsigned long cp) {
        if (cp == '\n' && after_cr) {
            after_cr = false;
            return; // CR LF: the CR ended the line
        }
        after_cr = cp == '\r';
        if (cp == '\n' || cp == '\r') {
            line++;
            column = 1;
        } else {
            column++;
        }
    }
};

// Where the first byte that is not UTF-8 stands, before the first UTF-8
// character of two or more bytes: its offset, or npos when the file is
// UTF-8 by this rule.
size_t cp932_guess(std::string_view bytes, size_t from) {
    unsigned long cp;
    for (size_t i = from; i < bytes.size();) {
        const size_t length = utf8_character(bytes.data() + i, bytes.size() - i, &cp);
        if (length == 0) {
            return i;
        }
        if (length > 1) {
            return std::string_view::npos;
        }
        i += length;
    }
    return std::string_view::npos;
}

void decode_cp932(std::string_view bytes, size_t from, std::string &utf8,
                  std::vector<file_message> &problems) {
    place at;
    for (size_t start = from; start < bytes.size();) {
        size_t end = bytes.find('\n', start); // no byte of a two-byte character is LF
        end = end == std::string_view::npos ? bytes.size() : end + 1;
        const std::string line(bytes.substr(start, end - start));
        std::string decoded;
        if (cp932_to_utf8(line, decoded)) {
            utf8 += decoded;
            // What the converter gives is well-formed UTF-8.
            unsigned long cp = 0;
            for (size_t i = 0; i < decoded.size();) {
                i += utf8_character(decoded.data() + i, decoded.size() - i, &cp);
                at.pass(cp);
            }
        } else {
            // Character by character, to say where.
            for (size_t i = 0; i < line.size();) {
                const unsigned char byte = static_cast<unsigned char>(line[i]);
                const size_t length =
                    cp932_lead(byte) && i + 1 < line.size() && cp932_trail(line[i + 1]) ? 2 : 1;
                std::string one;
                if (cp932_to_utf8(line.substr(i, length), one)) {
                    utf8 += one;
                    unsigned long cp = 0;
                    utf8_character(one.data(), one.size(), &cp);
                    at.pass(cp);
                } else {
                    problems.push_back({at.line, at.column, true,
                                        "the byte " + byte_tag(byte) +
                                            " here is no character of code page 932, as the "
                                            "file is read"});
                    at.pass(0);
                }
                i += length;
            }
        }
        start = end;
    }
}

void decode_utf16(std::string_view bytes, size_t from, bool big_endian, std::string &utf8,
                  std::vector<file_message> &problems) {
    place at;
    size_t i = from;
    while (bytes.size() - i >= 2) {
        unsigned long cp;
        const size_t length = utf16_character(bytes.data() + i, bytes.size() - i, big_endian, &cp);
        if (length == 0) {
            // Half a pair of surrogates: the unit here, in its byte order.
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(bytes[i + 1]);
            char text[8];
            snprintf(text, sizeof text, "%02X%02X", big_endian ? a : b, big_endian ? b : a);
            problems.push_back({at.line, at.column, true,
                                std::string("the UTF-16 unit ") + text +
                                    " here is half a pair that has no other half"});
            at.pass(0);
            i += 2;
            continue;
        }
        append_utf8(cp, utf8);
        at.pass(cp);
        i += length;
    }
    if (i < bytes.size()) {
        problems.push_back({at.line, at.column, true,
                            "the file ends with half a UTF-16 unit, the byte " +
                                byte_tag(static_cast<unsigned char>(bytes[i]))});
    }
}

// How many bytes of ASCII p[0..n) starts with (at least the first, which
// is ASCII): sixteen at a time where the processor compares them at once.
size_t ascii_run(const unsigned char *p, size_t n) {
    size_t i = 1;
#ifdef __SSE2__
    while (n - i >= 16) {
        const int high =
            _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
        if (high != 0) {
            return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
        i += 16;
    }
#endif
    while (i < n && p[i] < 0x80) {
        i++;
    }
    return i;
}

// Where the first byte that is not UTF-8 stands, or npos. Every insert
// looks through its whole script so: ASCII goes eight bytes at a time, and
// characters of two and three bytes (kana, kanji) are taken in place.
size_t first_not_utf8(std::string_view bytes, size_t from) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    unsigned long cp;
    for (size_t i = from; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            i += ascii_run(p + i, n - i);
            continue;
        }
        // Two bytes, or three neither overlong nor a surrogate, in place.
        if (c >= 0xC2 && c < 0xE0 && n - i >= 2 && (p[i + 1] & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        if ((c & 0xF0) == 0xE0 && n - i >= 3 && (p[i + 1] & 0xC0) == 0x80 &&
            (p[i + 2] & 0xC0) == 0x80 && (c != 0xE0 || p[i + 1] >= 0xA0) &&
            (c != 0xED || p[i + 1] < 0xA0)) {
            i += 3;
            continue;
        }
        const size_t length = utf8_character(bytes.data() + i, n - i, &cp);
        if (length == 0) {
            return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

// UTF-8 is used as it is: only its first byte that is not UTF-8 is said.
void check_utf8(std::string_view bytes, size_t from, std::vector<file_message> &problems) {
    const size_t bad = first_not_utf8(bytes, from);
    if (bad == std::string_view::npos) {
        return;
    }
    // Where it stands, counted only now that it is known to be there.
    place at;
    unsigned long cp;
    for (size_t i = from; i < bad;) {
        i += utf8_character(bytes.data() + i, bytes.size() - i, &cp);
        at.pass(cp);
    }
    problems.push_back(
        {at.line, at.column, true,
         "the byte " + byte_tag(static_cast<unsigned char>(bytes[bad])) +
             " here is not UTF-8, and the file is read as UTF-8, since UTF-8 text comes "
             "before it; no more of it is read (--encoding cp932 reads it as code page "
             "932)"});
}

} // namespace

bool encoding_named(const std::string &name, text_encoding *reading) {
    static const struct {
        const char *name;
        text_encoding reading;
    } names[] = {{"utf-8", TEXT_UTF8},        {"utf8", TEXT_UTF8},    {"cp932", TEXT_CP932},
                 {"windows-31j", TEXT_CP932}, {"sjis", TEXT_CP932},   {"shift_jis", TEXT_CP932},
                 {"shift-jis", TEXT_CP932},   {"utf-16", TEXT_UTF16}, {"utf-16le", TEXT_UTF16LE},
                 {"utf-16be", TEXT_UTF16BE}};
    std::string lower = name;
    for (char &c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    for (const auto &n : names) {
        if (lower == n.name) {
            *reading = n.reading;
            return true;
        }
    }
    return false;
}

std::string unknown_encoding(const std::string &name) {
    return "unknown encoding '" + name +
           "': it is utf-8, cp932 (windows-31j, sjis, shift_jis) or utf-16 (utf-16le, utf-16be)";
}

text_reading decide_reading(std::string_view bytes, text_encoding asked,
                            const std::string &file_name) {
    text_reading r{TEXT_UTF8, false, 0, UTF8_NAME, false, 0, 0, ""};
    const bool le = starts_with(bytes, "\xFF\xFE", 2), be = starts_with(bytes, "\xFE\xFF", 2);
    const bool utf16 = asked == TEXT_UTF16 || asked == TEXT_UTF16LE || asked == TEXT_UTF16BE;
    if (utf16 || (asked == TEXT_AUTO && (le || be))) {
        r.encoding = TEXT_UTF16;
        r.mark = le || be ? 2 : 0;
        r.big_endian = asked == TEXT_UTF16BE || (asked != TEXT_UTF16LE && be);
        r.name = r.big_endian ? UTF16BE_NAME : UTF16LE_NAME;
        if ((asked == TEXT_UTF16LE && be) || (asked == TEXT_UTF16BE && le)) {
            r.error = file_name + " starts with the byte-order mark of " +
                      (be ? UTF16BE_NAME : UTF16LE_NAME) + ", not of the " + r.name + " asked for";
        }
        return r;
    }
    if (asked == TEXT_AUTO && bytes.size() >= 4) {
        const bool little = ascii_character(bytes[0]) && bytes[1] == 0 &&
                            ascii_character(bytes[2]) && bytes[3] == 0;
        const bool big = bytes[0] == 0 && ascii_character(bytes[1]) && bytes[2] == 0 &&
                         ascii_character(bytes[3]);
        if (little || big) {
            r.encoding = TEXT_UTF16;
            r.big_endian = big;
            r.name = big ? UTF16BE_NAME : UTF16LE_NAME;
            r.guessed_utf16 = true;
            return r;
        }
    }
    if (asked == TEXT_CP932) {
        r.encoding = TEXT_CP932;
        r.name = CP932_NAME;
        return r;
    }
    r.mark = starts_with(bytes, "\xEF\xBB\xBF", 3) ? 3 : 0;
    const size_t bad = asked == TEXT_AUTO ? cp932_guess(bytes, r.mark) : std::string_view::npos;
    if (bad != std::string_view::npos) {
        r.encoding = TEXT_CP932;
        r.name = CP932_NAME;
        // Where it stands: every byte before it is ASCII, a character each.
        place at;
        for (size_t i = r.mark; i < bad; i++) {
            at.pass(static_cast<unsigned char>(bytes[i]));
        }
        r.cp932_line = at.line;
        r.cp932_column = at.column;
    }
    return r;
}

std::string reading_warning(const text_reading &r, const std::string &file_name) {
    if (r.guessed_utf16) {
        return file_name + " has no byte-order mark but reads as " + r.name +
               ", so it is read so; --encoding utf-8, cp932, utf-16le or utf-16be reads it "
               "otherwise";
    }
    if (r.cp932_line != 0) {
        return "this line is not UTF-8, so the whole file is read as Shift-JIS (code page 932); "
               "--encoding utf-8 would make such lines errors";
    }
    return "";
}

bool decode_text(std::string_view bytes, const text_reading &r, std::string &storage,
                 std::string_view *utf8, std::vector<file_message> &problems) {
    const size_t before = problems.size();
    storage.clear();
    if (r.encoding == TEXT_UTF16) {
        decode_utf16(bytes, r.mark, r.big_endian, storage, problems);
        *utf8 = storage;
    } else if (r.encoding == TEXT_CP932) {
        decode_cp932(bytes, r.mark, storage, problems);
        *utf8 = storage;
    } else {
        check_utf8(bytes, r.mark, problems);
        *utf8 = bytes.substr(r.mark); // as it is, with no copy
    }
    return problems.size() == before;
}
