// How a run of a companion program ends when it does not end by itself: by
// a signal, or by an exception such as running out of memory. Either way
// the temporary files that its outputs were being written to are removed,
// so that the files they would replace stay old and whole.
#ifndef DADIVUROREZUD_COMMON_SIGNALS_H
#define DADIVUROREZUD_COMMON_SIGNALS_H

// Runs a program's `body` as its main function, under its name: an
// exception that escapes it (out of memory, most often) removes the
// temporary files, says so on standard error and ends the run with
// status 1.
int run_program(const char *program, int (*body)(int, char **), int argc, char **argv);

// The name given to run_program ("dadivurorezud" when none was), for the
// names of temporary files and the messages of the signal handler.
const char *running_program();

// Catches every signal whose default action ends the run (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE), and SIGBUS,
// which a mapped input raises when it is cut short meanwhile: the temporary
// files are removed, SIGBUS gets a message, and the run ends by the signal,
// with the status it would have had. A signal that the run was started to
// ignore stays ignored. SIGXFSZ is ignored, so that a file size limit is a
// write that fails with EFBIG.
void catch_ending_signals();

// A temporary file that an ending run must remove (its name is copied).
// Returns its slot; a run holds at most a few at once.
int hold_temporary(const char *path);
void let_go_temporary(int slot);

// Removes every temporary file still held (as an ending run does).
void remove_temporaries();

#endif
