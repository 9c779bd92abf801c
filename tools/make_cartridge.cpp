// Writes a synthetic cartridge shaped like a real game's, and the list of
// the pointer words it planted in the form that --pointers reads, so that
// the view and the insert can be tried and timed on a whole cartridge of
// code, graphics and compressed data without any real game data.
//
// usage: make_cartridge [--seed N] [--size MIB] IMAGE LIST
#include "cartridge.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>

namespace {

const char USAGE[] = "usage: make_cartridge [--seed N] [--size MIB] IMAGE LIST\n";

bool write_file(const char *path, const std::string &bytes) {
    FILE *f = fopen(path, "wb");
    if (f == nullptr) {
        fprintf(stderr, "make_cartridge: %s: %s\n", path, strerror(errno));
        return false;
    }
    const bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (fclose(f) != 0 || !written) {
        fprintf(stderr, "make_cartridge: %s: %s\n", path, strerror(errno));
        return false;
    }
    return true;
}

bool number(const char *text, unsigned long *value) {
    char *end;
    errno = 0;
    *value = strtoul(text, &end, 10);
    return *text != '\0' && *end == '\0' && errno == 0;
}

} // namespace

int main(int argc, char **argv) {
    static const option options[] = {{"seed", required_argument, nullptr, 's'},
                                     {"size", required_argument, nullptr, 'z'},
                                     {nullptr, 0, nullptr, 0}};
    unsigned long seed = 1, mib = 16;
    int c;
    while ((c = getopt_long(argc, argv, "", options, nullptr)) != -1) {
        if ((c == 's' && number(optarg, &seed)) ||
            (c == 'z' && number(optarg, &mib) && mib >= cartridge::SMALLEST >> 20 &&
             mib <= cartridge::LARGEST >> 20)) {
            continue;
        }
        fprintf(stderr, "make_cartridge: the size is 8 to 32 MiB, the seed a number\n%s", USAGE);
        return 2;
    }
    if (argc - optind != 2) {
        fputs(USAGE, stderr);
        return 2;
    }
    const cartridge::made made =
        cartridge::make(static_cast<uint32_t>(seed), static_cast<uint64_t>(mib) << 20);
    if (!write_file(argv[optind], made.image) ||
        !write_file(argv[optind + 1], cartridge::planted_list(made))) {
        return 1;
    }
    printf(
        "%s: %lu MiB, %zu messages (%zu reached only by reading on), %zu pointer words planted\n",
        argv[optind], mib, made.messages, made.unpointed, made.words.size());
    return 0;
}
