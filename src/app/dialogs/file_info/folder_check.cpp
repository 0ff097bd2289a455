#include "app/dialogs/file_info/folder_check.hpp"

#include <algorithm>

#include "base/thread.hpp"

namespace tov::dialogs {
namespace {

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

} // namespace

FolderCheck::FolderCheck() : probe_(is_folder) {}

FolderCheck::FolderCheck(Probe probe) : probe_(std::move(probe)) {}

void FolderCheck::ask(const std::filesystem::path& path, std::function<void()> wake) {
  {
    std::lock_guard lock(record_->mutex);
    if (record_->path == path || std::ranges::find(record_->checking, path) != record_->checking.end())
      return;
    record_->checking.push_back(path);
  }
  std::shared_ptr<Record> record = record_;
  // A worker: unnamed, with the workers' stack, let go.
  auto worker = tov::start_thread({}, [record, path, probe = probe_, wake = std::move(wake)] {
    const bool folder = probe(path);
    bool changed = false;
    {
      std::lock_guard lock(record->mutex);
      std::erase(record->checking, path);
      changed = record->path != path || record->is_folder != folder;
      record->path = path;
      record->is_folder = folder;
    }
    record->answered.notify_all();
    if (changed && wake)
      wake();
  });
  std::unique_lock lock(record_->mutex);
  if (!worker) {
    // No thread to be had: the next frame asks again.
    std::erase(record_->checking, path);
    return;
  }
  worker->detach();
  // A quick answer is this frame's; a slow one (a sleeping network drive)
  // comes later with its wake.
  record_->answered.wait_for(lock, k_quick_answer, [&] {
    return std::ranges::find(record_->checking, path) == record_->checking.end();
  });
}

std::optional<bool> FolderCheck::answer(const std::filesystem::path& path) const {
  std::lock_guard lock(record_->mutex);
  if (record_->path != path)
    return std::nullopt;
  return record_->is_folder;
}

} // namespace tov::dialogs
