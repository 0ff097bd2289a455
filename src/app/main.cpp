// tolvane: the main program. Until the window, headless and command-line modes
// arrive it starts up its data folder and log, reports them and ends.
#include <cstdio>
#include <string_view>

#include "app/secrets/forget.hpp"
#include "base/error.hpp"
#include "base/log.hpp"
#include "crash/logging.hpp"
#include "ipc/datadir.hpp"

namespace {

std::expected<int, tov::ProgramError> run(int /*argc*/, char** /*argv*/) {
  std::printf("Tolvane %s\n", TOV_VERSION);
  auto data = tov::ipc::data_dir();
  if (!data)
    return std::unexpected(tov::ProgramError(tov::ProgramErrorKind::not_in_build, "no data folder"));
  auto lock = tov::ipc::acquire_instance_lock(data);
  if (!lock) {
    std::printf("Another Tolvane is running on %s\n", data->c_str());
    return 0;
  }
  tov::crash::init_logging(*data, "tov");
  tov::log::logger("tolvane::main")->info("start: version {}", TOV_VERSION);
  std::printf("Data folder: %s\n", data->c_str());
  std::printf("The window, headless and command-line modes are not in this build yet.\n");
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  // Chosen before anything else is set up: it needs no log and no lock.
  if (argc > 1 && std::string_view(argv[1]) == "--forget-sign-ins")
    return tov::secrets::forget_sign_ins_command();
  return tov::exit_code(run(argc, argv));
}
