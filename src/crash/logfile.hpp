#pragma once
// A size-capped log file that rotates through three numbered older files:
// name.log, then name.1.log (newest) .. name.3.log (oldest).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "platform/unique_fd.hpp"

namespace tov::crash {

// folder / "{name}.log"
std::filesystem::path log_path(const std::filesystem::path& folder, std::string_view name);
// folder / "{name}.{number}.log"
std::filesystem::path rotated_log_path(const std::filesystem::path& folder, std::string_view name,
                                       unsigned number);

// Opens folder / "{name}.log" for appending, creating it (mode 0600) when missing.
Result<platform::UniqueFd> open_log_file(const std::filesystem::path& folder, std::string_view name);

// One process's log file. Every line is handed over whole; the size check,
// rotation and the write happen under one lock, so lines of different threads
// never mix and rotation falls between lines. Any thread.
class LogFile {
public:
  static constexpr std::uint64_t size_cap = 2'097'152;
  static constexpr unsigned older_files = 3;

  // Opens the current file in `folder` (which must exist) and continues it:
  // its present length counts towards the cap.
  static Result<std::shared_ptr<LogFile>> open(std::filesystem::path folder, std::string name);

  // `file` is the open current file and `size` the bytes already in it.
  LogFile(platform::UniqueFd file, std::filesystem::path folder, std::string name, std::uint64_t size);

  // Writes the whole line, rotating first when it would take the current file
  // past the cap. Without a file (its reopen after a rotation failed) the line
  // is dropped and counts as written. An interrupted write is resumed; any other
  // failure is returned and the rest of the line is dropped.
  Result<void> write_all(std::string_view line);

  // Bytes in the current file as far as this process knows.
  std::uint64_t size() const;
  bool has_file() const;

private:
  void rotate_locked();

  mutable std::mutex mutex_;
  platform::UniqueFd file_;
  std::filesystem::path folder_;
  std::string name_;
  std::uint64_t size_ = 0;
};

} // namespace tov::crash
