#include "output_file.h"

#include "converter.h"
#include "messages.h"
#include "signals.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

// The I/O calls, each made again when a signal interrupts it, so that only
// a real failure ends the run. Opens, renames and removes take UTF-8 names
// on Windows (paths.cpp); writes go through the converter's descriptor sink,
// which also waits out EAGAIN and short writes.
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

bool write_all(int fd, const void *bytes, size_t n) {
    output_sink out = output_fd_sink(fd);
    return out.write(&out, static_cast<const unsigned char *>(bytes), n);
}

// A temporary file is always in a slot: both are set together.
static void forget_temp(output_file *out) {
    let_go_temporary(out->slot);
    out->slot = -1;
    out->temp.clear();
}

// Removes the temporary file, keeping errno for the caller's message. One
// that cannot be removed is named in that message, for the user to remove.
static void remove_temp(output_file *out) {
    const int error = errno;
    if (!out->temp.empty()) {
        if (!remove_path(out->temp.c_str()) && errno != ENOENT) {
            out->left_behind = out->temp;
        }
        forget_temp(out);
    }
    errno = error;
}

// What ends a folder's name in a path.
#ifdef _WIN32
static const char FOLDER_SEPARATORS[] = "/\\";
#else
static const char FOLDER_SEPARATORS[] = "/";
#endif

// The folder part of a path, up to and with its last separator; "" for a
// name in the current folder.
static std::string folder_of(const std::string &path) {
    const size_t slash = path.find_last_of(FOLDER_SEPARATORS);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Random letters for a temporary file's name: a file left by a run that
// was killed, or made by someone else, is then met only by chance, and
// never opened (O_EXCL); another name is tried.
static std::string random_letters(size_t n) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::string text(n, ' ');
    for (char &c : text) {
        c = letters[source() % (sizeof letters - 1)];
    }
    return text;
}

