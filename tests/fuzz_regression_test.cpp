// The fuzzer's check, run on its seeds and on every input it ever found a
// fault with (tests/fuzz/cases), so that each finding stays fixed.
#include "fuzz/fuzz_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Each seed must give an empty string from fuzz_check, which means the decoder and the plain model
// agree on it.
TEST(FuzzRegression, SeedsAgreeWithTheModel) {
    for (const std::string &seed : fuzz_seeds()) {
        EXPECT_EQ(fuzz_check(reinterpret_cast<const uint8_t *>(seed.data()), seed.size()), "");
    }
}

// Every input kept in a folder of cases, read whole.
std::vector<std::pair<std::string, std::string>> cases_in(const std::string &folder) {
    std::vector<std::pair<std::string, std::string>> cases;
    // A folder that cannot be opened fails the test here; the loop then never runs and an empty
    // list comes back.
    DIR *dir = opendir(folder.c_str());
    EXPECT_NE(dir, nullptr) << folder;
    while (dir != nullptr) {
        struct dirent *e = readdir(dir);
        if (e == nullptr) {
            closedir(dir);
            break;
        }
        std::string name = e->d_name;
        // rfind with position 0 is a prefix test, so only files named crash-… or case-… are read;
        // ".", ".." and any other file are skipped.
        if (name.rfind("crash-", 0) != 0 && name.rfind("case-", 0) != 0) {
            continue;
        }
        // The file is read in binary mode, so each input reaches the check byte for byte.
        std::ifstream in(folder + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        cases.emplace_back(name, s.str());
    }
    // An empty list also fails, so a wrong folder path cannot pass by checking nothing.
    EXPECT_FALSE(cases.empty()) << "no cases in " << folder;
    return cases;
}

TEST(FuzzRegression, EarlierFindingsAgreeWithTheModel) {
    for (const auto &c : cases_in(FUZZ_CASES_DIR)) {
        EXPECT_EQ(fuzz_check(reinterpret_cast<const uint8_t *>(c.second.data()), c.second.size()),
                  "")
            << c.first;
    }
}

TEST(FuzzRegression, TableSeedsAndFindingsHold) {
    for (const std::string &seed : table_fuzz_seeds()) {
        EXPECT_EQ(table_fuzz_check(reinterpret_cast<const uint8_t *>(seed.data()), seed.size()),
                  "");
    }
    for (const auto &c : cases_in(TABLE_FUZZ_CASES_DIR)) {
        EXPECT_EQ(
            table_fuzz_check(reinterpret_cast<const uint8_t *>(c.second.data()), c.second.size()),
            "")
            << c.first;
    }
}

TEST(FuzzRegression, ScriptSeedsAndFindingsHold) {
    for (const std::string &seed : script_fuzz_seeds()) {
        EXPECT_EQ(script_fuzz_check(reinterpret_cast<const uint8_t *>(seed.data()), seed.size()),
                  "");
    }
    for (const auto &c : cases_in(SCRIPT_FUZZ_CASES_DIR)) {
        EXPECT_EQ(
            script_fuzz_check(reinterpret_cast<const uint8_t *>(c.second.data()), c.second.size()),
            "")
            << c.first;
    }
}

TEST(FuzzRegression, EditSeedsAndFindingsHold) {
    // Both kinds: edits that the insert takes, whose result is checked, and
    // edits that it refuses.
    size_t accepted = 0, seeds = 0;
    for (const std::string &seed : edit_fuzz_seeds()) {
        bool took = false;
        EXPECT_EQ(
            edit_fuzz_check(reinterpret_cast<const uint8_t *>(seed.data()), seed.size(), &took),
            "");
        // took is set by edit_fuzz_check only when the insert accepted the edited script.
        accepted += took ? 1 : 0;
        seeds++;
    }
    printf("edit seeds: %zu of %zu accepted\n", accepted, seeds);
    // Both bounds keep the seeds mixed. With 40 seeds, 40 / 8 is 5, so at least 6 must be accepted
    // and at most 39, which leaves at least one refused.
    EXPECT_GT(accepted, seeds / 8);
    EXPECT_LT(accepted, seeds);
    // Saved cases are not counted: each must only give an empty string, whether the insert took it
    // or not.
    for (const auto &c : cases_in(EDIT_FUZZ_CASES_DIR)) {
        EXPECT_EQ(
            edit_fuzz_check(reinterpret_cast<const uint8_t *>(c.second.data()), c.second.size()),
            "")
            << c.first;
    }
}
