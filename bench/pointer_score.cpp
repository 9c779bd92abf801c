// Scores the pointer finder against the words that make_cartridge planted:
// how many it takes, how many of those were not planted (false words), and
// its precision and recall. Recall counts the words the rule can see:
// every planted word but the unaligned ones, which only a list can take.
// usage: pointer_score IMAGE PLANTED_LIST
#include "converter.h"
#include "input_file.h"
#include "pointer_list.h"
#include "pointer_words.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

static std::string read_all(const char *path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return file ? bytes.str() : std::string();
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: pointer_score IMAGE PLANTED_LIST\n");
        return 2;
    }
    std::string image = read_all(argv[1]);
    const std::string text = read_all(argv[2]);
    pointer_list planted;
    read_pointer_list(text.data(), text.size(), &planted);
    if (image.empty() || planted.errors != 0) {
        fprintf(stderr, "pointer_score: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    if (image.size() > CARTRIDGE_WINDOW) {
        image.resize(CARTRIDGE_WINDOW);
    }
    pointer_finding finding;
    find_pointers({reinterpret_cast<const unsigned char *>(image.data()), image.size(),
                   MESSAGE_START, MESSAGE_END, 0xFF, nullptr},
                  &finding);
    std::set<uint32_t> words;
    size_t visible = 0;
    for (const pointer_list_entry &e : planted.entries) {
        words.insert(e.at);
        visible += e.at % 4 == 0 ? 1 : 0;
    }
    size_t right = 0, wrong = 0;
    for (const pointer_word &w : finding.taken) {
        (words.count(w.at) != 0 ? right : wrong)++;
    }
    const double precision = finding.taken.empty() ? 1 : double(right) / finding.taken.size();
    const double recall = visible == 0 ? 1 : double(right) / visible;
    printf("%s: %zu planted (%zu the rule can see), %zu taken (%zu in tables, %zu alone), %zu "
           "not taken; %zu taken that were not planted, %.2f per 1000 planted; precision "
           "%.5f, recall %.5f of the words the rule can see\n",
           argv[1], planted.entries.size(), visible, finding.taken.size(), finding.counts.in_tables,
           finding.counts.alone, finding.counts.not_taken, wrong,
           1000.0 * double(wrong) / double(planted.entries.size()), precision, recall);
    return 0;
}
