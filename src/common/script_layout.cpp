#include "script_layout.h"

#include "converter.h"
#include "input_file.h"

#include <algorithm>
#include <cstring>
#include <memory>

static bool run_loop_on = true;

void set_script_run_loop(bool on) {
    run_loop_on = on;
}

namespace {

// The walk over the bytes in progress: the line being cut.
struct walk {
    const unsigned char *image;
    uint64_t size;
    region_lines *out;
    bool open;
    script_line line;
    // The converter's byte-at-a-time step, over the image in memory.
    std::unique_ptr<converter_state> state;
    memory_bytes memory;
};

void open_line(walk &w, uint64_t at) {
    const auto offset = static_cast<uint32_t>(at);
    w.line = script_line{offset, offset, offset, ENDS_WITH_CODE, false};
    w.open = true;
}

void close_line(walk &w, line_ending how) {
    if (!w.open) {
        return;
    }
    w.line.how = how;
    w.open = false;
    w.out->lines.push_back(w.line);
}

// Notes the code at `at` of `n` bytes as the line's last.
void take_code(walk &w, uint64_t at, uint64_t n) {
    w.line.last = static_cast<uint32_t>(at);
    w.line.end = static_cast<uint32_t>(at + n);
}

// The high bit of each of eight bytes that is a control code, 0xFA to
// 0xFF: its high bit is set and its low seven bits plus 6 carry into it.
uint64_t control_bits(uint64_t bytes) {
    constexpr uint64_t LOW = 0x7F7F7F7F7F7F7F7Full, SIX = 0x0606060606060606ull;
    constexpr uint64_t HIGH = 0x8080808080808080ull;
    return ((bytes & LOW) + SIX) & bytes & HIGH;
}

// Which of the eight bytes, in memory order, is the first whose bit is set.
unsigned first_byte(uint64_t bits) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return static_cast<unsigned>(__builtin_clzll(bits)) / 8;
#else
    return static_cast<unsigned>(__builtin_ctzll(bits)) / 8;
#endif
}

// The run loop: takes the codes from p on whose bytes all lie before
// `limit`, up to one that reaches the limit (a 0xFD 0x01 by its look-ahead
// too), which is left to the converter's step. Line-ending codes end the
// line, and the next one opens at the code after them. Returns where it
// stopped.
uint64_t take_run(walk &w, uint64_t p, uint64_t limit) {
    const unsigned char *image = w.image;
    uint64_t q = p, last = p;
    while (q < limit) {
        // Ordinary codes, eight at a time, up to the first control code.
        const uint64_t from = q;
        for (uint64_t eight; limit - q >= 8; q += 8) {
            memcpy(&eight, image + q, 8);
            const uint64_t controls = control_bits(eight);
            if (controls != 0) {
                q += first_byte(controls);
                break;
            }
        }
        while (q < limit && image[q] < 0xFA) {
            q++;
        }
        if (q > from) {
            last = q - 1;
        }
        if (q == limit) {
            break;
        }
        const unsigned char b = image[q];
        uint64_t n = b == 0xFC ? 3 : b == 0xFD ? 2 : 1;
        if (limit - q < n) {
            break;
        }
        if (b == 0xFD && image[q + 1] == 0x01) {
            // The name form looks two bytes further; with all four before
            // the limit, its length is known here, else the step decides.
            if (limit - q < 4) {
                break;
            }
            n = image[q + 3] == 0x05 ? 4 : 2;
        }
        last = q;
        q += n;
        if (b != 0xFD) {
            take_code(w, last, n);
            close_line(w, ENDS_WITH_CODE);
            if (q < limit) {
                open_line(w, q);
            }
        }
    }
    // The line's last code, when the run took codes of a line it leaves open.
    if (w.open && q > p && last >= w.line.start) {
        take_code(w, last, q - last);
    }
    w.out->run_bytes += q - p;
    return q;
}

// One code by the converter's own byte-at-a-time step, which takes the name
// form's look-ahead and back-up as the converter does; returns its length.
uint64_t take_single(walk &w, uint64_t p) {
    converter_state *state = w.state.get();
    image_seek(&state->image, p);
    state->position = static_cast<uint32_t>(p);
    uint64_t left = 4;
    decode_code(state, &left);
    w.out->single_codes++;
    return image_tell(&state->image) - p;
}

bool discard(output_sink *, const unsigned char *, size_t) {
    return true;
}

} // namespace

