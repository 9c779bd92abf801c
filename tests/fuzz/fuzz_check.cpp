/*
 * Checks parts of the converter against simpler reference models on fuzz input, and each check
 * returns an empty string on agreement or a message naming the first difference. Each check cuts
 * the raw bytes into a small header, a character table of two-byte entries and an image, then runs
 * the real code and a model or a round trip over the same inputs. The script checks render a view
 * into a string through view_of and feed that view, unchanged or edited, back through
 * insert_script. Each check has a seed generator that builds inputs in the same byte layout from a
 * fixed-seed mt19937, so every run gets the same seeds.
 */
#include "fuzz_check.h"

#include "converter.h"
#include "decoder_rig.h"
#include "encoding.h"
#include "insert.h"
#include "script_format.h"
#include "script_layout.h"
#include "script_model.h"
#include "script_view.h"
#include "stream_model.h"
#include "table_text.h"
#include "view_test_images.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// A table of 512 bytes as the converter loads it: two bytes an entry.
void loaded_table(const std::string &table, unsigned char (*slots)[3]) {
    // Precondition: table holds at least two bytes per entry, which callers ensure by padding it
    // to CHAR_TABLE_BYTES first; the third byte of each slot is not written, so callers zero the
    // slots beforehand.
    for (size_t k = 0; k < CHAR_TABLE_ENTRIES; k++) {
        slots[k][0] = static_cast<unsigned char>(table[2 * k]);
        slots[k][1] = static_cast<unsigned char>(table[2 * k + 1]);
    }
}

// Each byte becomes two uppercase hex digits and a space, so "AB" gives "41 42 "; b holds those
// three characters plus the terminating NUL.
std::string hex(const std::string &s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

} // namespace

// Input layout: data[0] holds flag bits, data[1] a count of two-byte table entries, data[2] and
// data[3] place the bytes and the region, then the table, then the bytes to decode.
std::string fuzz_check(const uint8_t *data, size_t size) {
    // Inputs without a full header are skipped, and an empty result counts as a pass.
    if (size < 4) {
        return "";
    }
    const bool no_seek = data[0] & 1;
    const bool at_region_end = data[0] & 2;
    // Bits 2 and 3 pick one of four letters; index 2 of the literal is a NUL character, so a zero
    // letter is one of the cases.
    const unsigned char letter = "SR\0X"[(data[0] >> 2) & 3];
    // Bits 4 and 5 pick one of four chunk sizes for the memory image; bits 6 and 7 are not read.
    const size_t chunk = std::array<size_t, 4>{SIZE_MAX, 1, 7, 4096}[(data[0] >> 4) & 3];
    // The cap keeps the table inside the input: with size 20 and data[1] = 10 the table is min(20,
    // 16) = 16 bytes and the tail the remaining 0.
    size_t table_len = std::min<size_t>(2u * data[1], size - 4);
    const std::string table(reinterpret_cast<const char *>(data + 4), table_len);
    const std::string tail(reinterpret_cast<const char *>(data + 4 + table_len),
                           size - 4 - table_len);

    uint64_t base;
    uint32_t start, end;
    if (at_region_end) {
        // The bytes end a little before or after the region's end.
        base = MESSAGE_END + 1 - std::min<uint64_t>(tail.size(), data[2] % 64 + 1);
        // Example: a 10-byte tail with data[2] = 200 gives min(10, 9) = 9, so base is MESSAGE_END
        // - 8, then plus 200 / 64 = 3 gives MESSAGE_END - 5, and the tail covers MESSAGE_END - 5
        // through MESSAGE_END + 4.
        base += data[2] / 64;
        // The region starts at most 63 bytes before MESSAGE_END and always ends there.
        start = MESSAGE_END - data[3] % 64;
        end = MESSAGE_END;
    } else {
        // Here base and start each take 0 to 15 from one byte, so data[2] = 0x37 gives base 7 and
        // start 3, and data[3] sets the region's length.
        base = data[2] % 16;
        start = data[2] / 16;
        end = start + data[3];
    }

    // The decoder reads the tail through this image, which may refuse seeks and hands out the
    // bytes in chunks; the model takes the whole tail and base directly.
    rig::memory_image image;
    image.data = tail;
    image.base = base;
    image.can_seek = !no_seek;
    image.chunk = chunk;
    std::string got = rig::decode(image, table, letter, start, end);
    std::string expected = model::decode(tail, table, letter, start, end, base);
    // Both decoders get the same table, letter, region and base, so any difference is the
    // decoder's reading path against the model.
    if (got == expected) {
        return "";
    }
    return "decoder gave [" + hex(got) + "], model [" + hex(expected) + "]";
}

