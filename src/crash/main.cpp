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
#include "crash/report.hpp"

#include <unistd.h>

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
  auto logger = tov::log::logger("tov_crash::monitor");
  logger->info("crash monitor (process {}) for {}", ::getpid(), options.parent);
  auto data = options.data_dir;
  auto report = [&](std::optional<std::filesystem::path> dump, tov::crash::CrashKind kind,
                    tov::crash::CrashContext context) {
    return tov::crash::write_report(dump, kind, context, data, tov::crash::symbol_folders(data, context));
  };
  // One report per run: the end that follows a dump is the dump's.
  bool reported = false;
  auto done = tov::crash::run_monitor(options, [&](tov::crash::MonitorEvent event) {
    if (auto* written = std::get_if<tov::crash::DumpWritten>(&event)) {
      logger->warn("crash monitor: {} report", tov::crash::kind_name(written->kind));
      report(written->path, written->kind, written->context);
      reported = true;
    } else if (auto* failed = std::get_if<tov::crash::DumpFailed>(&event)) {
      logger->error("crash monitor: no dump ({})", failed->error);
      report(std::nullopt, failed->kind, failed->context);
      reported = true;
    } else if (auto* gone = std::get_if<tov::crash::ClientGone>(&event)) {
      // A normal close, or a program that never introduced itself, leaves
      // nothing behind.
      if (reported || gone->closing || !gone->context.session)
        return;
      auto written = report(std::nullopt, tov::crash::CrashKind::exit, gone->context);
      logger->warn("TOV ended unexpectedly: {}", written.report_path.string());
    }
  });
  if (!done) {
    std::fputs(fmt::format("Error: {}\n", done.error().message()).c_str(), stderr);
    return 1;
  }
  return 0;
}
