#include "script_view.h"

#include "encoding.h"
#include "script_binding.h"
#include "script_format.h"
#include "script_header.h"
#include "script_layout.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void text(output_stream *out, const std::string &s) {
    output_bytes(out, s.data(), s.size());
}

void line(output_stream *out, const std::string &s) {
    text(out, s);
    output_text(out, SCRIPT_LINE_END);
}

std::string hex2(unsigned value) {
    static const char HEX[] = "0123456789ABCDEF";
    return {HEX[(value >> 4) & 15], HEX[value & 15]};
}

// Bytes as they stand when printable ASCII, else as \xHH.
std::string readable(const unsigned char *bytes, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) {
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F) {
            s += static_cast<char>(bytes[i]);
        } else {
            s += "\\x" + hex2(bytes[i]);
        }
    }
    return s;
}

std::string utf8_word(const char *cp932) {
    std::string utf8;
    cp932_to_utf8(cp932, utf8); // the fixed words are code page 932 text
    return utf8;
}

// Arguments in ranges: "{FD 00}-{FD 07}, {FD 09}".
std::string argument_ranges(const std::vector<unsigned> &args) {
    std::string out;
    for (size_t i = 0; i < args.size(); i++) {
        size_t last = i;
        while (last + 1 < args.size() && args[last + 1] == args[last] + 1) {
            last++;
        }
        out += (i == 0 ? "{FD " : ", {FD ") + hex2(args[i]) + "}";
        if (last > i) {
            out += "-{FD " + hex2(args[last]) + "}";
        }
        i = last;
    }
    return out;
}

// Which 0xFD arguments print which word for this version letter, from the
// converter's own choice of words.
void word_lines(output_stream *out, unsigned char letter) {
    line(out, "# {FD 01 xx 05}: " + utf8_word(name_for_letter(letter)));
    std::vector<const char *> words;
    std::vector<std::vector<unsigned>> args;
    for (unsigned d = 0; d < 256; d++) {
        if (d == 0x01) {
            continue; // the name form, above; alone it prints the question marks
        }
        const char *word = placeholder_word(static_cast<unsigned char>(d), letter);
        size_t w = 0;
        while (w < words.size() && strcmp(words[w], word) != 0) {
            w++;
        }
        if (w == words.size()) {
            words.push_back(word);
            args.emplace_back();
        }
        args[w].push_back(d);
    }
    for (size_t w = 0; w < words.size(); w++) {
        std::string what = "nothing";
        if (*words[w] != 0) {
            what = utf8_word(words[w]);
        }
        std::string also;
        if (strcmp(words[w], QUESTION_WORD) == 0) {
            also = ", and {FD 01} when xx 05 does not follow";
        }
        line(out, "# " + argument_ranges(args[w]) + also + ": " + what);
    }
}

std::string counted(size_t n) {
    return std::to_string(n);
}

void header(const unsigned char *image, uint64_t size, const unsigned char (*table)[3],
            const pointer_finding &finding, output_stream *out, const view_inputs &inputs) {
    const script_binding bound = bind_script(image, size, inputs.start, finding, table);
    // The header name up to its first zero, as the converter prints it;
    // bytes the image does not have count as zero.
    unsigned char name[HEADER_NAME_LENGTH + 1] = {};
    for (size_t i = 0; i < HEADER_NAME_LENGTH && HEADER_NAME_OFFSET + i < size; i++) {
        name[i] = image[HEADER_NAME_OFFSET + i];
    }
    const unsigned char letter = name[VERSION_LETTER_INDEX];
    line(out, "# image: " + script_path_text(inputs.image_name));
    if (inputs.moved != nullptr) {
        line(out, moved_text_comment(inputs.moved_name));
    }
    line(out, "# header name: " + readable(name, strlen(reinterpret_cast<const char *>(name))));
    line(out, "# version letter: " + readable(&letter, 1) + ", which selects these words:");
    word_lines(out, letter);
    line(out, "# table: " + script_path_text(inputs.table_name));
    line(out, table_crc_comment(bound.table));
    line(out, "# region: " + offset_text(inputs.start) + "-" + offset_text(inputs.end));
    line(out, region_crc_comment(bound.region));
    line(out, end_code_comment(inputs.end_code));
    line(out, pointer_list_comment(inputs.list, finding.list_crc));
    line(out, words_crc_comment(bound.pointer_words));
    const pointer_counts &c = finding.counts;
    line(out, "# pointer words: " + counted(c.taken()) + " taken (" + counted(c.in_tables) +
                  " in tables, " + counted(c.alone) + " alone onto a message's start, " +
                  counted(c.from_list) + " from the list), " + counted(c.refused) +
                  " refused by the list, " + counted(c.not_taken) + " not taken");
    line(out, "# (words at offsets divisible by 4, outside the region, that hold 08000000 + an "
              "offset in it; taken when three or more stand in a row at one stride of 4 to 64 "
              "bytes, or alone when they point to a message's start)");
}

