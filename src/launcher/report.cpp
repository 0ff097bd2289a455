/*
 * Formats the launcher's own failure as plain text or a JSON line, writes it and exits.
 */
#include "launcher/report.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace tov::launcher {

std::string json_error_line(std::string_view message) {
  std::string line = R"({"error":")";
  for (char c : message) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and wrongly pass the
    // control character test below.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      line += '\\';
      line += c;
    } else if (byte < 0x20) {
      line += fmt::format("\\u{:04x}", byte);
    } else {
      line += c;
    }
  }
  line += "\"}\n";
  return line;
}

void report_failure(ReportForm form, std::string_view message) {
  if (form == ReportForm::json)
    std::fputs(json_error_line(message).c_str(), stdout);
  else
    std::fputs(fmt::format("Error: {}\n", message).c_str(), stderr);
  std::exit(1);
}

} // namespace tov::launcher