// Makes the temporary file beside `out->target`: a short name, whatever
// the length of the target's, that shows whose it is (".PROGRAM-xxxxxxxx").
// A new file gets the usual mode under the umask.
static bool open_temp(output_file *out) {
    catch_ending_signals();
    const std::string folder = folder_of(out->target);
    for (int tries = 0; tries < 100; tries++) {
        out->temp = folder + "." + running_program() + "-" + random_letters(8);
        out->slot = hold_temporary(out->temp.c_str());
        out->fd = open_path(out->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (out->fd >= 0) {
            return true;
        }
        const int error = errno;
        forget_temp(out);
        errno = error;
        if (error != EEXIST) {
            break;
        }
    }
    // The folder, not the file, refuses a new file.
    out->in_folder = errno == EACCES || errno == EPERM || errno == EROFS;
    return false;
}

// Why the output failed, as output_failure says, without what was left.
static std::string output_failure_reason(const output_file *out, int error) {
    const std::string name = output_file_label(out);
    if (out->read_only && out->owner_kept) {
        return name + ": is read-only, so it is not replaced; --force replaces it, and keeps it "
                      "read-only";
    }
    if (out->read_only) {
        // Only its owner, or root, may give a file to another user: the new
        // file is the user's own, with the old mode, which lets them write it.
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", out->old_mode & 07777);
        return name + ": is read-only to you, and another user's, so it is not replaced; " +
               "--force replaces it with a file of your own, with its mode (" + mode +
               "), which you may change (only its owner or root can keep it theirs)";
    }
    if (!out->forbidden_link.empty()) {
        std::string through;
        if (out->forbidden_link != out->name) {
            through = "leads through " + out->forbidden_link + ", ";
        }
        return name + ": " + through +
               "a symbolic link in a sticky folder that anyone may write, which belongs neither "
               "to you nor to the folder's owner, so it is not followed (the system's rule for "
               "such links, fs.protected_symlinks)";
    }
    if (out->in_folder) {
        std::string folder = folder_of(out->target);
        if (folder.empty()) {
            folder = ".";
        }
        return folder.c_str() + std::string(": ") + strerror(error) + " (the new " + name +
               " is written in this folder first, then renamed into place)";
    }
    return name + ": " + strerror(error);
}

std::string output_failure(const output_file *out, int error) {
    std::string text = output_failure_reason(out, error);
    if (!out->left_behind.empty()) {
        text += "; the temporary file " + out->left_behind + " could not be removed: remove it";
    }
    return text;
}

bool output_file_write(output_file *out, const void *bytes, size_t n) {
    return write_all(out->fd, bytes, n);
}

const char *output_file_label(const output_file *out) {
    return out->name == "-" ? "standard output" : out->name.c_str();
}

void print_output_failure(const char *program, const output_file *out, int error) {
    print_message("%s: %s\n", program, output_failure(out, error).c_str());
}

void print_output_warning(const char *program, const output_file *out) {
    if (!out->warning.empty()) {
        print_message("%s: warning: %s\n", program, out->warning.c_str());
    }
}

bool write_whole_output(const char *program, const std::string &name, const void *bytes, size_t n,
                        const std::vector<file_identity> &inputs, bool force, const char *refusal) {
    output_file out;
    const output_outcome opened = output_file_open(&out, name, inputs, force);
    // The programs look before the work (check_output): only a file swapped
    // in meanwhile gets here, which no test can time.
    // GCOVR_EXCL_START
    if (opened == OUTPUT_IS_INPUT) {
        print_message("%s: %s: %s\n", program, name.c_str(), refusal);
        return false;
    }
    // GCOVR_EXCL_STOP
    if (opened == OUTPUT_FAILED || !output_file_write(&out, bytes, n)) {
        output_file_abandon(&out);
        print_output_failure(program, &out, errno);
        return false;
    }
    if (!output_file_commit(&out)) {
        print_output_failure(program, &out, errno);
        return false;
    }
    print_output_warning(program, &out);
    return true;
}

void output_file_abandon(output_file *out) {
    const int error = errno;
    if (out->fd >= 0 && (out->close_after || !out->temp.empty())) {
        close(out->fd); // given up: nothing in it is kept
    }
    out->fd = -1;
    remove_temp(out);
    errno = error;
}

#ifndef _WIN32
// Gives the new file the old one's owner and group, where the system allows:
// a user who may not give the file away may still keep its group, and one
// who may do neither keeps the file as their own. Then its mode, which the
// change of owner may have cut (set-user-ID bits).
static bool keep_owner_and_mode(const output_file *out) {
    const auto owner = static_cast<uid_t>(out->old_owner);
    const auto group = static_cast<gid_t>(out->old_group);
    if (fchown(out->fd, owner, group) != 0 &&
        (errno != EPERM ||
         (fchown(out->fd, static_cast<uid_t>(-1), group) != 0 && errno != EPERM))) {
        return false;
    }
    return fchmod(out->fd, out->old_mode & 07777) == 0;
}
#endif

bool output_file_settle(output_file *out) {
    if (out->settled) {
        return true;
    }
    if (out->straight) {
        const bool closed = !out->close_after || close_file(out->fd);
        out->fd = -1;
        out->settled = closed;
        return closed;
    }
    // The first failure is the one reported.
    int failure = 0;
#ifndef _WIN32
    if (out->replaces && !keep_owner_and_mode(out)) {
        failure = errno;
    }
#endif
    if (failure == 0 && !sync_retrying(out->fd)) {
        failure = errno;
    }
    const bool closed = close_file(out->fd);
    out->fd = -1;
    if (failure == 0 && !closed) {
        failure = errno;
    }
    if (failure != 0) {
        errno = failure;
        remove_temp(out);
        return false;
    }
    out->settled = true;
    return true;
}

// Renames the temporary file over the file it replaces; false with errno
// set. On Windows a read-only file replaced with --force is made writable
// for the rename, and the new one read-only after it.
static bool rename_into_place(const output_file *out) {
#ifdef _WIN32
    const char *target = out->target.c_str();
    return (!out->read_only || set_read_only(target, false)) &&
           rename_path(out->temp.c_str(), target) &&
           (!out->read_only || set_read_only(target, true));
#else
    return rename_path(out->temp.c_str(), out->target.c_str());
#endif
}

bool output_file_commit(output_file *out) {
    if (!output_file_settle(out)) {
        return false;
    }
    if (out->straight) {
        return true;
    }
    if (!rename_into_place(out)) {
        remove_temp(out);
        return false;
    }
    forget_temp(out);
    return true;
}

#ifdef _WIN32

output_outcome check_output(const std::string &name, const std::vector<file_identity> &inputs) {
    for (const file_identity &input : inputs) {
        if (name != "-" && input.known && same_file(input.path, name.c_str())) {
            return OUTPUT_IS_INPUT;
        }
    }
    return OUTPUT_OPEN;
}

output_outcome output_file_open(output_file *out, const std::string &name,
                                const std::vector<file_identity> &inputs, bool force) {
    *out = output_file{};
    out->name = name;
    if (name == "-") {
        // Standard output is a text stream here; the programs write bytes,
        // and their own line ends.
        _setmode(1, _O_BINARY);
        out->fd = 1;
        out->straight = true;
        return OUTPUT_OPEN;
    }
    if (check_output(name, inputs) == OUTPUT_IS_INPUT) {
        return OUTPUT_IS_INPUT;
    }
    out->target = name;
    out->read_only = is_read_only(name.c_str());
    if (out->read_only && !force) {
        errno = EACCES;
        return OUTPUT_FAILED;
    }
    return open_temp(out) ? OUTPUT_OPEN : OUTPUT_FAILED;
}

bool same_output(const char *a, const char *b) {
    return same_file(a, b) || same_place(a, b);
}

#else

// Judges the link `path`, whose own status is `link`, by the system's rule
// for links in shared folders (Linux's fs.protected_symlinks): in a sticky
// folder that anyone may write, such as /tmp, a link is followed only by
// its owner or when the folder's owner owns it. Otherwise another user
// could lead the run to replace a file of their choosing. The writer
// follows links itself, so the system never applies the rule for it.
// *forbidden says; false with errno set when the folder cannot be looked at.
static bool judge_link(const std::string &path, const struct stat &link, bool *forbidden) {
    std::string folder = folder_of(path);
    if (folder.empty()) {
        folder = ".";
    }
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        return false;
    }
    const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    *forbidden = shared && link.st_uid != geteuid() && link.st_uid != info.st_uid;
    return true;
}

