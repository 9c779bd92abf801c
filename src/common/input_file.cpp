#include "input_file.h"

#include "converter.h"
#include "messages.h"
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

static ptrdiff_t memory_read(byte_source *source, unsigned char *buf, size_t n) {
    auto *m = static_cast<memory_bytes *>(source->context);
    const uint64_t left = m->pos < m->size ? m->size - m->pos : 0;
    const size_t take = n < left ? n : static_cast<size_t>(left);
    if (take == 0) {
        return 0;
    }
    memcpy(buf, m->data + m->pos, take);
    m->pos += take;
    return static_cast<ptrdiff_t>(take);
}

static bool memory_seek(byte_source *source, uint64_t offset) {
    static_cast<memory_bytes *>(source->context)->pos = offset;
    return true;
}

byte_source memory_source(memory_bytes *bytes) {
    return byte_source{-1, bytes, memory_read, memory_seek};
}

const char *input_label(const char *path) {
    return strcmp(path, "-") == 0 ? "(standard input)" : path;
}

// Opens an input; -1 with errno set. Standard input is taken as it is, in
// binary on Windows, where it starts as a text stream.
static int open_named(const char *path, struct stat *info) {
    if (strcmp(path, "-") != 0) {
        return open_input(path, info);
    }
#ifdef _WIN32
    _setmode(0, _O_BINARY);
#endif
    if (fstat(0, info) != 0) {
        return -1;
    }
    return 0;
}

// What tells the file from others: its device and inode; on Windows its
// name, which the system compares (standard input has none).
static file_identity identity(const struct stat &info, const char *path) {
#ifdef _WIN32
    (void)info;
    return file_identity{strcmp(path, "-") != 0, 0, 0, path};
#else
    return file_identity{true, static_cast<unsigned long long>(info.st_dev),
                         static_cast<unsigned long long>(info.st_ino), path};
#endif
}

static void close_named(int fd) {
    if (fd != 0) {
        const int error = errno;
        close(fd); // read-only: nothing can be lost in closing it
        errno = error;
    }
}

// Reads on until the end, `most` bytes, or an error; false on an error.
// What was reserved for the bytes is filled first, so that a file whose
// size is known is read with no copy (the last read, of one byte, meets its
// end); beyond that the bytes grow a chunk at a time.
static bool read_into(int fd, std::string &bytes, uint64_t most) {
    byte_source in = fd_source(fd);
    constexpr size_t CHUNK = 1 << 20;
    for (;;) {
        const size_t have = bytes.size();
        if (have >= most) {
            return true;
        }
        size_t want = bytes.capacity() > have ? bytes.capacity() - have : CHUNK;
        want = std::min<uint64_t>({want, CHUNK, most - have});
        bytes.resize(have + want);
        const ptrdiff_t got = in.read(&in, reinterpret_cast<unsigned char *>(&bytes[have]), want);
        bytes.resize(have + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got <= 0) {
            return got == 0;
        }
    }
}

input_bytes::~input_bytes() {
#ifndef _WIN32
    if (mapped_ != nullptr) {
        munmap(mapped_, size_);
    }
    if (original_map_ != nullptr) {
        munmap(original_map_, size_);
    }
#endif
}

#ifndef _WIN32
// Maps the first `size` bytes of a regular file privately; nullptr when the
// system will not. A read of a page that the file no longer has (it was cut
// short meanwhile) raises SIGBUS, which the signal handling turns
// into a message and a failed run.
static unsigned char *map_file(int fd, size_t size) {
    void *pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (pages == MAP_FAILED) {
        return nullptr;
    }
    catch_ending_signals();
    return static_cast<unsigned char *>(pages);
}
#endif

// Where reading starts: standard input is read from where it stands (a
// shell may have read a part of it already), any other file from its
// start. False with errno set when the position cannot be told.
static bool reading_starts(int fd, const struct stat &info, uint64_t *start) {
    *start = 0;
    if (fd != 0 || !S_ISREG(info.st_mode)) {
        return true;
    }
#ifdef _WIN32
    const long long at = _lseeki64(fd, 0, SEEK_CUR);
#else
    const off_t at = lseek(fd, 0, SEEK_CUR);
#endif
    if (at < 0) {
        return false;
    }
    *start = static_cast<uint64_t>(at);
    return true;
}

