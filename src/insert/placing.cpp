#include "placing.h"

#include "messages.h"
#include "script_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {

uint64_t self_check_fault = UINT64_MAX;

// A group of blocks, first to last: one run, or runs that run on into the
// next through a last block that does not end with the end code.
struct group {
    size_t first, last;
};

// A group that moves: its new bytes, `size` of them at `at` in
// placing::moving_bytes, and where its runs start within them.
struct moving {
    group blocks;
    size_t at, size;
    std::vector<std::pair<uint32_t, uint32_t>> runs; // old start, offset in its bytes
    size_t line;                                     // its first script line
};

void say(placing &p, size_t line, const std::string &text) {
    p.result->say(line, 1, true, text);
}

std::vector<group> make_groups(const script_blocks &cut) {
    std::vector<group> groups;
    for (size_t b = 0; b < cut.blocks.size(); b++) {
        if (b == 0 || (cut.blocks[b].pointed && cut.blocks[b - 1].ends_with_end_code)) {
            groups.push_back({b, b});
        }
        groups.back().last = b;
    }
    return groups;
}

// Whether the script gives a block bytes other than its own.
bool changes(const placing &p, size_t b) {
    const block_text &t = p.texts[b];
    const script_block &block = p.cut.blocks[b];
    const uint64_t span = block.end - block.start;
    return t.present && !t.broken &&
           (t.size != span || memcmp(p.original + block.start, p.bytes.data() + t.at, span) != 0);
}

// Whether a changed block may take its new bytes in its own place.
bool fits_in_place(const placing &p, size_t b) {
    const script_block &block = p.cut.blocks[b];
    const uint64_t span = block.end - block.start, n = p.texts[b].size;
    return !block.cut && block.inner == 0 && (block.ends_with_end_code ? n <= span : n == span);
}

// Why a changed block does not fit its place, in words.
std::string unfit_text(const placing &p, size_t b) {
    const script_block &block = p.cut.blocks[b];
    const uint64_t span = block.end - block.start, n = p.texts[b].size;
    const std::string at = "the block at " + offset_text(block.start);
    if (block.cut) {
        return at + " holds a code that the image's end cuts short, so it stays as it is: "
                    "write it as the view does";
    }
    if (block.inner > 0) {
        const inner_pointer &w = block.first_inner;
        return at + " stays as it is: the pointer word at " + offset_text(w.word.at) +
               " points inside its code at " + offset_text(w.code);
    }
    if (block.ends_with_end_code) {
        return at + " is " + counted(n - span, "byte") + " over: its text takes " +
               std::to_string(n) + " bytes, the block has " + std::to_string(span);
    }
    const uint64_t off = n > span ? n - span : span - n;
    return at + " does not end with " + byte_tag(p.request.end_code) +
           ", so in place it keeps its " + std::to_string(span) + " bytes: its text takes " +
           std::to_string(n) + ", " + std::to_string(off) + (n > span ? " over" : " short");
}

// The taken words that point to `target`, the start of a run, which one
// word at least points to; in order of offset. Each pass over the groups
// asks in order of target, so a cursor into the words, which are in order
// of target, finds them.
std::pair<const pointer_word *, const pointer_word *> words_to(const placing &p, uint32_t target,
                                                               size_t *cursor) {
    const std::vector<pointer_word> &taken = p.request.finding->taken;
    size_t k = *cursor;
    while (taken[k].target < target) {
        k++;
    }
    *cursor = k;
    size_t end = k;
    while (end < taken.size() && taken[end].target == target) {
        end++;
    }
    return {taken.data() + k, taken.data() + end};
}