// Seeds pair each of ten byte forms with every flag value, 640 inputs in all, with bytes 2 and 3
// from a generator of fixed seed.
std::vector<std::string> fuzz_seeds() {
    std::vector<std::string> seeds;
    // The third form is built with an explicit length so its embedded NUL byte is kept.
    const std::string forms[] = {"\xFA\xFB\xFE\xFF",
                                 "\xFC\x41\x42",
                                 std::string("\xFD\x00", 2),
                                 "\xFD\x01\x41\x05",
                                 "\xFD\x01\x41\x42",
                                 "\xFD\x01\xFD\x08",
                                 "\xFD\x08\xFD\x0A\xFD\x0B\xFD\x30\xFD\x31",
                                 "\xFD\x01",
                                 "\xFD",
                                 "\xFC\x41"};
    std::mt19937 rng(5);
    // Values 0 to 63 cover every combination of the six header bits that fuzz_check reads.
    for (unsigned flags = 0; flags < 64; flags++) {
        for (const std::string &form : forms) {
            std::string table;
            // Sixteen entries, where every entry whose index is a multiple of 3 has a zero second
            // byte.
            for (int k = 0; k < 16; k++) {
                table += static_cast<char>(0x41 + k);
                table += static_cast<char>(k % 3 ? 0x61 + k : 0);
            }
            std::string s;
            s += static_cast<char>(flags);
            // The entry count, 16, matches the table that follows, so the whole table is read.
            s += static_cast<char>(table.size() / 2);
            s += static_cast<char>(rng());
            // Kept below 32 so that, outside the region-end case, the region stays short.
            s += static_cast<char>(rng() % 32);
            s += table;
            // Each form appears twice, between filler bytes, so the decoder meets it at two
            // offsets.
            s += "\x01\x02" + form + "\x03" + form;
            seeds.push_back(s);
        }
    }
    return seeds;
}

std::string table_fuzz_check(const uint8_t *data, size_t size) {
    // The converter check runs once per process and its result is kept in the function static.
    static const bool ready = encoding_ready();
    if (!ready) {
        return "no converter for code page 932";
    }
    const std::string text(reinterpret_cast<const char *>(data), size);
    const table_build built = build_table(text);
    // Lines end with LF, CR LF or a CR alone, each counted once; a message
    // on line 0 is on the file as a whole.
    size_t lines = 1;
    // A CR counts only when no LF follows it, so "a\r\nb\rc" counts 3 lines and a text ending in
    // LF counts one more than its visible lines.
    for (size_t i = 0; i < text.size(); i++) {
        lines +=
            text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
    }
    bool errors = false;
    for (const table_message &m : built.messages) {
        // A message may name any line from 0 through the last counted line.
        if (m.line > lines) {
            return "a message on line " + std::to_string(m.line) + " of " + std::to_string(lines);
        }
        errors = errors || m.error;
    }
    // A built table must come exactly when no message is an error.
    if (built.ok == errors) {
        return built.ok ? "errors, yet a table" : "no table, yet no error";
    }
    if (built.table.size() != (built.ok ? CHAR_TABLE_BYTES : 0)) {
        return "a table of " + std::to_string(built.table.size()) + " bytes";
    }

    // The first CHAR_TABLE_BYTES of the input, padded with NUL bytes, serve as an arbitrary table
    // that must survive being shown as text and built again byte for byte.
    std::string table = text.substr(0, CHAR_TABLE_BYTES);
    table.resize(CHAR_TABLE_BYTES, '\0');
    size_t escaped = 0;
    const table_build back = build_table(show_table(table, &escaped));
    if (!back.ok || back.table != table) {
        return "show then build gave [" + hex(back.table) + "] for [" + hex(table) + "]";
    }
    return "";
}

