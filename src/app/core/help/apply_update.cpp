/*
 * Installs a downloaded release over this copy of the program, as a whole folder or as a single
 * AppImage. Both ways prepare the new version beside the old one and swap it in by renames, so a
 * failure during the preparation leaves the installed program as it was. What an update creates is
 * noted in a record before it is created, and a later update uses that record to tell its own
 * leftovers from other people's files. Renames go through `FolderOps`, which lets a caller supply
 * its own, and success yields the command that starts the program again.
 */
#include "app/core/help/apply_update.hpp"

#include <cerrno>
#include <initializer_list>
#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>

#include "app/store/update_leftovers.hpp"
#include "base/entry_present.hpp"
#include "base/error.hpp"
#include "ipc/datadir.hpp"
#include "tools/release_sources.hpp"
#include "tools/update_files.hpp"

namespace tov::update {
namespace fs = std::filesystem;

namespace {

// The user's data folder within a program folder. It is never copied, only moved by a rename at
// the very end of the swap.
constexpr std::string_view k_data = "data";

std::unexpected<tools::InstallError> disk(const std::error_code& ec) {
  return std::unexpected(tools::InstallError::io(ec.message()));
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// On a read error the entries seen so far are returned with `ec` set, so a caller that loops over
// them must still look at `ec` afterwards.
std::vector<fs::directory_entry> entries_of(const fs::path& folder, std::error_code& ec) {
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  return entries;
}

// Copies `from` to `to`, replacing what is there; links stay links.
std::error_code copy_entry(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const auto status = fs::symlink_status(from, ec);
  if (ec)
    return ec;
  if (fs::is_directory(status)) {
    // A file or link standing where a directory belongs is removed first. A link to a directory
    // counts as a link here; left in place, it would send the copied files to wherever it points.
    if (entry_present(to) && !fs::is_directory(fs::symlink_status(to, ec)))
      fs::remove(to, ec);
    fs::create_directories(to, ec);
    if (ec)
      return ec;
    // A directory that is already there is merged, not replaced: files found only in `to` stay,
    // which is how the user's own files survive the release being copied over them.
    for (const auto& entry : entries_of(from, ec))
      if (auto inner = copy_entry(entry.path(), to / entry.path().filename()))
        return inner;
    return ec;
  }
  // Removing the old entry first keeps the copy from writing through an existing link, and makes
  // room for a file where a directory was.
  if (entry_present(to))
    fs::remove_all(to, ec);
  if (ec)
    return ec;
  if (fs::is_symlink(status))
    fs::copy_symlink(from, to, ec);
  else
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  return ec;
}

// The top-level entries of `from` but "data" copied into `to`.
std::error_code copy_top_level(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (const auto& entry : entries_of(from, ec)) {
    const fs::path name = entry.path().filename();
    // This holds for both sources: the old folder's data is moved later, and a "data" entry in the
    // release is ignored.
    if (name == k_data)
      continue;
    if (auto copied = copy_entry(entry.path(), to / name))
      return copied;
  }
  return ec;
}

ApplyResult failed(const tools::InstallError& error) {
  return ApplyFailed{error.message()};
}

// Names what the update is about to make, so that the next start removes it.
std::expected<void, tools::InstallError> note_made(const std::optional<fs::path>& record,
                                                   std::initializer_list<store::MadeEntry> entries) {
  if (!record)
    return {};
  if (auto noted = store::note_update_made(*record, entries); !noted)
    return std::unexpected(tools::InstallError::io(noted.error().message()));
  return {};
}

// Clears `path` for the update: only what an earlier update made goes;
// anything else there is someone else's and stops the update.
std::expected<void, tools::InstallError> clear_for_update(const std::optional<fs::path>& record,
                                                          const fs::path& path) {
  // Without a record nothing can be proved to be an update's own, so any existing entry then stops
  // the update.
  if (!entry_present(path))
    return {};
  if (record && store::update_made_it(*record, path))
    remove_quietly(path);
  // Looking again covers both an entry that was not ours and one whose removal failed, since
  // `remove_quietly` reports nothing.
  if (entry_present(path))
    return std::unexpected(tools::InstallError::io(fmt::format("{} is in the way", path.string())));
  return {};
}

ApplyResult apply_folder(const fs::path& file, const ApplyPlace& place, const FolderOps& ops) {
  if (!place.program)
    return ApplyFailed{"the program's own path is unknown"};
  const fs::path folder = place.program->parent_path();
  // The swap renames the program's folder within its parent, so the folder needs a name and a
  // parent: "/opt/tov/tov" gives "/opt/tov", but "/tov" gives the root and is refused.
  if (folder.empty() || folder == folder.root_path())
    return ApplyFailed{"no program folder"};
  if (!place.updates)
    return ApplyFailed{"no data folder"};
  const fs::path unpacked = *place.updates / "unpacked";
  std::vector<store::MadeEntry> made;
  // The updates folder is noted only if this run is about to create it; one that was there before
  // is not the update's to remove.
  if (!entry_present(*place.updates))
    made.push_back({*place.updates, store::MadeKind::empty_folder});
  made.push_back({unpacked, store::MadeKind::tree});
  if (place.record)
    if (auto noted = store::note_update_made(*place.record, made); !noted)
      return ApplyFailed{tools::InstallError::io(noted.error().message()).message()};
  // Files left from an earlier archive would otherwise mix with the new ones and be installed with
  // them.
  remove_quietly(unpacked);
  std::error_code ec;
  fs::create_directories(unpacked, ec);
  if (ec)
    return ApplyFailed{ec.message()};
  if (auto unzipped = tools::update::unzip_to(file, unpacked); !unzipped)
    return failed(unzipped.error());
  const fs::path content = tools::update::content_root(unpacked);
  if (auto replaced =
          replace_program_folder(content, folder, place.program->filename().string(), ops, place.record);
      !replaced)
    return failed(replaced.error());
  remove_quietly(unpacked);
  return relaunch_command(*place.program);
}

// The new AppImage takes the old one's name in one rename.
ApplyResult apply_appimage(const fs::path& file, const ApplyPlace& place, const FolderOps& ops) {
  if (!place.appimage)
    return ApplyFailed{"the AppImage's own path is unknown"};
  // `+=` appends to the name without a separator: "/opt/TOV.AppImage" gives
  // "/opt/TOV.AppImage.new". In the same folder, the final step can be a plain rename.
  const fs::path beside = fs::path(*place.appimage) += ".new";
  if (auto cleared = clear_for_update(place.record, beside); !cleared)
    return failed(cleared.error());
  if (auto noted = note_made(place.record, {{beside, store::MadeKind::file}}); !noted)
    return failed(noted.error());
  std::error_code ec;
  fs::copy_file(file, beside, fs::copy_options::overwrite_existing, ec);
  // The file is made executable before the rename, so the final name never stands for a file that
  // cannot be started.
  if (ec || ::chmod(beside.c_str(), 0755) != 0) {
    remove_quietly(beside);
    return failed(tools::InstallError::io(ec ? ec.message() : std::generic_category().message(errno)));
  }
  if (auto renamed = ops.rename(beside, *place.appimage)) {
    remove_quietly(beside);
    return failed(tools::InstallError::io(renamed.message()));
  }
  return relaunch_command(*place.appimage);
}

} // namespace

std::optional<fs::path> updates_dir() {
  auto data = ipc::data_dir();
  if (!data)
    return std::nullopt;
  return *data / "updates";
}

Launch relaunch_command(const fs::path& program) {
  return Launch{program, {"/updated"}};
}

FolderOps real_folder_ops() {
  return FolderOps{.rename = [](const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
  }};
}

fs::path staging_folder(const fs::path& folder) {
  return folder.parent_path() / (folder.filename().string() + ".new");
}
fs::path replaced_folder(const fs::path& folder) {
  return folder.parent_path() / (folder.filename().string() + ".old");
}

std::expected<void, tools::InstallError>
replace_program_folder(const fs::path& content, const fs::path& folder, std::string_view program_name,
                       const FolderOps& ops, const std::optional<fs::path>& record) {
  std::error_code ec;
  // This check comes before anything is changed: an archive without the program's file is turned
  // down while the installed folder is still untouched.
  if (!fs::is_regular_file(content / program_name, ec))
    return std::unexpected(tools::InstallError::missing(std::string(program_name)));
  // For "/opt/tov" these are "/opt/tov.new" and "/opt/tov.old", siblings of the folder, so the
  // swap itself needs no copying.
  const fs::path staging = staging_folder(folder);
  const fs::path old = replaced_folder(folder);
  // Clearing has to come before noting. `clear_for_update` asks the record whether an update made
  // the path, and a note written first would claim somebody else's folder as ours.
  TRY(clear_for_update(record, staging));
  TRY(clear_for_update(record, old));
  TRY(note_made(record, {{staging, store::MadeKind::tree}, {old, store::MadeKind::tree}}));

  // The new folder: the old one's files (the user's own among them), then
  // the release's over them.
  fs::create_directory(staging, ec);
  if (!ec)
    ec = copy_top_level(folder, staging);
  // The release comes second so that its files win wherever both have the same name.
  if (!ec)
    ec = copy_top_level(content, staging);
  if (ec) {
    remove_quietly(staging);
    return disk(ec);
  }

  // `rename` returns an error code, so a true value means failure. Up to here the installed folder
  // has only been read, and removing the staging folder is enough to undo the work.
  if (auto moved = ops.rename(folder, old)) {
    remove_quietly(staging);
    return disk(moved);
  }
  // Between the two renames no folder has the program's name, so a failure here first puts the old
  // one back.
  if (auto placed = ops.rename(staging, folder)) {
    (void)ops.rename(old, folder);
    remove_quietly(staging);
    return disk(placed);
  }
  const fs::path data = old / k_data;
  // The data moves last, when the new folder is in place. On success the rest of the old folder
  // stays behind under its ".old" name, already noted in the record.
  if (entry_present(data)) {
    if (auto kept = ops.rename(data, folder / k_data)) {
      // Back as it was: the new folder out of the way, the old one in place.
      if (!ops.rename(folder, staging))
        (void)ops.rename(old, folder);
      remove_quietly(staging);
      return disk(kept);
    }
  }
  return {};
}

ApplyPlace current_place() {
  auto data = ipc::data_dir();
  // Each part may be missing. It is `apply_folder` and `apply_appimage` that refuse to go on
  // without the ones they need, and they work without a record.
  return ApplyPlace{.program = tools::updated_program(),
                    .updates = updates_dir(),
                    .appimage = tools::appimage_file(),
                    .record = data ? std::optional(store::update_record_path(*data)) : std::nullopt};
}

store::UpdatePlaces leftover_places(const fs::path& data_dir) {
  const auto program = tools::updated_program();
  return {.data_dir = data_dir,
          .program_folder = program ? std::optional(program->parent_path()) : std::nullopt,
          .appimage = tools::appimage_file()};
}

ApplyResult apply_update(const fs::path& file, tools::InstallKind kind, const ApplyPlace& place,
                         const FolderOps& ops) {
  // Both kinds of zip are installed alike; the kinds that fall out of the switch are refused
  // without touching any file.
  switch (kind) {
  case tools::InstallKind::portable_zip:
  case tools::InstallKind::plain_zip:
    return apply_folder(file, place, ops);
  case tools::InstallKind::appimage:
    return apply_appimage(file, place, ops);
  case tools::InstallKind::installer:
  case tools::InstallKind::package:
  case tools::InstallKind::from_source:
    break;
  }
  return ApplyFailed{"this copy of the program is not updated by itself"};
}

} // namespace tov::update
