// The table program's files: the text table read whole, and the binary
// table written so that a failed run harms nothing.
#ifndef DADIVUROREZUD_TABLE_FILES_H
#define DADIVUROREZUD_TABLE_FILES_H

#include <string>

// What tells one file from another: device and inode on Unix. On Windows
// the names are compared through the system instead (same_file).
struct file_identity {
    unsigned long long device;
    unsigned long long index;
};

// Reads a whole file; false with errno set when it cannot be opened or read
// (a folder counts as a file that cannot be read).
bool read_whole_file(const std::string &path, std::string &bytes, file_identity *id);

enum write_outcome { WRITTEN, WRITE_FAILED, SAME_AS_INPUT };

// Writes the table to `path`: "-" is standard output. A regular file, or a
// new one, is replaced whole: the bytes go to a temporary file beside it,
// which takes the old file's mode (and owner and group, where the system
// allows), and is renamed over it; through a symbolic link, the file that
// the link names is replaced and the link stays. Anything else that can be
// written, a FIFO or a device, gets the bytes written straight to it. When
// the output is the file `input` (read from `input_path`), nothing is
// written. WRITE_FAILED leaves errno set and the old file as it was.
write_outcome write_table_file(const std::string &path, const std::string &bytes,
                               const std::string &input_path, const file_identity &input);

// Writes all the bytes to a descriptor; false with errno set.
bool write_all(int fd, const std::string &bytes);

#endif
