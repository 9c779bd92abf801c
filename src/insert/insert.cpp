#include "insert.h"

#include "messages.h"

#include "encoding.h"
#include "placing.h"
#include "script_format.h"
#include "script_layout.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

struct inserter {
    const insert_request &request;
    insert_result *result;
    script_characters characters;
    script_layout layout;
    script_blocks cut; // the blocks of the original image
    std::vector<block_text> texts;
    const char *script;
    size_t script_size;
    const unsigned char *image; // the original
    size_t size;
    // The new bytes of every block read: the first `used` of `bytes`, which
    // grows as lines need room.
    std::string bytes;
    size_t used;
    // The block being read: the last of its view's lines that the script
    // has given (in cut.line_starts) and the script line that gave it, the
    // view's lines skipped so far with the script line they are missing
    // after, and whether a line that starts with a tab continued another.
    size_t given_index, given_line;
    std::vector<std::pair<size_t, size_t>> missing;
    bool continued;

    void say(size_t line, size_t column, bool error, const std::string &text) {
        result->say(line, column, error, text);
    }
};

std::string u_plus(unsigned long cp) {
    char text[24];
    snprintf(text, sizeof text, "U+%04lX", cp);
    return text;
}

// What may have been meant by a character that no code shows: its
// full-width form, where a code shows that; ASCII braces for full-width
// ones. "" when nothing comes to mind.
std::string no_code_hint(const inserter &in, unsigned long cp) {
    const unsigned long wide = full_width_form(cp);
    if (wide != 0 && in.characters.code_of[wide] != NO_CODE) {
        const unsigned char code = in.characters.code_of[wide];
        return ": did you mean '" + in.characters.text[code] + "' (code " + byte_text(code) +
               ")? --fold-ascii reads such characters as their full-width forms";
    }
    if (cp == 0xFF5B || cp == 0xFF5D) {
        return ": a tag is written in ASCII braces, { and }";
    }
    return "";
}

// For braces around hex digits with no spaces between their pairs, such as
// {FD0A}, the tag that was meant; else "".
std::string spaced_tag_hint(const std::string &braces) {
    const std::string digits = braces.substr(1, braces.size() - 2);
    if (digits.size() < 4 || digits.size() % 2 != 0 ||
        digits.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
        return "";
    }
    std::string tag = "{";
    for (size_t i = 0; i < digits.size(); i += 2) {
        tag += (i > 0 ? " " : "") + digits.substr(i, 2);
    }
    return ": write " + tag + "}";
}

// What a problem of a script's text is, in words.
std::string problem_text(const inserter &in, const text_problem &p) {
    if (p.kind == TEXT_NOT_UTF8) {
        return "the byte " + byte_tag(static_cast<unsigned char>(p.text[0])) +
               " here is not UTF-8; the script is read as UTF-8";
    }
    if (p.kind == TEXT_NO_CODE) {
        std::string shown = u_plus(p.cp);
        if (!is_control_character(p.cp)) {
            shown = "'" + p.text + "' (" + shown + ")";
        }
        return "no code shows as " + shown + " in " + in.request.table_name +
               no_code_hint(in, p.cp);
    }
    if (p.kind == TEXT_NOT_A_TAG) {
        return quoted(p.text) +
               " is no tag: a tag is two-digit hex numbers, separated by single spaces, in "
               "braces, such as {FD 01}" +
               spaced_tag_hint(p.text);
    }
    return p.kind == TEXT_OPEN_BRACE ? "a '{' that no '}' closes" : "a '}' with no '{' before it";
}