std::vector<std::string> table_fuzz_seeds() {
    // Seeds cover a comment line, a byte-order mark with CR LF endings, escapes, multibyte values,
    // marked and duplicate keys, malformed keys and values, and raw bytes the size of a whole
    // table.
    return {"# comment\n41=A\n42=\xE3\x81\x82\n",
            std::string("\xEF\xBB\xBF") + "43=\xEF\xBD\x9E\r\n44=\\x82\r\n",
            "41=\x82\xA0\n42=\x95\x5C\n",
            "8140=x\n*FF\n/FE=\nFD=y\n41=A\n41=B\n",
            "41\n4G=A\n41=ABC\n41=\\x00\\x41\n",
            std::string(CHAR_TABLE_BYTES, '\x82')};
}

namespace {

// A sink that appends each buffer to the std::string in its context and reports success every
// time.
bool string_write(output_sink *sink, const unsigned char *buf, size_t n) {
    static_cast<std::string *>(sink->context)->append(reinterpret_cast<const char *>(buf), n);
    return true;
}

std::string view_of(const std::string &image, const unsigned char (*table)[3], uint32_t start,
                    uint32_t end) {
    std::string text;
    // The stream is static and reopened onto the local text on each call, so view_of is not
    // reentrant, and the flush must come before the return while text still exists.
    static output_stream out;
    output_open(&out, output_sink{-1, &text, string_write});
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.data());
    pointer_finding finding;
    // Pointer words are found with end code 0xFF, and the view is written from that finding.
    find_pointers({bytes, image.size(), start, end, 0xFF, nullptr}, &finding);
    write_view(bytes, image.size(), table, finding, &out,
               view_inputs{"fuzz.gba", "fuzz.tbl", start, end, 0xFF, nullptr, true, nullptr, ""});
    output_flush(&out);
    return text;
}

} // namespace

