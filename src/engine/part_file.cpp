/*
 * open_part_file makes the folder, checks the path limits and the drive's room, and has
 * create_part claim a target name and create the part file beside it. Once the bytes are in,
 * finish_file cuts the file to its size, flushes it, closes it and renames it to its final name.
 * Names can be taken by others between a check and its use, so creation and renaming both refuse
 * to replace a file at a chosen name and try another, up to a limit. Opening does its disk work
 * through run_blocking, while finish_file blocks its caller, even sleeping between attempts.
 */
#include "engine/part_file.hpp"

#include <cerrno>
#include <system_error>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/disk.hpp"
#include "engine/state.hpp"
#include "i18n/save.hpp"
#include "i18n/utf8.hpp"

namespace tov::download {
namespace {

// Waits between renames while another program holds the file: 8 attempts.
constexpr std::chrono::milliseconds k_busy_waits[] = {
    std::chrono::milliseconds(10), std::chrono::milliseconds(20),  std::chrono::milliseconds(40),
    std::chrono::milliseconds(80), std::chrono::milliseconds(160), std::chrono::milliseconds(200),
    std::chrono::milliseconds(200)};

// lstat does not follow links, so a dangling symbolic link counts as existing. A failure of any
// sort counts as absent; the rename that refuses to replace has the last word.
bool exists_at(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_busy(const Error& error) {
  return i18n::is_busy_error(i18n::IoError(i18n::io_error_kind(error.code()), error.code(), error.message()));
}

std::filesystem::path free_target(const Naming& naming, const std::filesystem::path& target) {
  // A bare file name has an empty parent path, which stands for the current folder.
  std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string name = target.filename().native();
  // A name that is empty or not valid UTF-8 is replaced by a plain one before a free variant is
  // sought.
  if (name.empty() || !i18n::utf8::is_valid(name))
    name = "download";
  return naming.free_name(folder, name);
}

} // namespace

// Appends to the name itself: "a/b.zip" gives "a/b.zip.tov.part". Staying in the target's folder
// lets the download be finished with a rename instead of a copy.
std::filesystem::path part_path(const std::filesystem::path& target) {
  std::filesystem::path out = target;
  out += ".tov.part";
  return out;
}

// Code points above U+FFFF need a surrogate pair in UTF-16: U+1F600 counts 2, U+00E9 counts 1. An
// ill-formed sequence counts 1 for each step of the decoder.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    auto decoded = i18n::utf8::decode(text, pos);
    units += decoded.well_formed && decoded.code_point > 0xFFFF ? 2 : 1;
    pos += decoded.length;
  }
  return units;
}

namespace {

// Claims the target's name and creates its part file, sized when the size is
// known. Blocking: names are tested and the file made on the disk.
std::expected<PartFile, EngineError> create_part(const Destination& destination,
                                                 const std::string& proposed_name,
                                                 std::optional<std::uint64_t> size,
                                                 const EngineSettings& settings, const Naming& naming,
                                                 const platform::FileCalls& ops) {
  const bool exact = destination.kind == Destination::Kind::file;
  const std::filesystem::path folder = exact ? destination.path.parent_path() : destination.path;
  PartFile part;
  if (exact) {
    // The claim comes before the file is opened, because or_truncate would empty the part file of
    // another download that holds this target.
    auto claim = naming.reserve_path(destination.path);
    if (!claim)
      return std::unexpected(EngineError::InUse{destination.path});
    auto fd = platform::open_part(ops, part_path(destination.path), platform::Create::or_truncate);
    if (!fd)
      return std::unexpected(disk::engine_io_error(std::move(fd).error(), part_path(destination.path)));
    part.target = destination.path;
    part.claim = std::move(*claim);
    part.file = std::make_shared<PartFileHandle>(std::move(*fd), part_path(destination.path), ops);
  } else {
    auto fitted = naming.fit_name_to_folder(folder, proposed_name);
    if (!fitted)
      return std::unexpected(EngineError::PathTooLong{folder / proposed_name});
    // Both kinds of collision share this counter. The test comes after the attempt, so a limit of
    // 3 would allow four attempts, passes 0 to 3.
    for (int pass = 0;; ++pass) {
      std::filesystem::path target = naming.free_name(folder, *fitted);
      auto claim = naming.reserve_path(target);
      if (!claim) {
        // Another download claimed it meanwhile; free_name skips it next time.
        if (pass >= k_name_collision_passes)
          return std::unexpected(EngineError::InUse{target});
        continue;
      }
      // new_only makes the creation itself the test for a part file already there, so one that
      // appeared after free_name is not overwritten.
      auto fd = platform::open_part(ops, part_path(target), platform::Create::new_only);
      if (fd) {
        part.target = target;
        part.claim = std::move(*claim);
        part.file = std::make_shared<PartFileHandle>(std::move(*fd), part_path(target), ops);
        break;
      }
      // Another program made that name between the check and the creation.
      if (fd.error().code() == EEXIST && pass < k_name_collision_passes)
        continue;
      return std::unexpected(disk::engine_io_error(std::move(fd).error(), part_path(target)));
    }
  }

  if (settings.part_file_hook)
    settings.part_file_hook(part.file->path());

  // A file of unknown size is left empty here and finish_file sets its length.
  if (size) {
    if (*size >= k_sparse_from)
      disk::set_sparse(part.file->fd());
    if (auto sized = part.file->set_length(*size); !sized)
      return std::unexpected(disk::engine_io_error(std::move(sized).error(), part.file->path()));
  }
  return part;
}

} // namespace

