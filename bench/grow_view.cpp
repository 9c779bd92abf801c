// Makes the view of an image into the script of a translation that moves
// text: every block of every group that can move grows by a third (a
// character of the table, as a translator would type it, at the start of
// its first line), and groups that cannot
// move keep their text. Which can move is what the insert says: the script
// is inserted in process with the free range, and the blocks it names are
// given back their text, until it names none.
// usage: grow_view IMAGE VIEW TABLE FREE_START FREE_END OUT
#include "converter.h"
#include "encoding.h"
#include "insert.h"
#include "pointer_words.h"
#include "script_format.h"
#include "script_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static std::string read_all(const char *path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The view with the growing blocks grown; first_lines gets the script line
// of each block's first line.
static std::string grown(const std::string &view, const script_blocks &cut,
                         const std::vector<bool> &grow, const std::string &character,
                         std::vector<size_t> &first_lines) {
    std::string out;
    first_lines.assign(cut.blocks.size(), 0);
    size_t b = 0, number = 0, at = 0;
    while (at < view.size()) {
        size_t end = view.find('\n', at);
        end = end == std::string::npos ? view.size() : end + 1;
        std::string line = view.substr(at, end - at);
        at = end;
        number++;
        const size_t tab = line.find('\t');
        uint32_t offset;
        if (line[0] != '#' && tab != std::string::npos && tab > 0 &&
            parse_offset(line.data(), tab, &offset)) {
            while (b < cut.blocks.size() && cut.blocks[b].start < offset) {
                b++;
            }
            if (b < cut.blocks.size() && cut.blocks[b].start == offset) {
                first_lines[b] = number;
                if (grow[b]) {
                    const size_t length = cut.blocks[b].end - cut.blocks[b].start;
                    std::string more;
                    for (size_t k = 0; k < (length + 2) / 3; k++) {
                        more += character;
                    }
                    line.insert(tab + 1, more);
                }
            }
        }
        out += line;
    }
    return out;
}

int main(int argc, char **argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: grow_view IMAGE VIEW TABLE FREE_START FREE_END OUT\n");
        return 2;
    }
    if (!encoding_ready()) {
        fprintf(stderr, "grow_view: no converter for code page 932\n");
        return 1;
    }
    const std::string image = read_all(argv[1]), view = read_all(argv[2]),
                      table_bytes = read_all(argv[3]);
    unsigned char table[CHAR_TABLE_ENTRIES][3] = {};
    for (size_t i = 0; i < CHAR_TABLE_BYTES && i < table_bytes.size(); i++) {
        table[i / 2][i % 2] = static_cast<unsigned char>(table_bytes[i]);
    }
    const std::vector<free_range> free = {{static_cast<uint32_t>(strtoul(argv[4], nullptr, 16)),
                                           static_cast<uint32_t>(strtoul(argv[5], nullptr, 16))}};
    const auto *bytes = reinterpret_cast<const unsigned char *>(image.data());
    pointer_finding finding;
    find_pointers({bytes, image.size(), MESSAGE_START, MESSAGE_END, 0xFF, nullptr}, &finding);
    script_layout layout;
    start_layout(image.size(), MESSAGE_START, MESSAGE_END, finding.taken, &layout, finding.lines);
    script_blocks cut;
    cut_blocks(bytes, &layout, 0xFF, &cut);
    // The first code shown as a character that is no blank; a tag if none.
    script_characters characters;
    make_script_characters(table, &characters);
    std::string character = "{41}";
    for (size_t c = 0; c < 0xFA; c++) {
        if (!characters.text[c].empty() && !characters.blank[c]) {
            character = characters.text[c];
            break;
        }
    }
    std::vector<bool> grow(cut.blocks.size(), true);
    std::vector<size_t> first_lines;
    std::string script;
    for (int round = 0; round < 20; round++) {
        script = grown(view, cut, grow, character, first_lines);
        insert_result result;
        std::string copy = image;
        insert_script(
            insert_request{table, "velquor.tbl", 0xFF, MESSAGE_START, MESSAGE_END, &finding, &free},
            bytes, reinterpret_cast<unsigned char *>(&copy[0]), copy.size(), script.data(),
            script.size(), &result);
        if (result.errors == 0) {
            size_t growing = static_cast<size_t>(std::count(grow.begin(), grow.end(), true));
            fprintf(stderr, "grow_view: %zu of %zu blocks grow; %zu groups move, %llu bytes\n",
                    growing, grow.size(), result.moved.size(),
                    static_cast<unsigned long long>(result.placed));
            std::ofstream(argv[6], std::ios::binary) << script;
            return 0;
        }
        // Each message is on a block's line: that block keeps its text.
        for (const insert_message &m : result.messages) {
            const auto after = std::upper_bound(first_lines.begin(), first_lines.end(), m.line);
            if (after != first_lines.begin()) {
                grow[static_cast<size_t>(after - first_lines.begin()) - 1] = false;
            }
        }
    }
    fprintf(stderr, "grow_view: the insert still names blocks after 20 rounds\n");
    return 1;
}
