#pragma once
// Stand-ins for the background work's neighbours: file dialogs that answer
// what the test says (and can be held open), a task that counts as running,
// and small file helpers.

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/model/task.hpp"
#include "platform/file_dialog.hpp"
#include "support/temp_dir.hpp"

namespace tov::app::test {

// Answers every dialog with `answer`; while `hold` is set a dialog stays open
// until release().
class FakeDialogs final : public platform::FileDialogs {
public:
  explicit FakeDialogs(std::optional<std::filesystem::path> answer, bool hold = false)
      : answer_(std::move(answer)), held_(hold) {}

  std::optional<std::filesystem::path> show(const platform::DialogRequest& request) override {
    std::unique_lock lock(mutex_);
    shown_.push_back(request);
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_; });
    return answer_;
  }
  void release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits until `count` dialogs were shown.
  void wait_shown(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return shown_.size() >= count; });
  }
  std::vector<platform::DialogRequest> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::filesystem::path> answer_;
  bool held_;
  std::vector<platform::DialogRequest> shown_;
};

struct RunningTask final : model::Task {
  RunningTask() : Task(model::TaskKind::engine_job) {}
  void stop() override { stopped = true; }
  void set_limit(model::SpeedLimit) override {}
  std::shared_ptr<const download::JobSnapshot> poll() override { return nullptr; }
  bool stopped = false;
};

using tov::test::read_file;

// Writes the file, making its folder first.
inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  tov::test::write_file(path, bytes);
}

inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

} // namespace tov::app::test
