// Fault injection, end to end: each I/O call of a full run of either
// program fails in turn, for every k from the first call to the last, and
// what comes out is checked. A run may end with status 0 only when its
// output is complete and byte-identical to an unfailed run; otherwise it
// ends with status 1 and a message that names what failed. A call that is
// interrupted (EINTR), would block (EAGAIN) or is cut short must not change
// the output at all.
#include "e2e_support.h"
#include "stream_model.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

using namespace e2e;

namespace {

const std::string PRELUDE = "-- GBA Velquor Message Converter V1.0 --\n"
                            "Message text extractor, writes Shift-JIS text to standard output.\n"
                            "Free software by the dadivurorezud developers; no warranty.\n";

// Errors 0, -1 and -2 are no errors but a short count, a write that takes
// nothing and a write that leaves one byte; the programs report the second
// as EIO.
constexpr int SHORT = 0, TAKES_NOTHING = -1, ONE_LEFT = -2;

// An error the programs must ride out, for this kind of call. A change of
// owner that the system does not allow is no failure: the table keeps the
// owner it can.
bool transient(const std::string &call, int error) {
    if (call == "read" || call == "write") {
        return error == EINTR || error == EAGAIN || error == SHORT || error == ONE_LEFT;
    }
    if (call == "fchown") {
        return error == EPERM;
    }
    return error == EINTR && call != "lseek" && call != "stat" && call != "lstat" &&
           call != "readlink" && call != "fchmod";
}

// A program that writes through the shared writer, for the test that fails
// its calls in turn: its name in messages, its arguments before the output,
// how many writes a clean run makes at least, and how to run it.
struct writer_case {
    std::string program;
    std::string args;
    long writes;
    std::function<result(const std::string &args, const std::string &env)> run;
    std::string success = ""; // what the program says only after its output is written
};

class Faults : public EndToEnd {
  protected:
    void writer_under_every_failing_call(const writer_case &c);

    void SetUp() override {
        EndToEnd::SetUp();
        if (!native() || SHIM.empty()) {
            GTEST_SKIP() << "fault injection needs a native run and --shim=PATH";
        }
    }

    // The environment that loads the shim and fails call number `at` of
    // kind `call` with `error` (at 0: none), writing the counts to a file.
    std::string faults(const std::string &call, long at, int error) const {
        return faults(call, std::to_string(at), error);
    }
    // ... with `at` as the shim reads it ("3+": the third call and on).
    std::string faults(const std::string &call, const std::string &at, int error) const {
        return "LD_PRELOAD=" + shell_quoted(SHIM) + " FAULT_CALL=" + call + " FAULT_AT=" + at +
               " FAULT_ERRNO=" + std::to_string(error) +
               " FAULT_COUNTS=" + shell_quoted(path(".counts")) +
               " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 ";
    }

    std::map<std::string, long> counts() const {
        std::map<std::string, long> n;
        std::istringstream in(read_file(path(".counts")));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string call;
            long count;
            if (fields >> call >> count && call != "read-only-closes") {
                n[call] = count;
            }
        }
        return n;
    }

    // The close calls of the last run that closed a file opened for reading
    // only, by number.
    std::set<long> read_only_closes() const {
        std::istringstream in(read_file(path(".counts")));
        std::string line;
        std::set<long> closes;
        while (std::getline(in, line)) {
            if (starts_with_words(line, "read-only-closes")) {
                std::istringstream numbers(line.substr(16));
                for (long k; numbers >> k;) {
                    closes.insert(k);
                }
            }
        }
        return closes;
    }

    static bool starts_with_words(const std::string &s, const std::string &head) {
        return s.compare(0, head.size(), head) == 0;
    }

    std::set<std::string> files(const std::string &folder = "") const {
        std::set<std::string> names;
        DIR *d = opendir((folder.empty() ? dir : path(folder)).c_str());
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            // The harness's own files start with a dot; the programs'
            // temporary files too, and are counted.
            if (name != "." && name != ".." &&
                (name[0] != '.' || name.rfind(".dadivurorezud", 0) == 0)) {
                names.insert(name);
            }
        }
        closedir(d);
        return names;
    }
};

// Failures that a program rides out by design, as the README says: a change
// of owner that the system does not allow (the new file keeps the owner it
// can), a failed close of a file that was only read (nothing in it can be
// lost), a file that cannot be mapped (it is read instead), and an access
// check that fails for another reason than a denial (the file is taken as
// one the user may write, as the rename will show). Every other failure
// that is not transient must end the run with status 1.
bool ridden_out(const std::string &call, long k, int error, const std::set<long> &read_only) {
    return (call == "fchown" && error == EPERM) || (call == "close" && read_only.count(k) != 0) ||
           call == "mmap" || (call == "faccessat" && error != EACCES);
}

bool starts_with(const std::string &s, const std::string &head) {
    return s.compare(0, head.size(), head) == 0;
}

std::string reason(int error) {
    return strerror(error == TAKES_NOTHING ? EIO : error);
}

// What the message of a run that failed says of why.
std::string said_reason(const std::string &call, int error) {
    if (call == "iconv_open") {
        return "no converter";
    }
    if (call == "faccessat") {
        return "is read-only, so it is not replaced";
    }
    return reason(error);
}

std::string describe(const std::string &call, long k, int error) {
    return call + " call " + std::to_string(k) + " failing with " +
           (error == SHORT           ? std::string("a short count")
            : error == TAKES_NOTHING ? std::string("nothing taken")
            : error == ONE_LEFT      ? std::string("one byte left")
                                     : strerror(error));
}

struct fault_plan {
    const char *call;
    std::vector<int> errors;
};