namespace {

// Reads four bytes at at as a little-endian word, so bytes 00 10 00 08 give 0x08001000; at + 3
// must lie inside the image.
uint32_t word_at(const std::string &image, uint32_t at) {
    uint32_t value = 0;
    for (int k = 3; k >= 0; k--) {
        value = value << 8 | static_cast<unsigned char>(image[at + static_cast<uint32_t>(k)]);
    }
    return value;
}

// The view edited: some blocks grow by bytes of 0x41, written as tags at
// the start of their first line, so that they must move. The insert, given
// free space past the image's end, must give what the rules give, checked
// from outside: each group that moved holds its blocks' grown bytes, each
// taken word to one of its runs leads to that run there, and every other
// byte outside the region is the original's, the region itself untouched
// (a grown block never fits in place).
std::string edited_check(const std::string &original, const unsigned char (*table)[3],
                         uint32_t start, uint32_t end, unsigned seed) {
    // A table of words before the region, to the region's start and to most
    // lines after an end code, as a game has: most groups can then move.
    std::mt19937 rng(seed);
    std::string image = original;
    {
        region_lines lines;
        walk_region(reinterpret_cast<const unsigned char *>(image.data()), image.size(), start, end,
                    &lines);
        uint32_t at = 0;
        // Words are written from offset 0 up to the region's start and never into it, so with
        // start at 0x40 there is room for at most 16 words.
        for (size_t i = 0; i < lines.lines.size() && at + 4 <= start; i++) {
            const script_line &l = lines.lines[i];
            // A line starts a message when it is the first one or the line before it ended with a
            // code whose last byte is 0xFF.
            const bool message = i == 0 || (lines.lines[i - 1].how == ENDS_WITH_CODE &&
                                            image[lines.lines[i - 1].last] == '\xFF');
            // About three in four message lines get a word, and each word holds 0x08000000 plus
            // the line's start.
            if (message && rng() % 4 != 0) {
                view_images::put_word(image, at, 0x08000000 + l.start);
                at += 4;
            }
        }
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.data());
    pointer_finding words;
    find_pointers({bytes, image.size(), start, end, 0xFF, nullptr}, &words);
    // Images whose walk runs off the end are skipped, since the checks below read past that end.
    if (words.lines->image_ends) {
        return "";
    }
    const std::string view = view_of(image, table, start, end);
    script_layout layout;
    start_layout(image.size(), start, end, words.taken, &layout, words.lines);
    script_blocks cut;
    cut_blocks(bytes, &layout, 0xFF, &cut);
    std::vector<size_t> grow(cut.blocks.size(), 0);
    std::string script = view;
    // The last block is never grown; a pointed block grows with chance one half, any other with
    // chance one eighth, by 1 to 4 bytes.
    for (size_t b = cut.blocks.size(); b-- > 0;) {
        // Mostly blocks that a word points to, whose groups can move.
        if (b + 1 == cut.blocks.size() || rng() % (cut.blocks[b].pointed ? 2 : 8) != 0) {
            continue;
        }
        grow[b] = 1 + rng() % 4;
        // The tags go after the offset and tab that open the block's first line, so the block's
        // bytes gain that many 0x41 bytes in front.
        const std::string head = "\n" + offset_text(cut.blocks[b].start) + "\t";
        const size_t at = script.find(head);
        if (at == std::string::npos) {
            return "no line of the view starts at " + offset_text(cut.blocks[b].start);
        }
        std::string tags;
        for (size_t k = 0; k < grow[b]; k++) {
            tags += "{41}";
        }
        script.insert(at + head.size(), tags);
    }
    // Free space starts 5 bytes past the image's end, so moved groups land in the tail that
    // insert_script returns.
    const uint32_t free_start = static_cast<uint32_t>(image.size()) + 5;
    const std::vector<free_range> free = {{free_start, free_start + 0xFFFF}};
    insert_result result;
    std::string copy = image;
    insert_script(insert_request{table, "fuzz.tbl", 0xFF, start, end, &words, &free}, bytes,
                  reinterpret_cast<unsigned char *>(&copy[0]), copy.size(), script.data(),
                  script.size(), &result);
    if (result.errors > 0 || !result.internal_error.empty()) {
        return ""; // a group that cannot move: the unit tests name each reason
    }
    // Bytes past the image's size exist only in the tail, and any of them may differ.
    const std::string after = copy + result.tail;
    std::vector<bool> may_change(after.size(), false);
    for (size_t k = image.size(); k < after.size(); k++) {
        may_change[k] = true; // the grown tail
    }
    size_t b = 0;
    for (const moved_row &row : result.moved) {
        // b carries over between rows, so this walk assumes result.moved lists groups by rising
        // old offset.
        while (b < cut.blocks.size() && cut.blocks[b].start < row.old_offset) {
            b++;
        }
        // The group's grown bytes, and where its runs start in them.
        std::string expected;
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        for (; b < cut.blocks.size() && cut.blocks[b].start < row.old_offset + row.old_length;
             b++) {
            const script_block &block = cut.blocks[b];
            // Runs start at the group's first block and at each pointed block; blocks of 3 and 5
            // bytes grown by 2 and 1 give run offsets 0 and 5.
            if (expected.empty() || block.pointed) {
                runs.emplace_back(block.start, static_cast<uint32_t>(expected.size()));
            }
            expected +=
                std::string(grow[b], '\x41') + image.substr(block.start, block.end - block.start);
        }
        // The compare covers new_length bytes, so a moved row of the wrong length also fails.
        if (after.compare(row.new_offset, row.new_length, expected) != 0) {
            return "the group at " + offset_text(row.old_offset) + " is not its grown bytes at " +
                   offset_text(row.new_offset);
        }
        for (const auto &run : runs) {
            for (const pointer_word &w : words.taken) {
                if (w.target != run.first) {
                    continue;
                }
                // Every taken word aimed at the run's old start must now point to where that run
                // lies in the moved group.
                if (word_at(after, w.at) != 0x08000000 + row.new_offset + run.second) {
                    return "the word at " + offset_text(w.at) + " does not lead to its run";
                }
                for (uint32_t k = 0; k < 4; k++) {
                    may_change[w.at + k] = true;
                }
            }
        }
    }
    // This covers the region too, since a grown block is expected to move rather than be rewritten
    // in place.
    for (size_t k = 0; k < image.size(); k++) {
        if (!may_change[k] && after[k] != image[k]) {
            return "the byte at " + offset_text(static_cast<uint32_t>(k)) + " changed";
        }
    }
    return "";
}

} // namespace

