#pragma once
// The data folder every program of the installation agrees on, and the lock
// that lets one main program at a time work on it.
//
// The folder, first rule that applies:
//   1. data_dir_override (headless mode's --data), nothing else consulted;
//   2. TOV_DATA_DIR, unchanged, even when empty or missing;
//   3. a writable "data" folder beside the executable (portable copy);
//   4. the user's data home ($XDG_DATA_HOME or ~/.local/share) + "tolvane",
//      where a legacy "pellmark" folder is renamed to "tolvane" once.
// The folder rule reports no reason: callers only see "nothing". The lock
// says why it was not taken.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/once.hpp"
#include "platform/unique_fd.hpp"

namespace tov::ipc {

// Set once by headless start-up; later sets are ignored. Any thread.
inline SetOnce<std::filesystem::path> data_dir_override;

// What the folder rule looks at. from_process() gathers it afresh on every
// call, and only as far as the rule will need it.
struct DataDirInputs {
  std::optional<std::filesystem::path> override_dir;
  std::optional<std::string> env_data_dir; // TOV_DATA_DIR
  std::optional<std::filesystem::path> executable;
  std::optional<std::filesystem::path> user_data_home;

  static DataDirInputs from_process();
};

// The rule above over given inputs. May rename the legacy folder and probes
// the portable folder; creates nothing else.
std::optional<std::filesystem::path> resolve_data_dir(const DataDirInputs& inputs);

// The data folder of this process. No cache: every call resolves it again.
std::optional<std::filesystem::path> data_dir();

// The "data" folder beside `executable` when it is a directory we can write
// into (checked by creating and deleting ".write-test" in it).
std::optional<std::filesystem::path> portable_data_dir_beside(const std::filesystem::path& executable);
// The same beside the running executable.
std::optional<std::filesystem::path> portable_data_dir();

// data folder / "ipc.json"
std::optional<std::filesystem::path> endpoint_path(const std::optional<std::filesystem::path>& data_dir);
std::optional<std::filesystem::path> endpoint_path();

// Creates the data folder (with missing parents, 0700); a folder that exists,
// is ours and lets others in (0777 from an unpacked archive, a umask of 0)
// is made 0700, since it holds the channel's token and sign-ins. A folder of
// another user is left as it is (its owner decides).
Result<void> make_private_data_dir(const std::filesystem::path& data_dir);

// Makes the data folder as make_private_data_dir does and takes an exclusive
// lock on its "instance.lock" without waiting. The lock lasts as long as the
// returned descriptor stays open, and ends with the process however it ends.
// A second attempt fails while the lock is held, also within one process.
std::optional<platform::UniqueFd> acquire_instance_lock(const std::optional<std::filesystem::path>& data_dir);
std::optional<platform::UniqueFd> acquire_instance_lock();

// Why the lock was not taken: another instance holds it, or the folder
// cannot be used at all (it cannot be made, or "instance.lock" cannot be
// opened for writing: a read-only file system, no permission, a full disk).
struct LockRefused {
  bool held = false; // another instance works on the folder
  Error cause;       // otherwise, the system's words (none without a data folder)
};

// acquire_instance_lock with the reason it was refused.
std::expected<platform::UniqueFd, LockRefused>
take_instance_lock(const std::optional<std::filesystem::path>& data_dir);

} // namespace tov::ipc
