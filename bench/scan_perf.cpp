// Times the pointer finder alone, in process: the pass over the image that
// finds the words pointing into the message region and judges them, which the view and the
// insert make before their first line. Prints the best of N runs, the time
// per image byte, and the words found, for the image as it is and for the
// image repeated to the whole cartridge window (32 MiB), the most the
// programs ever scan.
// usage: scan_perf IMAGE [RUNS]
#include "converter.h"
#include "input_file.h"
#include "pointer_words.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

static void time_scan(const char *what, const std::string &image, int runs) {
    double best = 1e30;
    size_t found = 0;
    for (int i = 0; i < runs; i++) {
        auto t0 = std::chrono::steady_clock::now();
        pointer_finding finding;
        find_pointers({reinterpret_cast<const unsigned char *>(image.data()), image.size(),
                       MESSAGE_START, MESSAGE_END, 0xFF, nullptr},
                      &finding);
        auto t1 = std::chrono::steady_clock::now();
        found = finding.taken.size();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    printf("%s: %.3f ms, %.3f ns per image byte, %zu pointer words taken (best of %d)\n", what,
           best * 1e3, best * 1e9 / static_cast<double>(image.size()), found, runs);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: scan_perf IMAGE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? atoi(argv[2]) : 50;
    std::ifstream file(argv[1], std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string image = bytes.str();
    if (!file || image.empty()) {
        fprintf(stderr, "scan_perf: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string window;
    while (window.size() < CARTRIDGE_WINDOW) {
        window += image;
    }
    window.resize(CARTRIDGE_WINDOW);
    const std::string name = argv[1];
    time_scan(name.c_str(), image, runs);
    time_scan((name + ", repeated to 32 MiB").c_str(), window, runs);
    return 0;
}
