// The one way the companion programs write a file, so that no run ever
// harms the file it replaces. A regular file (or a name that does not exist
// yet) gets a temporary file beside it, `.PROGRAM-xxxxxxxx` with random
// letters, which takes the old
// file's mode, and its owner and group where the system allows, and is
// renamed over it only once every byte is written and synced; through
// symbolic links the file that they name is replaced, and the links stay.
// Standard output ("-"), a FIFO or a device gets the bytes written straight
// in. A run that fails, or that a signal or an exception ends (signals.h),
// removes its temporary files and leaves the old files whole.
#ifndef DADIVUROREZUD_COMMON_OUTPUT_FILE_H
#define DADIVUROREZUD_COMMON_OUTPUT_FILE_H

#include <cstddef>
#include <string>
#include <vector>

// What tells one file from another, so that an output is never a file
// being read: device and inode on Unix; on Windows the names are compared
// through the system (same_file), since it has no inode to keep.
struct file_identity {
    bool known;
    unsigned long long device;
    unsigned long long index;
    const char
        *path; // the name it was opened by (lives as long as the run); "-" for standard input
};

struct output_file {
    std::string name;   // as the user gave it; "-" is standard output
    std::string target; // the file that is replaced, at the end of any links
    std::string temp;   // the temporary file beside it, while it is open
    int fd = -1;
    bool straight = false;    // written straight in, with no temporary file
    bool close_after = false; // a descriptor of our own (not standard output)
    bool replaces = false;    // an old file is replaced: its mode and owner go on
    unsigned old_mode = 0;
    long long old_owner = 0, old_group = 0;
    bool read_only = false;     // it is read-only: refused, or with --force kept so
    bool owner_kept = true;     // the new file can keep the old one's owner (user's own, or root)
    std::string left_behind;    // a temporary file that could not be removed
    bool in_folder = false;     // the temporary file could not be made in the folder
    std::string forbidden_link; // a link in a shared folder that is not followed
    std::string warning;        // what the user should know once it is written
    int slot = -1;              // its place among the temporary files a signal removes
    bool settled = false;       // synced and closed; only the rename is left
};

enum output_outcome { OUTPUT_OPEN, OUTPUT_FAILED, OUTPUT_IS_INPUT };

// Looks at the output named `name` before anything is written: OUTPUT_IS_INPUT
// when it is one of `inputs` under any name, OUTPUT_FAILED with errno set
// when it cannot be looked at, and OUTPUT_OPEN otherwise (standard output, a
// name that does not exist yet, another file).
output_outcome check_output(const std::string &name, const std::vector<file_identity> &inputs);

// Whether two outputs, neither of them standard output, are one file: the
// same existing file under two names, or names whose links lead to one new
// file.
bool same_output(const char *a, const char *b);

// Opens the output named `name`. OUTPUT_IS_INPUT, with nothing made, when
// it is one of `inputs` under any name; OUTPUT_FAILED with errno set when
// it cannot be made (a folder is EISDIR). A regular file that the user may
// not write (read-only on Windows) is not replaced unless `force` is given:
// then it is, and keeps its mode.
output_outcome output_file_open(output_file *out, const std::string &name,
                                const std::vector<file_identity> &inputs, bool force = false);

// Why the output failed with `error`, for a message after the program's
// name: its name and the reason; for a read-only file, that --force
// replaces it; for a temporary file that could not be made, the folder.
std::string output_failure(const output_file *out, int error);

// Writes all the bytes; false with errno set.
bool output_file_write(output_file *out, const void *bytes, size_t n);

// Makes the written bytes safe without putting them in place: the old
// file's mode and owner, sync and close for a temporary file; close for a
// descriptor of our own. A program that writes two files settles both
// before it renames either. False with errno set, the temporary file
// removed and the old file whole.
bool output_file_settle(output_file *out);

// Puts the written bytes in place: settles them, if that is not done, and
// renames a temporary file over the old one. False with errno set, the
// temporary file removed and the old file whole.
bool output_file_commit(output_file *out);

// Gives up: closes the output and removes the temporary file. errno is
// kept, for the caller's message.
void output_file_abandon(output_file *out);

// The output's name in messages: "standard output" for "-".
const char *output_file_label(const output_file *out);

// The companions' lines on standard error about their output, after the
// program's name: why it failed with `error` (as output_failure says), and
// what the user should know once it is written, if anything.
void print_output_failure(const char *program, const output_file *out, int error);
void print_output_warning(const char *program, const output_file *out);

// Writes `n` bytes as the whole output named `name`: opened (and refused,
// with `refusal` after its name, when it is one of `inputs`), written and
// committed, with a line on standard error for what went wrong or what the
// user should know. False after any failure, the old file whole.
bool write_whole_output(const char *program, const std::string &name, const void *bytes, size_t n,
                        const std::vector<file_identity> &inputs, bool force, const char *refusal);

// Writes all the bytes to a descriptor, waiting out interruptions and
// short writes; false with errno set.
bool write_all(int fd, const void *bytes, size_t n);

#endif
