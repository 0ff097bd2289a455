#include "app/store/write.hpp"

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "app/secrets/sign_in_store.hpp"
#include "app/store/file_bytes.hpp"
#include "app/store/list_file.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

bool plain_write(const fs::path& path, std::string_view bytes) {
  // Backups hold sign-in references like the list itself: owner only.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

bool should_rotate(const WriteEnv& env, const fs::path& first, std::string_view current) {
  std::error_code ec;
  const auto modified = fs::last_write_time(first, ec);
  if (ec)
    return true; // missing, or its information cannot be read
  const auto now = env.now();
  if (modified > now)
    return true;
  if (now - modified < k_rotation_age)
    return false;
  auto old = read_file_bytes(first);
  return !old || *old != current;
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
      .write_backup = plain_write,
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
  if (auto current = read_file_bytes(list_path)) {
    bool parses = false;
    {
      // A test reading only: no secret is opened and the keychain is not asked.
      secrets::PassThrough pass;
      parses = parse_list_file(*current).has_value();
    }
    if (parses) {
      (void)env.write_backup(backup_path(list_path, 0), *current);
      const fs::path first = backup_path(list_path, 1);
      if (should_rotate(env, first, *current)) {
        std::error_code ec;
        if (fs::exists(first, ec))
          fs::rename(first, backup_path(list_path, 2), ec);
        (void)env.write_backup(first, *current);
      }
    }
  }
  TRY(env.save(list_path, bytes));
  secrets::after_list_written();
  return {};
}

std::expected<void, i18n::IoError> write_list_file(const fs::path& list_path, std::string_view bytes) {
  return write_list_file(WriteEnv::system(), list_path, bytes);
}

} // namespace tov::store
