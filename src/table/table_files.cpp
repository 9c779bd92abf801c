#include "table_files.h"

#include "converter.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

// The I/O calls, each made again when a signal interrupts it, so that only
// a real failure ends the run. Opens, renames and removes take UTF-8 names
// on Windows (paths.cpp); reads and writes go through the converter's
// descriptor source and sink, which also wait out EAGAIN and short writes.
static bool sync_retrying(int fd) {
    int r;
    do {
#ifdef _WIN32
        r = _commit(fd);
#else
        r = fsync(fd);
#endif
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// On Linux a close interrupted by a signal has still closed the descriptor,
// so EINTR is not a failure here.
static bool close_file(int fd) {
    return close(fd) == 0 || errno == EINTR;
}

bool read_whole_file(const std::string &path, std::string &bytes, file_identity *id) {
    struct stat info;
    int fd = open_input(path.c_str(), &info);
    if (fd < 0) {
        return false;
    }
    id->device = static_cast<unsigned long long>(info.st_dev);
    id->index = static_cast<unsigned long long>(info.st_ino);
    bytes.clear();
    byte_source in = fd_source(fd);
    unsigned char buf[65536];
    ptrdiff_t got;
    while ((got = in.read(&in, buf, sizeof buf)) > 0) {
        bytes.append(reinterpret_cast<const char *>(buf), static_cast<size_t>(got));
    }
    int saved = errno;
    close(fd); // read-only: nothing can be lost in closing it
    errno = saved;
    return got == 0;
}

bool write_all(int fd, const std::string &bytes) {
    output_sink out = output_fd_sink(fd);
    return out.write(&out, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

#ifndef _WIN32
// Gives the new file the old one's owner and group, where the system allows:
// a user who may not give the file away may still keep its group, and one
// who may do neither keeps the file as their own. Then its mode, which the
// change of owner may have cut (set-user-ID bits).
static bool keep_owner_and_mode(int fd, const struct stat &old) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0 &&
        (errno != EPERM ||
         (fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM))) {
        return false;
    }
    return fchmod(fd, old.st_mode & 07777) == 0;
}
#endif

// Writes the file under a temporary name beside it and renames it into
// place, so that a failed run never leaves half a table behind, nor the
// temporary file. The old file's owner and mode go to the new one before
// the rename, so the table never shows with the wrong ones.
static bool write_atomically(const std::string &path, const std::string &bytes,
                             const struct stat *old) {
    std::string temp = path + ".tmp-" + std::to_string(getpid());
    // A new table gets the usual mode under the umask.
    int fd = open_path(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        return false;
    }
    // The first failure is the one reported.
    int failure = 0;
    if (!write_all(fd, bytes)) {
        failure = errno;
    }
#ifndef _WIN32
    if (failure == 0 && old != nullptr && !keep_owner_and_mode(fd, *old)) {
        failure = errno;
    }
#else
    (void)old;
#endif
    if (failure == 0 && !sync_retrying(fd)) {
        failure = errno;
    }
    const bool closed = close_file(fd);
    if (failure == 0 && !closed) {
        failure = errno;
    }
    if (failure == 0 && !rename_path(temp.c_str(), path.c_str())) {
        failure = errno;
    }
    if (failure != 0) {
        remove_path(temp.c_str());
        errno = failure;
        return false;
    }
    return true;
}

// A FIFO, a device or standard output: the bytes go straight in. Nothing
// there can be renamed over, and a reader may be waiting.
static bool write_straight(int fd, const std::string &bytes, bool close_after) {
    if (!write_all(fd, bytes)) {
        const int error = errno;
        if (close_after) {
            close(fd);
        }
        errno = error;
        return false;
    }
    return !close_after || close_file(fd);
}

#ifdef _WIN32

write_outcome write_table_file(const std::string &path, const std::string &bytes,
                               const std::string &input_path, const file_identity &) {
    if (path == "-") {
        // Standard output is a text stream here; the table is bytes.
        _setmode(1, _O_BINARY);
        return write_straight(1, bytes, false) ? WRITTEN : WRITE_FAILED;
    }
    if (same_file(input_path.c_str(), path.c_str())) {
        return SAME_AS_INPUT;
    }
    return write_atomically(path, bytes, nullptr) ? WRITTEN : WRITE_FAILED;
}

#else

// Follows symbolic links from `path` to the name of the file that they
// lead to, which may not exist yet. False with errno set when a link cannot
// be read or the links go round.
static bool follow_links(std::string &path) {
    for (int hops = 0; hops < 40; hops++) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            return errno == ENOENT; // a new file, made where the links lead
        }
        if (!S_ISLNK(info.st_mode)) {
            return true;
        }
        // A link's target is shorter than PATH_MAX, so it is never cut.
        std::string target(PATH_MAX, '\0');
        ssize_t n = readlink(path.c_str(), &target[0], target.size());
        if (n < 0) {
            return false;
        }
        target.resize(static_cast<size_t>(n));
        // A relative target is relative to the link's own folder.
        const size_t slash = path.rfind('/');
        if (target[0] != '/' && slash != std::string::npos) {
            target.insert(0, path, 0, slash + 1);
        }
        path = target;
    }
    errno = ELOOP;
    return false;
}

static bool same_as(const struct stat &info, const file_identity &id) {
    return static_cast<unsigned long long>(info.st_dev) == id.device &&
           static_cast<unsigned long long>(info.st_ino) == id.index;
}

write_outcome write_table_file(const std::string &path, const std::string &bytes,
                               const std::string &, const file_identity &input) {
    if (path == "-") {
        return write_straight(1, bytes, false) ? WRITTEN : WRITE_FAILED;
    }
    // What the name leads to, through any links: a FIFO or a device is
    // opened by the name as given, which the system resolves (a link such
    // as /dev/stdout leads to a descriptor's own file, which has no name to
    // put a temporary file beside).
    struct stat info;
    const bool exists = stat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        return WRITE_FAILED;
    }
    if (exists && same_as(info, input)) {
        return SAME_AS_INPUT;
    }
    if (exists && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return WRITE_FAILED;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        int fd = open_path(path.c_str(), O_WRONLY);
        if (fd < 0) {
            return WRITE_FAILED;
        }
        return write_straight(fd, bytes, true) ? WRITTEN : WRITE_FAILED;
    }
    // A regular file, or none yet: replaced or made where the links lead.
    std::string target = path;
    if (!follow_links(target)) {
        return WRITE_FAILED;
    }
    return write_atomically(target, bytes, exists ? &info : nullptr) ? WRITTEN : WRITE_FAILED;
}

#endif
