// End-to-end tests of the one writer that every companion's output goes
// through: read-only files, files of several names, folders that take no
// new file. Each case runs the table program, the view and the insert.
#include "e2e_support.h"
#include "test_support.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace e2e;

namespace {

std::string word_to(uint32_t target) {
    const uint32_t value = 0x08000000 + target;
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

class Writers : public EndToEnd {
  protected:
    void SetUp() override {
        EndToEnd::SetUp();
        std::string table(512, '\0');
        for (int c = 'A'; c <= 'Z'; c++) {
            table[2 * c] = static_cast<char>(c);
        }
        std::string image(MESSAGE_START, '\0');
        image.replace(0x1000, 4, word_to(MESSAGE_START));
        image += "HELLO\xFF";
        put("velquor.tbl", table);
        put("a.gba", image);
        put("t.txt", "41=A\n");
        put("edit.txt", "145D92\tHI{FF}\n");
    }

    // Each companion writing out.bin, and what it writes there.
    struct writer {
        const char *name;
        std::string args; // before -o
    };
    const std::vector<writer> writers = {{"dadivurorezud-table", "build t.txt"},
                                         {"dadivurorezud-script", "a.gba"},
                                         {"dadivurorezud-insert", "a.gba edit.txt"}};
    result run_writer(const writer &w, const std::string &args, const std::string &before = "") {
        const std::string all = w.args + " " + args;
        if (std::string(w.name) == "dadivurorezud-table") {
            return run_table(all, before);
        }
        if (std::string(w.name) == "dadivurorezud-script") {
            return run_script(all, before);
        }
        return run_insert(all, before);
    }

    // A prefix that runs a program as an unprivileged user who owns the
    // folder and its files: the user itself, or nobody when the tests run
    // as root, who may write any file.
    std::string unprivileged() {
        if (geteuid() != 0) {
            return "";
        }
        EXPECT_EQ(system(("chown -R 65534:65534 " + shell_quoted(dir) + " && chmod 0755 " +
                          shell_quoted(dir))
                             .c_str()),
                  0);
        return "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }

    unsigned mode_of(const std::string &name) {
        struct stat info;
        return stat(path(name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
};

// The temporary file's name is short whatever the output's: an output
// named with all the 255 bytes a name may have is written. (A name that is
// taken is a fault case.)
TEST_F(Writers, TemporaryNamesFitWhateverTheOutputsName) {
    const std::string longest(255, 'n');
    for (const writer &w : writers) {
        for (const std::string &name : {longest, std::string("out.bin")}) {
            remove(path(name).c_str());
            result r = run_writer(w, "-o " + name);
            EXPECT_EQ(r.status, 0) << w.name << ": " << r.err;
            EXPECT_FALSE(read_file(path(name)).empty()) << w.name;
            EXPECT_EQ(leftovers(dir), "") << w.name;
        }
    }
}

// Standard output that is a file being read ("1<>image", ">>image") is
// refused as any other name for it is: written straight in, it would harm
// the file as it is read.
TEST_F(Writers, StandardOutputThatIsAnInputIsRefused) {
    if (!native()) {
        GTEST_SKIP() << "a file's identity as standard output is a Unix matter";
    }
    for (const writer &w : writers) {
        const std::string input = std::string(w.name) == "dadivurorezud-table" ? "t.txt" : "a.gba";
        const std::string before = read_file(path(input));
        for (const char *how : {"1<>", ">>"}) {
            const std::string all = w.args + " -o - " + how + input;
            result refused = std::string(w.name) == "dadivurorezud-table" ? run_table(all, "", " ")
                             : std::string(w.name) == "dadivurorezud-script"
                                 ? run_script(all, "", " ")
                                 : run_insert(all, "", " ");
            EXPECT_EQ(refused.status, 2) << w.name << " " << how << ": " << refused.err;
            EXPECT_NE(refused.err.find("the output - is"), std::string::npos) << refused.err;
            EXPECT_TRUE(read_file(path(input)) == before) << w.name << " " << how;
        }
    }
}

// In a sticky folder that anyone may write, a symbolic link is followed as
// the system follows one: by its owner, or when the folder's owner owns it.
// A link that another user made there is refused, and named, and the file
// it leads to is untouched; as root, and as another user.
TEST_F(Writers, ALinkInASharedFolderIsFollowedOnlyAsTheSystemWould) {
    if (!native() || geteuid() != 0) {
        GTEST_SKIP() << "needs root, to make links of other users";
    }
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("shared").c_str(), 01777), 0);
    ASSERT_EQ(chmod(path("shared").c_str(), 01777), 0);
    ASSERT_EQ(mkdir(path("work").c_str(), 0755), 0);
    ASSERT_EQ(chown(path("work").c_str(), 65534, 65534), 0);
    const auto link_of = [&](const std::string &name, const std::string &to, uid_t owner) {
        const std::string at = path("shared/" + name);
        EXPECT_EQ(symlink(path(to).c_str(), at.c_str()), 0) << name;
        EXPECT_EQ(lchown(at.c_str(), owner, owner), 0) << name;
    };
    link_of("theirs", "victim", 65534);    // another user's, as root sees it
    link_of("mine", "victim", 0);          // root's own
    link_of("stranger", "work/out", 4321); // neither nobody's nor the folder owner's
    link_of("owners", "work/out", 0);      // the folder owner's, as nobody follows it
    // A link of root's own, outside the shared folder, that leads to one in it.
    ASSERT_EQ(symlink(path("shared/theirs").c_str(), path("via").c_str()), 0);
    // Folders that are sticky, or that anyone may write, but not both: the
    // rule does not apply in them.
    // And a shared folder of another user's, where a link of theirs is
    // followed, as the folder's owner's.
    for (const auto &folder : {std::make_pair("sticky", 01755), std::make_pair("open", 0777),
                               std::make_pair("nobodys", 01777)}) {
        ASSERT_EQ(mkdir(path(folder.first).c_str(), 0755), 0);
        ASSERT_EQ(chmod(path(folder.first).c_str(), static_cast<mode_t>(folder.second)), 0);
        if (std::string(folder.first) == "nobodys") {
            ASSERT_EQ(chown(path(folder.first).c_str(), 65534, 65534), 0);
        }
        const std::string at = path(std::string(folder.first) + "/theirs");
        ASSERT_EQ(symlink(path("victim").c_str(), at.c_str()), 0);
        ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
    }
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const struct {
        std::string output, as;
        bool followed;
        std::string says;
    } cases[] = {
        {"shared/theirs", "", false, "shared/theirs: "},
        {"via", "", false, "via: leads through " + path("shared/theirs") + ", "},
        {"shared/mine", "", true, ""},
        {"sticky/theirs", "", true, ""},
        {"open/theirs", "", true, ""},
        {"nobodys/theirs", "", true, ""},
        {"shared/stranger", "nobody", false, "shared/stranger: "},
        {"shared/owners", "nobody", true, ""},
    };
    for (const writer &w : writers) {
        for (const auto &c : cases) {
            put("victim", "the old file");
            put("work/out", "the old file");
            ASSERT_EQ(chown(path("work/out").c_str(), 65534, 65534), 0);
            const std::string target = c.as.empty() ? "victim" : "work/out";
            const std::string what = std::string(w.name) + " " + c.output;
            result r = run_writer(w, "-o " + c.output, c.as.empty() ? "" : as_nobody);
            if (c.followed) {
                EXPECT_EQ(r.status, 0) << what << ": " << r.err;
                EXPECT_NE(read_file(path(target)), "the old file") << what;
            } else {
                EXPECT_EQ(r.status, 1) << what;
                const std::string says =
                    std::string(w.name) + ": " + c.says +
                    "a symbolic link in a sticky folder that anyone may write, which belongs "
                    "neither to you nor to the folder's owner, so it is not followed (the "
                    "system's rule for such links, fs.protected_symlinks)\n";
                EXPECT_NE(r.err.find(says), std::string::npos) << what << ": " << r.err;
                EXPECT_EQ(read_file(path(target)), "the old file") << what;
            }
            EXPECT_EQ(leftovers(dir) + leftovers(path("shared")) + leftovers(path("work")) +
                          leftovers(path("sticky")) + leftovers(path("open")) +
                          leftovers(path("nobodys")),
                      "")
                << what;
        }
    }
}

// A file that the user may not write is not replaced, though the folder
// would allow the rename; --force replaces it and keeps its mode. On
// Windows, the read-only attribute says so.
TEST_F(Writers, AReadOnlyFileIsReplacedOnlyWithForce) {
    const std::string as = native() ? unprivileged() : "";
    for (const writer &w : writers) {
        put("out.bin", "the old output");
        ASSERT_EQ(chmod(path("out.bin").c_str(), 0444), 0);
        if (!as.empty()) {
            ASSERT_EQ(chown(path("out.bin").c_str(), 65534, 65534), 0); // the user's own
        }
        result refused = run_writer(w, "-o out.bin", as);
        EXPECT_EQ(refused.status, 1) << w.name;
        EXPECT_NE(refused.err.find(std::string(w.name) +
                                   ": out.bin: is read-only, so it is not replaced; --force "
                                   "replaces it, and keeps it read-only"),
                  std::string::npos)
            << w.name << ": " << refused.err;
        EXPECT_EQ(read_file(path("out.bin")), "the old output") << w.name;
        result forced = run_writer(w, "-o out.bin --force", as);
        EXPECT_EQ(forced.status, 0) << w.name << ": " << forced.err;
        EXPECT_NE(read_file(path("out.bin")), "the old output") << w.name;
        EXPECT_EQ(mode_of("out.bin"), 0444u) << w.name;
        ASSERT_EQ(chmod(path("out.bin").c_str(), 0644), 0);
        EXPECT_EQ(leftovers(dir), "") << w.name;
    }
    if (native() && geteuid() == 0) {
        // Another user's file, which the user may not write: --force can
        // not keep it theirs, and the refusal says what it does instead.
        for (const writer &w : writers) {
            put("out.bin", "the old output");
            ASSERT_EQ(chown(path("out.bin").c_str(), 0, 0), 0);
            ASSERT_EQ(chmod(path("out.bin").c_str(), 0644), 0);
            result refused = run_writer(w, "-o out.bin", as);
            EXPECT_EQ(refused.status, 1) << w.name;
            EXPECT_NE(refused.err.find(std::string(w.name) +
                                       ": out.bin: is read-only to you, and another user's, so it "
                                       "is not replaced; --force replaces it with a file of your "
                                       "own, with its mode (0644), which you may change (only "
                                       "its owner or root can keep it theirs)"),
                      std::string::npos)
                << w.name << ": " << refused.err;
            result forced = run_writer(w, "-o out.bin --force", as);
            EXPECT_EQ(forced.status, 0) << w.name << ": " << forced.err;
            struct stat info;
            ASSERT_EQ(stat(path("out.bin").c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, 65534u) << w.name;
            EXPECT_EQ(info.st_mode & 07777, 0644u) << w.name;
            EXPECT_EQ(leftovers(dir), "") << w.name;
        }
        // Root may write any file, and is not stopped, with --force or
        // without; the file stays read-only.
        for (const writer &w : writers) {
            for (const char *force : {"", " --force"}) {
                put("out.bin", "the old output");
                ASSERT_EQ(chmod(path("out.bin").c_str(), 0444), 0);
                result r = run_writer(w, std::string("-o out.bin") + force);
                EXPECT_EQ(r.status, 0) << w.name << force << ": " << r.err;
                EXPECT_NE(read_file(path("out.bin")), "the old output") << w.name << force;
                EXPECT_EQ(mode_of("out.bin"), 0444u) << w.name << force;
            }
        }
    }
}

// A file of several names (hard links) is replaced under the name given
// only; the warning says how many names it has.
TEST_F(Writers, AFileOfSeveralNamesIsReplacedUnderOneAndSaysSo) {
    if (!native()) {
        GTEST_SKIP() << "hard links are made with the Linux calls";
    }
    const struct {
        std::vector<std::string> others;
        const char *says;
    } cases[] = {
        {{"other.bin"},
         "out.bin has 2 names (hard links); only this one is replaced, and the "
         "other 1 keeps the old content\n"},
        {{"other.bin", "third.bin"},
         "out.bin has 3 names (hard links); only this one is "
         "replaced, and the other 2 keep the old content\n"},
    };
    for (const auto &c : cases) {
        for (const writer &w : writers) {
            put("out.bin", "the old output");
            for (const char *other : {"other.bin", "third.bin"}) {
                unlink(path(other).c_str());
            }
            for (const std::string &other : c.others) {
                ASSERT_EQ(link(path("out.bin").c_str(), path(other).c_str()), 0);
            }
            result r = run_writer(w, "-o out.bin");
            EXPECT_EQ(r.status, 0) << w.name << ": " << r.err;
            EXPECT_NE(r.err.find(std::string(w.name) + ": warning: " + c.says), std::string::npos)
                << w.name << ": " << r.err;
            EXPECT_NE(read_file(path("out.bin")), "the old output") << w.name;
            for (const std::string &other : c.others) {
                EXPECT_EQ(read_file(path(other)), "the old output") << w.name << " " << other;
            }
        }
    }
}

// When the folder takes no new file, the message names the folder, where
// the temporary file is made, not the file, which may be writable.
// A member of the file's group who may write it replaces it under their
// own name, and the group stays: others of the group can go on writing it.
TEST_F(Writers, TheGroupOfAFileReplacedIsKept) {
    if (!native() || geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run as a member of a group";
    }
    unprivileged(); // the folder is nobody's
    const std::string as = "setpriv --reuid=65534 --regid=65534 --groups=4321 ";
    for (const writer &w : writers) {
        put("out.bin", "the old output");
        ASSERT_EQ(chown(path("out.bin").c_str(), 0, 4321), 0);
        ASSERT_EQ(chmod(path("out.bin").c_str(), 0664), 0);
        result r = run_writer(w, "-o out.bin", as);
        EXPECT_EQ(r.status, 0) << w.name << ": " << r.err;
        struct stat info;
        ASSERT_EQ(stat(path("out.bin").c_str(), &info), 0);
        EXPECT_NE(read_file(path("out.bin")), "the old output") << w.name;
        EXPECT_EQ(info.st_gid, 4321u) << w.name;
        EXPECT_EQ(info.st_mode & 07777, 0664u) << w.name;
    }
}

TEST_F(Writers, AFolderThatTakesNoNewFileIsNamed) {
    if (!native()) {
        GTEST_SKIP() << "folder permissions are Unix ones here";
    }
    ASSERT_EQ(mkdir(path("shut").c_str(), 0755), 0);
    put("shut/out.bin", "the old output");
    const std::string as = unprivileged();
    ASSERT_EQ(chmod(path("shut").c_str(), 0555), 0);
    for (const writer &w : writers) {
        result r = run_writer(w, "-o shut/out.bin", as);
        EXPECT_EQ(r.status, 1) << w.name;
        EXPECT_NE(r.err.find(std::string(w.name) +
                             ": shut/: Permission denied (the new shut/out.bin is written in this "
                             "folder first, then renamed into place)"),
                  std::string::npos)
            << w.name << ": " << r.err;
        EXPECT_EQ(read_file(path("shut/out.bin")), "the old output") << w.name;
    }
    ASSERT_EQ(chmod(path("shut").c_str(), 0755), 0);
}

} // namespace
