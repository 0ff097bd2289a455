#pragma once
// Whether a typed path names an existing folder, answered off the UI thread:
// the window asks for a path and reads the last answer; a worker thread
// ("asked") stats the path and stores what it found. The window never waits:
// until the answer for its path is there, it has none.
//
// Threads: `ask` and `answer` on the UI thread; the worker on its own.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tov::dialogs {

class FolderCheck {
public:
  // Starts a check of `path` unless its answer is there or one runs; `wake`
  // (may be empty) is called from the worker once it answered.
  void ask(const std::filesystem::path& path, std::function<void()> wake);
  // Whether `path` is an existing folder, when the last answer is for it.
  std::optional<bool> answer(const std::filesystem::path& path) const;

private:
  struct Record {
    std::mutex mutex;
    std::optional<std::filesystem::path> path;
    bool is_folder = false;
    bool checking = false;
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

} // namespace tov::dialogs
