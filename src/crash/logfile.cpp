#include "crash/logfile.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tov::crash {

std::filesystem::path log_path(const std::filesystem::path& folder, std::string_view name) {
  return folder / fmt::format("{}.log", name);
}

std::filesystem::path rotated_log_path(const std::filesystem::path& folder, std::string_view name,
                                       unsigned number) {
  return folder / fmt::format("{}.{}.log", name, number);
}

Result<platform::UniqueFd> open_log_file(const std::filesystem::path& folder, std::string_view name) {
  auto path = log_path(folder, name);
  // O_APPEND: another program (the browser host) may append to the same file.
  // O_NOFOLLOW: a link planted in place of the log must not send lines elsewhere.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return std::unexpected(Error::from_errno("open"));
  return platform::UniqueFd(fd);
}

Result<std::shared_ptr<LogFile>> LogFile::open(std::filesystem::path folder, std::string name) {
  auto file = TRY(open_log_file(folder, name));
  struct stat st {};
  std::uint64_t size = ::fstat(file.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return std::make_shared<LogFile>(std::move(file), std::move(folder), std::move(name), size);
}

LogFile::LogFile(platform::UniqueFd file, std::filesystem::path folder, std::string name, std::uint64_t size)
    : file_(std::move(file)), folder_(std::move(folder)), name_(std::move(name)), size_(size) {}

void LogFile::rotate_locked() {
  file_.reset();
  for (unsigned number = older_files; number > 1; --number)
    std::rename(rotated_log_path(folder_, name_, number - 1).c_str(),
                rotated_log_path(folder_, name_, number).c_str());
  std::rename(log_path(folder_, name_).c_str(), rotated_log_path(folder_, name_, 1).c_str());
  if (auto reopened = open_log_file(folder_, name_))
    file_ = std::move(*reopened);
  size_ = 0;
}

Result<void> LogFile::write_all(std::string_view line) {
  if (line.empty())
    return {};
  std::lock_guard lock(mutex_);
  if (size_ + line.size() > size_cap)
    rotate_locked();
  if (!file_)
    return {};
  while (!line.empty()) {
    ssize_t n = ::write(file_.get(), line.data(), line.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(Error::from_errno("write"));
    }
    if (n == 0)
      return std::unexpected(Error::from_errno(EIO, "write"));
    // Bytes that reached the file count even when the rest fails, so the cap
    // stays honest.
    size_ += static_cast<std::uint64_t>(n);
    line.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::uint64_t LogFile::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

bool LogFile::has_file() const {
  std::lock_guard lock(mutex_);
  return file_.valid();
}

} // namespace tov::crash
