#include "encoding.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

#include <cstring>

size_t utf8_mark_length(const char *s, size_t n) {
    return n >= 3 && memcmp(s, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

size_t utf8_character(const char *s, size_t n, unsigned long *cp) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    size_t len;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        *cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        *cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        *cp = c & 0x07;
    } else {
        return 0;
    }
    if (len > n) {
        return 0;
    }
    for (size_t k = 1; k < len; k++) {
        const unsigned char t = static_cast<unsigned char>(s[k]);
        if ((t & 0xC0) != 0x80) {
            return 0;
        }
        *cp = (*cp << 6) | (t & 0x3F);
    }
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if ((len == 3 && *cp < 0x800) || (len == 4 && (*cp < 0x10000 || *cp > 0x10FFFF)) ||
        (*cp >= 0xD800 && *cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

bool is_utf8(const std::string &bytes) {
    unsigned long cp;
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = utf8_character(bytes.data() + i, bytes.size() - i, &cp);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

void append_utf8(unsigned long cp, std::string &out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Written out here rather than left to iconv or the Win32 functions: it is a
// few lines, it behaves the same on every platform, and it needs no
// converter of its own to open.
size_t utf16_character(const char *s, size_t n, bool big_endian, unsigned long *cp) {
    const size_t hi = big_endian ? 0 : 1;
    auto unit = [&](size_t i) {
        return (static_cast<unsigned long>(static_cast<unsigned char>(s[i + hi])) << 8) |
               static_cast<unsigned char>(s[i + 1 - hi]);
    };
    if (n < 2) {
        return 0;
    }
    const unsigned long first = unit(0);
    if (first < 0xD800 || first > 0xDFFF) {
        *cp = first;
        return 2;
    }
    // A high surrogate, then a low one; a low one first is half a pair.
    const unsigned long low = first <= 0xDBFF && n >= 4 ? unit(2) : 0;
    if (low < 0xDC00 || low > 0xDFFF) {
        return 0;
    }
    *cp = 0x10000 + ((first - 0xD800) << 10) + (low - 0xDC00);
    return 4;
}

bool utf16_to_utf8(const std::string &utf16, bool big_endian, std::string &utf8) {
    utf8.clear();
    unsigned long cp;
    for (size_t i = 0; i < utf16.size();) {
        const size_t length = utf16_character(utf16.data() + i, utf16.size() - i, big_endian, &cp);
        if (length == 0) {
            return false;
        }
        append_utf8(cp, utf8);
        i += length;
    }
    return true;
}

unsigned long cp932_character(unsigned long cp) {
    static const unsigned long same_place[][2] = {
        {0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2014, 0x2015}, {0x2212, 0xFF0D},
        {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2},
    };
    for (const auto &pair : same_place) {
        if (pair[0] == cp) {
            return pair[1];
        }
    }
    return cp;
}

// The text with each character as code page 932 has it; well-formed UTF-8
// in and out.
static std::string as_cp932_characters(const std::string &utf8) {
    std::string out;
    unsigned long cp;
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = utf8_character(utf8.data() + i, utf8.size() - i, &cp);
        append_utf8(cp932_character(cp), out);
        i += length;
    }
    return out;
}

#ifdef _WIN32

static bool to_wide(UINT code_page, const std::string &in, std::wstring &out) {
    out.clear();
    if (in.empty()) {
        return true;
    }
    int n =
        MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), nullptr, 0);
    if (n <= 0) {
        return false;
    }
    out.resize(size_t(n));
    return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, in.data(), int(in.size()), &out[0],
                               n) == n;
}

static bool from_wide(UINT code_page, const std::wstring &in, std::string &out) {
    out.clear();
    if (in.empty()) {
        return true;
    }
    BOOL used_default = FALSE;
    BOOL *check = code_page == CP_UTF8 ? nullptr : &used_default;
    DWORD flags = code_page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(code_page, flags, in.data(), int(in.size()), nullptr, 0, nullptr,
                                check);
    if (n <= 0 || used_default) {
        return false;
    }
    out.resize(size_t(n));
    n = WideCharToMultiByte(code_page, flags, in.data(), int(in.size()), &out[0], n, nullptr,
                            check);
    return n == int(out.size()) && !used_default;
}

// Both ways must agree, so that no character is taken to a look-alike.
static bool convert(UINT from, UINT to, const std::string &in, std::string &out) {
    std::wstring wide, back;
    return to_wide(from, in, wide) && from_wide(to, wide, out) && to_wide(to, out, back) &&
           back == wide;
}

bool encoding_ready() {
    return true; // the code page functions are part of the system
}

bool utf8_to_cp932(const std::string &utf8, std::string &cp932) {
    return is_utf8(utf8) && convert(CP_UTF8, 932, as_cp932_characters(utf8), cp932);
}

bool cp932_to_utf8(const std::string &cp932, std::string &utf8) {
    return convert(932, CP_UTF8, cp932, utf8);
}

#else

// The two converters, opened once for the whole run.
static iconv_t to_cp932 = reinterpret_cast<iconv_t>(-1);
static iconv_t to_utf8 = reinterpret_cast<iconv_t>(-1);

bool encoding_ready() {
    const iconv_t none = reinterpret_cast<iconv_t>(-1);
    if (to_cp932 == none) {
        to_cp932 = iconv_open("CP932", "UTF-8");
    }
    if (to_utf8 == none) {
        to_utf8 = iconv_open("UTF-8", "CP932");
    }
    return to_cp932 != none && to_utf8 != none;
}

static bool convert(iconv_t cd, const std::string &in, std::string &out) {
    out.clear();
    // Back to the initial state: a lone lead byte of an earlier call may
    // have been kept there.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string buf(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    size_t src_left = in.size();
    char *dst = &buf[0];
    size_t dst_left = buf.size();
    // Both encodings are stateless: there is no shift state to write out
    // at the end.
    bool ok = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1);
    if (ok) {
        out.assign(buf.data(), buf.size() - dst_left);
    }
    return ok;
}

// The way back must give the same text, so that no character is taken to a
// look-alike. A way back that fails leaves `back` empty, which differs from
// any text that converted to something.
bool utf8_to_cp932(const std::string &utf8, std::string &cp932) {
    if (!is_utf8(utf8)) {
        return false;
    }
    const std::string text = as_cp932_characters(utf8);
    if (!convert(to_cp932, text, cp932)) {
        return false;
    }
    std::string back;
    convert(to_utf8, cp932, back);
    return back == text;
}

bool cp932_to_utf8(const std::string &cp932, std::string &utf8) {
    if (!convert(to_utf8, cp932, utf8)) {
        return false;
    }
    std::string back;
    convert(to_cp932, utf8, back);
    return back == cp932;
}

#endif
