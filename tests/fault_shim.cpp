// A preloaded library for the fault-injection tests: it counts the I/O
// calls that the programs make and makes the k-th call of one kind fail.
// Only the tests load it (LD_PRELOAD); the shipped programs know nothing of
// it. Set by the test, read here:
//   FAULT_CALL    open, read, lseek, write, fsync, close, rename, iconv_open,
//                 fstat, poll, stat, lstat, readlink, fchmod, fchown, mmap
//                 faccessat or remove
//                 (of a file); or new, an allocation by operator new made
//                 once the program has made a file (O_CREAT), which fails
//                 with std::bad_alloc (with FAULT_ERRNO 1, std::length_error,
//                 as a string grown too long does); or two of them,
//                 comma-separated
//   FAULT_AT      which call of that kind fails, from 1; 0 fails none; "k+"
//                 fails call k and every later one of that kind
//   FAULT_ERRNO   the error it fails with; 0 makes a read or write short
//                 (half the bytes asked for) instead of failing it, -1
//                 makes a write take nothing (it returns 0), and -2 makes a
//                 write take all but the last byte; -4 makes mmap map the
//                 file and then cut the file short, as another program might
// With two calls, FAULT_AT and FAULT_ERRNO are comma-separated too; the
// same kind may be named twice, to fail two of its calls in two ways.
//   FAULT_SIGNAL  a signal that the failing call raises (kill) instead of
//                 failing; the call is then made as usual, if the program
//                 lives on
//   FAULT_COUNTS  a file that gets each kind's count when the program ends,
//                 and then the numbers of the close calls on descriptors
//                 opened for reading only ("read-only-closes 2 5")
// Calls on descriptors that the program did not open through open() (the
// coverage runtime's files, say) are neither counted nor failed; standard
// input, output and error are counted.

// The shim defines read, poll and readlink itself, which the fortified
// headers would define inline too.
#undef _FORTIFY_SOURCE

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <new>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum kind {
    OPEN,
    READ,
    LSEEK,
    WRITE,
    FSYNC,
    CLOSE,
    RENAME,
    ICONV_OPEN,
    FSTAT,
    POLL,
    STAT,
    LSTAT,
    READLINK,
    FCHMOD,
    FCHOWN,
    MMAP,
    FACCESSAT,
    REMOVE,
    NEW,
    KINDS
};
const char *const NAMES[KINDS] = {"open",  "read",      "lseek",      "write",  "fsync",
                                  "close", "rename",    "iconv_open", "fstat",  "poll",
                                  "stat",  "lstat",     "readlink",   "fchmod", "fchown",
                                  "mmap",  "faccessat", "remove",     "new"};

struct settings {
    long at[KINDS] = {};     // which call of each kind fails; 0: none
    bool onward[KINDS] = {}; // and every later one too
    int error[KINDS] = {};   // and with what
    long at2[KINDS] = {};    // a second call of that kind that fails
    int error2[KINDS] = {};  // and with what
    const char *counts_file = nullptr;
    long counts[KINDS] = {};
    bool tracked[4096] = {true, true, true};
    bool read_only[4096] = {true}; // standard input is read
    // Plain characters, not a std::string: the list is read after the
    // static objects may have been destroyed.
    char read_only_closes[4096] = {};
    int signal = 0;
    bool made_a_file = false; // an open with O_CREAT has succeeded
} config;

template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The n-th comma-separated field of an environment variable.
std::string field(const char *name, int n) {
    const char *value = getenv(name);
    std::string s = value != nullptr ? value : "";
    for (; n > 0; n--) {
        size_t comma = s.find(',');
        s = comma == std::string::npos ? "" : s.substr(comma + 1);
    }
    return s.substr(0, s.find(','));
}

__attribute__((constructor)) void start() {
    for (int n = 0; n < 2; n++) {
        const std::string call = field("FAULT_CALL", n);
        for (int k = 0; k < KINDS; k++) {
            if (call == NAMES[k]) {
                const std::string at = field("FAULT_AT", n);
                const int error = atoi(field("FAULT_ERRNO", n).c_str());
                if (config.at[k] != 0) {
                    config.at2[k] = atol(at.c_str());
                    config.error2[k] = error;
                    continue;
                }
                config.at[k] = atol(at.c_str());
                config.onward[k] = !at.empty() && at.back() == '+';
                config.error[k] = error;
            }
        }
    }
    config.counts_file = getenv("FAULT_COUNTS");
    const char *sig = getenv("FAULT_SIGNAL");
    config.signal = sig != nullptr ? atoi(sig) : 0;
}

