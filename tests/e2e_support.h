// What the end-to-end suites share: the programs under test, given on the
// command line (see e2e_main.cpp), and a fixture that runs them in a fresh
// temporary folder and captures their output bytes and exit status.
#ifndef DADIVUROREZUD_E2E_SUPPORT_H
#define DADIVUROREZUD_E2E_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

extern std::string TOOL;        // the converter
extern std::string TABLE_TOOL;  // the table program
extern std::string SCRIPT_TOOL; // the script view
extern std::string INSERT_TOOL; // the insert
extern std::string RUNNER;      // a shell prefix to run them with, such as Wine
extern bool CRLF;               // whether line feeds go out as CR LF
extern std::string SHIM;        // the fault-injection library, for native runs

// A message as the program prints it on standard error: UTF-8 natively;
// on Windows in the ANSI code page, which is 1252 under the suite's Wine,
// each character it lacks as U+XXXX (the suite's messages use no character
// of 1252's own from 80 to 9F).
inline std::string said(const std::string &utf8) {
    if (RUNNER.empty()) {
        return utf8;
    }
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned long cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; k++) {
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
        } else {
            char text[24];
            snprintf(text, sizeof text, "U+%04lX", cp);
            out += text;
        }
        i += length;
    }
    return out;
}

// Text in UTF-16, in the byte order given, as an editor saves it.
inline std::string utf16(const std::u16string &text, bool big_endian) {
    std::string out;
    for (char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big_endian ? hi : lo;
        out += big_endian ? lo : hi;
    }
    return out;
}

// The insert's warning about a script that records no CRC-32 lines, as
// scripts written by hand for a case do not.
inline std::string unchecked(const std::string &script) {
    return "dadivurorezud-insert: " + script +
           ": warning: not checked against the image: the script has no CRC-32 lines\n";
}

// The expected bytes of a text with line feeds, as this platform writes it.
inline std::string lines(const std::string &text) {
    if (!CRLF) {
        return text;
    }
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

inline std::string shell_quoted(const std::string &s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

struct result {
    std::string out;
    std::string err;
    int status;
};

// A fresh folder per test, removed afterwards.
class EndToEnd : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override {
        ASSERT_FALSE(TOOL.empty()) << "no --tool=PATH given";
        ASSERT_FALSE(TABLE_TOOL.empty()) << "no --table-tool=PATH given";
        ASSERT_FALSE(SCRIPT_TOOL.empty()) << "no --script-tool=PATH given";
        ASSERT_FALSE(INSERT_TOOL.empty()) << "no --insert-tool=PATH given";
        char templ[] = "/tmp/dadivurorezud-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
    }
    void TearDown() override {
        std::string cmd = "rm -rf " + shell_quoted(dir);
        EXPECT_EQ(system(cmd.c_str()), 0);
    }

    std::string path(const std::string &name) const {
        return dir + "/" + name;
    }
    void put(const std::string &name, const std::string &bytes) {
        write_file(path(name), bytes);
    }

    // Runs the tool in the folder with `args` (a shell fragment) and the
    // given redirection of standard output (default: a file we read back).
    // `before` and `after` are shell commands around it; the status is the
    // shell's.
    result run(const std::string &args, const std::string &redirect = "",
               const std::string &before = "", const std::string &after = "") {
        return run_program(TOOL, args, redirect, before, after);
    }
    // The same for the table program.
    result run_table(const std::string &args, const std::string &before = "",
                     const std::string &redirect = "", const std::string &after = "") {
        return run_program(TABLE_TOOL, args, redirect, before, after);
    }

    // The same for the script view.
    result run_script(const std::string &args, const std::string &before = "",
                      const std::string &redirect = "", const std::string &after = "") {
        return run_program(SCRIPT_TOOL, args, redirect, before, after);
    }

    // The same for the insert.
    result run_insert(const std::string &args, const std::string &before = "",
                      const std::string &redirect = "", const std::string &after = "") {
        return run_program(INSERT_TOOL, args, redirect, before, after);
    }
    // The insert on "IMAGE SCRIPT ...", the script copied to view.txt
    // first, so that the messages of cases with different scripts read
    // alike.
    result run_insert_on_view_txt(const std::string &args) {
        std::string as_view = args;
        const size_t space = as_view.find(' ') + 1, after = as_view.find(' ', space);
        const std::string script = as_view.substr(space, after - space);
        put("view.txt", read_file(path(script)));
        as_view.replace(space, script.size(), "view.txt");
        return run_insert(as_view);
    }

  private:
    result run_program(const std::string &program, const std::string &args,
                       const std::string &redirect, const std::string &before,
                       const std::string &after) {
        std::string out = path(".stdout"), err = path(".stderr");
        std::string cmd = "cd " + shell_quoted(dir) + " && { " + before + RUNNER + " " +
                          shell_quoted(program) + " " + args + " " +
                          (redirect.empty() ? "> " + shell_quoted(out) : redirect) + " 2> " +
                          shell_quoted(err) + after + "; }";
        std::string shell = "bash -c " + shell_quoted(cmd);
        result r;
        // Under an emulator a program now and then fails to start at all:
        // it ends with a failure and has said nothing, which none of ours
        // does. Such a run is made again, and the log says so.
        for (int attempt = 0;; attempt++) {
            int raw = system(shell.c_str());
            r = result{read_file(out), read_file(err), WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
            unlink(out.c_str());
            unlink(err.c_str());
            if (RUNNER.empty() || r.status == 0 || !r.err.empty() || attempt == 2) {
                return r;
            }
            fprintf(stderr, "the runner ended %s with status %d and no message; run again\n",
                    program.c_str(), r.status);
        }
    }
};

// The temporary files that the companions may leave behind in a folder,
// named one after another ("" when there are none): theirs start with a
// dot and the program's name.
inline std::string leftovers(const std::string &folder) {
    std::string found;
    DIR *d = opendir(folder.c_str());
    while (struct dirent *e = d != nullptr ? readdir(d) : nullptr) {
        if (std::string(e->d_name).rfind(".dadivurorezud", 0) == 0) {
            found += std::string(e->d_name) + " ";
        }
    }
    if (d != nullptr) {
        closedir(d);
    }
    return found;
}

inline bool native() {
    return RUNNER.empty();
}

} // namespace e2e

#endif
