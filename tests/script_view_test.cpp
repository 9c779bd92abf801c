// The script view against its plain model, and read back into the image's
// own bytes, on random and control-dense images with random tables.
#include "decoder_rig.h"
#include "script_model.h"
#include "script_view.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const bool CONVERTERS_READY = encoding_ready();

bool string_write(output_sink *sink, const unsigned char *buf, size_t n) {
    static_cast<std::string *>(sink->context)->append(reinterpret_cast<const char *>(buf), n);
    return true;
}

// The view of an image in memory, over offsets start to end; `size` as the
// program passes it (the file's size, or -1 for a pipe).
std::string view(const rig::memory_image &image, const std::string &table, int64_t size,
                 uint32_t start, uint32_t end) {
    rig::memory_image copy = image;
    rig::decoder_rig r(table, 'S', rig::memory_source(&copy));
    std::string text;
    static output_stream out;
    output_open(&out, output_sink{-1, &text, string_write});
    write_view(r.state.get(), &out, view_inputs{"image.gba", "velquor.tbl", size, start, end});
    output_flush(&out);
    return text;
}

// The lines of a text that are not comments.
std::string code_lines(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t end = text.find('\n', i);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text[i] != '#') {
            out += text.substr(i, end - i);
        }
        i = end;
    }
    return out;
}

// A table of the kinds of entry that a real one has and the kinds that
// must come out as tags: characters of both widths, empty entries,
// duplicates, blanks, braces, two characters, bytes that are no text.
std::string random_table(std::mt19937 &rng) {
    std::string table(512, '\0');
    for (size_t k = 0; k < 256; k++) {
        std::string entry;
        switch (rng() % 10) {
        case 0:
            break; // empty
        case 1:
            entry = static_cast<char>(0x21 + rng() % 0x5E); // ASCII, braces too
            break;
        case 2:
            entry = static_cast<char>(0xA1 + rng() % 0x3F); // half-width katakana
            break;
        case 3:
        case 4:
        case 5:
            entry = std::string(1, static_cast<char>(0x82 + rng() % 7)) +
                    static_cast<char>(0x40 + rng() % 0xBC); // double-byte, some invalid
            break;
        case 6:
            entry = table.substr(2 * (rng() % (k + 1)), 2); // a duplicate, or empty
            break;
        case 7:
            entry = rng() % 2 ? " " : "\x81\x40";
            break;
        case 8:
            entry = "AB";
            break;
        default:
            entry = std::string(1, static_cast<char>(rng())) + static_cast<char>(rng());
        }
        table.replace(2 * k, entry.size(), entry);
    }
    return table;
}

// Bytes rich in control codes and the forms they take.
std::string dense_bytes(std::mt19937 &rng, size_t n) {
    static const unsigned char pick[] = {0xFA, 0xFB, 0xFC, 0xFD, 0xFD, 0xFD, 0xFE,
                                         0xFF, 0x01, 0x01, 0x05, 0x05, 0x41, 0x7B};
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += static_cast<char>(rng() % 3 == 0 ? rng() : pick[rng() % sizeof pick]);
    }
    return s;
}

// The view of `image` over start to end must be the model's, line for line,
// with the image's end told where it ends early, and must read back into
// the image's bytes; from a file that can seek and from a source that cannot
// (a pipe, a few bytes per read).
void expect_promise(const rig::memory_image &image, const std::string &table, uint32_t start,
                    uint32_t end, const std::string &what) {
    bool ended;
    const std::string lines =
        script_model::lines(image.data, image.base, start, end, table, &ended);
    const int64_t size = static_cast<int64_t>(image.base + image.data.size());
    rig::memory_image pipe = image;
    pipe.can_seek = false;
    pipe.chunk = 7;
    for (const auto &from : {std::make_pair(image, size), std::make_pair(pipe, int64_t{-1})}) {
        const std::string text = view(from.first, table, from.second, start, end);
        const std::string how = what + (from.second < 0 ? ", through a pipe" : ", from a file");
        ASSERT_TRUE(code_lines(text) == lines) << how;
        const std::string told = "# the image ends at offset " + script_model::hex(size, 6) + "\n";
        const bool tells_end = text.size() >= told.size() &&
                               text.compare(text.size() - told.size(), told.size(), told) == 0;
        EXPECT_EQ(tells_end, ended) << how;
        EXPECT_EQ(script_model::read_back(text, image.data, image.base, start, table), "") << how;
    }
}

