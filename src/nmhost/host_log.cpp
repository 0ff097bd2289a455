/*
 * Formats UTC log lines and writes them to the log in the data folder. log_decline words its line
 * with decline_line and passes it to log_line, which opens the file anew for each line and stamps
 * it through host_log_line.
 */
#include "nmhost/host_log.hpp"

#include <ctime>
#include <filesystem>

#include <fmt/format.h>

#include "crash/logfile.hpp"
#include "ipc/datadir.hpp"
#include "nmhost/capture.hpp"

namespace tov::nmhost {

std::string host_log_line(std::chrono::system_clock::time_point when, std::string_view text) {
  using namespace std::chrono;
  auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
  // Before 1970 the division rounds towards zero: keep the fraction positive.
  std::time_t seconds = static_cast<std::time_t>(micros / 1'000'000);
  long fraction = static_cast<long>(micros % 1'000'000);
  // One microsecond before 1970 divides into second 0 and fraction -1; this turns it into second
  // -1 and fraction 999,999, printed as 23:59:59.999999.
  if (fraction < 0) {
    fraction += 1'000'000;
    --seconds;
  }
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  // tm_year counts from 1900 and tm_mon from 0.
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z  INFO nmhost tov_nmhost: {}\n",
                     utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                     fraction, text);
}

void log_line(std::string_view text) {
  auto data = ipc::data_dir();
  if (!data)
    return;
  std::filesystem::path folder = *data / "logs";
  std::error_code ec;
  // A folder that is there already leaves `ec` clear, so only a real failure gives up the line.
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return;
  auto file = crash::LogFile::open(folder, "tov");
  if (!file)
    return;
  (void)(*file)->write_all(host_log_line(std::chrono::system_clock::now(), text));
}

void log_decline(std::string_view browser, std::string_view site, std::string_view name,
                 std::string_view reason, bool private_window) {
  log_line(decline_line(browser, site, name, reason, private_window));
}

} // namespace tov::nmhost