// Why the start of a line, up to its first tab, is no offset. An editor
// that turns tabs into spaces leaves a line with no tab, its offset
// followed by spaces: that is said as such.
std::string not_an_offset(const char *text, size_t field, bool has_tab) {
    size_t digits = 0;
    while (digits < field && isxdigit(static_cast<unsigned char>(text[digits]))) {
        digits++;
    }
    uint32_t offset;
    if (!has_tab && digits < field && text[digits] == ' ' && parse_offset(text, digits, &offset)) {
        return "the offset " + std::string(text, digits) +
               " is followed by spaces, not a tab: a line of text starts with the hex offset of "
               "its first code and a tab (an editor may have turned the tab into spaces)";
    }
    return quoted(text, field) +
           " is not an offset: a line of text starts with the hex offset of its first code and a "
           "tab";
}

// Reads a line's text into its block's new bytes.
void take_text(inserter &in, size_t b, size_t line, const char *text, size_t n, size_t column) {
    block_text &t = in.texts[b];
    // A problem after the first MOST_MESSAGES of a line has that many
    // errors before it, and is never printed: it is only counted.
    text_problems problems(MOST_MESSAGES);
    // The bytes of n characters are n at most, and the room for the whole
    // script is reserved: the buffer grows without a copy.
    if (in.bytes.size() < in.used + n) {
        in.bytes.resize(in.used + n);
    }
    in.used += read_script_text(in.characters, text, n, &in.bytes[in.used], problems);
    // Problems come in the order of the text: the columns are counted on
    // from one to the next, not again from the line's start each time, so
    // that a line of a million faults takes linear time.
    size_t counted = 0, characters = 0;
    for (const text_problem &p : problems.first) {
        characters += count_characters(text + counted, p.at - counted);
        counted = p.at;
        in.say(line, column + characters, true, problem_text(in, p));
    }
    in.result->kept.count_unkept_errors(problems.count - problems.first.size());
    if (problems.count > 0) {
        t.broken = true;
        return;
    }
    if (n == 0) {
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
                   byte_tag(static_cast<unsigned char>(in.characters.code_of[cp])));
    }
}

// Where the text of a line of a block starts: after the tab that follows
// the offset, or after the tab that starts a continued line; its column
// goes to *column. A line that is only an offset has none.
void text_of_line(const char **text, size_t *n, size_t *column) {
    const void *tab = memchr(*text, '\t', *n);
    const size_t skip =
        tab != nullptr ? static_cast<size_t>(static_cast<const char *>(tab) - *text) + 1 : *n;
    *text += skip;
    *n -= skip;
    *column = skip + 1;
}

// The line and column of the character that gave byte `index` of the new
// bytes of a block, read again from the block's first line on (the block's
// lines are read without error, or it would not be checked).
size_t column_of_byte(const inserter &in, const block_text &t, size_t index, size_t *line) {
    size_t at = t.first_at, number = t.first_line, got = 0;
    const char *text = nullptr;
    size_t n = 0;
    for (;; number++) {
        next_script_line(in.script, in.script_size, &at, &text, &n);
        if (skipped_script_line(text, n)) {
            continue;
        }
        size_t column;
        text_of_line(&text, &n, &column);
        std::string bytes(n, '\0');
        text_problems problems(0);
        std::vector<size_t> sources;
        const size_t count =
            read_script_text(in.characters, text, n, &bytes[0], problems, &sources);
        if (index < got + count) {
            *line = number;
            return column + count_characters(text, sources[index - got]);
        }
        got += count;
    }
}

// Notes the view's lines from the one after the last given up to `index`
// as missing from the block being read.
void skip_lines_to(inserter &in, size_t index) {
    for (size_t k = in.given_index + 1; k < index; k++) {
        in.missing.emplace_back(k, in.given_line);
    }
}

// Notes the end of the new bytes of the block just read, and warns of each
// line of its view that the script leaves out: its codes are lost, which is
// seldom what was meant. A block laid out anew with continued lines, and a
// last line whose end code went onto a line before it, get no warning.
void finish_block(inserter &in, size_t b) {
    if (b == SIZE_MAX) {
        return;
    }
    const script_block &block = in.cut.blocks[b];
    const block_text &t = in.texts[b];
    in.texts[b].size = in.used - t.at;
    const size_t last = block.first_line + block.lines - 1;
    skip_lines_to(in, last + 1);
    for (const auto &m : in.missing) {
        if (in.continued || t.broken || (m.first == last && block.ends_with_end_code)) {
            continue;
        }
        const std::string offset = offset_text(in.cut.line_starts[m.first]);
        in.say(m.second, 1, false,
               "the view's line at " + offset +
                   " is missing after this line, and its codes with it; to empty a line on "
                   "purpose, keep its offset and the tab after it, with nothing after the tab");
    }
    in.missing.clear();
}

