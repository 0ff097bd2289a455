#include "app/dialogs/file_info/folder_check.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace tov::dialogs {

void FolderCheck::ask(const std::filesystem::path& path, std::function<void()> wake) {
  {
    std::lock_guard lock(record_->mutex);
    if (record_->checking || record_->path == path)
      return;
    record_->checking = true;
  }
  std::shared_ptr<Record> record = record_;
  try {
    std::thread([record, path, wake = std::move(wake)] {
      ::pthread_setname_np(::pthread_self(), "asked");
      std::error_code ec;
      const bool folder = std::filesystem::is_directory(path, ec);
      {
        std::lock_guard lock(record->mutex);
        record->path = path;
        record->is_folder = folder;
        record->checking = false;
      }
      if (wake)
        wake();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the next frame asks again.
    std::lock_guard lock(record_->mutex);
    record_->checking = false;
  }
}

std::optional<bool> FolderCheck::answer(const std::filesystem::path& path) const {
  std::lock_guard lock(record_->mutex);
  if (record_->path != path)
    return std::nullopt;
  return record_->is_folder;
}

} // namespace tov::dialogs