void walk_region(const unsigned char *image, uint64_t size, uint32_t start, uint32_t end,
                 region_lines *out) {
    *out = region_lines{};
    // Room for lines of 12 bytes, as text has them, at once: growing a
    // vector of megabytes would copy it and touch its pages again.
    if (start <= end && start < size) {
        out->lines.reserve(static_cast<size_t>((std::min<uint64_t>(end, size) - start) / 12 + 16));
    }
    walk w{image, size, out, false, {}, std::make_unique<converter_state>(), {image, size, 0}};
    image_open(&w.state->image, memory_source(&w.memory));
    output_open(&w.state->out, output_sink{-1, nullptr, discard});
    uint64_t p = start;
    for (;;) {
        if (p > end) {
            close_line(w, ENDS_AT_REGION_END);
            return;
        }
        if (p >= size) {
            close_line(w, ENDS_AT_IMAGE_END);
            out->image_ends = true;
            return;
        }
        if (!w.open) {
            open_line(w, p);
        }
        if (run_loop_on) {
            const uint64_t limit = std::min<uint64_t>(uint64_t{end} + 1, size);
            p = take_run(w, p, limit);
            if (p == limit) {
                continue;
            }
        }
        if (p + code_needs(image, size, p) > size) {
            // The image ends inside this code: it holds the bytes there are.
            take_code(w, p, size - p);
            close_line(w, ENDS_CUT);
            out->image_ends = true;
            return;
        }
        const uint64_t n = take_single(w, p);
        take_code(w, p, n);
        p += n;
        if (ends_line(image[p - n])) {
            close_line(w, ENDS_WITH_CODE);
        }
    }
}

void start_layout(uint64_t size, uint32_t start, uint32_t end, std::vector<pointer_word> pointers,
                  script_layout *layout, std::shared_ptr<const region_lines> plain) {
    *layout = script_layout{};
    layout->start = start;
    layout->end = end;
    layout->image_size = size;
    layout->pointers = std::move(pointers);
    layout->plain = std::move(plain);
}

namespace {

// The layout in progress: the region's lines, split where words point.
struct splitter {
    const unsigned char *image;
    script_layout *layout;
    const line_sink &sink;
    size_t next_word; // the first pointer word whose target is not passed yet
};

void hand_over(splitter &s, const script_line &line) {
    script_layout *layout = s.layout;
    s.sink.take(s.sink.context, line, layout->inner.data(), layout->inner.size());
    layout->inner.clear();
    layout->line_count++;
}

// The length of a code before a line's last: an ordinary code or a 0xFD
// form, whole, since a code that ends lines or is cut short is a line's last.
uint32_t code_length(const unsigned char *image, uint32_t at) {
    return image[at] == 0xFD ? static_cast<uint32_t>(whole_code_length(image + at)) : 1;
}

// Splits one line of the region where words point: at the code that a word
// points to, a line starts; a word inside a code is noted with the line.
void split_line(splitter &s, const script_line &whole) {
    const std::vector<pointer_word> &words = s.layout->pointers;
    script_line line = whole;
    uint32_t code = whole.start, previous = whole.start; // a code of the line, the one before
    for (; s.next_word < words.size() && words[s.next_word].target < whole.end; s.next_word++) {
        const pointer_word &w = words[s.next_word];
        if (w.target == whole.start) {
            line.pointed = true;
            continue;
        }
        // The code that holds the target: the last is known, the others are
        // walked from the last one found.
        uint32_t length = code < whole.last ? code_length(s.image, code) : whole.end - code;
        while (code + length <= w.target) {
            previous = code;
            code += length;
            length = code < whole.last ? code_length(s.image, code) : whole.end - code;
        }
        if (w.target != code) {
            s.layout->inner.push_back({w, code, s.layout->line_count});
            continue;
        }
        if (line.start != code) {
            script_line before = line;
            before.last = previous;
            before.end = code;
            before.how = ENDS_BEFORE_POINTED;
            hand_over(s, before);
            line.start = code;
        }
        line.pointed = true;
    }
    hand_over(s, line);
}

} // namespace

void walk_layout(const unsigned char *image, script_layout *layout, const line_sink &sink) {
    if (!layout->plain) {
        auto lines = std::make_shared<region_lines>();
        walk_region(image, layout->image_size, layout->start, layout->end, lines.get());
        layout->plain = std::move(lines);
    }
    const region_lines &plain = *layout->plain;
    layout->image_ends = plain.image_ends;
    layout->run_bytes = plain.run_bytes;
    layout->single_codes = plain.single_codes;
    splitter s{image, layout, sink, 0};
    for (const script_line &line : plain.lines) {
        split_line(s, line);
    }
}

namespace {

// Cuts the lines into blocks as the walk hands them over.
struct block_cutter {
    const unsigned char *image;
    unsigned char end_code;
    script_blocks *out;
};

void take_block_line(void *context, const script_line &line, const inner_pointer *inner, size_t n) {
    block_cutter &c = *static_cast<block_cutter *>(context);
    std::vector<script_block> &blocks = c.out->blocks;
    const size_t index = c.out->line_starts.size();
    c.out->line_starts.push_back(line.start);
    if (index == 0 || line.pointed || blocks.back().ends_with_end_code) {
        blocks.push_back(
            script_block{line.start, line.end, index, 0, false, false, line.pointed, 0, {}});
    }
    script_block &block = blocks.back();
    block.end = line.end;
    block.lines++;
    block.ends_with_end_code = line.how == ENDS_WITH_CODE && c.image[line.last] == c.end_code;
    block.cut = line.how == ENDS_CUT;
    if (block.inner == 0 && n > 0) {
        block.first_inner = inner[0];
    }
    block.inner += n;
}

} // namespace

void cut_blocks(const unsigned char *image, script_layout *layout, unsigned char end_code,
                script_blocks *blocks) {
    *blocks = script_blocks{};
    block_cutter cutter{image, end_code, blocks};
    walk_layout(image, layout, line_sink{&cutter, take_block_line});
}