// What each ordinary code shows as, prepared once per run: its character,
// or its tag, in the first bytes, and their count in the last, so that one
// fixed-size copy writes it.
struct shown_code {
    char bytes[8];
};
constexpr size_t SHOWN_LENGTH = 7;

struct view {
    const unsigned char *image;
    const script_layout *layout;
    script_characters characters;
    shown_code shown[CHAR_TABLE_ENTRIES];
    output_stream *out;
    std::vector<found_word> untaken; // listed before their lines, in order of target
    size_t next_untaken;
    size_t next_word; // the first taken word whose target the lines have not passed
    const moved_report *moved;
    size_t next_moved;   // the first row of the report whose old place the lines have not reached
    std::string comment; // the comment line being made, kept for its room
};

void add_offset(std::string &s, uint32_t offset) {
    char digits[16];
    s.append(digits, static_cast<size_t>(put_offset(digits, offset) - digits));
}

void comment_line(view &v) {
    v.comment += SCRIPT_LINE_END;
    text(v.out, v.comment);
}

// The comment lines before a line: the words not taken whose targets lie in
// it (when they are listed), the words that point inside its codes, then
// the words that point at its start.
void pointer_comments(view &v, const script_line &l, const inner_pointer *inner, size_t n) {
    std::string &c = v.comment;
    // A moved group's old place starts a line: the region's start, or the
    // code after an end code.
    for (; v.moved != nullptr && v.next_moved < v.moved->rows.size() &&
           v.moved->rows[v.next_moved].old_offset < l.end;
         v.next_moved++) {
        const moved_row &row = v.moved->rows[v.next_moved];
        c = "# moved to ";
        add_offset(c, row.new_offset);
        c += " (pointer words ";
        for (size_t i = 0; i < row.words.size(); i++) {
            if (i > 0) {
                c += ", ";
            }
            add_offset(c, row.words[i]);
        }
        c += ")";
        comment_line(v);
    }
    for (; v.next_untaken < v.untaken.size() && v.untaken[v.next_untaken].target < l.end;
         v.next_untaken++) {
        const found_word &w = v.untaken[v.next_untaken];
        c = "# not taken: word at ";
        add_offset(c, w.at);
        c += " to ";
        add_offset(c, w.target);
        c += std::string(" (") + untaken_reason(w.place) + ")";
        comment_line(v);
    }
    for (size_t i = 0; i < n; i++) {
        c = "# pointer at ";
        add_offset(c, inner[i].word.at);
        c += " into the code at ";
        add_offset(c, inner[i].code);
        comment_line(v);
    }
    if (l.pointed) {
        // The lines come in order of offset, as the words of the layout do.
        const std::vector<pointer_word> &words = v.layout->pointers;
        size_t w = v.next_word;
        while (words[w].target < l.start) {
            w++;
        }
        c = "# pointers at ";
        for (; w < words.size() && words[w].target == l.start; w++) {
            if (c.size() > sizeof "# pointers at " - 1) {
                c += ", ";
            }
            add_offset(c, words[w].at);
            if (words[w].alone) {
                c += " (alone)";
            }
        }
        v.next_word = w;
        comment_line(v);
    }
}

// The line's last code: a tag where it ends the line or is cut short, and
// also where it is a blank that would end the line, which an editor might
// strip.
char *put_last_code(const view &v, const script_line &l, char *o) {
    const unsigned char b = v.image[l.last];
    // A code of one byte shows as it does anywhere, as its character or its
    // tag, but for a blank.
    if (l.end - l.last != 1 || l.how == ENDS_CUT || v.characters.blank[b]) {
        return put_tag(o, v.image + l.last, l.end - l.last);
    }
    memcpy(o, v.shown[b].bytes, sizeof v.shown[b].bytes);
    return o + v.shown[b].bytes[SHOWN_LENGTH];
}