__attribute__((destructor)) void finish() {
    config.at[NEW] = 0; // the shim's own strings below
    if (config.counts_file == nullptr) {
        return;
    }
    std::string text;
    for (int k = 0; k < KINDS; k++) {
        text += std::string(NAMES[k]) + " " + std::to_string(config.counts[k]) + "\n";
    }
    text += std::string("read-only-closes") + config.read_only_closes + "\n";
    int fd = real<int (*)(const char *, int, ...)>("open")(config.counts_file,
                                                           O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        ssize_t ignored =
            real<ssize_t (*)(int, const void *, size_t)>("write")(fd, text.data(), text.size());
        (void)ignored;
        real<int (*)(int)>("close")(fd);
    }
}

bool tracked(int fd) {
    return fd >= 0 && fd < 4096 && config.tracked[fd];
}

// Counts a call of this kind; true when it is the one to fail. Its error
// is then in config.error[k], and in errno unless it is 0 or -1.
bool fails(kind k) {
    config.counts[k]++;
    if (config.at2[k] != 0 && config.counts[k] == config.at2[k]) {
        config.error[k] = config.error2[k];
        if (config.error[k] > 0) {
            errno = config.error[k];
        }
        return true;
    }
    if (config.at[k] == 0 || config.counts[k] < config.at[k] ||
        (config.counts[k] > config.at[k] && !config.onward[k])) {
        return false;
    }
    if (config.signal != 0) {
        kill(getpid(), config.signal);
        return false;
    }
    if (config.error[k] > 0) {
        errno = config.error[k];
    }
    return true;
}

bool ends_with(const char *s, const char *tail) {
    size_t n = strlen(s), m = strlen(tail);
    return n >= m && strcmp(s + n - m, tail) == 0;
}

int do_open(const char *real_name, const char *path, int flags, mode_t mode) {
    auto next = real<int (*)(const char *, int, ...)>(real_name);
    if (ends_with(path, ".gcda")) {
        return next(path, flags, mode);
    }
    if (fails(OPEN) && config.error[OPEN] > 0) {
        return -1;
    }
    int fd = next(path, flags, mode);
    config.made_a_file = config.made_a_file || (fd >= 0 && (flags & O_CREAT) != 0);
    if (fd >= 0 && fd < 4096) {
        config.tracked[fd] = true;
        config.read_only[fd] = (flags & O_ACCMODE) == O_RDONLY;
    }
    return fd;
}

off_t do_lseek(const char *real_name, int fd, off_t offset, int whence) {
    auto next = real<off_t (*)(int, off_t, int)>(real_name);
    if (tracked(fd) && fails(LSEEK) && config.error[LSEEK] > 0) {
        return -1;
    }
    return next(fd, offset, whence);
}

} // namespace

// Allocations go to the real operator new (the sanitizer's, in its runs),
// except the one that fails.
void *operator new(size_t n) {
    if (config.at[NEW] != 0 && config.made_a_file && fails(NEW)) {
        if (config.error[NEW] == 1) {
            config.at[NEW] = 0; // its message is a string too
            throw std::length_error("basic_string::_M_create");
        }
        throw std::bad_alloc();
    }
    return real<void *(*)(size_t)>("_Znwm")(n);
}