// Random and control-dense bytes, with random tables; the image ends inside
// the region or after it.
TEST(ScriptView, KeepsItsPromiseOnRandomImages) {
    ASSERT_TRUE(CONVERTERS_READY);
    std::mt19937 rng(1801);
    for (int round = 0; round < 24; round++) {
        rig::memory_image image;
        image.base = MESSAGE_START - 64;
        const size_t n = 4096 + rng() % 4096;
        image.data = round % 2 ? testing_support::random_bytes(rng, n) : dense_bytes(rng, n);
        expect_promise(image, random_table(rng), MESSAGE_START, MESSAGE_START + 6000,
                       "round " + std::to_string(round));
    }
}

// Near the region's end, and with the image ending at every offset around
// it, inside codes of every form.
TEST(ScriptView, KeepsItsPromiseAtTheRegionsEnd) {
    std::mt19937 rng(1802);
    const std::string table = random_table(rng);
    for (int round = 0; round < 400; round++) {
        rig::memory_image image;
        image.base = MESSAGE_END - 6;
        image.data = dense_bytes(rng, rng() % 14);
        expect_promise(image, table, MESSAGE_END - 6, MESSAGE_END,
                       "round " + std::to_string(round));
    }
}

// The image ends before the region, or at its start.
TEST(ScriptView, ImagesThatEndBeforeTheRegion) {
    const std::string table = testing_support::distinct_table();
    for (uint64_t size : {uint64_t{0}, uint64_t{0xB0}, uint64_t{MESSAGE_START}}) {
        rig::memory_image image;
        image.base = size;
        const std::string text =
            view(image, table, static_cast<int64_t>(size), MESSAGE_START, MESSAGE_END);
        EXPECT_EQ(code_lines(text), "") << size;
        EXPECT_NE(text.find("# the image ends at offset " + script_model::hex(size, 6) + "\n"),
                  std::string::npos)
            << size;
        rig::memory_image pipe = image;
        pipe.can_seek = false;
        EXPECT_EQ(view(pipe, table, -1, MESSAGE_START, MESSAGE_END), text)
            << size << ", through a pipe";
    }
}