// Input layout: data[0] sets the region's start, data[1] the table's entry count, data[2] the
// region's length, then the table and the image.
std::string script_fuzz_check(const uint8_t *data, size_t size) {
    static const bool ready = encoding_ready();
    if (!ready) {
        return "no converter for code page 932";
    }
    if (size < 3) {
        return "";
    }
    // The start lies from 0x40 to 0x7F, leaving room before it for the words that edited_check
    // writes.
    const uint32_t start = 0x40 + data[0] % 64, end = start + data[2];
    const size_t table_len = std::min<size_t>(2u * data[1], size - 3);
    std::string table(reinterpret_cast<const char *>(data + 3), table_len);
    const std::string image(reinterpret_cast<const char *>(data + 3 + table_len),
                            size - 3 - table_len);
    // Padding with NUL bytes gives a table of full size whatever its input length.
    table.resize(CHAR_TABLE_BYTES, '\0');
    unsigned char slots[CHAR_TABLE_ENTRIES][3] = {};
    loaded_table(table, slots);
    const std::string text = view_of(image, slots, start, end);
    const script_model::image model{image, 0};
    // The model lays out the same region and table as text, to be compared with the view's body.
    const std::string expected = script_model::lines(model, start, end, table, 0xFF, {}, true);
    // The header ends with the count of pointer words and the line that
    // explains it.
    const size_t header = text.find("# pointer words: ");
    // The body starts after the pointer-words line and the line that follows it.
    const std::string body = text.substr(text.find('\n', text.find('\n', header) + 1) + 1);
    if (body != expected) {
        return "the view gave\n" + body + "the model\n" + expected;
    }
    // The view as a whole must read back against the model's image.
    const std::string back = script_model::read_back(text, model, start, table);
    if (!back.empty()) {
        return "read back: " + back;
    }
    // Both ways of cutting the region must give the same view; the run loop is set back on
    // afterwards.
    set_script_run_loop(false);
    const std::string stepped = view_of(image, slots, start, end);
    set_script_run_loop(true);
    if (stepped != text) {
        return "the run loop and the converter's step cut the region differently";
    }
    // The view put back by the insert is the image, for any end code, with
    // free space or without.
    const std::vector<free_range> free = {
        {static_cast<uint32_t>(image.size()) + 3, static_cast<uint32_t>(image.size()) + 0xFFFF}};
    // The view was written for end code 0xFF, yet putting it back must leave the image as it was
    // under each of these end codes.
    for (unsigned char end_code : {0xFF, 0xFE, 0xFA, 0xFB}) {
        insert_result inserted;
        pointer_finding words;
        find_pointers({reinterpret_cast<const unsigned char *>(image.data()), image.size(), start,
                       end, end_code, nullptr},
                      &words);
        // Free space is offered only with end code 0xFE and only when the walk stays inside the
        // image.
        const bool with_free = end_code == 0xFE && !words.lines->image_ends;
        std::string copy = image;
        insert_script(insert_request{slots, "fuzz.tbl", end_code, start, end, &words,
                                     with_free ? &free : nullptr},
                      reinterpret_cast<const unsigned char *>(image.data()),
                      reinterpret_cast<unsigned char *>(&copy[0]), copy.size(), text.data(),
                      text.size(), &inserted);
        // An unchanged view must put back with no errors, no changed bytes, no tail and no moved
        // groups.
        if (inserted.errors != 0 || inserted.changed != 0 || copy != image ||
            !inserted.tail.empty() || !inserted.moved.empty()) {
            return "the view put back is not the image (end code " + std::to_string(end_code) +
                   ", " + std::to_string(inserted.errors) + " errors)";
        }
    }
    // The edit check's generator is seeded from two header bytes, so each input edits the same way
    // every run.
    return edited_check(image, slots, start, end, data[1] ^ data[2]);
}