// Why a group that must move cannot, or "" when it can. `cursor` is that
// of words_to, for this pass.
std::string why_not_moved(const placing &p, const group &g, size_t *cursor) {
    const std::vector<script_block> &blocks = p.cut.blocks;
    for (size_t b = g.first; b <= g.last; b++) {
        if (blocks[b].cut) {
            return "a code of it, in the block at " + offset_text(blocks[b].start) +
                   ", is cut short by the image's end";
        }
        if (blocks[b].inner > 0) {
            const inner_pointer &w = blocks[b].first_inner;
            return "the pointer word at " + offset_text(w.word.at) + " points inside its code at " +
                   offset_text(w.code) + ", which a move would leave behind";
        }
    }
    if (!blocks[g.first].pointed) {
        return "no taken pointer word points to its start, " + offset_text(blocks[g.first].start) +
               ", so nothing would lead the game to it";
    }
    if (g.last + 1 == blocks.size() && !blocks[g.last].ends_with_end_code) {
        return "it is the region's last group, and it does not end with " +
               byte_tag(p.request.end_code);
    }
    if (p.request.free == nullptr) {
        return "no free space was named (--free START-END names some)";
    }
    for (size_t b = g.first; b <= g.last; b++) {
        if (!blocks[b].pointed) {
            continue;
        }
        const auto words = words_to(p, blocks[b].start, cursor);
        for (const pointer_word *w = words.first; w != words.second; w++) {
            if (w->alone) {
                const std::string at = offset_text(w->at);
                return "the pointer word at " + at + " to " + offset_text(w->target) +
                       " was taken alone, and such a word is not rewritten unless the list "
                       "confirms it: +" +
                       at + " in the pointer list if it is a pointer, -" + at + " if it is not";
            }
        }
    }
    return "";
}

// The script line where the group's text starts: its first block that the
// script has (a group that changes has one).
size_t first_line_of(const placing &p, const group &g) {
    size_t b = g.first;
    while (!p.texts[b].present) {
        b++;
    }
    return p.texts[b].first_line;
}

void mark_failed(placing &p, const group &g) {
    for (size_t b = g.first; b <= g.last; b++) {
        p.texts[b].failed = true;
    }
}

// Puts the changed blocks of a group that fits into their places; the rest
// of a shorter block is the end code.
void place_in_place(placing &p, const group &g) {
    unsigned char *image = p.image;
    for (size_t b = g.first; b <= g.last; b++) {
        if (!changes(p, b)) {
            continue;
        }
        const script_block &block = p.cut.blocks[b];
        const block_text &t = p.texts[b];
        memcpy(image + block.start, p.bytes.data() + t.at, t.size);
        const uint64_t room = block.end - block.start - t.size;
        memset(image + block.start + t.size, p.request.end_code, room);
        p.result->room += room;
        p.placed.push_back({b, image, p.size, block.start});
        p.in_place.push_back(b);
    }
}

// The new bytes of a group that moves: its blocks' new bytes one after
// another; a block that the script leaves out, or whose lines have an
// error, keeps its old bytes.
moving gather(placing &p, const group &g) {
    std::string &bytes = p.moving_bytes;
    moving m{g, bytes.size(), 0, {}, first_line_of(p, g)};
    for (size_t b = g.first; b <= g.last; b++) {
        const script_block &block = p.cut.blocks[b];
        const block_text &t = p.texts[b];
        if (b == g.first || block.pointed) {
            m.runs.emplace_back(block.start, static_cast<uint32_t>(bytes.size() - m.at));
        }
        if (t.present && !t.broken) {
            bytes.append(p.bytes, t.at, t.size);
        } else {
            bytes.append(reinterpret_cast<const char *>(p.original) + block.start,
                         block.end - block.start);
        }
    }
    m.size = bytes.size() - m.at;
    return m;
}

// The error for a block that does not fit its place, in a group that
// cannot move.
std::string cannot_move_text(const placing &p, const group &g, size_t b, const std::string &why) {
    const script_block &block = p.cut.blocks[b];
    std::string text = unfit_text(p, b);
    // A block that cannot change at all has said why.
    if (block.cut || block.inner > 0) {
        return text;
    }
    if (g.first == g.last) {
        return text + "; it cannot move: " + why;
    }
    return text + "; it moves only with the " + counted(g.last - g.first + 1, "block") + " from " +
           offset_text(p.cut.blocks[g.first].start) + " (line " +
           std::to_string(first_line_of(p, g)) + " on), which cannot move: " + why;
}

