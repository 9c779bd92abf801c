// Times a command against a reference command on the same images: the two
// run in turn, round after round, each with its output on /dev/null,
// so that both see the same machine state. Prints the median wall time of
// each (or, with -c, the median processor time, user and system, as wait4
// accounts it), their ratio, and the peak resident memory of each as the
// kernel accounts it (wait4's ru_maxrss).
//
// usage: bench DIR [-r ROUNDS] [-c] [-e] [-a REFERENCE] COMMAND IMAGE...
// Runs in DIR. COMMAND and REFERENCE are words separated by spaces, in which
// {} stands for the image; REFERENCE is "cat {}" unless given. At least 10
// rounds, 31 unless given. With -e, a command may end with status 1, as
// one that reports errors in its input does.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct sample {
    double ms;
    long max_rss_kib;
};

bool processor_time = false;  // -c: time on the processor rather than on the clock
bool errors_expected = false; // -e: status 1 is a run too

double ms_of(const timeval &t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

sample run_once(const std::vector<std::string> &argv_strings, const std::string &dir) {
    std::vector<char *> argv;
    for (const auto &s : argv_strings) {
        argv.push_back(const_cast<char *>(s.c_str()));
    }
    argv.push_back(nullptr);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // Output and messages (the insert's count of blocks) go nowhere.
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        perror("bench: run");
        exit(1);
    }
    auto t1 = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) ||
        (WEXITSTATUS(status) != 0 && !(errors_expected && WEXITSTATUS(status) == 1))) {
        fprintf(stderr, "bench: %s failed\n", argv_strings[0].c_str());
        exit(1);
    }
    if (processor_time) {
        return {ms_of(usage.ru_utime) + ms_of(usage.ru_stime), usage.ru_maxrss};
    }
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), usage.ru_maxrss};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The words of a command, with {} replaced by the image.
std::vector<std::string> command_for(const std::string &command, const std::string &image) {
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string word; in >> word;) {
        for (size_t at; (at = word.find("{}")) != std::string::npos;) {
            word.replace(at, 2, image);
        }
        words.push_back(word);
    }
    return words;
}

// The command's name as the table shows it: its program without the folder.
std::string short_name(const std::string &command) {
    std::string program = command.substr(0, command.find(' '));
    return program.substr(program.rfind('/') + 1);
}

} // namespace

int main(int argc, char **argv) {
    int rounds = 31;
    std::string reference = "cat {}", command;
    std::vector<std::string> images;
    for (int i = 2; i < argc; i++) {
        if (strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            rounds = std::max(10, atoi(argv[++i]));
        } else if (strcmp(argv[i], "-e") == 0) {
            errors_expected = true;
        } else if (strcmp(argv[i], "-c") == 0) {
            processor_time = true;
        } else if (strcmp(argv[i], "-a") == 0 && i + 1 < argc) {
            reference = argv[++i];
        } else if (command.empty()) {
            command = argv[i];
        } else {
            images.push_back(argv[i]);
        }
    }
    if (argc < 4 || images.empty()) {
        fprintf(stderr, "usage: bench DIR [-r ROUNDS] [-c] [-e] [-a REFERENCE] COMMAND IMAGE...\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string name = short_name(command), other = short_name(reference);
    const std::string unit = processor_time ? " cpu ms" : " ms";
    printf("%-12s %6s %24s %24s %7s %10s %10s\n", "image", "rounds", (name + unit).c_str(),
           (other + unit).c_str(), "ratio", "peak KiB", "peak KiB");
    for (const std::string &image : images) {
        const std::vector<std::string> tool_cmd = command_for(command, image),
                                       ref_cmd = command_for(reference, image);
        for (int i = 0; i < 3; i++) { // warm-up: page cache, CPU clocks
            run_once(tool_cmd, dir);
            run_once(ref_cmd, dir);
        }
        std::vector<double> tool_ms, ref_ms;
        long tool_rss = 0, ref_rss = 0;
        for (int i = 0; i < rounds; i++) {
            sample t = run_once(tool_cmd, dir);
            sample c = run_once(ref_cmd, dir);
            tool_ms.push_back(t.ms);
            ref_ms.push_back(c.ms);
            tool_rss = std::max(tool_rss, t.max_rss_kib);
            ref_rss = std::max(ref_rss, c.max_rss_kib);
        }
        double tm = median(tool_ms), cm = median(ref_ms);
        printf("%-12s %6d %24.3f %24.3f %7.2f %10ld %10ld\n", image.c_str(), rounds, tm, cm,
               tm / cm, tool_rss, ref_rss);
    }
    return 0;
}