TEST_F(Faults, ConverterUnderEveryFailingCall) {
    std::mt19937 rng(90);
    // The region's first MiB: some twenty reads and writes, each of which
    // fails in turn.
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + 1024 * 1024);
    const std::string table = testing_support::distinct_table();
    put("a.gba", image);
    put("velquor.tbl", table);
    result clean = run("a.gba", "", faults("none", 0, 0));
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string &full = clean.out;
    const std::map<std::string, long> n = counts();
    ASSERT_EQ(n.at("open"), 2);
    ASSERT_GT(n.at("read"), 15);
    ASSERT_GT(n.at("write"), 15);
    ASSERT_GE(n.at("lseek"), 1);

    const fault_plan plans[] = {
        {"open", {EACCES, EINTR}},
        {"fstat", {EIO}},
        {"read", {EIO, EINTR, EAGAIN, SHORT}},
        {"lseek", {EIO, ESPIPE}},
        {"write", {ENOSPC, EINTR, EAGAIN, SHORT, TAKES_NOTHING}},
    };
    for (const fault_plan &plan : plans) {
        for (long k = 1; k <= n.at(plan.call); k++) {
            for (int error : plan.errors) {
                const std::string what = describe(plan.call, k, error);
                result r = run("a.gba", "", faults(plan.call, k, error));
                if (transient(plan.call, error) || r.status == 0) {
                    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                    EXPECT_TRUE(r.out == full) << what << ": output differs";
                    EXPECT_EQ(r.err, "") << what;
                    continue;
                }
                EXPECT_EQ(r.status, 1) << what;
                if (std::string(plan.call) == "write") {
                    EXPECT_EQ(r.err, "dadivurorezud: cannot write standard output: " +
                                         reason(error) + "\n")
                        << what;
                    EXPECT_TRUE(starts_with(full, r.out)) << what << ": more than was written";
                } else if (std::string(plan.call) == "open") {
                    EXPECT_TRUE(r.out == PRELUDE + "file a.gba not found.\n" ||
                                r.out == PRELUDE + "table data not found.\n")
                        << what << ": " << r.out;
                } else {
                    // A read error: what was decoded, then a line naming the file.
                    const std::string image_message = "file a.gba cannot be read.\n";
                    const std::string table_message = "file velquor.tbl cannot be read.\n";
                    const std::string &message =
                        r.out.size() >= image_message.size() &&
                                r.out.compare(r.out.size() - image_message.size(),
                                              image_message.size(), image_message) == 0
                            ? image_message
                            : table_message;
                    ASSERT_GE(r.out.size(), message.size()) << what;
                    EXPECT_EQ(r.out.substr(r.out.size() - message.size()), message) << what;
                    // A message after decoded text starts a line of its own:
                    // the driver ends the decoded text with a line feed of
                    // its own, whatever the text ended with.
                    std::string before = r.out.substr(0, r.out.size() - message.size());
                    if (before.find("\n\nName = ") != std::string::npos) {
                        ASSERT_FALSE(before.empty()) << what;
                        EXPECT_EQ(before.back(), '\n')
                            << what << ": the message does not start a line of its own";
                        before.pop_back();
                    }
                    EXPECT_TRUE(starts_with(full, before))
                        << what << ": the text before the message is not what was decoded";
                }
            }
        }
    }
}

const std::string TABLE_TEXT = "# sample\n41=\xE3\x81\x82\n42=B\nFD=X\n";

// Builds the table over an old one, or through a link to it, with each
// call failing in turn: a run that fails leaves the old table as it was and
// no temporary file; one that succeeds leaves exactly the table of an
// unfailed run, and the link a link.
struct build_case {
    const char *name;
    const char *table; // the old table's file, which the output names or links to
    bool link;         // velquor.tbl is a link to it
};

class TableBuildFaults : public Faults, public ::testing::WithParamInterface<build_case> {};

TEST_P(TableBuildFaults, UnderEveryFailingCall) {
    const build_case &c = GetParam();
    put("t.txt", TABLE_TEXT);
    if (c.link) {
        ASSERT_EQ(mkdir(path("tables").c_str(), 0755), 0);
        ASSERT_EQ(symlink(c.table, path("velquor.tbl").c_str()), 0);
    }
    put(c.table, "the old table");
    // A mode that no umask gives, which the new table must keep.
    ASSERT_EQ(chmod(path(c.table).c_str(), 0604), 0);
    auto mode = [&] {
        struct stat info;
        return stat(path(c.table).c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
    };
    result clean = run_table("build t.txt", faults("none", 0, 0));
    ASSERT_EQ(mode(), 0604u);
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string built = read_file(path(c.table));
    ASSERT_EQ(built.size(), 512u);
    const std::string warnings = clean.err;
    const std::map<std::string, long> n = counts();
    const std::set<long> read_only = read_only_closes();
    const std::set<std::string> top = files();
    const std::set<std::string> inner = c.link ? files("tables") : top;

    std::vector<fault_plan> plans = {
        {"open",
         {EACCES, EPERM, EROFS, EINTR}}, // the first three as a folder that takes no file gives
        {"fstat", {EIO}},
        {"read", {EIO, EINTR, EAGAIN, SHORT}},
        {"write", {ENOSPC, EINTR, EAGAIN, SHORT, TAKES_NOTHING, ONE_LEFT}},
        {"fsync", {EIO, EINTR}},
        {"close", {EIO, EINTR}},
        {"rename", {EXDEV, EINTR}},
        {"iconv_open", {EINVAL}},
        {"stat", {EIO, EACCES}},
        {"lstat", {EIO, ELOOP}},
        {"fchown", {EIO, EPERM}},
        {"fchmod", {EIO, EPERM}},
        {"faccessat", {EIO, EACCES}},
    };
    if (c.link) {
        plans.push_back({"readlink", {EIO, EINVAL}});
    }
    for (const fault_plan &plan : plans) {
        ASSERT_GT(n.at(plan.call), 0) << plan.call;
        for (long k = 1; k <= n.at(plan.call); k++) {
            for (int error : plan.errors) {
                const std::string what = describe(plan.call, k, error);
                put(c.table, "the old table");
                result r = run_table("build t.txt", faults(plan.call, k, error));
                EXPECT_EQ(files(), top) << what << ": a temporary file is left";
                EXPECT_EQ(c.link ? files("tables") : top, inner)
                    << what << ": a temporary file is left";
                struct stat info;
                EXPECT_TRUE(lstat(path("velquor.tbl").c_str(), &info) == 0 &&
                            S_ISLNK(info.st_mode) == c.link)
                    << what << ": the link is gone";
                const std::string now = read_file(path(c.table));
                if (transient(plan.call, error) || ridden_out(plan.call, k, error, read_only)) {
                    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                    EXPECT_TRUE(now == built) << what << ": the table differs";
                    EXPECT_EQ(mode(), 0604u) << what << ": the mode is lost";
                    EXPECT_EQ(r.err, warnings) << what;
                    continue;
                }
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_EQ(now, "the old table") << what << ": the old table was touched";
                EXPECT_EQ(mode(), 0604u) << what << ": the old table's mode changed";
                const std::string why = said_reason(plan.call, error);
                EXPECT_NE(r.err.find(why), std::string::npos) << what << ": " << r.err;
                EXPECT_TRUE(starts_with(r.err, "dadivurorezud-table: ")) << what << ": " << r.err;
            }
        }
    }
    // A system that lets the user change neither owner nor group: the table
    // is replaced all the same, and keeps its mode.
    put(c.table, "the old table");
    result r = run_table("build t.txt", faults("fchown", "1+", EPERM));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(path(c.table)) == built);
    EXPECT_EQ(mode(), 0604u);
    EXPECT_EQ(counts().at("fchown"), 2) << "the group alone is not tried";
    // A table that the system says the user may not write is replaced with
    // --force, and keeps its mode.
    put(c.table, "the old table");
    r = run_table("build t.txt --force", faults("faccessat", "1+", EACCES));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(path(c.table)) == built);
    EXPECT_EQ(mode(), 0604u);
}

