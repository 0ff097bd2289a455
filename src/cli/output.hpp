#pragma once
// How the command-line mode shows its results: JSON lines for programs
// (compact objects, keys in ascending byte order, flushed line by line) and
// the run's error with its causes, as text or as one JSON line.
//
// Threads: the writers may be called from any thread; each line is written
// whole under one lock of the stream.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tov::cli {

// Objects keep their members sorted by name (std::map), so every line shows
// its keys in ascending byte order whatever order they were set in.
using JsonObject = nlohmann::json;

// The line's text without its newline; texts that are not UTF-8 have the
// faulty bytes replaced.
std::string json_line(const JsonObject& object);
// Writes the line and a newline, then flushes.
void write_json_line(const JsonObject& object, std::FILE* stream = stdout);

// Writes `text` and flushes at once (progress lines, notices).
void write_text(std::string_view text, std::FILE* stream = stdout);

// The failure a run ends with. `Reported` is a failure already shown: the run
// ends with exit code 1 and nothing more is printed.
class RunError {
public:
  RunError(std::string message, std::vector<std::string> causes = {})
      : message_(std::move(message)), causes_(std::move(causes)) {}
  static RunError reported() {
    RunError error("reported");
    error.reported_ = true;
    return error;
  }

  bool is_reported() const { return reported_; }
  const std::string& message() const { return message_; }
  const std::vector<std::string>& causes() const { return causes_; }

  // "Error: ..." with the "Caused by:" section, ending in a newline.
  std::string text_form() const;
  // The message and every cause joined by ": ".
  std::string one_line() const;

private:
  std::string message_;
  std::vector<std::string> causes_;
  bool reported_ = false;
};

// Prints the error as the output mode wants it and gives the exit code: 1.
int report_failure(const RunError& error, bool json);

// Why OUTPUT cannot take a saved file: it is there and is neither a file
// nor a folder ("/dev/null is a device, not a file or a folder to save
// in"): a download is written beside it and renamed into place, which would
// replace the device. None when it can.
std::optional<std::string> unsaveable_output(const std::filesystem::path& output);

} // namespace tov::cli