// Follows symbolic links from `path` to the name of the file that they
// lead to, which may not exist yet. False with errno set when a link cannot
// be read or the links go round; a link that the rule above forbids is
// EACCES, with its name in *forbidden.
static bool follow_links(std::string &path, std::string *forbidden) {
    for (int hops = 0; hops < 40; hops++) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            return errno == ENOENT; // a new file, made where the links lead
        }
        if (!S_ISLNK(info.st_mode)) {
            return true;
        }
        bool refused = false;
        if (!judge_link(path, info, &refused)) {
            return false;
        }
        if (refused) {
            *forbidden = path;
            errno = EACCES;
            return false;
        }
        // A link's target is shorter than PATH_MAX, so it is never cut.
        std::string target(PATH_MAX, '\0');
        ssize_t n = readlink(path.c_str(), &target[0], target.size());
        if (n < 0) {
            return false;
        }
        target.resize(static_cast<size_t>(n));
        // A relative target is relative to the link's own folder.
        if (target[0] != '/') {
            target.insert(0, folder_of(path));
        }
        path = target;
    }
    errno = ELOOP;
    return false;
}

static bool is_one_of(const struct stat &info, const std::vector<file_identity> &inputs) {
    for (const file_identity &input : inputs) {
        if (static_cast<unsigned long long>(info.st_dev) == input.device &&
            static_cast<unsigned long long>(info.st_ino) == input.index) {
            return true;
        }
    }
    return false;
}

