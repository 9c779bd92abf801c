#include "insert.h"

#include "encoding.h"
#include "script_format.h"
#include "script_layout.h"

#include <algorithm>
#include <cstring>

namespace {

// A line of the script that holds text of a block, for the messages: where
// its text is, and which of the block's new bytes it gave.
struct script_piece {
    size_t line, column;
    const char *text;
    size_t n;
    size_t first_byte;
};

// What the script says of one block.
struct block_text {
    bool present = false; // the script has its first line
    bool broken = false;  // an error in its lines: it is not placed
    bool failed = false;  // it does not fit, or its codes are wrong
    size_t first_line = 0;
    std::string bytes;
    std::vector<script_piece> pieces;
};

struct inserter {
    const insert_request &request;
    insert_result *result;
    script_characters characters;
    script_layout layout;
    std::vector<script_block> blocks;
    std::vector<block_text> texts;

    void say(size_t line, size_t column, bool error, const std::string &text) {
        result->messages.push_back({line, column, error, text});
        result->errors += error ? 1 : 0;
    }
};

std::string hex_byte(unsigned char b) {
    std::string tag;
    append_tag(tag, &b, 1);
    return tag;
}

std::string u_plus(unsigned long cp) {
    char text[24];
    snprintf(text, sizeof text, "U+%04lX", cp);
    return text;
}

bool is_control(unsigned long cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// What a problem of a script's text is, in words.
std::string problem_text(const inserter &in, const text_problem &p) {
    if (p.kind == TEXT_NOT_UTF8) {
        return "the byte " + hex_byte(static_cast<unsigned char>(p.text[0])) +
               " here is not UTF-8; the script is read as UTF-8";
    }
    if (p.kind == TEXT_NO_CODE) {
        std::string shown = u_plus(p.cp);
        if (!is_control(p.cp)) {
            shown = "'" + p.text + "' (" + shown + ")";
        }
        return "no code shows as " + shown + " in " + in.request.table_name;
    }
    if (p.kind == TEXT_NOT_A_TAG) {
        return "'" + p.text +
               "' is no tag: a tag is two-digit hex numbers, separated by single spaces, in "
               "braces, such as {FD 01}";
    }
    return p.kind == TEXT_OPEN_BRACE ? "a '{' that no '}' closes" : "a '}' with no '{' before it";
}

size_t count_characters(const char *text, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < n; i++) {
        count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// Reads a line's text into its block's new bytes.
void take_text(inserter &in, size_t b, size_t line, const char *text, size_t n, size_t column) {
    block_text &t = in.texts[b];
    t.pieces.push_back({line, column, text, n, t.bytes.size()});
    std::vector<text_problem> problems;
    read_script_text(in.characters, text, n, column, t.bytes, problems);
    for (const text_problem &p : problems) {
        in.say(line, p.column, true, problem_text(in, p));
        t.broken = true;
    }
    if (!problems.empty() || n == 0) {
        return;
    }
    // A blank at the end of a line is lost to an editor that strips them;
    // the view writes it as its tag.
    size_t last = n - 1;
    while ((static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) {
        last--;
    }
    unsigned long cp;
    utf8_character(text + last, n - last, &cp);
    if (is_blank_character(cp)) {
        in.say(line, column + count_characters(text, n) - 1, false,
               "the line ends with a blank, which an editor may strip; write it as its tag, " +
                   hex_byte(static_cast<unsigned char>(in.characters.code_of[cp])));
    }
}

// The column of the character that gave byte `index` of a block's new bytes.
size_t column_of_byte(const inserter &in, const block_text &t, size_t index, size_t *line) {
    size_t p = 0;
    while (p + 1 < t.pieces.size() && t.pieces[p + 1].first_byte <= index) {
        p++;
    }
    const script_piece &piece = t.pieces[p];
    *line = piece.line;
    std::string bytes;
    std::vector<text_problem> problems;
    std::vector<size_t> columns;
    read_script_text(in.characters, piece.text, piece.n, piece.column, bytes, problems, &columns);
    return columns[index - piece.first_byte];
}

bool blank_line(const char *text, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (text[i] != ' ' && text[i] != '\t') {
            return false;
        }
    }
    return true;
}

// Reads the script, line by line, into the blocks' new bytes.
void read_script(inserter &in, const std::string &script) {
    const std::vector<script_line> &lines = in.layout.lines;
    size_t at = script.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    size_t number = 0;
    size_t current = SIZE_MAX; // the block that a line starting with a tab continues
    bool skipping = false;     // the line it would continue had an error
    size_t line_index = 0, block_index = 0;
    uint32_t last_offset = 0;
    size_t last_offset_line = 0;
    while (at < script.size()) {
        number++;
        size_t end = at;
        while (end < script.size() && script[end] != '\n' && script[end] != '\r') {
            end++;
        }
        const char *text = script.data() + at;
        const size_t n = end - at;
        at = end + (end < script.size() && script[end] == '\r' && end + 1 < script.size() &&
                            script[end + 1] == '\n'
                        ? 2
                        : 1);
        if (n == 0 || text[0] == '#' || blank_line(text, n)) {
            continue;
        }
        if (text[0] == '\t' && !skipping && current == SIZE_MAX) {
            in.say(number, 1, true,
                   "a line that starts with a tab continues the line above it, but no line with "
                   "an offset comes before it");
            skipping = true;
        }
        if (text[0] == '\t') {
            if (!skipping) {
                take_text(in, current, number, text + 1, n - 1, 2);
            }
            continue;
        }
        const char *tab = static_cast<const char *>(memchr(text, '\t', n));
        const size_t field = tab != nullptr ? static_cast<size_t>(tab - text) : n;
        uint32_t offset;
        skipping = true;
        if (!parse_offset(text, field, &offset)) {
            in.say(number, 1, true,
                   "'" + std::string(text, field) +
                       "' is not an offset: a line of text starts with the hex offset of its "
                       "first code and a tab");
            continue;
        }
        if (last_offset_line != 0 && offset <= last_offset) {
            in.say(number, 1, true,
                   "offsets must increase: " + offset_text(offset) + " comes after " +
                       offset_text(last_offset) + " on line " + std::to_string(last_offset_line));
            continue;
        }
        last_offset = offset;
        last_offset_line = number;
        while (line_index < lines.size() && lines[line_index].start < offset) {
            line_index++;
        }
        if (line_index == lines.size() || lines[line_index].start != offset) {
            in.say(number, 1, true,
                   "no line of the view of the image starts at " + offset_text(offset));
            continue;
        }
        while (in.blocks[block_index].first_line + in.blocks[block_index].lines <= line_index) {
            block_index++;
        }
        const script_block &block = in.blocks[block_index];
        block_text &t = in.texts[block_index];
        if (current != block_index && offset != block.start) {
            if (!t.broken) {
                in.say(number, 1, true,
                       "the line at " + offset_text(offset) + " belongs to the block at " +
                           offset_text(block.start) +
                           ", whose first line is not in the script: a block is put back whole, "
                           "from its first line on");
            }
            t.broken = true;
            continue;
        }
        if (current != block_index) {
            t.present = true;
            t.first_line = number;
            current = block_index;
        }
        skipping = false;
        take_text(in, block_index, number, tab != nullptr ? tab + 1 : text + n,
                  tab != nullptr ? n - field - 1 : 0, field + 2);
    }
}

// Checks the codes of a changed block in the new image: each is whole within
// its new bytes, the last is the end code where it must be, and an end code
// before the last is worth a warning.
void check_codes(inserter &in, size_t b, const std::string &image) {
    const script_block &block = in.blocks[b];
    block_text &t = in.texts[b];
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.data());
    const uint64_t stop = block.start + t.bytes.size();
    uint64_t p = block.start, last = UINT64_MAX;
    bool warned = false;
    const unsigned char end_code = in.request.end_code;
    while (p < stop) {
        const uint64_t needs = code_needs(bytes, image.size(), p);
        const uint64_t n = p + needs > image.size() ? needs : whole_code_length(bytes + p);
        if (p + n > stop) {
            size_t line;
            const size_t column = column_of_byte(in, t, p - block.start, &line);
            std::string tag;
            append_tag(tag, bytes + p, stop - p);
            in.say(line, column, true,
                   "the block at " + offset_text(block.start) + " ends inside a code: " + tag +
                       " needs " + std::to_string(p + n - stop) + " more byte" +
                       (p + n - stop == 1 ? "" : "s"));
            t.failed = true;
            return;
        }
        if (bytes[p] == end_code && p + 1 < stop && !warned) {
            size_t line;
            const size_t column = column_of_byte(in, t, p - block.start, &line);
            in.say(line, column, false,
                   "the block at " + offset_text(block.start) + " has " + hex_byte(end_code) +
                       " before its last code: the game will not read past it");
            warned = true;
        }
        last = p;
        p += n;
    }
    if (block.ends_with_end_code && (last == UINT64_MAX || bytes[last] != end_code)) {
        t.failed = true;
        in.say(t.first_line, 1, true,
               "the block at " + offset_text(block.start) + " must end with " + hex_byte(end_code) +
                   ", as it does in the image");
    }
}

// Whether a block's new bytes fit its span; says why not.
bool fits(inserter &in, size_t b) {
    const script_block &block = in.blocks[b];
    block_text &t = in.texts[b];
    t.failed = true;
    const uint64_t span = block.end - block.start, n = t.bytes.size();
    const std::string at = "the block at " + offset_text(block.start);
    if (block.cut) {
        in.say(t.first_line, 1, true,
               at + " holds a code that the image's end cuts short, so it stays as it is: "
                    "write it as the view does");
        return false;
    }
    if (block.inner > 0) {
        const inner_pointer &p = in.layout.inner[block.first_inner];
        in.say(t.first_line, 1, true,
               at + " stays as it is: the pointer word at " + offset_text(p.word.at) +
                   " points inside its code at " + offset_text(p.code));
        return false;
    }
    if (block.ends_with_end_code && n > span) {
        in.say(t.first_line, 1, true,
               at + " is " + std::to_string(n - span) + " byte" + (n - span == 1 ? "" : "s") +
                   " over: its text takes " + std::to_string(n) + " bytes, the block has " +
                   std::to_string(span));
        return false;
    }
    if (!block.ends_with_end_code && n != span) {
        const uint64_t off = n > span ? n - span : span - n;
        in.say(t.first_line, 1, true,
               at + " does not end with " + hex_byte(in.request.end_code) + ", so it keeps its " +
                   std::to_string(span) + " bytes: its text takes " + std::to_string(n) + ", " +
                   std::to_string(off) + (n > span ? " over" : " short"));
        return false;
    }
    t.failed = false;
    return true;
}

// Every block must still start at a code of the new image: a code at the
// end of the block before it must not now reach into it.
void check_block_starts(inserter &in, const std::string &image) {
    script_layout after;
    lay_out_script(reinterpret_cast<const unsigned char *>(image.data()), image.size(),
                   in.request.start, in.request.end, &after);
    std::vector<uint32_t> starts;
    for (const script_line &line : after.lines) {
        starts.push_back(line.start);
    }
    for (size_t b = 1; b < in.blocks.size(); b++) {
        const uint32_t start = in.blocks[b].start;
        const size_t before = b - 1;
        // A block that ends inside a code has said so already.
        if (std::binary_search(starts.begin(), starts.end(), start) || in.texts[before].failed) {
            continue;
        }
        const size_t where =
            in.texts[before].present ? in.texts[before].first_line : in.texts[b].first_line;
        in.say(where, 1, true,
               "the block at " + offset_text(start) +
                   " would no longer start at a code: the last code of the block at " +
                   offset_text(in.blocks[before].start) + " now reaches into it");
    }
}

} // namespace

void insert_script(const insert_request &request, const std::string &script,
                   insert_result *result) {
    *result = insert_result{};
    inserter in{request, result, {}, {}, {}, {}};
    make_script_characters(request.table, &in.characters);
    lay_out_script(request.image, request.size, request.start, request.end, &in.layout);
    in.blocks = find_blocks(in.layout, request.image, request.end_code);
    in.texts.assign(in.blocks.size(), block_text{});
    read_script(in, script);

    std::string image(reinterpret_cast<const char *>(request.image), request.size);
    std::vector<size_t> changed;
    for (size_t b = 0; b < in.blocks.size(); b++) {
        const block_text &t = in.texts[b];
        const script_block &block = in.blocks[b];
        if (!t.present || t.broken ||
            image.compare(block.start, block.end - block.start, t.bytes) == 0 || !fits(in, b)) {
            continue;
        }
        memcpy(&image[block.start], t.bytes.data(), t.bytes.size());
        const uint64_t room = block.end - block.start - t.bytes.size();
        memset(&image[block.start + t.bytes.size()], request.end_code, room);
        result->room += room;
        changed.push_back(b);
    }
    for (size_t b : changed) {
        check_codes(in, b, image);
    }
    if (!changed.empty()) {
        check_block_starts(in, image);
    }
    std::stable_sort(
        result->messages.begin(), result->messages.end(),
        [](const insert_message &a, const insert_message &b) { return a.line < b.line; });
    result->changed = changed.size();
    result->stayed = in.blocks.size() - changed.size();
    if (result->errors == 0) {
        result->image.swap(image);
    }
}
