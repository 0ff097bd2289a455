// tolvane-cli
#include <cstdio>

#include "base/error.hpp"

namespace {

std::expected<int, tov::ProgramError> run(int /*argc*/, char** /*argv*/) {
  return std::unexpected(tov::ProgramError(tov::ProgramErrorKind::not_in_build, "tolvane-cli"));
}

} // namespace

int main(int argc, char** argv) { return tov::exit_code(run(argc, argv)); }
