// The message stream decoder: walks the region byte by byte and prints
// ordinary codes through the character table and control codes as line
// feeds or placeholder words.
#include "converter.h"

#include <cstring>

// The decoder's own view of the 256 codes, one 32-bit word each: the bytes
// it prints first in memory (0 to 2 of them, the char_table slot) and their
// count in the last byte. Ordinary codes print their slot and the four line
// break codes a line feed, so only 0xFC and 0xFD need more than a look-up.
// One load per code gives both the bytes and the count.
using code_table = uint32_t[CHAR_TABLE_ENTRIES];

static uint32_t code_word(const unsigned char *bytes, unsigned char count) {
    unsigned char word[4] = {bytes[0], bytes[1], 0, count};
    uint32_t w;
    memcpy(&w, word, 4);
    return w;
}

static size_t code_count(uint32_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return w & 0xFF;
#else
    return w >> 24;
#endif
}

// The word of one code: an ordinary code prints its slot, the four line
// break codes a line feed. (0xFC and 0xFD get their slot, which no path
// prints: both take those codes apart.)
static uint32_t printed_word(const converter_state *state, size_t k) {
    static const unsigned char line_feed[2] = {'\n', 0};
    if (k == 0xFA || k == 0xFB || k == 0xFE || k == 0xFF) {
        return code_word(line_feed, 1);
    }
    const unsigned char *slot = state->char_table[k];
    return code_word(slot, slot[0] == 0 ? 0 : slot[1] == 0 ? 1 : 2);
}

static void make_code_table(const converter_state *state, code_table codes) {
    for (size_t k = 0; k < CHAR_TABLE_ENTRIES; k++) {
        codes[k] = printed_word(state, k);
    }
}

// Copies the bytes of one code to out (always two, so that the copy has a
// fixed size) and returns where the next code's bytes go.
static unsigned char *put_code(unsigned char *out, uint32_t w) {
    memcpy(out, &w, 2);
    return out + code_count(w);
}

static bool is_argument_code(unsigned char b) {
    return (b & 0xFE) == 0xFC; // 0xFC or 0xFD
}

// The vector path's tables, from the code words: the first and second byte
// that each code prints, with a zero for a byte it does not print (so an
// entry 0x00 0x41 has both zero).
static void make_vector_tables(const code_table codes, vector_tables *tables) {
    for (size_t k = 0; k < CHAR_TABLE_ENTRIES; k++) {
        unsigned char bytes[4];
        memcpy(bytes, &codes[k], 4);
        const size_t count = code_count(codes[k]);
        tables->first[k] = count >= 1 ? bytes[0] : 0;
        tables->second[k] = count >= 2 ? bytes[1] : 0;
    }
}

static_assert(LONGEST_WORD <= sizeof(word_entry::bytes), "a placeholder word outgrows its entry");

static word_entry padded(const char *word) {
    word_entry entry{};
    entry.length = strlen(word);
    memcpy(entry.bytes, word, entry.length);
    return entry;
}

static void make_run_words(const converter_state *state, run_words *words) {
    const unsigned char letter = state->header_name[VERSION_LETTER_INDEX];
    for (unsigned d = 0; d < 256; d++) {
        words->by_argument[d] = padded(placeholder_word(static_cast<unsigned char>(d), letter));
    }
    words->name = padded(name_for_letter(letter));
}

// The run loop, the plain reference of the vector path: decodes the codes
// of in[0..n) up to a 0xFC or 0xFD whose bytes reach past n (the name form
// 0xFD 0x01 x f needs all four), or n, writing their bytes at out; returns
// how many bytes of in it took. One table look-up and one fixed-size copy
// per code.
static size_t decode_run_scalar(const unsigned char *in, size_t n, unsigned char *out,
                                const code_table codes, const run_words *words, size_t *written) {
    unsigned char *o = out;
    const unsigned char *p = in;
    const unsigned char *limit = in + n;
    for (;;) {
        for (; p < limit && !is_argument_code(*p); p++) {
            o = put_code(o, codes[*p]);
        }
        if (p == limit) {
            break;
        }
        if (p[0] == 0xFC && limit - p > 2) {
            *o++ = '\n'; // its two argument bytes are skipped unread
            p += 3;
        } else if (p[0] == 0xFD && limit - p > 1 && p[1] != 0x01) {
            const word_entry &word = words->by_argument[p[1]];
            memcpy(o, word.bytes, sizeof word.bytes);
            o += word.length;
            p += 2;
        } else if (p[0] == 0xFD && limit - p > 3) {
            // The name form: 0xFD 0x01 x 0x05 names the hero; with any other
            // fourth byte the question marks print and x is decoded next.
            const bool named = p[3] == 0x05;
            const word_entry &word = named ? words->name : words->by_argument[0x01];
            memcpy(o, word.bytes, sizeof word.bytes);
            o += word.length;
            p += named ? 4 : 2;
        } else {
            break; // a code for the byte-at-a-time path
        }
    }
    *written = static_cast<size_t>(o - out);
    return static_cast<size_t>(p - in);
}