INSTANTIATE_TEST_SUITE_P(Table, TableBuildFaults,
                         ::testing::Values(build_case{"over_the_old_table", "velquor.tbl", false},
                                           build_case{"through_a_link", "tables/real.tbl", true}),
                         [](const ::testing::TestParamInfo<build_case> &info) {
                             return std::string(info.param.name);
                         });

// What building TABLE_TEXT always says.
const std::string FD_WARNING = "dadivurorezud-table: t.txt:4: warning: code FD is a control code; "
                               "the converter never prints its entry\n";

// Cases that take more than one failing call to reach.
TEST_F(Faults, TableBuildWhenTheSystemChangesUnderIt) {
    put("t.txt", TABLE_TEXT);
    ASSERT_EQ(symlink("loop-b", path("loop-a").c_str()), 0);
    ASSERT_EQ(symlink("loop-a", path("loop-b").c_str()), 0);
    const struct {
        const char *what, *args, *calls, *at, *errors;
        const char *err;
    } cases[] = {
        // Links made into a loop after the output was looked at, twice:
        // when the command line was checked, and when it was opened.
        {"links that go round", "-o loop-a", "stat,stat", "1,2", "2,2",
         "dadivurorezud-table: loop-a: Too many levels of symbolic links\n"},
        // A name that could be looked at when the command line was checked,
        // but not when the output is opened.
        {"a name that cannot be looked at the second time", "", "stat", "2", "5",
         "dadivurorezud-table: velquor.tbl: Input/output error\n"},
        // The owner may not be kept, and keeping the group fails otherwise.
        {"a group that cannot be kept", "", "fchown,fchown", "1,2", "1,5",
         "dadivurorezud-table: velquor.tbl: Input/output error\n"},
    };
    for (const auto &c : cases) {
        put("velquor.tbl", "the old table");
        const std::string env = "LD_PRELOAD=" + shell_quoted(SHIM) + " FAULT_CALL=" + c.calls +
                                " FAULT_AT=" + c.at + " FAULT_ERRNO=" + c.errors +
                                " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                                "verify_asan_link_order=0 ";
        result r = run_table(std::string("build t.txt ") + c.args, env);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, FD_WARNING + c.err) << c.what;
        EXPECT_EQ(read_file(path("velquor.tbl")), "the old table") << c.what;
        EXPECT_EQ(files(), (std::set<std::string>{"loop-a", "loop-b", "t.txt", "velquor.tbl"}))
            << c.what;
    }
}

