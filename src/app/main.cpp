// tolvane: the main program.
#include <cstdio>

#include "base/error.hpp"

namespace {

std::expected<int, tov::ProgramError> run(int /*argc*/, char** /*argv*/) {
  std::printf("Tolvane %s\n", TOV_VERSION);
  return 0;
}

} // namespace

int main(int argc, char** argv) { return tov::exit_code(run(argc, argv)); }