// Reads the script, line by line, and places each block it has.
void read_script(inserter &in) {
    const std::vector<uint32_t> &lines = in.cut.line_starts;
    size_t at = utf8_mark_length(in.script, in.script_size);
    size_t number = 0;
    size_t current = SIZE_MAX; // the block that a line starting with a tab continues
    bool skipping = false;     // the line it would continue had an error
    size_t line_index = 0, block_index = 0;
    uint32_t last_offset = 0;
    size_t last_offset_line = 0;
    const char *text;
    size_t n;
    for (size_t line_at = at; next_script_line(in.script, in.script_size, &at, &text, &n);
         line_at = at) {
        number++;
        if (skipped_script_line(text, n)) {
            continue;
        }
        if (text[0] == '\t' && !skipping && current == SIZE_MAX) {
            in.say(number, 1, true,
                   "a line that starts with a tab continues the line above it, but no line with "
                   "an offset comes before it");
            skipping = true;
        }
        const char *line_text = text;
        size_t column, length = n;
        text_of_line(&line_text, &length, &column);
        if (text[0] == '\t') {
            if (!skipping) {
                take_text(in, current, number, line_text, length, column);
                in.continued = true;
            }
            continue;
        }
        // The offset: everything before the tab, or the whole line.
        const void *tab = memchr(text, '\t', n);
        const size_t field =
            tab != nullptr ? static_cast<size_t>(static_cast<const char *>(tab) - text) : n;
        uint32_t offset;
        skipping = true;
        if (!parse_offset(text, field, &offset)) {
            in.say(number, 1, true, not_an_offset(text, field, tab != nullptr));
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
        while (line_index < lines.size() && lines[line_index] < offset) {
            line_index++;
        }
        if (line_index == lines.size() || lines[line_index] != offset) {
            in.say(number, 1, true,
                   "no line of the view of the image starts at " + offset_text(offset));
            continue;
        }
        while (in.cut.blocks[block_index].first_line + in.cut.blocks[block_index].lines <=
               line_index) {
            block_index++;
        }
        const script_block &block = in.cut.blocks[block_index];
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
            finish_block(in, current);
            t.present = true;
            t.first_line = number;
            t.first_at = line_at;
            t.at = in.used;
            current = block_index;
            in.continued = false;
        } else {
            skip_lines_to(in, line_index);
        }
        in.given_index = line_index;
        in.given_line = number;
        skipping = false;
        take_text(in, block_index, number, line_text, length, column);
    }
    finish_block(in, current);
}

