// tolvane-pac: runs one proxy auto-config script for the program, which
// starts it with a socket as standard input and watches its time.

#include "engine/pac/pac_runner.hpp"

int main() {
  return tov::pac::serve_evaluation(0);
}
