#pragma once
// Turning a downloaded, verified release file into the new program: an
// unpacked program folder is replaced as a whole (the new folder is built
// beside the old one, which then gives way by renames and comes back on any
// failure), an AppImage file is replaced by a rename. The result is the
// command that restarts the program. A system package (.deb, .rpm) is never
// replaced here: the system's package manager installs it.
//
// Threads: a thread of the blocking pool; every call blocks on the disk.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "app/store/update_leftovers.hpp"
#include "tools/install_error.hpp"
#include "tools/install_kind.hpp"

namespace tov::update {

// The prepared start of the program (path and arguments).
struct Launch {
  std::filesystem::path program;
  std::vector<std::string> args;
  friend bool operator==(const Launch&, const Launch&) = default;
};
struct ApplyFailed {
  std::string text;
  friend bool operator==(const ApplyFailed&, const ApplyFailed&) = default;
};
using ApplyResult = std::variant<Launch, ApplyFailed>;

// The data folder's "updates" folder; none without a data folder.
std::optional<std::filesystem::path> updates_dir();

// The program started with "/updated", which waits for this process to end.
Launch relaunch_command(const std::filesystem::path& program);

// The renames a replacement makes, one seam so that a test can fail any.
struct FolderOps {
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
};
FolderOps real_folder_ops();

// Beside `folder`: the new folder while it is built, and the old one after
// the swap (removed at the next start).
std::filesystem::path staging_folder(const std::filesystem::path& folder);
std::filesystem::path replaced_folder(const std::filesystem::path& folder);

// Replaces `folder` by a copy of itself overlaid with `content` (the
// release's files; a top-level "data" in either stays the old folder's).
// `program_name` must be among the release's files. On any failure the old
// folder is back in place, whole, and the error says why. The new folder
// while it is built and the old one beside it are named in `record` (see
// store/update_leftovers.hpp) before they are made; an entry at either name
// that no update made stops the replacement untouched.
std::expected<void, tools::InstallError>
replace_program_folder(const std::filesystem::path& content, const std::filesystem::path& folder,
                       std::string_view program_name, const FolderOps& ops,
                       const std::optional<std::filesystem::path>& record = std::nullopt);

// Where an update goes: the program it replaces and the updates folder;
// and the record of what it makes (none: nothing is recorded).
struct ApplyPlace {
  std::optional<std::filesystem::path> program{};
  std::optional<std::filesystem::path> updates{};
  std::optional<std::filesystem::path> appimage{};
  std::optional<std::filesystem::path> record{};
};
ApplyPlace current_place();

// The places an update of this copy makes its entries in: the data folder's
// "updates", the program folder's ".new" and ".old" siblings and
// "<AppImage>.new"; the next start removes recorded entries only there.
store::UpdatePlaces leftover_places(const std::filesystem::path& data_dir);

// The downloaded file `file` installed for `kind`.
ApplyResult apply_update(const std::filesystem::path& file, tools::InstallKind kind, const ApplyPlace& place,
                         const FolderOps& ops);

} // namespace tov::update