// Decides what becomes of each group: in place, to move, or an error.
std::vector<moving> sort_groups(placing &p) {
    std::vector<moving> moves;
    size_t cursor = 0;
    for (const group &g : make_groups(p.cut)) {
        size_t unfit = SIZE_MAX;
        for (size_t b = g.first; b <= g.last && unfit == SIZE_MAX; b++) {
            if (changes(p, b) && !fits_in_place(p, b)) {
                unfit = b;
            }
        }
        if (unfit == SIZE_MAX) {
            place_in_place(p, g);
            continue;
        }
        const std::string why = why_not_moved(p, g, &cursor);
        if (why.empty()) {
            moves.push_back(gather(p, g));
            continue;
        }
        mark_failed(p, g);
        for (size_t b = unfit; b <= g.last; b++) {
            if (changes(p, b) && !fits_in_place(p, b)) {
                say(p, p.texts[b].first_line, cannot_move_text(p, g, b, why));
            }
        }
    }
    return moves;
}

// The free ranges in address order, and what each has used.
struct free_space {
    std::vector<free_range> ranges;
    std::vector<uint64_t> used;
    uint64_t room(size_t r) const {
        return uint64_t{ranges[r].last} - ranges[r].first + 1 - used[r];
    }
};

// Words lie in the image, never past its end.
void write_word(unsigned char *image, uint32_t at, uint32_t value) {
    for (int k = 0; k < 4; k++) {
        image[at + static_cast<size_t>(k)] = static_cast<unsigned char>(value >> (8 * k));
    }
}

// Puts n bytes into the new image at `at`: into the image, and into the
// tail past its end, which grows with FF up to them.
void put_new(placing &p, uint64_t at, const char *bytes, size_t n) {
    std::string &tail = p.result->tail;
    const uint64_t end = at + n;
    if (end > p.size + tail.size()) {
        tail.resize(end - p.size, '\xFF');
    }
    const size_t head = at < p.size ? static_cast<size_t>(std::min<uint64_t>(n, p.size - at)) : 0;
    if (head > 0) {
        memcpy(p.image + at, bytes, head);
    }
    if (n > head) {
        memcpy(&tail[at + head - p.size], bytes + head, n - head);
    }
}

// Rewrites the words to each run of a group that moved to `offset`, and
// notes them in its row.
void rewrite_words(placing &p, const moving &m, uint32_t offset, moved_row &row, size_t *cursor) {
    for (const auto &run : m.runs) {
        const auto words = words_to(p, run.first, cursor);
        for (const pointer_word *w = words.first; w != words.second; w++) {
            const uint32_t value = CARTRIDGE_ADDRESS + offset + run.second;
            write_word(p.image, w->at, value);
            row.words.push_back(w->at);
            p.rewritten.emplace_back(w->at, value);
        }
    }
    std::sort(row.words.begin(), row.words.end());
}

// Notes the blocks of a group that moved, for the check of their codes
// among its bytes.
void note_blocks(placing &p, const moving &m) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(p.moving_bytes.data()) + m.at;
    uint64_t where = 0;
    for (size_t b = m.blocks.first; b <= m.blocks.last; b++) {
        const block_text &t = p.texts[b];
        const script_block &block = p.cut.blocks[b];
        if (t.present && !t.broken) {
            p.placed.push_back({b, bytes, m.size, where});
            where += t.size;
        } else {
            where += block.end - block.start;
        }
    }
}