// Into a FIFO that another process reads, and into a device: the bytes go
// straight in, and a failure there is reported as any other.
TEST_F(Faults, TableBuildStraightIntoAFifoOrDevice) {
    put("t.txt", TABLE_TEXT);
    ASSERT_EQ(run_table("build t.txt -o built.tbl").status, 0);
    const std::string built = read_file(path("built.tbl"));
    ASSERT_EQ(mkfifo(path("out.fifo").c_str(), 0644), 0);
    for (int error : {ENOSPC, EPIPE, EINTR, EAGAIN, SHORT, ONE_LEFT}) {
        const std::string what = describe("write", 1, error);
        remove(path("got.tbl").c_str());
        result r = run_table("build t.txt -o out.fifo",
                             "timeout 10 cat out.fifo > got.tbl & " + faults("write", 1, error), "",
                             "; s=$?; wait; exit $s");
        if (transient("write", error)) {
            EXPECT_EQ(r.status, 0) << what << ": " << r.err;
            EXPECT_TRUE(read_file(path("got.tbl")) == built) << what;
            continue;
        }
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_EQ(r.err, FD_WARNING + "dadivurorezud-table: out.fifo: " + reason(error) + "\n")
            << what;
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a device needs root";
    }
    ASSERT_EQ(mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    result clean = run_table("build t.txt -o null", faults("none", 0, 0));
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::map<std::string, long> n = counts();
    const std::set<long> read_only = read_only_closes();
    const fault_plan plans[] = {
        {"open", {EACCES, EINTR}},
        {"stat", {EIO}},
        {"write", {ENOSPC, EINTR, EAGAIN, SHORT, TAKES_NOTHING}},
        {"close", {EIO, EINTR}},
    };
    for (const fault_plan &plan : plans) {
        for (long k = 1; k <= n.at(plan.call); k++) {
            for (int error : plan.errors) {
                const std::string what = describe(plan.call, k, error);
                result r = run_table("build t.txt -o null", faults(plan.call, k, error));
                struct stat info;
                EXPECT_TRUE(lstat(path("null").c_str(), &info) == 0 && S_ISCHR(info.st_mode))
                    << what << ": the device is gone";
                if (transient(plan.call, error) || ridden_out(plan.call, k, error, read_only)) {
                    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                    continue;
                }
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_TRUE(starts_with(r.err, "dadivurorezud-table: ")) << what << ": " << r.err;
                EXPECT_NE(r.err.find(reason(error)), std::string::npos) << what << ": " << r.err;
            }
        }
    }
}

TEST_F(Faults, TableShowUnderEveryFailingCall) {
    put("t.txt", TABLE_TEXT);
    ASSERT_EQ(run_table("build t.txt").status, 0);
    result clean = run_table("show velquor.tbl", faults("none", 0, 0));
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::map<std::string, long> n = counts();
    const std::set<long> read_only = read_only_closes();

    const fault_plan plans[] = {
        {"open", {EACCES, EINTR}},
        {"fstat", {EIO}},
        {"read", {EIO, EINTR, EAGAIN, SHORT}},
        {"write", {ENOSPC, EINTR, EAGAIN, SHORT, TAKES_NOTHING}},
        {"close", {EIO}},
        {"iconv_open", {EINVAL}},
    };
    for (const fault_plan &plan : plans) {
        ASSERT_GT(n.at(plan.call), 0) << plan.call;
        for (long k = 1; k <= n.at(plan.call); k++) {
            for (int error : plan.errors) {
                const std::string what = describe(plan.call, k, error);
                result r = run_table("show velquor.tbl", faults(plan.call, k, error));
                if (transient(plan.call, error) || ridden_out(plan.call, k, error, read_only)) {
                    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                    EXPECT_TRUE(r.out == clean.out) << what << ": output differs";
                    EXPECT_EQ(r.err, clean.err) << what;
                    continue;
                }
                EXPECT_EQ(r.status, 1) << what;
                const std::string why = said_reason(plan.call, error);
                EXPECT_NE(r.err.find(why), std::string::npos) << what << ": " << r.err;
                EXPECT_TRUE(starts_with(clean.out, r.out)) << what;
            }
        }
    }
}

// A program that writes its output through the shared writer, to standard
// output and to a file, with each call failing in turn: the output is
// complete and the same, or the run ends with status 1 and a line that
// names what failed; a file it was to replace keeps its old bytes and mode,
// no temporary file is left beside it, and the files it reads never change.
void Faults::writer_under_every_failing_call(const writer_case &c) {
    std::map<std::string, std::string> inputs;
    for (const std::string &name : files()) {
        inputs[name] = read_file(path(name));
    }
    std::set<std::string> names = files();
    names.insert("out.bin");
    for (const std::string &to : {std::string(" -o -"), std::string(" -o out.bin")}) {
        const bool to_file = to != " -o -";
        const auto output = [&](const result &r) {
            return to_file ? read_file(path("out.bin")) : r.out;
        };
        const auto old_output = [&] {
            put("out.bin", "the old output");
            chmod(path("out.bin").c_str(), 0604);
        };
        const auto mode = [&] {
            struct stat info;
            return stat(path("out.bin").c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
        };
        old_output();
        result clean = c.run(c.args + to, faults("none", 0, 0));
        ASSERT_EQ(clean.status, 0) << clean.err;
        const std::string full = output(clean);
        const std::map<std::string, long> n = counts();
        const std::set<long> read_only = read_only_closes();
        ASSERT_GT(n.at("write"), c.writes) << to;
        std::vector<fault_plan> plans = {
            {"open", {EACCES, EINTR}},
            {"fstat", {EIO}},
            {"read", {EIO, EINTR, EAGAIN, SHORT}},
            {"write", {ENOSPC, EINTR, EAGAIN, SHORT, TAKES_NOTHING, ONE_LEFT}},
            {"close", {EIO, EINTR}},
            {"iconv_open", {EINVAL}},
            {"mmap", {ENOMEM, EACCES}},
        };
        if (to_file) {
            plans.insert(plans.end(), {{"stat", {EIO, EACCES}},
                                       {"lstat", {EIO, ELOOP}},
                                       {"fsync", {EIO, EINTR}},
                                       {"rename", {EXDEV, EINTR}},
                                       {"fchmod", {EIO, EPERM}},
                                       {"fchown", {EIO, EPERM}},
                                       {"faccessat", {EIO, EACCES}}});
        }
        for (const fault_plan &plan : plans) {
            ASSERT_GT(n.at(plan.call), 0) << plan.call << to;
            for (long k = 1; k <= n.at(plan.call); k++) {
                for (int error : plan.errors) {
                    const std::string what = describe(plan.call, k, error) + to;
                    old_output();
                    result r = c.run(c.args + to, faults(plan.call, k, error));
                    EXPECT_EQ(files(), names) << what << ": a temporary file is left";
                    for (const auto &input : inputs) {
                        EXPECT_TRUE(read_file(path(input.first)) == input.second)
                            << what << ": " << input.first << " changed";
                    }
                    if (transient(plan.call, error) || ridden_out(plan.call, k, error, read_only)) {
                        EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                        EXPECT_TRUE(output(r) == full) << what << ": the output differs";
                        EXPECT_EQ(r.err, clean.err) << what;
                        if (to_file) {
                            EXPECT_EQ(mode(), 0604u) << what << ": the mode is lost";
                        }
                        continue;
                    }
                    EXPECT_EQ(r.status, 1) << what;
                    if (!c.success.empty()) {
                        EXPECT_EQ(r.err.find(c.success), std::string::npos)
                            << what << ": success said: " << r.err;
                    }
                    const std::string why = said_reason(plan.call, error);
                    EXPECT_NE(r.err.find(c.program + ": "), std::string::npos) << what << r.err;
                    EXPECT_NE(r.err.find(why), std::string::npos) << what << ": " << r.err;
                    if (!to_file) {
                        EXPECT_TRUE(starts_with(full, r.out)) << what << ": not the output's start";
                    } else {
                        EXPECT_TRUE(read_file(path("out.bin")) == "the old output")
                            << what << ": the old file was touched";
                        EXPECT_EQ(mode(), 0604u) << what << ": the old file's mode changed";
                    }
                }
            }
        }
    }
}

// A pointer list to read as well: an unaligned word that it takes.
void put_listed_word(std::string &image) {
    const uint32_t value = 0x08000000 + MESSAGE_START + 2;
    for (int b = 0; b < 4; b++) {
        image[0x1002 + static_cast<size_t>(b)] = static_cast<char>(value >> (8 * b));
    }
}

const char LIST[] = "# the word the rule cannot see\n+1002\n";

TEST_F(Faults, ScriptViewUnderEveryFailingCall) {
    std::mt19937 rng(92);
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + 300000);
    put_listed_word(image);
    put("a.gba", image);
    put("velquor.tbl", testing_support::distinct_table());
    put("list.txt", LIST);
    writer_under_every_failing_call(
        {"dadivurorezud-script", "a.gba --pointers list.txt", 3,
         [&](const std::string &args, const std::string &env) { return run_script(args, env); }});
}

TEST_F(Faults, InsertUnderEveryFailingCall) {
    std::mt19937 rng(94);
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + 300000);
    image.replace(MESSAGE_START, 4, "\x01\x02\x03\xFF");
    put_listed_word(image);
    put("a.gba", image);
    put("velquor.tbl", testing_support::distinct_table());
    put("list.txt", LIST);
    put("edit.txt", "145D92\t{03}{FF}\n");
    writer_under_every_failing_call(
        {"dadivurorezud-insert", "a.gba edit.txt --pointers list.txt", 0,
         [&](const std::string &args, const std::string &env) { return run_insert(args, env); },
         " changed, "});
}