extern "C" {

int open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return do_open("open", path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return do_open("open64", path, flags, mode);
}

ssize_t read(int fd, void *buf, size_t n) {
    auto next = real<ssize_t (*)(int, void *, size_t)>("read");
    if (tracked(fd) && fails(READ)) {
        if (config.error[READ] <= 0) {
            return next(fd, buf, n > 1 ? n / 2 : n);
        }
        return -1;
    }
    return next(fd, buf, n);
}

ssize_t write(int fd, const void *buf, size_t n) {
    auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    if (tracked(fd) && fails(WRITE)) {
        if (config.error[WRITE] == 0) {
            return next(fd, buf, n > 1 ? n / 2 : n);
        }
        if (config.error[WRITE] == -2) {
            return next(fd, buf, n > 1 ? n - 1 : n);
        }
        return config.error[WRITE] < 0 ? 0 : -1;
    }
    return next(fd, buf, n);
}

off_t lseek(int fd, off_t offset, int whence) {
    return do_lseek("lseek", fd, offset, whence);
}

off_t lseek64(int fd, off_t offset, int whence) {
    return do_lseek("lseek64", fd, offset, whence);
}

int fsync(int fd) {
    if (tracked(fd) && fails(FSYNC) && config.error[FSYNC] > 0) {
        return -1;
    }
    return real<int (*)(int)>("fsync")(fd);
}

// As on Linux, a close that fails has still released the descriptor.
int close(int fd) {
    bool was_tracked = tracked(fd);
    int r = real<int (*)(int)>("close")(fd);
    if (was_tracked) {
        config.tracked[fd] = fd <= 2;
        const size_t used = strlen(config.read_only_closes);
        if (config.read_only[fd] && used + 24 < sizeof config.read_only_closes) {
            snprintf(config.read_only_closes + used, sizeof config.read_only_closes - used, " %ld",
                     config.counts[CLOSE] + 1);
        }
        if (fails(CLOSE) && config.error[CLOSE] > 0) {
            return -1;
        }
    }
    return r;
}

int remove(const char *path) {
    if (!ends_with(path, ".gcda") && fails(REMOVE) && config.error[REMOVE] > 0) {
        return -1;
    }
    return real<int (*)(const char *)>("remove")(path);
}

int rename(const char *from, const char *to) {
    if (fails(RENAME) && config.error[RENAME] > 0) {
        return -1;
    }
    return real<int (*)(const char *, const char *)>("rename")(from, to);
}

iconv_t iconv_open(const char *to, const char *from) {
    if (fails(ICONV_OPEN) && config.error[ICONV_OPEN] > 0) {
        return reinterpret_cast<iconv_t>(-1);
    }
    return real<iconv_t (*)(const char *, const char *)>("iconv_open")(to, from);
}

int fstat(int fd, struct stat *info) {
    if (tracked(fd) && fails(FSTAT) && config.error[FSTAT] > 0) {
        return -1;
    }
    return real<int (*)(int, struct stat *)>("fstat")(fd, info);
}

int poll(struct pollfd *fds, nfds_t n, int timeout) {
    if (fails(POLL) && config.error[POLL] > 0) {
        return -1;
    }
    return real<int (*)(struct pollfd *, nfds_t, int)>("poll")(fds, n, timeout);
}

int stat(const char *path, struct stat *info) {
    if (!ends_with(path, ".gcda") && fails(STAT) && config.error[STAT] > 0) {
        return -1;
    }
    return real<int (*)(const char *, struct stat *)>("stat")(path, info);
}

int lstat(const char *path, struct stat *info) {
    if (fails(LSTAT) && config.error[LSTAT] > 0) {
        return -1;
    }
    return real<int (*)(const char *, struct stat *)>("lstat")(path, info);
}

ssize_t readlink(const char *path, char *buf, size_t n) {
    if (fails(READLINK) && config.error[READLINK] > 0) {
        return -1;
    }
    return real<ssize_t (*)(const char *, char *, size_t)>("readlink")(path, buf, n);
}

int fchmod(int fd, mode_t mode) {
    if (tracked(fd) && fails(FCHMOD) && config.error[FCHMOD] > 0) {
        return -1;
    }
    return real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

void *do_mmap(const char *real_name, void *addr, size_t n, int prot, int flags, int fd,
              off_t offset) {
    auto next = real<void *(*)(void *, size_t, int, int, int, off_t)>(real_name);
    if (!tracked(fd) || !fails(MMAP) || config.error[MMAP] == 0) {
        return next(addr, n, prot, flags, fd, offset);
    }
    if (config.error[MMAP] > 0) {
        return MAP_FAILED;
    }
    // Mapped, then cut short by someone else: the pages are gone.
    void *pages = next(addr, n, prot, flags, fd, offset);
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length =
        real<ssize_t (*)(const char *, char *, size_t)>("readlink")(link, path, sizeof path - 1);
    if (length > 0) {
        path[length] = '\0';
        if (truncate(path, 0) != 0) {
            return pages; // the test will see that nothing was cut
        }
    }
    return pages;
}

extern "C" void *mmap(void *addr, size_t n, int prot, int flags, int fd, off_t offset) {
    return do_mmap("mmap", addr, n, prot, flags, fd, offset);
}

extern "C" void *mmap64(void *addr, size_t n, int prot, int flags, int fd, off_t offset) {
    return do_mmap("mmap64", addr, n, prot, flags, fd, offset);
}

int faccessat(int dirfd, const char *path, int mode, int flags) {
    if (fails(FACCESSAT) && config.error[FACCESSAT] > 0) {
        return -1;
    }
    return real<int (*)(int, const char *, int, int)>("faccessat")(dirfd, path, mode, flags);
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (tracked(fd) && fails(FCHOWN) && config.error[FCHOWN] > 0) {
        return -1;
    }
    return real<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

} // extern "C"
