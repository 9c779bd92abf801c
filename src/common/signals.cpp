#include "signals.h"

#include "converter.h"
#include "messages.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

static const char *program_name = "dadivurorezud";

const char *running_program() {
    return program_name;
}

// The temporary files that an ending run must not leave behind: a run may
// hold more than one (the insert writes its image and its report before it
// renames either). The handler reads only these, each name set before its
// file is made and its flag cleared once the file is gone or renamed. The
// names are copies of our own: an exception unwinds the frames that hold
// the outputs, and their names with them, before it is caught.
constexpr int SLOTS = 4;
static std::string held_path[SLOTS];
static volatile sig_atomic_t held[SLOTS] = {};

int hold_temporary(const char *path) {
    // A run opens at most two outputs at once, so a slot is always free.
    int slot = 0;
    while (held[slot] != 0) {
        slot++;
    }
    held_path[slot] = path;
    held[slot] = 1;
    return slot;
}

void let_go_temporary(int slot) {
    held[slot] = 0;
}

// Safe in a signal handler: unlink, and nothing that allocates.
void remove_temporaries() {
    for (int slot = 0; slot < SLOTS; slot++) {
        if (held[slot] != 0) {
#ifdef _WIN32
            remove_path(held_path[slot].c_str());
#else
            unlink(held_path[slot].c_str());
#endif
            held[slot] = 0;
        }
    }
}

// The process ends by the signal here, before the coverage data of a test
// run is written: the tests that interrupt a run check what it does.
// GCOVR_EXCL_START
static void remove_temporaries_and_die(int sig) {
    remove_temporaries();
#ifndef _WIN32
    if (sig == SIGBUS) {
        // Only calls that are safe in a signal handler: write, and a count.
        static const char says[] =
            ": a file being read was cut short, or could not be read, while it was read\n";
        size_t length = 0;
        while (program_name[length] != '\0') {
            length++;
        }
        // Nothing is left to do about a message that cannot be written.
        const bool said =
            write(2, program_name, length) >= 0 && write(2, says, sizeof says - 1) >= 0;
        (void)said;
    }
#endif
    signal(sig, SIG_DFL);
    raise(sig);
}
// GCOVR_EXCL_STOP

void catch_ending_signals() {
#ifdef _WIN32
    for (int sig : {SIGINT, SIGTERM, SIGBREAK}) {
        if (signal(sig, remove_temporaries_and_die) == SIG_IGN) {
            signal(sig, SIG_IGN);
        }
    }
#else
    // A file size limit makes a write fail with EFBIG, reported as any
    // failed write is, rather than end the run with its temporary file.
    signal(SIGXFSZ, SIG_IGN);
    // Every signal whose default action ends the process.
    for (int sig :
         {SIGINT, SIGTERM, SIGHUP, SIGBUS, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE}) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now); // asking cannot fail for these signals
        if (now.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_die;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
#endif
}

int run_program(const char *program, int (*body)(int, char **), int argc, char **argv) {
    program_name = program;
    try {
        return body(argc, argv);
    } catch (const std::bad_alloc &) { // GCOVR_EXCL_LINE: only the standard kinds are thrown
        remove_temporaries();
        // Said without making a string: there may be no memory for one.
        fprintf(stderr, "%s: out of memory\n", program);
    } catch (const std::exception &e) {
        remove_temporaries();
        print_message("%s: internal error: %s\n", program, e.what());
    }
    return 1;
}
