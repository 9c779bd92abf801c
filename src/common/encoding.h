// Conversions between UTF-8 and Windows code page 932 (Shift-JIS with the
// Windows additions), through the platform's own converter: iconv(3) on
// Unix, the Win32 code page functions on Windows.
#ifndef DADIVUROREZUD_COMMON_ENCODING_H
#define DADIVUROREZUD_COMMON_ENCODING_H

#include <cstddef>
#include <string>

// Opens the converters for the run. Call it once before any conversion and
// go on only when it returns true; it returns false, with errno set, on a
// system without a converter for code page 932.
bool encoding_ready();

// Whether the bytes are well-formed UTF-8.
bool is_utf8(const std::string &bytes);

// The well-formed UTF-8 character at the start of s[0..n), n >= 1: its length in
// bytes, with its code point in *cp; 0 when the bytes there are not one.
size_t utf8_character(const char *s, size_t n, unsigned long *cp);

// Whether a code point is a control character: C0, DEL or C1.
inline bool is_control_character(unsigned long cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// The length of a UTF-8 byte-order mark at the start of s[0..n): 3 or 0.
size_t utf8_mark_length(const char *s, size_t n);

// Appends a code point as UTF-8.
void append_utf8(unsigned long cp, std::string &out);

// The UTF-16 character at the start of s[0..n), in the byte order given:
// its length in bytes (2, or 4 for a pair of surrogates), with its code
// point in *cp; 0 when the bytes there are not one (half a unit, or half a
// pair of surrogates without the other).
size_t utf16_character(const char *s, size_t n, bool big_endian, unsigned long *cp);

// Converts UTF-16 text, in the byte order given, to UTF-8. Returns false
// when the bytes are not UTF-16: an odd count, or a surrogate out of pair.
bool utf16_to_utf8(const std::string &utf16, bool big_endian, std::string &utf8);

// The character of code page 932 that a character stands for. Editors that
// follow JIS X 0208 write a few characters where code page 932 has others of
// the same place and look: WAVE DASH U+301C for its U+FF5E (81 60), DOUBLE
// VERTICAL LINE U+2016 for U+2225 (81 61), EM DASH U+2014 for U+2015 (81 5C),
// MINUS SIGN U+2212 for U+FF0D (81 7C), and CENT, POUND and NOT SIGN U+00A2,
// U+00A3, U+00AC for U+FFE0, U+FFE1, U+FFE2 (81 91, 81 92, 81 CA). Any other
// character stands for itself.
unsigned long cp932_character(unsigned long cp);

// Converts UTF-8 text to CP932, each character taken as cp932_character
// says. Returns false when the text is not UTF-8 or holds a character that
// CP932 cannot represent exactly.
bool utf8_to_cp932(const std::string &utf8, std::string &cp932);

// Converts CP932 bytes to UTF-8. Returns false when the bytes are not valid
// CP932 text (a lone lead byte, a byte with no character).
bool cp932_to_utf8(const std::string &cp932, std::string &utf8);

#endif
