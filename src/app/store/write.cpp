#include "app/store/write.hpp"

#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "app/secrets/sign_in_store.hpp"
#include "app/store/file_bytes.hpp"
#include "app/store/known_lists.hpp"
#include "app/store/list_file.hpp"
#include "app/store/list_read.hpp"
#include "app/store/sealed_copies.hpp"
#include "base/log.hpp"
#include "platform/small_file.hpp"
#include "platform/unique_fd.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

bool plain_copy(const fs::path& to, int from) {
  errno = 0;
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

// The version of each list this process last wrote: it holds sign-ins only
// in their stored forms, and is copied as it stands.
std::mutex g_written_mutex;
std::map<fs::path, platform::FileStamp> g_written;

void note_written(const fs::path& list_path, const platform::FileStamp& stamp) {
  std::lock_guard lock(g_written_mutex);
  g_written.insert_or_assign(list_path, stamp);
}

bool written_here(const fs::path& list_path, const platform::FileStamp& stamp) {
  std::lock_guard lock(g_written_mutex);
  const auto found = g_written.find(list_path);
  return found != g_written.end() && found->second == stamp;
}

// What the backups copy of a list file this process did not write (one
// written by hand or by an earlier version): its bytes with the secrets it
// holds in the clear sealed, in a file of their own; the file itself when it
// holds none, or cannot be read.
platform::UniqueFd backup_source(const fs::path& list_path, const platform::OpenSmallFile& current) {
  if (written_here(list_path, current.stamp))
    return {};
  auto bytes = platform::read_small_file(current, list_size_limit());
  if (!bytes)
    return {};
  auto sealed = sealing_clear_secrets(*bytes);
  if (!sealed)
    return {};
  platform::UniqueFd fd(::memfd_create("sealed list", MFD_CLOEXEC));
  if (!fd)
    return {};
  for (std::size_t done = 0; done < sealed->size();) {
    ssize_t n = ::write(fd.get(), sealed->data() + done, sealed->size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return {};
    done += static_cast<std::size_t>(n);
  }
  return fd;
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

// A copy of the open file at `temporary`, beside the backup it is to
// replace: it takes that backup's place only once whole, so that a copy a
// full disk cut short never stands where a whole one stood. The reason when
// it failed; nothing of it is left then.
std::optional<std::string> copy_beside(const WriteEnv& env, const fs::path& temporary, int from) {
  if (env.copy_backup(temporary, from))
    return std::nullopt;
  const int code = errno;
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return code != 0 ? std::generic_category().message(code) : std::string("the copy failed");
}

fs::path beside(const fs::path& backup) {
  fs::path out = backup;
  out += ".new";
  return out;
}

// A backup that could not be made is told once per reason in the log: the
// list is saved every few seconds.
void warn_backup(const fs::path& backup, const std::string& reason) {
  static std::mutex mutex;
  static std::set<std::string> told;
  {
    std::lock_guard lock(mutex);
    if (!told.insert(backup.string() + reason).second)
      return;
  }
  log::logger("tolvane::store")
      ->warn("the backup {} could not be made ({}): the older backups are kept as they were", backup.string(),
             reason);
}

// The current list file as "downloads.json.bak" and, at most every 600
// seconds, as "downloads.json.1.bak" (the older one moving to ".2.bak"),
// when it reads as a list. The older copy moves only once the new one is
// whole; a copy that fails leaves every backup as it was and is told.
std::vector<BackupMissed> keep_backups(const WriteEnv& env, const fs::path& list_path) {
  std::vector<BackupMissed> missed;
  auto current = platform::open_small_file(list_path, list_size_limit());
  if (!current || !current_reads_as_list(list_path, *current))
    return missed;
  const platform::UniqueFd sealed = backup_source(list_path, *current);
  const int source = sealed ? sealed.get() : current->fd.get();
  // Each step's failure leaves the backups it would have replaced as they are.
  auto put = [](const fs::path& from, const fs::path& to) -> std::optional<std::string> {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec)
      return std::nullopt;
    std::error_code ignored;
    fs::remove(from, ignored);
    return ec.message();
  };
  const fs::path latest = backup_path(list_path, 0);
  auto failed = copy_beside(env, beside(latest), source);
  if (!failed)
    failed = put(beside(latest), latest);
  if (failed) {
    warn_backup(latest, *failed);
    missed.push_back({latest, *failed});
  }
  const fs::path first = backup_path(list_path, 1);
  if (!should_rotate(env, first, *current))
    return missed;
  failed = copy_beside(env, beside(first), source);
  std::error_code ec;
  if (!failed && fs::exists(first, ec)) {
    fs::rename(first, backup_path(list_path, 2), ec);
    if (ec) {
      failed = ec.message();
      fs::remove(beside(first), ec);
    }
  }
  if (!failed)
    failed = put(beside(first), first);
  if (failed) {
    warn_backup(first, *failed);
    missed.push_back({first, *failed});
  }
  return missed;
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

std::expected<ListWritten, i18n::IoError> write_list_file(const WriteEnv& env, const fs::path& list_path,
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
  ListWritten out;
  if (!backups_held(list_path))
    out.backups_missed = keep_backups(env, list_path);
  TRY(env.save(list_path, bytes));
  if (auto stamp = platform::stamp_at(list_path)) {
    note_known_list(list_path, *stamp);
    note_written(list_path, *stamp);
  }
  // Copies made before this save (by an earlier version, or of a list
  // written by hand) may still hold the sign-ins just moved out of the clear.
  seal_list_copies(list_path);
  secrets::after_list_written();
  return out;
}

std::expected<ListWritten, i18n::IoError> write_list_file(const fs::path& list_path, std::string_view bytes) {
  return write_list_file(WriteEnv::system(), list_path, bytes);
}

} // namespace tov::store
