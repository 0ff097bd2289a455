// tolvane-cli: starts the command-line mode of the main program beside it.
#include "launcher/launcher.hpp"

int main(int argc, char** argv) {
  return tov::launcher::launcher_main(argc, argv);
}