// The insert writes two files when text moves: the new image and the
// report. With each call failing in turn, each file is old or whole, no
// temporary file is left, the report is never new beside an old image,
// and a run that wrote the image but not the report says so.
TEST_F(Faults, InsertWithAReportUnderEveryFailingCall) {
    std::mt19937 rng(96);
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + 300000);
    image.replace(MESSAGE_START, 4, "\x01\x02\x03\xFF");
    put_listed_word(image);
    image.replace(0x2000, 0x1000, std::string(0x1000, '\xFF'));
    // Words to the region's start and to the message after the first.
    image.replace(0x1010, 8, "\x92\x5D\x14\x08\x96\x5D\x14\x08");
    put("a.gba", image);
    put("velquor.tbl", testing_support::distinct_table());
    put("list.txt", std::string(LIST) + "+1010\n+1014\n");
    // The first block grows, and its group moves to the free space.
    put("edit.txt", "145D92\t{01}{02}{01}{02}\n");
    const std::string args = "a.gba edit.txt --pointers list.txt --free 2000-2FFF --report "
                             "rep.tsv -o out.bin";
    std::map<std::string, std::string> inputs;
    for (const std::string &name : files()) {
        inputs[name] = read_file(path(name));
    }
    const auto old_outputs = [&] {
        put("out.bin", "the old image");
        put("rep.tsv", "the old report");
    };
    std::set<std::string> names = files();
    names.insert({"out.bin", "rep.tsv"});
    old_outputs();
    result clean = run_insert(args, faults("none", 0, 0));
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string full_image = read_file(path("out.bin")),
                      full_report = read_file(path("rep.tsv"));
    ASSERT_NE(full_report.find("145D92\t4\t002000\t6\t001002,001010\t\n"), std::string::npos)
        << full_report;
    const std::map<std::string, long> n = counts();
    const std::set<long> read_only = read_only_closes();
    long image_only = 0; // runs that wrote the image but not the report
    const std::vector<std::pair<const char *, std::vector<int>>> plans = {
        {"open", {EACCES, EINTR}},
        {"write", {ENOSPC, EINTR, SHORT, TAKES_NOTHING}},
        {"close", {EIO, EINTR}},
        {"fsync", {EIO, EINTR}},
        {"rename", {EXDEV, EINTR}},
        {"fchmod", {EIO}},
        {"stat", {EIO}},
        {"lstat", {EIO}},
    };
    for (const auto &plan : plans) {
        ASSERT_GT(n.at(plan.first), 0) << plan.first;
        for (long k = 1; k <= n.at(plan.first); k++) {
            for (int error : plan.second) {
                const std::string what = describe(plan.first, k, error);
                old_outputs();
                result r = run_insert(args, faults(plan.first, k, error));
                EXPECT_EQ(files(), names) << what << ": a temporary file is left";
                for (const auto &input : inputs) {
                    EXPECT_TRUE(read_file(path(input.first)) == input.second)
                        << what << ": " << input.first << " changed";
                }
                const std::string got_image = read_file(path("out.bin")),
                                  got_report = read_file(path("rep.tsv"));
                const bool new_image = got_image == full_image,
                           new_report = got_report == full_report;
                EXPECT_TRUE(new_image || got_image == "the old image") << what;
                EXPECT_TRUE(new_report || got_report == "the old report") << what;
                if (transient(plan.first, error) || ridden_out(plan.first, k, error, read_only)) {
                    EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                }
                // A name that cannot be looked at while the two outputs are
                // compared is looked at again when each is opened.
                if (r.status == 0) {
                    EXPECT_TRUE(new_image && new_report) << what;
                    continue;
                }
                EXPECT_EQ(r.status, 1) << what;
                EXPECT_NE(r.err.find(said_reason(plan.first, error)), std::string::npos)
                    << what << ": " << r.err;
                EXPECT_EQ(r.err.find(" changed, "), std::string::npos)
                    << what << ": success said: " << r.err;
                EXPECT_FALSE(new_report && !new_image) << what << ": a report without its image";
                if (new_image && !new_report) {
                    image_only++;
                    EXPECT_NE(r.err.find("the report was not written, but the new image out.bin "
                                         "was"),
                              std::string::npos)
                        << what << ": " << r.err;
                }
            }
        }
    }
    EXPECT_GT(image_only, 0) << "no failure fell between the two renames";
    // With --check the report is the one output: a failed write or rename
    // leaves the old one.
    const std::string check = "a.gba edit.txt --pointers list.txt --free 2000-2FFF --report "
                              "rep.tsv --check";
    for (const char *call : {"write", "rename"}) {
        put("rep.tsv", "the old report");
        result r = run_insert(check, faults(call, 1, EIO));
        EXPECT_EQ(r.status, 1) << call;
        EXPECT_EQ(read_file(path("rep.tsv")), "the old report") << call;
        EXPECT_NE(r.err.find("rep.tsv: " + reason(EIO)), std::string::npos) << call << r.err;
        EXPECT_EQ(r.err.find("the new image"), std::string::npos) << call << r.err;
        EXPECT_EQ(files(), names) << call << ": a temporary file is left";
    }
}

