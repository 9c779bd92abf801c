// What the companions say about a file they read (a script, a pointer
// list): an error or a warning at a line and column, and text quoted from
// the file in a form that is always safe to print.
#ifndef DADIVUROREZUD_COMMON_MESSAGES_H
#define DADIVUROREZUD_COMMON_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An error or a warning at a line and column of a file (from 1), or about
// the file as a whole (line 0).
struct file_message {
    size_t line, column;
    bool error;
    std::string text;
};

// The messages about a file that are printed: the MOST_MESSAGES errors and
// the MOST_MESSAGES warnings with the lowest line and column, kept as they
// arise, so that a script with millions of faults costs neither the time
// nor the memory to hold them all; and exact counts of every one.
constexpr size_t MOST_MESSAGES = 100;
class kept_messages {
  public:
    void add(const file_message &m);
    // Counts errors that are known never to be printed (each comes after
    // MOST_MESSAGES others), without their text.
    void count_unkept_errors(size_t n) {
        error_count_ += n;
    }
    size_t errors() const {
        return error_count_;
    }
    size_t warnings() const {
        return warning_count_;
    }
    // Those kept, by line, then column, then the order they arose in.
    std::vector<file_message> sorted() const;

  private:
    struct entry {
        file_message m;
        size_t order;
    };
    // Heaps whose top is the greatest entry kept: the one to drop first.
    std::vector<entry> errors_, warnings_;
    size_t error_count_ = 0, warning_count_ = 0, order_ = 0;
};

// A count and its word, for a message: "1 byte", "3 bytes".
std::string counted(uint64_t n, const char *word);

// At most this many characters of a file's text are quoted in a message.
constexpr size_t QUOTED_MOST = 40;

// Text of a file, in single quotes, for a message: control characters and
// bytes that are not UTF-8 as \xHH, so that no escape sequence reaches the
// terminal and no zero byte cuts the message short; cut after QUOTED_MOST
// characters (an escape counts as one), with "..." after it.
std::string quoted(const char *text, size_t n);
inline std::string quoted(const std::string &text) {
    return quoted(text.data(), text.size());
}

// Prints a line on standard error, formatted as printf does: every
// companion's message goes out through here. On Windows the line is in the
// console's ANSI code page, with each character that the code page lacks
// written as U+XXXX, in a path as in quoted text, so that one line never
// mixes two encodings; elsewhere it is UTF-8, as it stands.
#if defined(__GNUC__) && !defined(_WIN32)
__attribute__((format(printf, 1, 2)))
#endif
void print_message(const char *format, ...);

#ifdef _WIN32
// A line of UTF-8 text in the ANSI code page, each character it lacks as
// U+XXXX: what print_message does to a line on Windows.
std::string in_ansi_code_page(const std::string &utf8);
#endif

// Prints a message about a file on standard error, as every companion does:
// "PROGRAM: FILE:LINE:COLUMN: error: TEXT", or "PROGRAM: FILE: warning: TEXT"
// without a line.
void print_file_message(const char *program, const std::string &file, const file_message &m);

#endif