// Where a name leads: through its links, in its folder as the system
// resolves that (so that "./x", "d/../x" and "/here/x" are one place). A
// folder that cannot be resolved is taken as written.
static std::string place_of(const char *name) {
    std::string path = name, forbidden;
    follow_links(path, &forbidden); // a link that cannot be followed leads where its name is
    std::string folder = folder_of(path);
    const std::string base = path.substr(folder.size());
    if (folder.empty()) {
        folder = ".";
    }
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr) {
        return path;
    }
    return std::string(resolved) + "/" + base;
}

bool same_output(const char *a, const char *b) {
    struct stat x, y;
    if (stat(a, &x) == 0 && stat(b, &y) == 0) {
        const file_identity of_b{true, static_cast<unsigned long long>(y.st_dev),
                                 static_cast<unsigned long long>(y.st_ino), b};
        return is_one_of(x, {of_b});
    }
    return place_of(a) == place_of(b);
}

output_outcome check_output(const std::string &name, const std::vector<file_identity> &inputs) {
    struct stat info;
    if (name == "-") {
        // Standard output may be a file being read too ("1<>image"): it is
        // written straight in, so it would be harmed as it is read.
        if (fstat(1, &info) != 0) {
            return errno == EBADF ? OUTPUT_OPEN : OUTPUT_FAILED;
        }
        return S_ISREG(info.st_mode) && is_one_of(info, inputs) ? OUTPUT_IS_INPUT : OUTPUT_OPEN;
    }
    if (stat(name.c_str(), &info) != 0) {
        return errno == ENOENT ? OUTPUT_OPEN : OUTPUT_FAILED;
    }
    return is_one_of(info, inputs) ? OUTPUT_IS_INPUT : OUTPUT_OPEN;
}

output_outcome output_file_open(output_file *out, const std::string &name,
                                const std::vector<file_identity> &inputs, bool force) {
    *out = output_file{};
    out->name = name;
    if (name == "-") {
        out->fd = 1;
        out->straight = true;
        return OUTPUT_OPEN;
    }
    // What the name leads to, through any links: a FIFO or a device is
    // opened by the name as given, which the system resolves (a link such
    // as /dev/stdout leads to a descriptor's own file, which has no name to
    // put a temporary file beside).
    struct stat info;
    const bool exists = stat(name.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        return OUTPUT_FAILED;
    }
    // Every program looks before the work (check_output): only a file
    // swapped in meanwhile is found here, which no test can time.
    // GCOVR_EXCL_START
    if (exists && is_one_of(info, inputs)) {
        return OUTPUT_IS_INPUT;
    }
    // GCOVR_EXCL_STOP
    if (exists && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return OUTPUT_FAILED;
    }
    if (exists && !S_ISREG(info.st_mode)) {
        out->fd = open_path(name.c_str(), O_WRONLY);
        out->straight = true;
        out->close_after = true;
        return out->fd >= 0 ? OUTPUT_OPEN : OUTPUT_FAILED;
    }
    // A regular file, or none yet: replaced or made where the links lead.
    out->target = name;
    if (!follow_links(out->target, &out->forbidden_link)) {
        return OUTPUT_FAILED;
    }
    if (exists) {
        out->replaces = true;
        out->old_mode = info.st_mode;
        out->old_owner = info.st_uid;
        out->old_group = info.st_gid;
        // The rename needs only the folder; a file the user may not write
        // is kept from them all the same, as other tools keep it. (Root
        // may write any file, and is not stopped.)
        out->read_only =
            faccessat(AT_FDCWD, out->target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
        // Root is never stopped, so a file read-only to the user is kept
        // theirs only when it is theirs already.
        out->owner_kept = info.st_uid == geteuid();
        if (out->read_only && !force) {
            errno = EACCES;
            return OUTPUT_FAILED;
        }
        if (info.st_nlink > 1) {
            out->warning = name + " has " + std::to_string(info.st_nlink) +
                           " names (hard links); only this one is replaced, and the other " +
                           std::to_string(info.st_nlink - 1) +
                           (info.st_nlink == 2 ? " keeps" : " keep") + " the old content";
        }
    }
    return open_temp(out) ? OUTPUT_OPEN : OUTPUT_FAILED;
}

#endif