// Every signal whose default action ends a run.
const int ENDING_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGXCPU,
                              SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE};

// A signal while the insert writes its report, when the new image waits in
// its own temporary file, removes both.
TEST_F(Faults, ASignalRemovesBothTemporaryFilesOfTheInsert) {
    std::mt19937 rng(97);
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + 300000);
    image.replace(MESSAGE_START, 4, "\x01\x02\x03\xFF");
    image.replace(0x2000, 0x1000, std::string(0x1000, '\xFF'));
    image.replace(0x1010, 8, "\x92\x5D\x14\x08\x96\x5D\x14\x08");
    put("a.gba", image);
    put("velquor.tbl", testing_support::distinct_table());
    put("list.txt", "+1010\n+1014\n");
    put("edit.txt", "145D92\t{01}{02}{03}{03}{FF}\n");
    const std::string args = "a.gba edit.txt --pointers list.txt --free 2000-2FFF --report "
                             "rep.tsv -o out.bin";
    const std::set<std::string> names = {"a.gba",    "velquor.tbl", "list.txt",
                                         "edit.txt", "out.bin",     "rep.tsv"};
    put("out.bin", "");
    put("rep.tsv", "");
    ASSERT_EQ(run_insert(args, faults("none", 0, 0)).status, 0);
    const long writes = counts().at("write");
    for (int sig : ENDING_SIGNALS) {
        put("out.bin", "the old image");
        put("rep.tsv", "the old report");
        // The last write is the report's.
        result r = run_insert(args, "ulimit -c 0; FAULT_SIGNAL=" + std::to_string(sig) + " " +
                                        faults("write", writes, EIO));
        EXPECT_EQ(r.status, 128 + sig) << strsignal(sig);
        EXPECT_EQ(read_file(path("out.bin")), "the old image") << strsignal(sig);
        EXPECT_EQ(read_file(path("rep.tsv")), "the old report") << strsignal(sig);
        EXPECT_EQ(files(), names) << strsignal(sig) << ": a temporary file is left";
    }
}

// A run that SIGINT, SIGTERM or SIGHUP ends while it writes leaves the old
// file whole and no temporary file; so does one whose output is a link. For
// the view and the insert, which write a file of some size.
TEST_F(Faults, WritersInterruptedWhileWriting) {
    std::mt19937 rng(93);
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + 300000);
    image.replace(MESSAGE_START, 4, "\x01\x02\x03\xFF");
    put("a.gba", image);
    put("velquor.tbl", testing_support::distinct_table());
    put("edit.txt", "145D92\t{03}{FF}\n");
    ASSERT_EQ(symlink("out.bin", path("link.bin").c_str()), 0);
    const std::set<std::string> names = {"a.gba", "velquor.tbl", "edit.txt", "out.bin", "link.bin"};
    for (const std::string program : {"script", "insert"}) {
        const auto run_it = [&](const std::string &to, const std::string &env) {
            return program == "script" ? run_script("a.gba -o " + to, env)
                                       : run_insert("a.gba edit.txt -o " + to, env);
        };
        put("out.bin", "");
        result clean = run_it("out.bin", faults("none", 0, 0));
        ASSERT_EQ(clean.status, 0) << program;
        const long writes = counts().at("write");
        for (int sig : ENDING_SIGNALS) {
            for (const char *name : {"out.bin", "link.bin"}) {
                for (long k : {1L, (writes + 1) / 2, writes}) {
                    put("out.bin", "the old output");
                    const std::string what = program + ": " + strsignal(sig) + " at write " +
                                             std::to_string(k) + " into " + name;
                    // No core file from SIGQUIT or SIGXCPU in the folder.
                    result r = run_it(name, "ulimit -c 0; FAULT_SIGNAL=" + std::to_string(sig) +
                                                " " + faults("write", k, EIO));
                    EXPECT_EQ(r.status, 128 + sig) << what;
                    EXPECT_EQ(read_file(path("out.bin")), "the old output") << what;
                    EXPECT_EQ(files(), names) << what << ": a temporary file is left";
                }
            }
        }
    }
}

// A file size limit is a write that fails, said as any other: the old file
// is whole, no temporary file is left, and the run does not end by SIGXFSZ.
TEST_F(Faults, AFileSizeLimitIsAFailedWrite) {
    std::mt19937 rng(98);
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + 300000);
    image.replace(MESSAGE_START, 4, "\x01\x02\x03\xFF");
    put("a.gba", image);
    put("velquor.tbl", testing_support::distinct_table());
    put("edit.txt", "145D92\t{03}{FF}\n");
    const std::set<std::string> names = {"a.gba", "velquor.tbl", "edit.txt", "out.bin"};
    const std::string commands[] = {"insert", "script"};
    for (const std::string &program : commands) {
        put("out.bin", "the old output");
        const std::string limit = "ulimit -f 100; ";
        result r = program == "insert" ? run_insert("a.gba edit.txt -o out.bin", limit)
                                       : run_script("a.gba -o out.bin", limit);
        EXPECT_EQ(r.status, 1) << program;
        EXPECT_NE(r.err.find("out.bin: File too large\n"), std::string::npos)
            << program << ": " << r.err;
        EXPECT_EQ(read_file(path("out.bin")), "the old output") << program;
        EXPECT_EQ(files(), names) << program << ": a temporary file is left";
    }
}