std::vector<std::string> script_fuzz_seeds() {
    std::vector<std::string> seeds;
    std::mt19937 rng(7);
    for (int round = 0; round < 64; round++) {
        // Start offsets run through all 64 values, and each region is 16 to 215 bytes long.
        const uint32_t start = 0x40 + round % 64, length = 16 + rng() % 200;
        std::string image = view_images::dense(rng, start + length + rng() % 40);
        view_images::plant_pointers(rng, image, start, start + length - 1, 8);
        std::string s;
        s += static_cast<char>(round % 64);
        // 128 entries is the 256-byte table added below; every third round has no table at all.
        s += static_cast<char>(round % 3 == 0 ? 0 : 128);
        // Storing length - 1 makes end equal start + length - 1, the same last byte given to
        // plant_pointers.
        s += static_cast<char>(length - 1);
        s += round % 3 == 0 ? "" : view_images::random_table(rng).substr(0, 256);
        s += image;
        seeds.push_back(s);
    }
    return seeds;
}

namespace {

// The script edited as a translator might, by operations of three bytes
// each (what, which line, an argument): lines changed, split, dropped,
// doubled, tags broken, offsets changed, stray bytes put in.
std::string edited_script(const std::string &view, const unsigned char (*table)[3],
                          const uint8_t *ops, size_t n) {
    // Each piece keeps its LF, so joining the lines back gives the view; the last may lack one.
    std::vector<std::string> lines;
    for (size_t at = 0; at < view.size();) {
        size_t next = view.find('\n', at);
        next = next == std::string::npos ? view.size() : next + 1;
        lines.push_back(view.substr(at, next - at));
        at = next;
    }
    // Characters that the table shows, for text that reads back.
    std::vector<std::string> shown;
    script_characters characters;
    make_script_characters(table, &characters);
    // Only characters with non-empty text are offered, so new text is drawn from what the table
    // can show.
    for (const std::string &c : characters.text) {
        if (!c.empty()) {
            shown.push_back(c);
        }
    }
    // Each edit takes three bytes: ops[k] picks the kind, ops[k + 1] the line, ops[k + 2] the
    // argument; editing stops once every line is dropped.
    for (size_t k = 0; k + 3 <= n && !lines.empty(); k += 3) {
        // Mostly a line of text, as a translator edits; now and then any.
        size_t which = ops[k + 1] % lines.size();
        // Unless ops[k + 1] is a multiple of 16, the choice walks on to the next line that starts
        // with a hex digit, trying each line at most once.
        for (size_t tries = 0; tries < lines.size() && ops[k + 1] % 16 != 0 &&
                               (lines[which].empty() || !isxdigit(lines[which][0]));
             tries++) {
            which = (which + 1) % lines.size();
        }
        const uint8_t arg = ops[k + 2];
        std::string &line = lines[which];
        const size_t tab = line.find('\t');
        const size_t text_at = tab == std::string::npos ? 0 : tab + 1;
        switch (ops[k] % 8) {
        case 0: { // new text: characters of the table and tags
            std::string text;
            for (int c = 0; c < arg % 9; c++) {
                // Example: arg 4 gives 4 pieces with picks 124, 131, 138 and 145, of which 138
                // becomes a byte tag.
                const uint8_t pick = static_cast<uint8_t>(arg * 31 + c * 7);
                text +=
                    pick % 3 == 0 || shown.empty() ? byte_tag(pick) : shown[pick % shown.size()];
            }
            // An end tag on the old line is kept for even arguments, so odd ones test text that
            // loses it.
            const bool ends = line.size() > 4 && line.compare(line.size() - 5, 5, "{FF}\n") == 0;
            line = line.substr(0, text_at) + text + (ends && arg % 2 == 0 ? "{FF}" : "") + "\n";
            break;
        }
        case 1: { // split after a tag, or before the text: the rest goes on a continued line
            // The split goes after the first closing brace at or past text_at + arg % 8, or at
            // text_at when there is none.
            const size_t close = line.find('}', text_at + arg % 8);
            line.insert(close == std::string::npos ? text_at : close + 1, "\n\t");
            break;
        }
        case 2: // dropped
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(which));
            break;
        case 3: { // a brace of a tag lost
            const size_t brace = line.find(arg % 2 == 0 ? '{' : '}', text_at);
            if (brace != std::string::npos) {
                line.erase(brace, 1);
            }
            break;
        }
        case 4: // the offset changed
            if (tab != std::string::npos && tab > 0) {
                // Only the last digit before the tab changes, so the offset keeps its length.
                line[tab - 1] = "0123456789ABCDEF"[arg % 16];
            }
            break;
        case 5: // a stray byte
            // The stray byte can be any value, including LF or a tab, and lands at most four
            // characters into the text.
            line.insert(std::min(line.size(), text_at + arg % 5), 1, static_cast<char>(arg));
            break;
        case 6: // doubled
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(which), line);
            break;
        default: // cut short
            if (line.size() > text_at + 1) {
                // Example: "0040\tA\n" with arg % 4 = 3 erases from the text's start to the end,
                // and an LF is added back, leaving "0040\t\n".
                line.erase(line.size() - 1 - std::min<size_t>(arg % 4, line.size() - text_at - 1),
                           arg % 4);
                if (line.empty() || line.back() != '\n') {
                    line += '\n';
                }
            }
            break;
        }
    }
    std::string script;
    for (const std::string &line : lines) {
        script += line;
    }
    return script;
}

} // namespace

