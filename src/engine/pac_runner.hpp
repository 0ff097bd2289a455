#pragma once
// The runner process of proxy auto-config scripts (the program tolvane-pac):
// it reads one evaluation from the program, runs it, asks the program for
// every name lookup and local address the script wants, and writes the answer.

namespace tov::pac {

// Serves one evaluation over `fd` (a socket to the program); the exit code.
int serve_evaluation(int fd);

} // namespace tov::pac
