#include "crash/logging.hpp"

#include <cstdlib>

#include "crash/logline.hpp"
#include "platform/dirs.hpp"

namespace tov::crash {

log::Filter log_filter_from(const char* tov_log) {
  // A value that is not UTF-8 cannot parse either (targets and levels are
  // ASCII), so it falls back to the default like any other bad value.
  if (tov_log != nullptr)
    if (auto parsed = log::Filter::parse(tov_log))
      return std::move(*parsed);
  auto fallback = log::Filter::parse(default_log_filter);
  return fallback ? std::move(*fallback) : log::Filter();
}

void init_logging(const std::filesystem::path& data_dir, std::string_view log_name) {
  // A second set-up would be dropped anyway; leave its folder untouched.
  if (log::installed())
    return;
  auto folder = data_dir / "logs";
  if (!platform::create_private_dirs(folder))
    return;
  auto file = LogFile::open(folder, std::string(log_name));
  if (!file)
    return;
  log::install(log_filter_from(std::getenv("TOV_LOG")), std::make_shared<LogFileSink>(std::move(*file)));
}

} // namespace tov::crash