// Writes a line straight into the output buffer: its offset, its codes
// (ordinary codes and 0xFD in its forms up to the last), the last code and
// the line end. A long line goes in chunks that fit the buffer: no code
// writes more than 8 bytes for each of its bytes.
void write_line(view &v, const script_line &l) {
    const unsigned char *image = v.image;
    constexpr size_t line_end = sizeof SCRIPT_LINE_END - 1;
    uint64_t p = l.start;
    for (bool first = true;; first = false) {
        size_t room;
        char *start = reinterpret_cast<char *>(output_room(v.out, OUTPUT_BUFFER_SIZE / 4, &room));
        char *o = start;
        if (first) {
            o = put_offset(o, l.start);
            *o++ = '\t';
        }
        const uint64_t stop = std::min<uint64_t>(l.last, p + (room - 64) / 8);
        while (p < stop) {
            const unsigned char b = image[p];
            if (b != 0xFD) {
                memcpy(o, v.shown[b].bytes, sizeof v.shown[b].bytes);
                o += v.shown[b].bytes[SHOWN_LENGTH];
                p++;
            } else {
                const size_t n = whole_code_length(image + p);
                o = put_tag(o, image + p, n);
                p += n;
            }
        }
        if (p >= l.last) {
            o = put_last_code(v, l, o);
            memcpy(o, SCRIPT_LINE_END, line_end);
            output_commit(v.out, static_cast<size_t>(o - start) + line_end);
            return;
        }
        output_commit(v.out, static_cast<size_t>(o - start));
    }
}

// The view in progress: one a run, and too large for some stacks.
view the_view;

void take_line(void *context, const script_line &l, const inner_pointer *inner, size_t n) {
    view &v = *static_cast<view *>(context);
    pointer_comments(v, l, inner, n);
    write_line(v, l);
}

// The moved text after the region, each place once, in order of its new
// offset, under the old places that it holds, cut into lines as the region
// is.
void write_moved(view &v, uint64_t size) {
    std::vector<const moved_row *> places;
    for (const moved_row &row : v.moved->rows) {
        if (!row.shared) {
            places.push_back(&row);
        }
    }
    std::sort(places.begin(), places.end(),
              [](const moved_row *a, const moved_row *b) { return a->new_offset < b->new_offset; });
    for (const moved_row *place : places) {
        std::string &c = v.comment;
        c = "# moved from ";
        add_offset(c, place->old_offset);
        for (const moved_row &row : v.moved->rows) {
            if (row.shared && row.same_as == place->old_offset) {
                c += ", ";
                add_offset(c, row.old_offset);
            }
        }
        comment_line(v);
        region_lines lines;
        walk_region(v.image, size, place->new_offset, place->new_offset + place->new_length - 1,
                    &lines);
        for (const script_line &l : lines.lines) {
            write_line(v, l);
        }
    }
}

} // namespace

void plan_view(uint64_t size, const pointer_finding &finding, const view_inputs &inputs,
               view_plan *plan) {
    start_layout(size, inputs.start, inputs.end, finding.taken, &plan->layout, finding.lines);
    plan->untaken.clear();
    if (inputs.untaken) {
        plan->untaken = untaken_words(finding);
    }
}

void write_view(const unsigned char *image, uint64_t size, const unsigned char (*table)[3],
                const pointer_finding &finding, output_stream *out, const view_inputs &inputs) {
    view_plan plan;
    plan_view(size, finding, inputs, &plan);
    write_planned_view(image, size, table, finding, &plan, out, inputs);
}

void write_planned_view(const unsigned char *image, uint64_t size, const unsigned char (*table)[3],
                        const pointer_finding &finding, view_plan *plan, output_stream *out,
                        const view_inputs &inputs) {
    header(image, size, table, finding, out, inputs);

    view &v = the_view;
    script_layout &layout = plan->layout;
    v.image = image;
    v.layout = &layout;
    v.out = out;
    v.untaken.swap(plan->untaken);
    v.next_untaken = 0;
    v.next_word = 0;
    make_script_characters(table, &v.characters);
    for (size_t k = 0; k < CHAR_TABLE_ENTRIES; k++) {
        shown_code &s = v.shown[k];
        const std::string &character = v.characters.text[k];
        const unsigned char code = static_cast<unsigned char>(k);
        const size_t length = character.empty()
                                  ? static_cast<size_t>(put_tag(s.bytes, &code, 1) - s.bytes)
                                  : character.copy(s.bytes, SHOWN_LENGTH);
        s.bytes[SHOWN_LENGTH] = static_cast<char>(length);
    }
    v.moved = inputs.moved;
    v.next_moved = 0;
    walk_layout(image, &layout, line_sink{&v, take_line});
    if (layout.image_ends) {
        line(out, "# the image ends at offset " + offset_text(static_cast<uint32_t>(size)));
    }
    if (inputs.moved != nullptr) {
        write_moved(v, size);
    }
}
