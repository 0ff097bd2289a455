#include "app/store/write.hpp"

#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "app/secrets/sign_in_store.hpp"
#include "app/store/file_bytes.hpp"
#include "app/store/known_lists.hpp"
#include "app/store/list_file.hpp"
#include "app/store/list_read.hpp"
#include "platform/small_file.hpp"
#include "platform/unique_fd.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

bool plain_copy(const fs::path& to, int from) {
  // Backups hold sign-in references like the list itself: owner only.
  platform::UniqueFd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd)
    return false;
  // In the kernel where it can be; by reading and writing where it cannot.
  loff_t in = 0;
  bool fallback = false;
  while (!fallback) {
    ssize_t n = ::copy_file_range(from, &in, fd.get(), nullptr, std::size_t{1} << 30, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n == 0)
      return ::close(fd.release()) == 0;
    if (n < 0) {
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
        return false;
      fallback = true;
    }
  }
  char buffer[65536];
  while (true) {
    ssize_t n = ::pread(from, buffer, sizeof buffer, in);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return ::close(fd.release()) == 0;
    in += n;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(fd.get(), buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0)
        return false;
      done += w;
    }
  }
}

bool current_reads_as_list(const fs::path& list_path, const platform::OpenSmallFile& current) {
  if (is_known_list(list_path, current.stamp))
    return true;
  // A test reading only: no secret is opened and the keychain is not asked.
  secrets::PassThrough pass;
  return store::reads_as_list(current);
}

bool should_rotate(const WriteEnv& env, const fs::path& first, const platform::OpenSmallFile& current) {
  std::error_code ec;
  const auto modified = fs::last_write_time(first, ec);
  if (ec)
    return true; // missing, or its information cannot be read
  const auto now = env.now();
  if (modified > now)
    return true;
  if (now - modified < k_rotation_age)
    return false;
  return !same_bytes(first, current.fd.get(), current.stamp.size);
}

// The current list file as "downloads.json.bak" and, at most every 600
// seconds, as "downloads.json.1.bak" (the older one moving to ".2.bak"),
// when it reads as a list; failures are ignored.
void keep_backups(const WriteEnv& env, const fs::path& list_path) {
  auto current = platform::open_small_file(list_path, list_size_limit());
  if (!current || !current_reads_as_list(list_path, *current))
    return;
  (void)env.copy_backup(backup_path(list_path, 0), current->fd.get());
  const fs::path first = backup_path(list_path, 1);
  if (should_rotate(env, first, *current)) {
    std::error_code ec;
    if (fs::exists(first, ec))
      fs::rename(first, backup_path(list_path, 2), ec);
    (void)env.copy_backup(first, current->fd.get());
  }
}

i18n::IoError folder_error(const fs::path& folder, const std::error_code& ec) {
  return i18n::IoError(i18n::io_error_kind(ec.value()), ec.value(),
                       fmt::format("cannot create the folder {}: {}", folder.string(), ec.message()));
}

} // namespace

WriteEnv WriteEnv::system() {
  return {
      .now = [] { return fs::file_time_type::clock::now(); },
      .save = [](const fs::path& path, std::string_view bytes) { return i18n::save_atomic(path, bytes); },
      .copy_backup = plain_copy,
  };
}

std::expected<void, i18n::IoError> write_list_file(const WriteEnv& env, const fs::path& list_path,
                                                   std::string_view bytes) {
  const fs::path folder = list_path.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
      return std::unexpected(folder_error(folder, ec));
  }
  // NOTE: while the run started from a list it rebuilt, the backups keep
  // the last whole one: a save never puts the rebuilt list in their place.
  if (!backups_held(list_path))
    keep_backups(env, list_path);
  TRY(env.save(list_path, bytes));
  if (auto stamp = platform::stamp_at(list_path))
    note_known_list(list_path, *stamp);
  secrets::after_list_written();
  return {};
}

std::expected<void, i18n::IoError> write_list_file(const fs::path& list_path, std::string_view bytes) {
  return write_list_file(WriteEnv::system(), list_path, bytes);
}

} // namespace tov::store