// Places the groups that move, first fit, each stored once.
void place_moves(placing &p, std::vector<moving> &moves) {
    free_space space{*p.request.free, {}};
    std::sort(space.ranges.begin(), space.ranges.end(),
              [](const free_range &a, const free_range &b) { return a.first < b.first; });
    space.used.assign(space.ranges.size(), 0);
    insert_result &result = *p.result;
    // The bytes of each group placed, to the row that holds them; every
    // group's bytes are gathered, so the arena no longer moves.
    std::unordered_map<std::string_view, size_t> stored;
    stored.reserve(moves.size());
    size_t cursor = 0;
    for (moving &m : moves) {
        const std::string_view bytes(p.moving_bytes.data() + m.at, m.size);
        const uint32_t old_start = p.cut.blocks[m.blocks.first].start;
        moved_row row{old_start, p.cut.blocks[m.blocks.last].end - old_start,
                      0,         static_cast<uint32_t>(m.size),
                      {},        false,
                      0,         0};
        const auto same = stored.find(bytes);
        if (same != stored.end()) {
            const moved_row &first = result.moved[same->second];
            row.new_offset = first.new_offset;
            row.shared = true;
            row.same_as = first.old_offset;
            result.saved += m.size;
        } else {
            size_t r = 0;
            uint64_t largest = 0;
            for (; r < space.ranges.size() && space.room(r) < m.size; r++) {
                largest = std::max(largest, space.room(r));
            }
            if (r == space.ranges.size()) {
                mark_failed(p, m.blocks);
                say(p, m.line,
                    "the group at " + offset_text(old_start) + " must move and needs " +
                        counted(m.size, "byte") +
                        " of free space; the largest room left in the free ranges is " +
                        counted(largest, "byte"));
                continue;
            }
            row.new_offset = static_cast<uint32_t>(space.ranges[r].first + space.used[r]);
            space.used[r] += m.size;
            put_new(p, row.new_offset, bytes.data(), m.size);
            result.placed += m.size;
            note_blocks(p, m);
            p.new_places.push_back({row.new_offset, m.at, m.size});
            stored.emplace(bytes, result.moved.size());
        }
        for (size_t b = m.blocks.first; b <= m.blocks.last; b++) {
            p.moved_blocks.push_back(b);
        }
        rewrite_words(p, m, row.new_offset, row, &cursor);
        result.moved.push_back(row);
    }
    for (size_t r = 0; r < space.ranges.size(); r++) {
        result.free_left += space.room(r);
    }
    // A range past the image's end that nothing reached adds nothing.
    result.grew = result.tail.size();
}

} // namespace

std::vector<std::string> free_range_problems(const insert_request &request,
                                             const unsigned char *image, size_t size) {
    std::vector<std::string> problems;
    std::vector<free_range> ranges = *request.free;
    std::sort(ranges.begin(), ranges.end(),
              [](const free_range &a, const free_range &b) { return a.first < b.first; });
    const pointer_finding &f = *request.finding;
    const std::vector<pointer_word> &taken = f.taken;
    std::vector<uint32_t> words;
    for (const pointer_word &w : taken) {
        words.push_back(w.at);
    }
    std::sort(words.begin(), words.end());
    for (size_t k = 0; k < ranges.size(); k++) {
        const free_range &r = ranges[k];
        const std::string name = "free space " + offset_text(r.first) + "-" + offset_text(r.last);
        if (r.first < f.region_end && r.last >= request.start) {
            problems.push_back(name + " overlaps the message region, " +
                               offset_text(request.start) + "-" + offset_text(f.region_end - 1) +
                               " with its last code");
            continue;
        }
        if (k > 0 && r.first <= ranges[k - 1].last) {
            problems.push_back(name + " overlaps free space " + offset_text(ranges[k - 1].first) +
                               "-" + offset_text(ranges[k - 1].last));
            continue;
        }
        // The first word that ends past the range's start.
        const auto word =
            std::lower_bound(words.begin(), words.end(), r.first,
                             [](uint32_t at, uint32_t first) { return at + 4 <= first; });
        if (word != words.end() && *word <= r.last) {
            problems.push_back(name + " holds the pointer word at " + offset_text(*word) +
                               ", which is taken");
            continue;
        }
        if (uint64_t{r.last} >= size && f.lines->image_ends) {
            problems.push_back(name + " reaches past the image's end, at " +
                               offset_text(static_cast<uint32_t>(size)) +
                               ", but the image ends inside the message region, which growing "
                               "it would change");
            continue;
        }
        const uint64_t stop = std::min<uint64_t>(uint64_t{r.last} + 1, size);
        for (uint64_t at = r.first; at < stop; at++) {
            if (image[at] != image[r.first]) {
                problems.push_back(name + " holds other bytes at " +
                                   offset_text(static_cast<uint32_t>(at)) +
                                   ": free space must hold one repeated value, such as FF");
                break;
            }
        }
    }
    return problems;
}