// Each form, at the region's end and at the image's end, and the chains
// whose bytes another code takes; written out by hand.
TEST(ScriptView, EdgeCases) {
    std::string table(512, '\0');
    table.replace(2 * 0x41, 1, "A");
    table.replace(2 * 0x42, 1, "{");
    table.replace(2 * 0x05, 2, "\x82\xA0");
    const uint32_t S = MESSAGE_START, E = MESSAGE_END;
    struct {
        const char *name;
        uint32_t start, end; // the region
        uint64_t base;       // where the bytes are
        std::string bytes;
        std::string lines; // after the comments
        bool ended;
    } cases[] = {
        {"FC FD 01: the 0xFC takes both", S, S + 4, S, "\xFC\xFD\x01\x41\xFF\x41",
         "145D92\t{FC FD 01}\n145D95\tA{FF}\n", false},
        {"FD 01 FD 08: the second 0xFD is a code again", S, S + 4, S,
         std::string("\xFD\x01\xFD\x08\xFF\x41", 6), "145D92\t{FD 01}{FD 08}{FF}\n", false},
        {"FD 01 FF 41: a line ends inside the look-ahead", S, S + 4, S,
         std::string("\xFD\x01\xFF\x41\xFF\x41", 6), "145D92\t{FD 01}{FF}\n145D95\tA{FF}\n", false},
        {"FD 01 x 05: the name", S, S + 5, S, std::string("\xFD\x01\x42\x05\x05\xFF\x41", 7),
         "145D92\t{FD 01 42 05}\xE3\x81\x82{FF}\n", false},
        {"a brace in the table is a tag", S, S + 2, S, "\x42\x41\xFE\x41", "145D92\t{42}A{FE}\n",
         false},
        {"an empty entry", S, S + 2, S, "\x43\x41\xFA\x41", "145D92\t{43}A{FA}\n", false},
        {"0xFC at the region's end takes two bytes past it", E - 1, E, E - 1,
         "\x41\xFC\x01\x02\x41", "3F1CFF\tA{FC 01 02}\n", false},
        {"0xFD 0x01 at the region's end reads three past it", E, E, E, "\xFD\x01\x41\x05\x41",
         "3F1D00\t{FD 01 41 05}\n", false},
        {"a broken name at the region's end stops there", E, E, E, "\xFD\x01\x41\x41\x41",
         "3F1D00\t{FD 01}\n", false},
        {"a broken name just before the end: x is the last code", E - 2, E, E - 2,
         "\xFD\x01\x41\x42\x41", "3F1CFE\t{FD 01}A\n", false},
        {"0xFC at the image's end", E - 4, E, E - 4, "\xFC\x41", "3F1CFC\t{FC 41}\n", true},
        {"0xFC alone at the image's end", E - 4, E, E - 4, "\xFC", "3F1CFC\t{FC}\n", true},
        {"0xFD at the image's end", E - 4, E, E - 4, "\x41\xFD", "3F1CFC\tA{FD}\n", true},
        {"0xFD 0x01 at the image's end: the 0x01 is read again", E - 4, E, E - 4,
         std::string("\xFD\x01", 2), "3F1CFC\t{FD}{01}\n", true},
        {"0xFD 0x01 x at the image's end", E - 4, E, E - 4, std::string("\xFD\x01\x41", 3),
         "3F1CFC\t{FD}{01}A\n", true},
        {"the image ends between codes", E - 4, E, E - 4, "\x41\xFF\x41",
         "3F1CFC\tA{FF}\n3F1CFE\tA\n", true},
        {"0xFC at the region's end, the image ending inside it", E, E, E, "\xFC\x41",
         "3F1D00\t{FC 41}\n", true},
    };
    for (const auto &c : cases) {
        rig::memory_image image;
        image.base = c.base;
        image.data = c.bytes;
        const int64_t size = static_cast<int64_t>(c.base + c.bytes.size());
        const std::string text = view(image, table, size, c.start, c.end);
        EXPECT_EQ(code_lines(text), c.lines) << c.name;
        const bool ended = text.find("# the image ends at offset " + script_model::hex(size, 6) +
                                     "\n") != std::string::npos;
        EXPECT_EQ(ended, c.ended) << c.name;
        EXPECT_EQ(script_model::read_back(text, image.data, image.base, c.start, table), "")
            << c.name;
    }
}

// Which entries stand for their character, and which are written as tags.
TEST(ScriptView, WhichCodesStandForTheirCharacter) {
    struct {
        const char *name;
        std::string entry;
        const char *shown; // "" for a tag
    } cases[] = {
        {"ASCII", std::string("A\0", 2), "A"},
        {"tilde", std::string("~\0", 2), "~"},
        {"backslash", std::string("\\\0", 2), "\\"},
        {"a double-byte character", "\x82\xA0", "\xE3\x81\x82"},
        {"half-width katakana", std::string("\xB1\0", 2), "\xEF\xBD\xB1"},
        {"U+FF5E", "\x81\x60", "\xEF\xBD\x9E"},
        {"empty", std::string("\0\0", 2), ""},
        {"a zero first", std::string("\0A", 2), ""},
        {"two characters", "AB", ""},
        {"a lone lead byte", std::string("\x82\0", 2), ""},
        {"a lead byte with no trail", "\x82\x20", ""},
        {"a space", std::string(" \0", 2), ""},
        {"the full-width space", "\x81\x40", ""},
        {"an opening brace", std::string("{\0", 2), ""},
        {"a closing brace", std::string("}\0", 2), ""},
        {"a tab", std::string("\t\0", 2), ""},
        {"a line feed", std::string("\n\0", 2), ""},
        {"DEL", std::string("\x7F\0", 2), ""},
        {"the user-defined area", "\xF0\x40", ""},
    };
    for (const auto &c : cases) {
        converter_state state{};
        memcpy(state.char_table[0x10], c.entry.data(), 2);
        memcpy(state.char_table[0x11], c.entry.data(), 2); // a duplicate is never shown
        memcpy(state.char_table[0xFA], c.entry.data(), 2); // nor a control code's entry
        static std::string shown[CHAR_TABLE_ENTRIES];
        view_characters(&state, shown);
        EXPECT_EQ(shown[0x10], c.shown) << c.name;
        EXPECT_EQ(shown[0x11], "") << c.name;
    }
}

} // namespace
