// Writes a fuzzer's seed corpus into a folder, one file per seed: the
// decoder's, or with "table" the table program's, or with "script" the
// script view's, or with "edit" the insert of edited scripts'.
// usage: make_seeds DIR [table|script|edit]
#include "fuzz_check.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    const std::string kind = argc == 3 ? argv[2] : "";
    if (argc < 2 || argc > 3 ||
        (argc == 3 && kind != "table" && kind != "script" && kind != "edit")) {
        fprintf(stderr, "usage: make_seeds DIR [table|script|edit]\n");
        return 2;
    }
    int n = 0;
    const std::vector<std::string> seeds = kind == "table"    ? table_fuzz_seeds()
                                           : kind == "script" ? script_fuzz_seeds()
                                           : kind == "edit"   ? edit_fuzz_seeds()
                                                              : fuzz_seeds();
    for (const std::string &seed : seeds) {
        std::string path = std::string(argv[1]) + "/seed-" + std::to_string(n++);
        FILE *f = fopen(path.c_str(), "wb");
        if (f == nullptr || fwrite(seed.data(), 1, seed.size(), f) != seed.size() ||
            fclose(f) != 0) {
            perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
