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

// The walk in progress: the line being cut, and the next pointer word.
struct walk {
    const unsigned char *image;
    uint64_t size;
    script_layout *layout;
    const line_sink &sink;
    bool open;
    script_line line;
    size_t next_word; // the first pointer word whose target is not passed yet
    // The converter's byte-at-a-time step, over the image in memory.
    std::unique_ptr<converter_state> state;
    memory_bytes memory;
};

uint64_t next_target(const walk &w) {
    const std::vector<pointer_word> &words = w.layout->pointers;
    return w.next_word < words.size() ? words[w.next_word].target : UINT64_MAX;
}

void open_line(walk &w, uint64_t at, bool pointed) {
    const auto offset = static_cast<uint32_t>(at);
    w.line = script_line{offset, offset, offset, ENDS_WITH_CODE, pointed};
    w.open = true;
}

void close_line(walk &w, line_ending how) {
    if (!w.open) {
        return;
    }
    w.line.how = how;
    w.open = false;
    // The words noted since the last line was handed over are this line's:
    // they go with it.
    script_layout *layout = w.layout;
    w.sink.take(w.sink.context, w.line, layout->inner.data(), layout->inner.size());
    layout->inner.clear();
    layout->line_count++;
}

// Notes the code at `at` of `n` bytes as the line's last.
void take_code(walk &w, uint64_t at, uint64_t n) {
    w.line.last = static_cast<uint32_t>(at);
    w.line.end = static_cast<uint32_t>(at + n);
}

// The run loop: takes the codes from p on whose bytes all lie before
// `limit`, up to a 0xFD 0x01, which looks further ahead and is left to the
// converter's step. Line-ending codes end the line, and the next one opens
// at the code after them. Returns where it stopped.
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
        const uint64_t n = b == 0xFC ? 3 : b == 0xFD ? 2 : 1;
        if (limit - q < n || (b == 0xFD && image[q + 1] == 0x01)) {
            break;
        }
        last = q;
        q += n;
        if (b != 0xFD) {
            take_code(w, last, n);
            close_line(w, ENDS_WITH_CODE);
            if (q < limit) {
                open_line(w, q, false);
            }
        }
    }
    // The line's last code, when the run took codes of a line it leaves open.
    if (w.open && q > p && last >= w.line.start) {
        take_code(w, last, q - last);
    }
    w.layout->run_bytes += q - p;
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
    w.layout->single_codes++;
    return image_tell(&state->image) - p;
}

// The pointer words whose targets lie inside the code from `at` to `end`
// point into it.
void note_inner_words(walk &w, uint64_t at, uint64_t end) {
    const std::vector<pointer_word> &words = w.layout->pointers;
    for (; w.next_word < words.size() && words[w.next_word].target < end; w.next_word++) {
        w.layout->inner.push_back(
            {words[w.next_word], static_cast<uint32_t>(at), w.layout->line_count});
    }
}

bool discard(output_sink *, const unsigned char *, size_t) {
    return true;
}

} // namespace

void start_layout(uint64_t size, uint32_t start, uint32_t end, std::vector<pointer_word> pointers,
                  script_layout *layout) {
    *layout = script_layout{};
    layout->start = start;
    layout->end = end;
    layout->image_size = size;
    layout->pointers = std::move(pointers);
}

void walk_layout(const unsigned char *image, script_layout *layout, const line_sink &sink) {
    const uint64_t size = layout->image_size, end = layout->end;
    walk w{image,           size, layout, sink, false, {}, 0, std::make_unique<converter_state>(),
           {image, size, 0}};
    image_open(&w.state->image, memory_source(&w.memory));
    output_open(&w.state->out, output_sink{-1, nullptr, discard});
    uint64_t p = layout->start;
    for (;;) {
        if (p > end) {
            close_line(w, ENDS_AT_REGION_END);
            return;
        }
        if (p >= size) {
            close_line(w, ENDS_AT_IMAGE_END);
            layout->image_ends = true;
            return;
        }
        if (next_target(w) == p) {
            close_line(w, ENDS_BEFORE_POINTED);
            open_line(w, p, true);
            while (next_target(w) == p) {
                w.next_word++;
            }
        } else if (!w.open) {
            open_line(w, p, false);
        }
        if (run_loop_on) {
            const uint64_t limit = std::min({next_target(w), end + 1, size});
            p = take_run(w, p, limit);
            if (p == limit) {
                continue;
            }
        }
        if (p + code_needs(image, size, p) > size) {
            // The image ends inside this code: it holds the bytes there are.
            note_inner_words(w, p, size);
            take_code(w, p, size - p);
            close_line(w, ENDS_CUT);
            layout->image_ends = true;
            return;
        }
        const uint64_t n = take_single(w, p);
        note_inner_words(w, p, p + n);
        take_code(w, p, n);
        p += n;
        if (ends_line(image[p - n])) {
            close_line(w, ENDS_WITH_CODE);
        }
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
        blocks.push_back(script_block{line.start, line.end, index, 0, false, false, 0, {}});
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