// A run that runs out of memory once it has made its temporary files says
// so and ends with status 1; the files it was to replace are whole, and no
// temporary file is left (the insert with a report holds two at once). Any
// other exception ends the run in the same way, as an internal error. (The
// table program makes nothing once its file is made.)
TEST_F(Faults, OutOfMemoryWhileWriting) {
    std::mt19937 rng(97);
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + 3000);
    image.replace(MESSAGE_START, 4, "\x01\x02\x03\xFF");
    put("a.gba", image);
    put("velquor.tbl", testing_support::distinct_table());
    put("edit.txt", "145D92\t{03}{FF}\n");
    const struct {
        const char *program, *args;
        std::vector<std::string> outputs;
        int error;
        const char *says;
    } cases[] = {
        {"script", "a.gba -o out.bin", {"out.bin"}, 0, "out of memory"},
        {"insert",
         "a.gba edit.txt -o out.bin --report r.txt",
         {"out.bin", "r.txt"},
         0,
         "out of memory"},
        {"script", "a.gba -o out.bin", {"out.bin"}, 1, "internal error: basic_string::_M_create"},
    };
    for (const auto &c : cases) {
        const std::string program = c.program;
        std::set<std::string> names = {"a.gba", "velquor.tbl", "edit.txt"};
        for (const std::string &output : c.outputs) {
            put(output, "the old output");
            names.insert(output);
        }
        const std::string env = faults("new", "1+", c.error);
        result r = program == "script" ? run_script(c.args, env) : run_insert(c.args, env);
        EXPECT_EQ(r.status, 1) << program;
        const std::string says = "dadivurorezud-" + program + ": " + c.says + "\n";
        EXPECT_TRUE(r.err.size() >= says.size() &&
                    r.err.compare(r.err.size() - says.size(), says.size(), says) == 0)
            << program << ": " << r.err;
        for (const std::string &output : c.outputs) {
            EXPECT_EQ(read_file(path(output)), "the old output") << program << ": " << output;
            remove(path(output).c_str());
        }
        names.erase("out.bin");
        names.erase("r.txt");
        EXPECT_EQ(files(), names) << program << ": a temporary file is left";
    }
}

// A temporary name that is taken (by a file left behind, or made by
// someone else meanwhile) is never opened: another one is tried. Only a
// folder where every name is taken fails the run, and says so.
TEST_F(Faults, ATemporaryNameThatIsTakenIsPassedBy) {
    put("a.gba", std::string(MESSAGE_START, '\0') + "\x01\xFF");
    put("velquor.tbl", testing_support::distinct_table());
    const std::string view = run_script("a.gba").out;
    result counted = run_script("a.gba -o out.txt", faults("open", 0, 0));
    ASSERT_EQ(counted.status, 0) << counted.err;
    const long temp_open = counts()["open"]; // the last file opened
    const std::set<std::string> names = {"a.gba", "velquor.tbl", "out.txt"};
    put("out.txt", "the old output");
    result once = run_script("a.gba -o out.txt", faults("open", temp_open, EEXIST));
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_TRUE(read_file(path("out.txt")) == view);
    EXPECT_EQ(counts()["open"], temp_open + 1);
    put("out.txt", "the old output");
    result always =
        run_script("a.gba -o out.txt", faults("open", std::to_string(temp_open) + "+", EEXIST));
    EXPECT_EQ(always.status, 1);
    EXPECT_EQ(always.err, "dadivurorezud-script: out.txt: File exists\n");
    EXPECT_EQ(read_file(path("out.txt")), "the old output");
    EXPECT_EQ(files(), names) << "a temporary file is left";
}

// A write from the mapped image fails with EFAULT when another program cut
// the image short after it was read: the message names the image, not the
// output, and the output is whole.
TEST_F(Faults, AnImageCutShortBeforeItIsWrittenOutIsNamed) {
    std::mt19937 rng(93);
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + (2 << 20));
    image.replace(MESSAGE_START, 4, "\x01\x02\x03\xFF");
    put("a.gba", image);
    put("velquor.tbl", testing_support::distinct_table());
    put("edit.txt", "145D92\t{03}{FF}\n");
    result counted = run_insert("a.gba edit.txt -o out.gba", faults("write", 0, 0));
    ASSERT_EQ(counted.status, 0) << counted.err;
    // The new image is the last write counted (messages go through stdio,
    // which the shim does not see).
    const long image_write = counts()["write"];
    put("out.gba", "the old output");
    result r = run_insert("a.gba edit.txt -o out.gba", faults("write", image_write, EFAULT));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("dadivurorezud-insert: a.gba: changed while it was being read (another "
                         "program cut it short); out.gba not written\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(read_file(path("out.gba")) == "the old output");
    EXPECT_EQ(files(), (std::set<std::string>{"a.gba", "velquor.tbl", "edit.txt", "out.gba"}));
}

// A folder on a read-only mount takes no new file: the message names the
// folder and says that the new file is made there first, not only the bare
// error.
TEST_F(Faults, AReadOnlyMountNamesTheFolder) {
    put("a.gba", std::string(MESSAGE_START, '\0') + "\x01\xFF");
    put("velquor.tbl", testing_support::distinct_table());
    ASSERT_EQ(mkdir(path("mount").c_str(), 0755), 0);
    put("mount/out.txt", "the old output");
    result counted = run_script("a.gba -o mount/out.txt", faults("open", 0, 0));
    ASSERT_EQ(counted.status, 0) << counted.err;
    put("mount/out.txt", "the old output");
    result r = run_script("a.gba -o mount/out.txt", faults("open", counts()["open"], EROFS));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "dadivurorezud-script: mount/: Read-only file system (the new mount/out.txt "
                     "is written in this folder first, then renamed into place)\n");
    EXPECT_EQ(read_file(path("mount/out.txt")), "the old output");
    EXPECT_EQ(leftovers(path("mount")), "");
}