// Decodes, straight out of the image buffer, the codes from the current
// offset on, up to the end of the buffered bytes or of the `left` offsets
// of the region, or up to a 0xFC or 0xFD whose bytes reach past the buffered
// ones, or a 0xFD 0x01 (which looks further ahead): those are left to the
// byte-at-a-time path. Nearly all the time goes here: the run goes to the
// vector path where the processor has one, else to the scalar loop. Returns
// how many image bytes it took.
static size_t decode_run(converter_state *state, const code_table codes, const run_words *words,
                         const vector_tables *vector, uint64_t left) {
    size_t n;
    const unsigned char *in = image_span(&state->image, &n);
    if (n > left) {
        n = static_cast<size_t>(left);
    }
    if (n == 0) {
        return 0;
    }
    // No byte of the run writes more than half of a padded placeholder
    // word. Take as much of the run as the output buffer has room for, and
    // empty the buffer first only when that room has grown small: emptying
    // it before every run would make a write for every few codes on text,
    // where a 0xFD 0x01 ends a run every few dozen bytes.
    constexpr size_t MOST_PER_BYTE = sizeof(word_entry::bytes) / 2;
    constexpr size_t SMALL_ROOM = OUTPUT_BUFFER_SIZE / 4;
    size_t room;
    unsigned char *out_start = output_room(
        &state->out, n * MOST_PER_BYTE < SMALL_ROOM ? n * MOST_PER_BYTE : SMALL_ROOM, &room);
    if (n > room / MOST_PER_BYTE) {
        n = room / MOST_PER_BYTE;
    }
    size_t written;
    const size_t taken = vector != nullptr
                             ? decode_run_vector(in, n, out_start, vector, words, &written)
                             : decode_run_scalar(in, n, out_start, codes, words, &written);
    output_commit(&state->out, written);
    image_advance(&state->image, taken);
    state->tally.run_bytes += taken;
    state->tally.vector_bytes += taken * static_cast<uint64_t>(vector != nullptr);
    state->position += static_cast<uint32_t>(taken);
    return taken;
}

int read_code_byte(converter_state *state) {
    return image_getc(&state->image);
}

void skip_code_bytes(converter_state *state, int n) {
    image_seek_relative(&state->image, n);
}

uint64_t start_messages(converter_state *state, uint32_t start, uint32_t end) {
    image_seek(&state->image, start);
    state->position = start;
    return start <= end ? uint64_t{end} - start + 1 : 0;
}

bool decode_code(converter_state *state, uint64_t *left) {
    const uint32_t at = state->position;
    int b = read_code_byte(state);
    if (b == EOF) {
        return false;
    }
    if (b == 0xFC) {
        // A line break with two argument bytes, skipped unread.
        skip_code_bytes(state, 2);
        state->position += 2;
        output_bytes(&state->out, "\n", 1);
    } else if (b == 0xFD) {
        expand_placeholder(state);
    } else {
        const uint32_t word = printed_word(state, static_cast<size_t>(b));
        unsigned char bytes[4];
        memcpy(bytes, &word, 4);
        output_bytes(&state->out, bytes, code_count(word));
    }
    state->tally.single_codes++;
    // position is now on the code's last byte: 0 to 3 bytes after `at`.
    const uint64_t used = uint64_t{static_cast<uint32_t>(state->position - at)} + 1;
    *left = used < *left ? *left - used : 0;
    state->position++;
    return true;
}

// The bound of the region is one count, `left`: how many offsets from
// position to end remain. Each code takes what it consumed from it, so a
// code whose first byte is at or before end is processed whole, and
// decoding stops after it, for every start and end up to 0xFFFFFFFF.
void dump_messages(converter_state *state, uint32_t start, uint32_t end) {
    code_table codes;
    make_code_table(state, codes);
    run_words words;
    make_run_words(state, &words);
    // The vector path, chosen once for the run where the processor has it.
    vector_tables vector;
    const bool use_vector = vector_decoder_enabled();
    if (use_vector) {
        make_vector_tables(codes, &vector);
    }
    uint64_t left = start_messages(state, start, end);
    while (left > 0 && !state->out.write_error) {
        left -= decode_run(state, codes, &words, use_vector ? &vector : nullptr, left);
        // Then one code the slow way: a 0xFC or 0xFD whose bytes reach past
        // the run, a 0xFD 0x01, or the first byte after the buffered ones.
        // Past the end of the image every further read fails too (only a
        // placeholder backs up, and it needs a byte read first), so the rest
        // of the region would print nothing: stop there. A read error stops
        // it as well; the driver reports it.
        if (left == 0 || !decode_code(state, &left)) {
            return;
        }
    }
}
