// Reading the companions' input files: a text read whole, an image read up
// to the cartridge window, and a character table read as the converter
// reads it. "-" names standard input, read in binary on every platform.
#ifndef DADIVUROREZUD_COMMON_INPUT_FILE_H
#define DADIVUROREZUD_COMMON_INPUT_FILE_H

#include "output_file.h"

#include <cstdint>
#include <string>

#include "converter.h"

// The part of an image that a Game Boy Advance sees at 0x08000000: the
// companions read no byte past it.
constexpr uint64_t CARTRIDGE_WINDOW = 32 * 1024 * 1024;

// Bytes in memory as a byte source, for the converter's own readers.
struct memory_bytes {
    const unsigned char *data;
    uint64_t size;
    uint64_t pos; // the source's own offset
};
byte_source memory_source(memory_bytes *bytes);

// The name of an input in messages: "(standard input)" for "-".
const char *input_label(const char *path);

// The bytes of an input in memory. A regular file is mapped, privately: the
// pages come straight from the system's cache, with no copy and few page
// faults, and a change that the program makes to them (the insert puts its
// text into the image in place) stays its own. Anything else, or a file that
// cannot be mapped, is read.
class input_bytes {
  public:
    input_bytes() = default;
    ~input_bytes();
    input_bytes(const input_bytes &) = delete;
    input_bytes &operator=(const input_bytes &) = delete;
    const unsigned char *data() const {
        return mapped_ != nullptr ? mapped_ : reinterpret_cast<const unsigned char *>(read_.data());
    }
    // The bytes are the program's own (a private mapping or a copy), so the
    // insert may change them in place.
    unsigned char *data() {
        return const_cast<unsigned char *>(static_cast<const input_bytes *>(this)->data());
    }
    size_t size() const {
        return size_;
    }
    std::string text() const {
        return std::string(reinterpret_cast<const char *>(data()), size_);
    }
    // Asks read_input to keep the bytes as they were read beside the ones
    // the program may change: a second mapping of a mapped file, which
    // shares its pages and costs no copy, else a copy.
    void keep_original() {
        keep_original_ = true;
    }
    // Those bytes, once read with keep_original().
    const unsigned char *original() const {
        return original_map_ != nullptr
                   ? original_map_
                   : reinterpret_cast<const unsigned char *>(original_copy_.data());
    }

  private:
    friend bool read_input_up_to(const char *path, input_bytes &bytes, file_identity *id,
                                 uint64_t most, uint64_t limit);
    std::string read_;
    unsigned char *mapped_ = nullptr;
    size_t size_ = 0;
    bool keep_original_ = false;
    unsigned char *original_map_ = nullptr;
    std::string original_copy_;
};

// Reads at most `most` bytes of a file (all of it by default), standard
// input from where it stands; false with
// errno set when it cannot be opened or read (a folder counts as a file
// that cannot be read). *id tells the file from others; it keeps `path`,
// which must outlive it.
bool read_input(const char *path, input_bytes &bytes, file_identity *id,
                uint64_t most = UINT64_MAX);

// Reads the whole of an input that may hold at most `limit` bytes: false
// with errno EFBIG when it holds more, having read no more than limit + 1
// bytes of it (none of a file whose size tells).
bool read_whole_input(const char *path, input_bytes &bytes, file_identity *id, uint64_t limit);

// A character table, loaded into state->char_table as the converter loads
// it: missing bytes count as zero, bytes after 512 are not used.
struct table_file {
    uint64_t size;   // bytes in the file, as far as it was read (up to 513)
    bool size_known; // `size` is the file's whole size (a regular file)
    file_identity id;
};
bool load_table_file(const char *path, converter_state *state, table_file *table);

// Reads a table's bytes as load_table_file does, at most 513 of them, and
// says how long the file is; false with errno set.
bool read_table_bytes(const char *path, std::string *bytes, table_file *table);

// Why a table could not be loaded, for the line "PROGRAM: TEXT": its name
// and the system's reason, and for velquor.tbl missing from the current
// folder, how to name another one.
std::string table_failure(const char *path, int error);

// The warning for a table that is not 512 bytes long, or "" for one that is.
std::string table_size_warning(const char *path, const table_file &table);

#endif
