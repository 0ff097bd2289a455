#pragma once
// The shared state of a running video or gallery download, which the run's
// thread writes and the UI or the command line copies, and the stop of such
// a run.
//
// Threads: any; every field is read and written under the record's mutex.
// When a run's child slot and its status are both held, the slot is taken
// first.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "tools/proc.hpp"

namespace tov::tools {

struct ToolRunning {
  friend bool operator==(const ToolRunning&, const ToolRunning&) = default;
};
struct ToolDone {
  std::filesystem::path path; // the video file, or the gallery's folder
  friend bool operator==(const ToolDone&, const ToolDone&) = default;
};
struct ToolFailed {
  std::string text;
  friend bool operator==(const ToolFailed&, const ToolFailed&) = default;
};
struct ToolStopped {
  friend bool operator==(const ToolStopped&, const ToolStopped&) = default;
};
using ToolState = std::variant<ToolRunning, ToolDone, ToolFailed, ToolStopped>;

// What happened to one subtitle language of a video download.
struct SubtitleOutcome {
  std::string code;
  std::string name;
  std::optional<std::string> reason; // none: the site refused (too many requests)
  bool retried_ok = false;
  friend bool operator==(const SubtitleOutcome&, const SubtitleOutcome&) = default;
};

using Message = std::pair<std::chrono::system_clock::time_point, std::string>;

struct ToolProgress {
  ToolState state = ToolRunning{};
  std::optional<std::uint64_t> total_bytes;
  std::uint64_t bytes_done = 0;
  double speed = 0;
  std::vector<std::filesystem::path> files;
  std::uint64_t new_files = 0;
  std::uint64_t existing_files = 0;
  std::vector<SubtitleOutcome> subtitles;
  std::vector<Message> messages;

  bool running() const { return std::holds_alternative<ToolRunning>(state); }
  void add_message(std::string text) {
    messages.emplace_back(std::chrono::system_clock::now(), std::move(text));
  }
};

struct SharedProgress {
  mutable std::mutex mutex;
  ToolProgress progress;

  ToolProgress copy() const {
    std::lock_guard lock(mutex);
    return progress;
  }
  void add_message(std::string text) {
    std::lock_guard lock(mutex);
    progress.add_message(std::move(text));
  }
};

// The slot of a run's current helper process.
struct ChildSlot {
  std::mutex mutex;
  std::optional<proc::ToolChild> child;
};

} // namespace tov::tools

namespace tov::tools::proc {

struct ToolJob {
  // Takes the helper out of the slot, ends its whole process group and marks
  // a running state Stopped. An empty slot changes nothing.
  static void stop(SharedProgress& status, ChildSlot& slot);
};

} // namespace tov::tools::proc
