// The decoder's vector path, for processors with AVX-512 VBMI and VBMI2.
//
// Contract: decode_run_vector decodes a run of in[0..n) exactly as the
// scalar run loop in decoder.cpp does, and stops where it stops: ordinary
// codes print the bytes of their entry and the four line-break codes a line
// feed (both from the normalised tables); 0xFC prints a line feed and skips
// its two argument bytes, 0xFD followed by anything but 0x01 prints its word
// (from the padded word table), and the name form 0xFD 0x01 x f prints the
// name and takes four bytes when f is 0x05, else the question marks and two.
// It stops at a 0xFC or 0xFD whose bytes reach past n, or at n (the name
// form needs all four bytes within n), and returns how many bytes of in
// it took; the caller's byte-at-a-time path goes on from there. It writes at
// most what the scalar loop may (8 bytes per input byte counting the padded
// word copies) and reads nothing outside in[0..n).
//
// How: 64 codes at a time, each looked up in the 256-byte tables of first
// and second bytes with two two-table byte permutes (vpermi2b) and a blend
// on the top bit; the pairs are interleaved, the empty bytes squeezed out
// with a byte compress (vpcompressb), and the rest stored under a mask. A
// mask compare finds the 0xFC and 0xFD codes, which end a block.
#include "converter.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VECTOR_DECODER 1
#include <immintrin.h>
#endif

// Tests turn the vector path off to test the scalar one on the same machine.
static bool vector_wanted = true;

void set_vector_decoder(bool on) {
    vector_wanted = on;
}

bool vector_decoder_available() {
#ifdef VECTOR_DECODER
    __builtin_cpu_init();
    // All of them, asked without short cuts.
    const int features[] = {
        __builtin_cpu_supports("avx512f"),    __builtin_cpu_supports("avx512bw"),
        __builtin_cpu_supports("avx512vbmi"), __builtin_cpu_supports("avx512vbmi2"),
        __builtin_cpu_supports("popcnt"),     __builtin_cpu_supports("bmi")};
    int all = 1;
    for (int feature : features) {
        all &= feature != 0;
    }
    return all != 0;
#else
    return false;
#endif
}

bool vector_decoder_enabled() {
    // A processor without the vector path takes the second branch; on one
    // with it, set_vector_decoder(false) tests the same scalar path.
    return vector_wanted && vector_decoder_available(); // GCOVR_EXCL_BR_LINE
}

#ifdef VECTOR_DECODER

// Where the first and second bytes of codes 0-31 and 32-63 go when they are
// interleaved: byte 2i from the first bytes' i, byte 2i+1 from the second's.
struct interleave_order {
    alignas(64) unsigned char order[2][64];
    constexpr interleave_order() : order{} {
        for (int i = 0; i < 32; i++) {
            order[0][2 * i] = static_cast<unsigned char>(i);
            order[0][2 * i + 1] = static_cast<unsigned char>(64 + i);
            order[1][2 * i] = static_cast<unsigned char>(32 + i);
            order[1][2 * i + 1] = static_cast<unsigned char>(96 + i);
        }
    }
};
alignas(64) static constexpr interleave_order INTERLEAVE_ORDER{};
#define INTERLEAVE INTERLEAVE_ORDER.order

#define VECTOR_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt,bmi")))

VECTOR_TARGET static inline __mmask64 first_codes(size_t m) {
    return m >= 64 ? ~__mmask64{0} : (__mmask64{1} << m) - 1;
}

// Byte k of a table of 256, for each of the 64 codes of v.
VECTOR_TARGET static inline __m512i look_up(const __m512i part[4], __m512i v) {
    const __m512i low = _mm512_permutex2var_epi8(part[0], v, part[1]);
    const __m512i high = _mm512_permutex2var_epi8(part[2], v, part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

// Squeezes the non-zero bytes of v together and stores them at out.
VECTOR_TARGET static inline unsigned char *put_bytes(unsigned char *out, __m512i v) {
    const __mmask64 keep = _mm512_test_epi8_mask(v, v);
    const size_t count = static_cast<size_t>(_mm_popcnt_u64(keep));
    _mm512_mask_storeu_epi8(out, first_codes(count), _mm512_maskz_compress_epi8(keep, v));
    return out + count;
}

VECTOR_TARGET size_t decode_run_vector(const unsigned char *in, size_t n, unsigned char *out,
                                       const vector_tables *tables, const run_words *words,
                                       size_t *written) {
    __m512i first[4], second[4];
    for (int q = 0; q < 4; q++) {
        first[q] = _mm512_loadu_si512(tables->first + 64 * q);
        second[q] = _mm512_loadu_si512(tables->second + 64 * q);
    }
    const __m512i order_low = _mm512_load_si512(INTERLEAVE[0]);
    const __m512i order_high = _mm512_load_si512(INTERLEAVE[1]);
    const __m512i fe = _mm512_set1_epi8(static_cast<char>(0xFE));
    const __m512i fc = _mm512_set1_epi8(static_cast<char>(0xFC));

    unsigned char *o = out;
    size_t done = 0;
    while (done < n) {
        size_t m = n - done < 64 ? n - done : 64;
        __mmask64 valid = first_codes(m);
        const __m512i v = _mm512_maskz_loadu_epi8(valid, in + done);
        // 0xFC and 0xFD are the codes with arguments: stop before the first.
        const __mmask64 stop = _mm512_mask_cmpeq_epi8_mask(valid, _mm512_and_si512(v, fe), fc);
        if (stop != 0) {
            m = _tzcnt_u64(stop);
            valid = first_codes(m);
        }
        if (m > 0) {
            const __m512i a = _mm512_maskz_mov_epi8(valid, look_up(first, v));
            const __m512i b = _mm512_maskz_mov_epi8(valid, look_up(second, v));
            o = put_bytes(o, _mm512_permutex2var_epi8(a, order_low, b));
            o = put_bytes(o, _mm512_permutex2var_epi8(a, order_high, b));
            done += m;
        }
        if (stop == 0) {
            continue;
        }
        // The same handling as the scalar loop's, written out here: one
        // function shared by both loops measured 25-30% slower in process.
        const unsigned char *p = in + done;
        const size_t left = n - done;
        if (p[0] == 0xFC && left > 2) {
            *o++ = '\n'; // its two argument bytes are skipped unread
            done += 3;
        } else if (p[0] == 0xFD && left > 1 && p[1] != 0x01) {
            const word_entry &word = words->by_argument[p[1]];
            memcpy(o, word.bytes, sizeof word.bytes);
            o += word.length;
            done += 2;
        } else if (p[0] == 0xFD && left > 3) {
            const bool named = p[3] == 0x05; // the name form 0xFD 0x01 x f
            const word_entry &word = named ? words->name : words->by_argument[0x01];
            memcpy(o, word.bytes, sizeof word.bytes);
            o += word.length;
            done += named ? 4 : 2;
        } else {
            break; // a code for the byte-at-a-time path
        }
    }
    *written = static_cast<size_t>(o - out);
    return done;
}

#else

size_t decode_run_vector(const unsigned char *, size_t, unsigned char *, const vector_tables *,
                         const run_words *, size_t *written) {
    *written = 0; // never called: vector_decoder_available() is false here
    return 0;
}

#endif