Task<std::expected<PartFile, EngineError>> open_part_file(Destination destination, std::string proposed_name,
                                                          std::optional<std::uint64_t> size,
                                                          EngineSettings settings, Naming naming,
                                                          const platform::FileCalls* calls) {
  // Null selects the system's calls. The closure below keeps just this pointer, so calls passed in
  // must outlive the task.
  const platform::FileCalls* ops = calls ? calls : &platform::FileCalls::system();
  const bool exact = destination.kind == Destination::Kind::file;
  const std::filesystem::path folder = exact ? destination.path.parent_path() : destination.path;

  // The folder is captured by value because the closure is moved into run_blocking. An empty
  // folder means the current one, which needs no creating.
  auto make_folder = [folder]() -> std::optional<EngineError> {
    std::error_code ec;
    if (!folder.empty())
      std::filesystem::create_directories(folder, ec);
    if (ec)
      return disk::folder_unavailable(folder, ec.value());
    return std::nullopt;
  };
  if (auto unavailable = co_await run_blocking(std::move(make_folder)))
    co_return std::unexpected(std::move(*unavailable));

  // Linux's own limits: the target and its side files must be nameable.
  if (exact)
    if (auto limit = disk::target_limit(destination.path))
      co_return std::unexpected(EngineError::PathTooLong{destination.path, *limit});

  // Runs after the folder is made, since the question is about that path. If the drive cannot be
  // queried, the check is skipped and the download goes on.
  if (size) {
    std::filesystem::path asked = folder.empty() ? std::filesystem::path(".") : folder;
    auto info = co_await disk::disk_info(std::move(asked));
    if (info)
      if (auto refused = disk::too_big_for_drive(*info, *size))
        co_return std::unexpected(std::move(*refused));
  }

  // The parameters are moved into the closure, so they must not be read after this point.
  auto create = [destination = std::move(destination), proposed_name = std::move(proposed_name), size,
                 settings = std::move(settings), naming = std::move(naming),
                 ops] { return create_part(destination, proposed_name, size, settings, naming, *ops); };
  co_return co_await run_blocking(std::move(create));
}

std::expected<Completed, EngineError>
finish_file(JobShared& shared, std::shared_ptr<PartFileHandle> file, const std::filesystem::path& target,
            std::uint64_t size, std::optional<std::chrono::system_clock::time_point> file_time,
            const Naming& naming, const platform::FileCalls& calls) {
  set_status(shared, k_finishing);
  // The caller must hand over the last reference: another holder could still write while the file
  // is cut, closed and renamed.
  if (!file || file.use_count() != 1)
    return std::unexpected(EngineError::io(Error("part file still in use")));
  if (auto cut = file->set_length(size); !cut)
    return std::unexpected(disk::engine_io_error(std::move(cut).error(), file->path()));
  // Flushed before the rename, so that the final name does not appear ahead of the data.
  if (auto flushed = file->flush(); !flushed)
    return std::unexpected(disk::engine_io_error(std::move(flushed).error(), file->path()));
  if (file_time)
    (void)platform::set_file_time(file->fd(), *file_time); // a time that cannot be set is no failure
  // Copied now, because the handle is gone by the time of the rename.
  std::filesystem::path from = file->path();
  file->close();
  file.reset();

  // Something already at T stays: the download takes a free name beside it.
  std::filesystem::path final_path = exists_at(target) ? free_target(naming, target) : target;
  std::size_t busy = 0;
  // Collisions and busy waits have separate limits, so the loop ends. The busy waits add up to 710
  // ms at most.
  for (int collisions = 0;;) {
    auto renamed = platform::rename_no_replace(calls, from, final_path);
    if (renamed)
      break;
    const Error& error = renamed.error();
    // The counter moves on EEXIST alone; once the passes are used up, the error goes on to the
    // tests below.
    if (error.code() == EEXIST && collisions++ < k_name_collision_passes) {
      // A file appeared at the name after the check: never replace it.
      final_path = free_target(naming, target);
      continue;
    }
    if (is_busy(error) && busy < std::size(k_busy_waits)) {
      std::this_thread::sleep_for(k_busy_waits[busy++]);
      continue;
    }
    return std::unexpected(disk::engine_io_error(std::move(renamed).error(), final_path));
  }
  (void)calls.unlink(state::state_path(target).c_str()); // a stale state file is harmless
  // final_path can differ from the target, so callers must go by the path returned here.
  return Completed{final_path, size};
}

} // namespace tov::download
