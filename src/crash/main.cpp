// tolvane-crash-monitor: the process that watches the application and writes
// its dumps. A program of its own rather than a mode of tolvane: it links
// only the crash library, so it starts quickly and does not carry the
// window, engine and network code whose state a crash may have to do with.
//
//   tolvane-crash-monitor --crash-monitor SOCKET --data FOLDER --parent PID

#include <charconv>
#include <cstdio>
#include <string_view>

#include "crash/logging.hpp"
#include "crash/monitor.hpp"

int main(int argc, char** argv) {
  tov::crash::MonitorOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view name = argv[i];
    std::string_view value = argv[i + 1];
    if (name == "--crash-monitor")
      options.socket = value;
    else if (name == "--data")
      options.data_dir = value;
    else if (name == "--parent")
      std::from_chars(value.data(), value.data() + value.size(), options.parent);
  }
  if (options.socket.empty() || options.data_dir.empty() || options.parent <= 0) {
    std::fputs("Error: usage: tolvane-crash-monitor --crash-monitor SOCKET --data FOLDER --parent PID\n",
               stderr);
    return 1;
  }
  tov::crash::init_logging(options.data_dir, "monitor");
  auto done = tov::crash::run_monitor(options, [](tov::crash::MonitorEvent) {});
  if (!done) {
    std::fputs(fmt::format("Error: {}\n", done.error().message()).c_str(), stderr);
    return 1;
  }
  return 0;
}