// Checks the codes of a changed block where its new bytes went in the new
// image: each is whole within them, the last is the end code where it must
// be, and an end code before the last is worth a warning.
void check_codes(inserter &in, const placed_block &placed) {
    const size_t b = placed.block;
    const script_block &block = in.cut.blocks[b];
    block_text &t = in.texts[b];
    const unsigned char *bytes = placed.bytes;
    const uint64_t size = placed.size, from = placed.at, stop = from + t.size;
    uint64_t p = from, last = UINT64_MAX;
    bool warned = false;
    const unsigned char end_code = in.request.end_code;
    while (p < stop) {
        const uint64_t needs = code_needs(bytes, size, p);
        const uint64_t n = p + needs > size ? needs : whole_code_length(bytes + p);
        if (p + n > stop) {
            size_t line;
            const size_t column = column_of_byte(in, t, p - from, &line);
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
            const size_t column = column_of_byte(in, t, p - from, &line);
            in.say(line, column, false,
                   "the block at " + offset_text(block.start) + " has " + byte_tag(end_code) +
                       " before its last code: the game will not read past it");
            warned = true;
        }
        last = p;
        p += n;
    }
    if (block.ends_with_end_code && (last == UINT64_MAX || bytes[last] != end_code)) {
        t.failed = true;
        const std::string must = "the block at " + offset_text(block.start) + " must end with " +
                                 byte_tag(end_code) + ", as it does in the image";
        // An end code written last, but taken by the code before it as an
        // argument: said where that code stands.
        if (last != UINT64_MAX && bytes[stop - 1] == end_code) {
            size_t line;
            const size_t column = column_of_byte(in, t, last - from, &line);
            std::string tag;
            append_tag(tag, bytes + last, stop - last);
            in.say(line, column, true,
                   must + ": the " + byte_tag(end_code) +
                       " at its end is an argument of the code here, " + tag);
            return;
        }
        in.say(t.first_line, 1, true, must);
    }
}

// Every block must still start at a code of the new image: a code at the
// end of the block before it must not now reach into it.
void check_block_starts(inserter &in, const unsigned char *image) {
    script_layout layout;
    start_layout(in.size, in.request.start, in.request.end, in.request.finding->taken, &layout);
    script_blocks after;
    cut_blocks(image, &layout, in.request.end_code, &after);
    const std::vector<uint32_t> &starts = after.line_starts;
    // Whether the block before starts off its codes: then this one may too,
    // though the script leaves both alone, and that follows from an error
    // said already.
    bool thrown_off = false;
    for (size_t b = 1; b < in.cut.blocks.size(); b++) {
        const uint32_t start = in.cut.blocks[b].start;
        const size_t before = b - 1;
        const bool at_code = std::binary_search(starts.begin(), starts.end(), start);
        const bool follows = thrown_off;
        thrown_off = !at_code;
        // A block that ends inside a code has said so already.
        if (at_code || follows || in.texts[before].failed) {
            continue;
        }
        const size_t where =
            in.texts[before].present ? in.texts[before].first_line : in.texts[b].first_line;
        in.say(where, 1, true,
               "the block at " + offset_text(start) +
                   " would no longer start at a code: the last code of the block at " +
                   offset_text(in.cut.blocks[before].start) + " now reaches into it");
    }
}

} // namespace

void insert_result::say(size_t line, size_t column, bool error, const std::string &text) {
    kept.add(file_message{line, column, error, text});
}

void insert_script(const insert_request &request, const unsigned char *original,
                   unsigned char *image, size_t size, const char *script, size_t script_size,
                   insert_result *result) {
    *result = insert_result{};
    inserter in{request,  result, {}, {}, {}, {}, script, script_size,
                original, size,   {}, 0,  0,  0,  {},     false};
    make_script_characters(request.table, &in.characters);
    if (request.fold_ascii) {
        fold_ascii(&in.characters);
    }
    start_layout(size, request.start, request.end, request.finding->taken, &in.layout,
                 request.finding->lines);
    cut_blocks(original, &in.layout, request.end_code, &in.cut);
    in.texts.assign(in.cut.blocks.size(), block_text{});
    in.bytes.reserve(script_size);
    read_script(in);
    placing p{request, original, image, size, in.cut, in.texts, in.bytes,
              result,  {},       {},    {},   {},     {},       {}};
    place_groups(p);
    for (const placed_block &b : p.placed) {
        check_codes(in, b);
    }
    if (!p.in_place.empty()) {
        check_block_starts(in, image);
    }
    result->messages = result->kept.sorted();
    result->errors = result->kept.errors();
    result->warnings = result->kept.warnings();
    result->changed = p.in_place.size();
    result->stayed = in.cut.blocks.size() - p.in_place.size() - p.moved_blocks.size();
    if (result->errors == 0) {
        result->internal_error = check_new_image(p);
    }
}