// A temporary file that cannot be removed, after the rename that would have
// put it in place failed, is named, so that the user can remove it.
TEST_F(Faults, ATemporaryFileThatCannotBeRemovedIsNamed) {
    put("a.gba", std::string(MESSAGE_START, '\0') + "\x01\xFF");
    put("velquor.tbl", testing_support::distinct_table());
    put("out.txt", "the old output");
    result r = run_script("a.gba -o out.txt", faults("rename,remove", "1,1", 0) +
                                                  "FAULT_ERRNO=" + std::to_string(EXDEV) + "," +
                                                  std::to_string(EBUSY) + " ");
    EXPECT_EQ(r.status, 1);
    const std::string left = leftovers(dir);
    ASSERT_FALSE(left.empty()) << "the shim did not keep the temporary file";
    const std::string temp = left.substr(0, left.size() - 1);
    EXPECT_EQ(r.err, "dadivurorezud-script: out.txt: " + std::string(strerror(EXDEV)) +
                         "; the temporary file " + temp + " could not be removed: remove it\n");
    EXPECT_EQ(read_file(path("out.txt")), "the old output");
    // One that is gone already (someone removed it) is not named.
    remove(path(temp).c_str());
    result gone = run_script("a.gba -o out.txt", faults("rename,remove", "1,1", 0) +
                                                     "FAULT_ERRNO=" + std::to_string(EXDEV) + "," +
                                                     std::to_string(ENOENT) + " ");
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err, "dadivurorezud-script: out.txt: " + std::string(strerror(EXDEV)) + "\n");
    const std::string also = leftovers(dir);
    if (!also.empty()) {
        remove(path(also.substr(0, also.size() - 1)).c_str());
    }
}

// Standard input that cannot be looked at is a file that cannot be read.
TEST_F(Faults, StandardInputThatCannotBeLookedAt) {
    put("a.gba", std::string(MESSAGE_START + 4, 'A'));
    put("velquor.tbl", testing_support::distinct_table());
    put("edit.txt", "145D92\tAa\n");
    result view = run_script("- < a.gba", faults("fstat", 1, EIO));
    EXPECT_EQ(view.status, 1);
    EXPECT_EQ(view.err, "dadivurorezud-script: (standard input): Input/output error\n");
    result insert = run_insert("a.gba - --check < edit.txt", faults("fstat", 3, EIO));
    EXPECT_EQ(insert.status, 1);
    EXPECT_EQ(insert.err, "dadivurorezud-insert: (standard input): Input/output error\n");
    // Nor one whose position cannot be told: it is read from where it stands.
    result position = run_script("- < a.gba", faults("lseek", 1, EIO));
    EXPECT_EQ(position.status, 1);
    EXPECT_EQ(position.err, "dadivurorezud-script: (standard input): Input/output error\n");
}

// A signal that the run was started to ignore, as nohup does with SIGHUP,
// stays ignored: the run goes on and writes its output whole.
TEST_F(Faults, AnIgnoredSignalStaysIgnored) {
    std::mt19937 rng(95);
    put("a.gba", testing_support::random_bytes(rng, MESSAGE_START + 100000));
    put("velquor.tbl", testing_support::distinct_table());
    const std::string full = run_script("a.gba").out;
    result r =
        run_script("a.gba -o out.txt", "trap '' HUP; FAULT_SIGNAL=" + std::to_string(SIGHUP) + " " +
                                           faults("write", 1, EIO));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file(path("out.txt")) == full);
}

// A mapped image that another program cuts short while the view or the
// insert reads it: the run ends with a message and by the signal, never as a
// success, and the file it was to replace is whole.
TEST_F(Faults, AMappedImageCutShortMeanwhile) {
    std::mt19937 rng(96);
    std::string image = testing_support::random_bytes(rng, MESSAGE_START + 300000);
    image.replace(MESSAGE_START, 4, "\x01\x02\x03\xFF");
    put("velquor.tbl", testing_support::distinct_table());
    put("edit.txt", "145D92\t{03}{FF}\n");
    for (const std::string program : {"script", "insert"}) {
        put("a.gba", image);
        put("out.bin", "the old output");
        const std::string env = faults("mmap", 1, -4);
        result r = program == "script" ? run_script("a.gba -o out.bin", env)
                                       : run_insert("a.gba edit.txt -o out.bin", env);
        EXPECT_EQ(r.status, 128 + SIGBUS) << program;
        EXPECT_EQ(r.err, "dadivurorezud-" + program +
                             ": a file being read was cut short, or could not be read, while it "
                             "was read\n")
            << program;
        EXPECT_EQ(read_file(path("out.bin")), "the old output") << program;
        EXPECT_EQ(read_file(path("a.gba")), "") << program << ": the image was not cut";
        EXPECT_EQ(files(), (std::set<std::string>{"a.gba", "velquor.tbl", "edit.txt", "out.bin"}))
            << program << ": a temporary file is left";
    }
}

// A read or write that would block waits with poll; when that wait itself
// fails, the read or write fails with the wait's error, and when the wait is
// interrupted, it is made again.
TEST_F(Faults, WaitingForTheDescriptorThatFails) {
    std::mt19937 rng(91);
    put("a.gba", testing_support::random_bytes(rng, MESSAGE_START + 100000));
    put("velquor.tbl", testing_support::distinct_table());
    const std::string full = run("a.gba").out;
    struct {
        const char *calls, *at, *errors;
        int status;
        const char *err;
    } cases[] = {
        {"write,poll", "1,1", "11,4", 0, ""},
        {"write,poll", "1,1", "11,12", 1,
         "dadivurorezud: cannot write standard output: Cannot allocate memory\n"},
        {"read,poll", "2,1", "11,4", 0, ""},
        {"read,poll", "2,1", "11,12", 1, ""},
    };
    for (const auto &c : cases) {
        const std::string env = "LD_PRELOAD=" + shell_quoted(SHIM) + " FAULT_CALL=" + c.calls +
                                " FAULT_AT=" + c.at + " FAULT_ERRNO=" + c.errors +
                                " ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
                                "verify_asan_link_order=0 ";
        result r = run("a.gba", "", env);
        const std::string what = std::string(c.calls) + " " + c.at + " " + c.errors;
        EXPECT_EQ(r.status, c.status) << what;
        EXPECT_EQ(r.err, c.err) << what;
        if (c.status == 0) {
            EXPECT_TRUE(r.out == full) << what;
        } else if (std::string(c.calls) == "read,poll") {
            EXPECT_NE(r.out.find("file a.gba cannot be read.\n"), std::string::npos) << what;
        }
    }
}

} // namespace
