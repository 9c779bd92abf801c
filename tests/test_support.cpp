/*
 * Builds test images and tables and runs the decoder over them. decode hands decode_once to
 * rig::on_both_paths. decode_once serves the image in one of three ways: from a temp_file opened
 * directly, through a pipe from cat, or from a rig::memory_image that cannot seek and gives five
 * bytes per read. It then decodes start to end. The other helpers build plain strings that tests
 * pass in.
 */
#include "test_support.h"

#include "decoder_rig.h"

#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace testing_support {

temp_file::temp_file(const std::string &bytes, const std::string &name) {
    // mkdtemp rewrites the six X in place, so the template must be a writable array, fresh for
    // each object.
    char templ[] = "/tmp/dadivurorezud-test-XXXXXX";
    if (mkdtemp(templ) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir = templ;
    path = dir + "/" + name;
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        fclose(f) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

temp_file::~temp_file() {
    // The file goes first, since rmdir fails on a folder that still holds it.
    unlink(path.c_str());
    rmdir(dir.c_str());
}

std::string decode(const std::string &image, const std::string &table, unsigned char letter,
                   uint32_t start, uint32_t end, source from) {
    return rig::on_both_paths([&] { return decode_once(image, table, letter, start, end, from); });
}

std::string decode_once(const std::string &image, const std::string &table, unsigned char letter,
                        uint32_t start, uint32_t end, source from) {
    if (from == source::trickle) {
        rig::memory_image memory;
        memory.data = image;
        memory.can_seek = false;
        memory.chunk = 5;
        return rig::decode(memory, table, letter, start, end);
    }
    temp_file file(image);
    FILE *pipe = nullptr;
    int fd;
    if (from == source::pipe) {
        // The image is read through cat, so the descriptor is a pipe that cannot seek.
        pipe = popen(("cat " + file.path).c_str(), "r");
        fd = pipe != nullptr ? fileno(pipe) : -1;
    } else {
        fd = open(file.path.c_str(), O_RDONLY);
    }
    if (fd < 0) {
        throw std::runtime_error("cannot open the image");
    }
    std::string text = rig::decoder_rig(table, letter, fd_source(fd)).decode(start, end);
    if (pipe != nullptr) {
        pclose(pipe); // the writer ends on the closed pipe
    } else {
        close(fd);
    }
    return text;
}

std::string image_with(size_t size, uint32_t at, const std::string &codes) {
    std::string image(size, '\0');
    // Codes that would run past size are dropped: size 4, at 3 and codes "AB" keep only 'A' at
    // offset 3.
    for (size_t i = 0; i < codes.size() && at + i < size; i++) {
        image[at + i] = codes[i];
    }
    return image;
}

std::string distinct_table() {
    std::string table;
    for (unsigned k = 0; k < 256; k++) {
        table += static_cast<char>('A' + k / 26);
        table += static_cast<char>('a' + k % 26);
    }
    return table;
}

std::string word_to(uint32_t target) {
    // For target 0x10 the value is 0x08000010, stored low byte first as 10 00 00 08.
    const uint32_t value = 0x08000000 + target;
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

std::string letters_table() {
    std::string table(512, '\0');
    for (int c = 'A'; c <= 'Z'; c++) {
        table[2 * c] = static_cast<char>(c);
    }
    table[2 * 0x20] = ' ';
    return table;
}

std::string random_bytes(std::mt19937 &rng, size_t n) {
    std::string s(n, '\0');
    for (auto &c : s) {
        c = static_cast<char>(rng() & 0xFF);
    }
    return s;
}

} // namespace testing_support
