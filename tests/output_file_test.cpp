// The shared writer in process: what a program that gives up or replaces a
// file holds of it afterwards.
#include "output_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OutputFile : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        char templ[] = "/tmp/dadivurorezud-writer-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    std::string path(const std::string &name) const {
        return dir + "/" + name;
    }
    void put(const std::string &name, const std::string &bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string &name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    static bool is_open(int fd) {
        return fcntl(fd, F_GETFD) != -1;
    }
};

// Giving up closes the output and removes a temporary file, keeps errno for
// the caller's message, and may be done twice: the second time closes
// nothing, not even a descriptor that has taken the old one's number
// meanwhile. So for a file that is replaced and for a device written
// straight into.
TEST_F(OutputFile, GivingUpClosesTheOutputOnce) {
    put("out.bin", "the old output");
    for (const std::string &name : {path("out.bin"), std::string("/dev/null")}) {
        output_file out;
        ASSERT_EQ(output_file_open(&out, name, {}), OUTPUT_OPEN) << name;
        const int fd = out.fd;
        const std::string temp = out.temp;
        ASSERT_TRUE(output_file_write(&out, "new", 3)) << name;
        errno = ENOSPC;
        output_file_abandon(&out);
        EXPECT_EQ(errno, ENOSPC) << name;
        EXPECT_FALSE(is_open(fd)) << name << ": left open";
        if (!temp.empty()) {
            EXPECT_NE(access(temp.c_str(), F_OK), 0) << name << ": the temporary file is left";
        }
        const int other = open("/dev/null", O_RDONLY);
        ASSERT_EQ(other, fd) << "the lowest free number is taken again";
        output_file_abandon(&out);
        EXPECT_TRUE(is_open(other)) << name << ": a second abandon closed a descriptor not its own";
        close(other);
    }
    EXPECT_EQ(read("out.bin"), "the old output");
}

// Only a file of more than one name gets the warning that the other names
// keep the old content.
TEST_F(OutputFile, OnlyAFileOfSeveralNamesIsWarnedOf) {
    put("one.bin", "old");
    put("two.bin", "old");
    ASSERT_EQ(link(path("two.bin").c_str(), path("second.bin").c_str()), 0);
    const struct {
        const char *name;
        bool warned;
    } cases[] = {{"one.bin", false}, {"two.bin", true}, {"new.bin", false}};
    for (const auto &c : cases) {
        output_file out;
        ASSERT_EQ(output_file_open(&out, path(c.name), {}), OUTPUT_OPEN) << c.name;
        EXPECT_EQ(!out.warning.empty(), c.warned) << c.name << ": " << out.warning;
        ASSERT_TRUE(output_file_write(&out, "new", 3)) << c.name;
        ASSERT_TRUE(output_file_commit(&out)) << c.name;
        EXPECT_EQ(read(c.name), "new") << c.name;
    }
    EXPECT_EQ(read("second.bin"), "old");
}

} // namespace

namespace {

// A file that the user may not write is refused, and the message says what
// --force would do: keep it read-only when it is the user's own, or make a
// file of the user's own, with its mode, when another user's cannot be kept
// theirs. Run as nobody, in process (the tests run as root).
TEST_F(OutputFile, AReadOnlyFileIsRefusedWithWhatForceWouldDo) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root, to act as another user";
    }
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const struct {
        uid_t owner;
        unsigned mode;
        const char *says;
    } cases[] = {
        {65534, 0444,
         ": is read-only, so it is not replaced; --force replaces it, and keeps it "
         "read-only"},
        {0, 0644,
         ": is read-only to you, and another user's, so it is not replaced; --force "
         "replaces it with a file of your own, with its mode (0644), which you may "
         "change (only its owner or root can keep it theirs)"},
    };
    for (const auto &c : cases) {
        const std::string name = path("out.bin");
        put("out.bin", "the old output");
        ASSERT_EQ(chown(name.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(chmod(name.c_str(), c.mode), 0);
        ASSERT_EQ(seteuid(65534), 0);
        output_file out;
        const output_outcome opened = output_file_open(&out, name, {});
        const int error = errno;
        ASSERT_EQ(seteuid(0), 0);
        EXPECT_EQ(opened, OUTPUT_FAILED) << c.mode;
        EXPECT_EQ(output_failure(&out, error), name + c.says);
        EXPECT_EQ(read("out.bin"), "the old output");
    }
}

} // namespace
