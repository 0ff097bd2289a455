/*
 * Formats and writes what the commands print: JSON lines, plain text and failures. Everything goes
 * through `write_text`, and `report_failure` chooses between the one-line JSON error and the
 * longer text form.
 */
#include "cli/output.hpp"

#include <fmt/format.h>

namespace tov::cli {

namespace {

// Continuation lines of a cause are indented to stand under its first line.
std::string indented(std::string_view text, std::string_view indent) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n')
      out += indent;
  }
  return out;
}

} // namespace

std::string json_line(const JsonObject& object) {
  // The indent of -1 keeps the object on one line. Invalid UTF-8, possible in file names, is
  // replaced instead of throwing.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void write_json_line(const JsonObject& object, std::FILE* stream) {
  std::string line = json_line(object);
  line += '\n';
  write_text(line, stream);
}

void write_text(std::string_view text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
  // Flushed each time, because a progress line has no newline to push it out.
  std::fflush(stream);
}

std::string RunError::text_form() const {
  std::string out = "Error: " + message_ + "\n";
  if (causes_.empty())
    return out;
  out += "\nCaused by:\n";
  if (causes_.size() == 1) {
    out += "    " + indented(causes_.front(), "    ") + "\n";
    return out;
  }
  // The number takes five columns and ": " two, which matches the seven spaces of the continuation
  // lines.
  for (std::size_t i = 0; i < causes_.size(); ++i)
    out += fmt::format("{:>5}: {}\n", i, indented(causes_[i], "       "));
  return out;
}

std::string RunError::one_line() const {
  std::string out = message_;
  for (const std::string& cause : causes_)
    out += ": " + cause;
  return out;
}

int report_failure(const RunError& error, bool json) {
  // Prints nothing a second time, but the exit code is still 1.
  if (error.is_reported())
    return 1;
  if (json)
    write_json_line(JsonObject{{"error", error.one_line()}});
  else
    write_text(error.text_form(), stderr);
  return 1;
}

std::optional<std::string> unsaveable_output(const std::filesystem::path& output) {
  std::error_code ec;
  // Follows links, so a link to a device is refused too. A missing path matches no kind and is
  // accepted.
  const auto status = std::filesystem::status(output, ec);
  std::string_view kind;
  if (std::filesystem::is_character_file(status) || std::filesystem::is_block_file(status))
    kind = "a device";
  else if (std::filesystem::is_fifo(status))
    kind = "a pipe";
  else if (std::filesystem::is_socket(status))
    kind = "a socket";
  else
    return std::nullopt;
  return fmt::format("{} is {}, not a file or a folder to save in", output.string(), kind);
}

} // namespace tov::cli