void place_groups(placing &p) {
    // A group's new bytes are its blocks' new bytes or their old ones: room
    // for all of them, so that they are gathered without a copy.
    if (p.request.free != nullptr) {
        p.moving_bytes.reserve(p.bytes.size() + (p.request.finding->region_end - p.request.start));
    }
    std::vector<moving> moves = sort_groups(p);
    if (p.request.free != nullptr) {
        place_moves(p, moves);
    }
}

void set_new_image_fault(uint64_t offset) {
    self_check_fault = offset;
}

namespace {

// Checks the part of the new image that is the original's: every byte
// outside the spans that the placing may change.
std::string check_kept(const placing &p, std::vector<std::pair<uint64_t, uint64_t>> spans) {
    const unsigned char *image = p.image;
    spans.emplace_back(p.size, p.size);
    std::sort(spans.begin(), spans.end());
    uint64_t at = 0;
    for (const auto &span : spans) {
        const uint64_t to = std::min<uint64_t>(span.first, p.size);
        if (to > at && memcmp(image + at, p.original + at, to - at) != 0) {
            uint64_t k = at;
            while (image[k] == p.original[k]) {
                k++;
            }
            return "the byte at " + offset_text(static_cast<uint32_t>(k)) +
                   " changed, outside everything the script changes";
        }
        at = std::max(at, span.second);
    }
    return "";
}

// Whether the new image holds these n bytes at `at`: in the image, and in
// the tail past its end. It is asked only of places that the placing wrote,
// which the new image has.
bool holds(const placing &p, uint64_t at, const char *bytes, size_t n) {
    const std::string &tail = p.result->tail;
    // The part in the image, and the part in the tail; either may be none.
    const size_t head = at < p.size ? static_cast<size_t>(std::min<uint64_t>(n, p.size - at)) : 0;
    const uint64_t from = std::max<uint64_t>(at + head, p.size) - p.size;
    return memcmp(p.image + std::min<uint64_t>(at, p.size), bytes, head) == 0 &&
           memcmp(tail.data() + from, bytes + head, n - head) == 0;
}

uint32_t read_word(const unsigned char *image, uint32_t at) {
    uint32_t value = 0;
    for (int k = 3; k >= 0; k--) {
        value = value << 8 | image[at + static_cast<size_t>(k)];
    }
    return value;
}

} // namespace

std::string check_new_image(const placing &p) {
    unsigned char *image = p.image;
    std::string &tail = p.result->tail;
    if (self_check_fault < p.size) {
        image[self_check_fault] ^= 1;
    } else if (self_check_fault - p.size < tail.size()) {
        tail[self_check_fault - p.size] = static_cast<char>(tail[self_check_fault - p.size] ^ 1);
    }
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    // Every block changed in place holds its new bytes, and then the end code.
    for (size_t b : p.in_place) {
        const script_block &block = p.cut.blocks[b];
        const block_text &t = p.texts[b];
        spans.emplace_back(block.start, block.end);
        bool whole = holds(p, block.start, p.bytes.data() + t.at, t.size);
        for (uint64_t k = block.start + t.size; k < block.end; k++) {
            whole = whole && image[k] == p.request.end_code;
        }
        if (!whole) {
            return "the block at " + offset_text(block.start) + " does not hold its new text";
        }
    }
    // Every group that moved is whole where it was placed, and every
    // rewritten word leads to its run there.
    for (const new_place &place : p.new_places) {
        spans.emplace_back(place.offset, uint64_t{place.offset} + place.size);
        if (!holds(p, place.offset, p.moving_bytes.data() + place.at, place.size)) {
            return "the text moved to " + offset_text(place.offset) + " is not there";
        }
    }
    for (const auto &word : p.rewritten) {
        spans.emplace_back(word.first, uint64_t{word.first} + 4);
        if (read_word(image, word.first) != word.second) {
            char value[16];
            snprintf(value, sizeof value, "%08X", static_cast<unsigned>(word.second));
            return "the pointer word at " + offset_text(word.first) + " does not hold " + value;
        }
    }
    return check_kept(p, spans);
}
