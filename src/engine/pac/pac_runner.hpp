#pragma once
// The runner process of proxy auto-config scripts (the program tolvane-pac):
// it reads one evaluation from the program, runs it, asks the program for
// every name lookup and local address the script wants, and writes the answer.

namespace tov::pac {

// Limits the runner process itself: it dies with the thread that started it,
// and whatever happens it cannot use more than 40 s of CPU time (a script's
// own limit is at most 32 s) or leave a core dump.
void confine_runner();

// Serves one evaluation over `fd` (a socket to the program); the exit code.
int serve_evaluation(int fd);

} // namespace tov::pac
