#include "ipc/datadir.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dirs.hpp"
#include "platform/folders.hpp"

namespace tov::ipc {
namespace {

constexpr const char* k_portable_name = "data";
constexpr const char* k_probe_name = ".write-test";
constexpr const char* k_folder_name = "tolvane";
constexpr const char* k_legacy_name = "pellmark";
constexpr const char* k_endpoint_name = "ipc.json";
constexpr const char* k_lock_name = "instance.lock";
constexpr const char* k_room_probe_prefix = ".room-test-";

bool names_directory(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Renames without ever replacing what is at `to`: another program may create
// the new folder between our check and the rename.
void rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return;
  // File systems without RENAME_NOREPLACE: a plain rename still refuses to
  // replace a folder that has anything in it.
  if (errno == EINVAL)
    std::rename(from.c_str(), to.c_str());
}

// Why a byte cannot be written to a new file in the folder; none when it can.
std::optional<Error> room_refused(const std::filesystem::path& folder) {
  const auto probe = folder / (std::string(k_room_probe_prefix) + std::to_string(::getpid()));
  platform::UniqueFd fd(::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd)
    return Error::from_errno(errno, "open " + probe.string());
  std::optional<Error> refused;
  ssize_t written;
  do
    written = ::write(fd.get(), "\n", 1);
  while (written < 0 && errno == EINTR);
  if (written != 1)
    refused = Error::from_errno(written < 0 ? errno : ENOSPC, "write " + probe.string());
  ::unlink(probe.c_str());
  return refused;
}

std::filesystem::path installed_data_dir(const std::filesystem::path& data_home) {
  auto folder = data_home / k_folder_name;
  auto legacy = data_home / k_legacy_name;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 && names_directory(legacy))
    rename_no_replace(legacy, folder);
  return folder;
}

} // namespace

DataDirInputs DataDirInputs::from_process() {
  DataDirInputs inputs;
  // Only what the rule will look at: a passwd lookup can be slow (NSS).
  if (const auto* set = data_dir_override.get()) {
    inputs.override_dir = *set;
    return inputs;
  }
  if (const char* env = std::getenv("TOV_DATA_DIR")) {
    inputs.env_data_dir = env;
    return inputs;
  }
  inputs.executable = platform::executable_path();
  inputs.user_data_home = platform::user_data_home();
  return inputs;
}

std::optional<std::filesystem::path> resolve_data_dir(const DataDirInputs& inputs) {
  if (inputs.override_dir)
    return inputs.override_dir;
  if (inputs.env_data_dir)
    return std::filesystem::path(*inputs.env_data_dir);
  if (inputs.executable)
    if (auto portable = portable_data_dir_beside(*inputs.executable))
      return portable;
  if (!inputs.user_data_home)
    return std::nullopt;
  return installed_data_dir(*inputs.user_data_home);
}

std::optional<std::filesystem::path> data_dir() {
  return resolve_data_dir(DataDirInputs::from_process());
}

std::optional<std::filesystem::path> portable_data_dir_beside(const std::filesystem::path& executable) {
  if (!executable.has_parent_path())
    return std::nullopt;
  auto candidate = executable.parent_path() / k_portable_name;
  if (!names_directory(candidate))
    return std::nullopt;
  auto probe = candidate / k_probe_name;
  // O_NOFOLLOW: a link planted under the probe's name must not let the probe
  // create or empty a file elsewhere.
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool written = fd >= 0;
  if (written)
    ::close(fd);
  ::unlink(probe.c_str());
  if (!written)
    return std::nullopt;
  return candidate;
}

std::optional<std::filesystem::path> portable_data_dir() {
  auto executable = platform::executable_path();
  if (!executable)
    return std::nullopt;
  return portable_data_dir_beside(*executable);
}

std::optional<std::filesystem::path> endpoint_path(const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir)
    return std::nullopt;
  return *data_dir / k_endpoint_name;
}

std::optional<std::filesystem::path> endpoint_path() {
  return endpoint_path(data_dir());
}

Result<void> make_private_data_dir(const std::filesystem::path& data_dir) {
  return platform::make_private_folder(data_dir);
}

std::expected<platform::UniqueFd, LockRefused>
take_instance_lock(const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir)
    return std::unexpected(LockRefused{false, Error("no data folder")});
  if (auto made = make_private_data_dir(*data_dir); !made)
    return std::unexpected(LockRefused{false, made.error()});
  auto path = *data_dir / k_lock_name;
  // Never truncated: the file's content is not ours to change. O_CLOEXEC keeps
  // helper programs we start from holding the lock after we end.
  platform::UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) {
    const int code = errno;
    return std::unexpected(LockRefused{false, Error::from_errno(code, "open " + path.string())});
  }
  // flock belongs to this open file description, so a second open in this
  // same process is refused as well.
  int rc;
  do
    rc = ::flock(file.get(), LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const int code = errno;
    if (code == EWOULDBLOCK)
      return std::unexpected(LockRefused{true, {}});
    return std::unexpected(LockRefused{false, Error::from_errno(code, "flock " + path.string())});
  }
  // A folder that takes no byte more (a full disk) cannot keep the list or
  // open the command channel: as unusable as a read-only one.
  if (auto full = room_refused(*data_dir))
    return std::unexpected(LockRefused{false, std::move(*full)});
  return file;
}

std::optional<platform::UniqueFd>
acquire_instance_lock(const std::optional<std::filesystem::path>& data_dir) {
  auto lock = take_instance_lock(data_dir);
  if (!lock)
    return std::nullopt;
  return std::move(*lock);
}

std::optional<platform::UniqueFd> acquire_instance_lock() {
  return acquire_instance_lock(data_dir());
}

} // namespace tov::ipc