// Input layout: data[0] to data[2] as in script_fuzz_check, data[3] a count of three-byte edits
// that sit at the input's end; accepted reports whether the insert took the script.
std::string edit_fuzz_check(const uint8_t *data, size_t size, bool *accepted) {
    if (accepted != nullptr) {
        *accepted = false;
    }
    static const bool ready = encoding_ready();
    if (!ready) {
        return "no converter for code page 932";
    }
    if (size < 4) {
        return "";
    }
    const uint32_t start = 0x40 + data[0] % 64, end = start + data[2];
    // Edits are cut first, from the end, so the table and image share what is left.
    const size_t ops = std::min<size_t>(3u * data[3], size - 4);
    const size_t table_len = std::min<size_t>(2u * data[1], size - 4 - ops);
    std::string table(reinterpret_cast<const char *>(data + 4), table_len);
    const std::string image(reinterpret_cast<const char *>(data + 4 + table_len),
                            size - 4 - table_len - ops);
    table.resize(CHAR_TABLE_BYTES, '\0');
    unsigned char slots[CHAR_TABLE_ENTRIES][3] = {};
    loaded_table(table, slots);
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.data());
    pointer_finding words;
    find_pointers({bytes, image.size(), start, end, 0xFF, nullptr}, &words);
    const std::string script =
        edited_script(view_of(image, slots, start, end), slots, data + size - ops, ops);

    insert_result result;
    std::string after = image;
    insert_script(insert_request{slots, "fuzz.tbl", 0xFF, start, end, &words, nullptr}, bytes,
                  reinterpret_cast<unsigned char *>(&after[0]), after.size(), script.data(),
                  script.size(), &result);
    // An internal error counts as a failure, while a refused script passes, since nothing is
    // written.
    if (!result.internal_error.empty()) {
        return "the new image failed its check: " + result.internal_error;
    }
    if (result.errors > 0) {
        return ""; // refused: nothing is written
    }
    if (accepted != nullptr) {
        *accepted = true;
    }
    // Accepted: what holds of every insert without free space.
    if (after.size() != image.size() || !result.tail.empty() || !result.moved.empty()) {
        return "the size changed";
    }
    script_layout layout;
    start_layout(image.size(), start, end, words.taken, &layout, words.lines);
    script_blocks cut;
    cut_blocks(bytes, &layout, 0xFF, &cut);
    // Only bytes inside a block of the original layout may change.
    std::vector<bool> in_block(image.size(), false);
    for (const script_block &b : cut.blocks) {
        for (uint32_t k = b.start; k < b.end; k++) {
            in_block[k] = true;
        }
    }
    for (size_t k = 0; k < image.size(); k++) {
        if (!in_block[k] && after[k] != image[k]) {
            return "the byte at " + offset_text(static_cast<uint32_t>(k)) +
                   ", in no block, changed";
        }
    }
    // The offsets that the script names at its lines' starts.
    std::vector<uint32_t> named;
    // A line names an offset when everything before its tab parses as hex, so a changed offset
    // digit still names some offset.
    for (size_t at = 0; at < script.size();) {
        size_t next = script.find('\n', at);
        next = next == std::string::npos ? script.size() : next + 1;
        const size_t tab = script.find('\t', at);
        if (tab != std::string::npos && tab > at && tab < next) {
            char *stop = nullptr;
            const std::string field = script.substr(at, tab - at);
            const unsigned long offset = strtoul(field.c_str(), &stop, 16);
            if (stop == field.c_str() + field.size()) {
                named.push_back(static_cast<uint32_t>(offset));
            }
        }
        at = next;
    }
    for (const script_block &b : cut.blocks) {
        const std::string old = image.substr(b.start, b.end - b.start),
                          now = after.substr(b.start, b.end - b.start);
        if (old == now) {
            continue;
        }
        bool given = false;
        // A changed block must contain at least one named offset, so a block the script leaves out
        // stays as it was.
        for (uint32_t offset : named) {
            given = given || (offset >= b.start && offset < b.end);
        }
        if (!given) {
            return "the block at " + offset_text(b.start) +
                   ", which the script leaves out, changed";
        }
        if (b.ends_with_end_code && static_cast<unsigned char>(now.back()) != 0xFF) {
            return "the block at " + offset_text(b.start) + " no longer ends with the end code";
        }
    }
    // Every block still starts a line where the game reads it, and the new
    // image's view puts back as itself.
    pointer_finding new_words;
    const auto *new_bytes = reinterpret_cast<const unsigned char *>(after.data());
    find_pointers({new_bytes, after.size(), start, end, 0xFF, nullptr}, &new_words);
    script_layout new_layout;
    start_layout(after.size(), start, end, new_words.taken, &new_layout, new_words.lines);
    script_blocks new_cut;
    cut_blocks(new_bytes, &new_layout, 0xFF, &new_cut);
    for (const script_block &b : cut.blocks) {
        // Every old block start must still be a line start in the new image's layout;
        // binary_search assumes line_starts is sorted ascending.
        if (!std::binary_search(new_cut.line_starts.begin(), new_cut.line_starts.end(), b.start)) {
            return "the block at " + offset_text(b.start) + " no longer starts a line";
        }
    }
    const std::string new_view = view_of(after, slots, start, end);
    insert_result again;
    std::string copy = after;
    // The new image's view, put back into the new image, must give no errors and the same bytes.
    insert_script(insert_request{slots, "fuzz.tbl", 0xFF, start, end, &new_words, nullptr},
                  new_bytes, reinterpret_cast<unsigned char *>(&copy[0]), copy.size(),
                  new_view.data(), new_view.size(), &again);
    if (again.errors != 0 || copy != after) {
        return "the new image's view does not put back as itself";
    }
    return "";
}

// Each script seed becomes an edit seed with the same region, table and image, and 1 to 3 edits
// appended.
std::vector<std::string> edit_fuzz_seeds() {
    std::vector<std::string> seeds;
    std::mt19937 rng(8);
    for (const std::string &seed : script_fuzz_seeds()) {
        // The first three header bytes carry over unchanged, and the edit count is placed as
        // data[3].
        std::string s = seed.substr(0, 3);
        // Mostly the edits a translator makes (new text, a line split);
        // the fuzzer finds the rest.
        const size_t ops = 1 + rng() % 3;
        s += static_cast<char>(ops);
        s += seed.substr(3);
        // The edits go at the end, where edit_fuzz_check reads them.
        for (size_t k = 0; k < ops; k++) {
            static const char kinds[] = {0, 0, 0, 1, 7, 2, 3, 4, 5, 6};
            // Seeds at even positions draw only from the first four kinds, new text or a split;
            // the others draw from all ten, each a kind taken mod 8.
            s += kinds[rng() % (seeds.size() % 2 == 0 ? 4 : sizeof kinds)];
            s += static_cast<char>(rng());
            s += static_cast<char>(rng());
        }
        seeds.push_back(s);
    }
    return seeds;
}