// read_input and read_whole_input in one; input_bytes is its friend.
bool read_input_up_to(const char *path, input_bytes &bytes, file_identity *id, uint64_t most,
                      uint64_t limit) {
    struct stat info;
    const int fd = open_named(path, &info);
    if (fd < 0) {
        return false;
    }
    *id = identity(info, path);
    uint64_t start;
    if (!reading_starts(fd, info, &start)) {
        close_named(fd);
        return false;
    }
    const uint64_t whole = S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > start
                               ? static_cast<uint64_t>(info.st_size) - start
                               : 0;
    // A file known to be too large is not read at all.
    if (whole > limit) {
        close_named(fd);
        errno = EFBIG;
        return false;
    }
    const uint64_t size = std::min(whole, most);
#ifndef _WIN32
    // Mapping pays for itself on files of megabytes; smaller ones are read,
    // and so is standard input that a part of has been read already.
    constexpr uint64_t MAPPED_FROM = 1 << 20;
    bytes.mapped_ =
        size >= MAPPED_FROM && start == 0 ? map_file(fd, static_cast<size_t>(size)) : nullptr;
    if (bytes.mapped_ != nullptr) {
        bytes.size_ = static_cast<size_t>(size);
        // A second private mapping keeps the original: a change to the
        // first copies only the pages it touches.
        if (bytes.keep_original_) {
            bytes.original_map_ = map_file(fd, bytes.size_);
            if (bytes.original_map_ == nullptr) {
                bytes.original_copy_.assign(reinterpret_cast<const char *>(bytes.mapped_),
                                            bytes.size_);
            }
        }
        close_named(fd);
        return true;
    }
#endif
    bytes.read_.clear();
    bytes.read_.reserve(static_cast<size_t>(size + 1));
    // One byte past the limit tells a stream that holds more.
    bool read = read_into(fd, bytes.read_, std::min(most, limit == UINT64_MAX ? limit : limit + 1));
    if (read && bytes.read_.size() > limit) {
        bytes.read_.clear();
        errno = EFBIG;
        read = false;
    }
    bytes.size_ = bytes.read_.size();
    if (bytes.keep_original_) {
        bytes.original_copy_ = bytes.read_;
    }
    close_named(fd);
    return read;
}

bool read_input(const char *path, input_bytes &bytes, file_identity *id, uint64_t most) {
    return read_input_up_to(path, bytes, id, most, UINT64_MAX);
}

bool read_whole_input(const char *path, input_bytes &bytes, file_identity *id, uint64_t limit) {
    return read_input_up_to(path, bytes, id, UINT64_MAX, limit);
}

bool read_table_bytes(const char *path, std::string *bytes, table_file *table) {
    struct stat info;
    const int fd = open_named(path, &info);
    if (fd < 0) {
        return false;
    }
    table->id = identity(info, path);
    // One byte more than the table, to tell a longer file, and no more: a
    // pipe that is held open must not keep the run waiting, and an endless
    // one must not fill the memory.
    const bool read = read_into(fd, *bytes, CHAR_TABLE_BYTES + 1);
    close_named(fd);
    if (!read) {
        return false;
    }
    table->size_known = S_ISREG(info.st_mode);
    table->size = table->size_known ? static_cast<uint64_t>(info.st_size) : bytes->size();
    return true;
}

bool load_table_file(const char *path, converter_state *state, table_file *table) {
    std::string bytes;
    if (!read_table_bytes(path, &bytes, table)) {
        return false;
    }
    // The converter's own loading, so that the table means what it means
    // to the converter.
    memory_bytes memory{reinterpret_cast<const unsigned char *>(bytes.data()),
                        bytes.size() < CHAR_TABLE_BYTES ? bytes.size() : CHAR_TABLE_BYTES, 0};
    state->table = memory_source(&memory);
    const bool loaded = load_char_table(state);
    state->table = byte_source{};
    return loaded;
}

std::string table_failure(const char *path, int error) {
    std::string text = std::string(input_label(path)) + ": " + strerror(error);
    if (error == ENOENT && strcmp(path, TABLE_FILE_NAME) == 0) {
        text += " (the table is read from the current folder unless -t TABLE names another)";
    }
    return text;
}

std::string table_size_warning(const char *path, const table_file &table) {
    const std::string name = input_label(path);
    if (table.size < CHAR_TABLE_BYTES) {
        return name + ": " + counted(table.size, "byte") +
               ", not 512; the missing bytes count as zero";
    }
    if (table.size == CHAR_TABLE_BYTES) {
        return "";
    }
    std::string size = "more than 512 bytes";
    if (table.size_known) {
        size = std::to_string(table.size) + " bytes";
    }
    return name + ": " + size +
           ", not 512; only the first 512 are used. Is it a text table? Those are built into a "
           "binary one with dadivurorezud-table build";
}
