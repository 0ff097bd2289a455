#pragma once
// Whether a typed path names an existing folder, answered off the UI thread:
// the window asks for a path and reads the last answer; a worker (unnamed,
// with the workers' stack) stats the path and stores what it found. The
// window waits a moment for a new check (a local folder answers at once)
// and no longer: until the answer for its path is there, it has none.
//
// A check that hangs (a network mount that does not answer) holds up only
// its own path: a newer path gets its own worker, and the last worker to
// finish writes the answer.
//
// Threads: `ask` and `answer` on the UI thread; the workers on their own.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tov::dialogs {

class FolderCheck {
public:
  // How long a new check holds up the window for its answer.
  static constexpr std::chrono::milliseconds k_quick_answer{50};

  // Whether a path is an existing folder; may block for as long as the
  // file system takes.
  using Probe = std::function<bool(const std::filesystem::path&)>;

  FolderCheck();
  explicit FolderCheck(Probe probe);

  // Starts a check of `path` unless its answer is there or a check of it
  // runs, and waits up to k_quick_answer for it; `wake` (may be empty) is
  // called from the worker when its answer differs from the one stored
  // before.
  void ask(const std::filesystem::path& path, std::function<void()> wake);
  // Whether `path` is an existing folder, when the last answer is for it.
  std::optional<bool> answer(const std::filesystem::path& path) const;

private:
  struct Record {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<std::filesystem::path> path;
    bool is_folder = false;
    std::vector<std::filesystem::path> checking; // paths whose workers have not answered
  };
  Probe probe_;
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

} // namespace tov::dialogs
