#include "engine/download/part_file.hpp"

#include <cerrno>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/utf8.hpp"
#include "engine/core/disk.hpp"
#include "engine/download/job_shared.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"
#include "i18n/save.hpp"

namespace tov::download {
namespace {

// Waits between renames while another program holds the file: 8 attempts.
constexpr std::chrono::milliseconds k_busy_waits[] = {
    std::chrono::milliseconds(10), std::chrono::milliseconds(20),  std::chrono::milliseconds(40),
    std::chrono::milliseconds(80), std::chrono::milliseconds(160), std::chrono::milliseconds(200),
    std::chrono::milliseconds(200)};

bool exists_at(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Renames the finished part file over the download's own earlier copy.
Result<void> replace_own_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    return std::unexpected(Error::from_errno("rename"));
  return {};
}

bool is_busy(const Error& error) {
  return i18n::is_busy_error(i18n::IoError(i18n::io_error_kind(error.code()), error.code(), error.message()));
}

// Every name the search tried beside `path` is taken.
EngineError no_free_name(const std::filesystem::path& path) {
  return EngineError::io(Error(fmt::format("no free name for {}: the first {} names tried are all taken",
                                           path_text(path), naming::k_free_name_tries)));
}

std::expected<std::filesystem::path, EngineError> free_target(const Naming& naming,
                                                              const std::filesystem::path& target) {
  std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string name = target.filename().native();
  if (name.empty() || !utf8::is_valid(name))
    name = "download";
  if (auto free = naming.free_name(folder, name))
    return std::move(*free);
  return std::unexpected(no_free_name(target));
}

} // namespace

PartFileHandle::PartFileHandle(platform::UniqueFd fd, std::filesystem::path path,
                               const platform::FileCalls& calls)
    : fd_(std::move(fd)), path_(std::move(path)), calls_(&calls), device_(device_of(fd_.get())),
      write_back_(std::make_shared<WriteBack>()) {
  write_back_->fd = fd_.get();
  write_back_->sync = calls.fdatasync;
}

PartFileHandle::~PartFileHandle() {
  close();
}

void PartFileHandle::close() {
  std::lock_guard lock(write_back_->mutex);
  write_back_->fd = -1;
  if (!fd_ || !write_back_->flushing) {
    fd_.reset();
    return;
  }
  // The lane is flushing the file: it closes it when done. The lock goes
  // now, as it would with the file, so that the download can open it again
  // at once.
  (void)::flock(fd_.get(), LOCK_UN);
  write_back_->left = std::move(fd_);
}

Result<void> PartFileHandle::flush() const {
  auto flushed = platform::sync_data(*calls_, fd_.get());
  if (!flushed)
    return flushed;
  // A failure the lane's flush took is not reported to a later one.
  std::lock_guard lock(write_back_->mutex);
  if (write_back_->failed)
    return std::unexpected(*write_back_->failed);
  return {};
}

void PartFileHandle::start_write_back(Runtime& runtime, std::uint64_t written) const {
  write_back_->unflushed.fetch_add(written);
  if (write_back_->asked.exchange(true))
    return;
  // A lane of its own beside the device's write lane (whose key is the
  // device itself).
  const std::uint64_t lane = device_ ^ (std::uint64_t{1} << 63);
  runtime.post_in_lane(lane, [shared = write_back_] { write_back(*shared); });
}

void PartFileHandle::write_back(WriteBack& shared) {
  // Cleared first: a write after this point asks for a start of its own.
  shared.asked.store(false);
  std::unique_lock lock(shared.mutex);
  if (shared.fd < 0)
    return;
  platform::start_write_back(shared.fd, 0, 0);
  const std::uint64_t unflushed = shared.unflushed.exchange(0);
  if (unflushed < k_flush_every) {
    shared.unflushed.fetch_add(unflushed);
    return;
  }
  // The flush can take long: the handle can close meanwhile (see close).
  const int fd = shared.fd;
  shared.flushing = true;
  lock.unlock();
  Result<void> flushed = platform::sync_data(shared.sync, fd);
  lock.lock();
  shared.flushing = false;
  if (!flushed && !shared.failed)
    shared.failed = std::move(flushed.error());
  shared.left.reset();
}

std::uint64_t PartFileHandle::device_of(int fd) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0)
    return 0;
  return static_cast<std::uint64_t>(status.st_dev);
}

std::filesystem::path part_path(const std::filesystem::path& target) {
  std::filesystem::path out = target;
  out += ".tov.part";
  return out;
}

std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    auto decoded = utf8::decode(text, pos);
    units += decoded.well_formed && decoded.code_point > 0xFFFF ? 2 : 1;
    pos += decoded.length;
  }
  return units;
}

namespace {

// The engine's kind of a failure to open a part file.
EngineError open_error(Error error, const std::filesystem::path& target) {
  switch (error.code()) {
  case EWOULDBLOCK:
    return EngineError::InUseElsewhere{target};
  case ELOOP:  // a link at the name
  case EMLINK: // a file with other names: writing it would change them
  case EINVAL: // not a regular file
    return EngineError::InTheWay{part_path(target)};
  default:
    return disk::engine_io_error(std::move(error), part_path(target));
  }
}

// An exact-path download starts over: what is at its state file's name is
// the state of the download that left the part file, which no longer fits
// once that file is emptied and goes, or nothing. Anything else (a link, a
// file that is no state file) is not the download's to touch.
std::expected<void, EngineError> drop_old_state(const std::filesystem::path& target,
                                                const platform::FileCalls& ops) {
  const std::filesystem::path path = state::state_path(target);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return {};
  if (!state::read_state_file(path))
    return std::unexpected(EngineError::InTheWay{path});
  if (ops.unlink(path.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(disk::engine_io_error(Error::from_errno("unlink")));
  return {};
}

// The exact path's part file, locked: made anew, or the one already there.
// `made` tells which.
std::expected<platform::UniqueFd, EngineError> open_exact(const std::filesystem::path& target,
                                                          const platform::FileCalls& ops, bool& made) {
  auto fd = platform::open_part(ops, part_path(target), platform::Create::new_only);
  made = fd.has_value();
  if (!fd && fd.error().code() == EEXIST)
    fd = platform::open_part(ops, part_path(target), platform::Create::existing_only);
  if (!fd)
    return std::unexpected(open_error(std::move(fd).error(), target));
  return std::move(*fd);
}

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
    auto claim = naming.reserve_path(destination.path);
    if (!claim)
      return std::unexpected(EngineError::InUse{destination.path});
    bool made = false;
    auto fd = open_exact(destination.path, ops, made);
    if (!fd)
      return std::unexpected(std::move(fd).error());
    part.target = destination.path;
    part.claim = std::move(*claim);
    part.file = std::make_shared<PartFileHandle>(std::move(*fd), part_path(destination.path), ops);
    if (auto dropped = drop_old_state(part.target, ops); !dropped) {
      if (made)
        part.file->remove();
      return std::unexpected(std::move(dropped).error());
    }
    if (auto emptied = part.file->set_length(0); !emptied) {
      part.file->remove();
      return std::unexpected(disk::engine_io_error(std::move(emptied).error(), part.file->path()));
    }
  } else {
    const std::string visible = naming::visible_name(proposed_name);
    auto fitted = naming.fit_name_to_folder(folder, visible);
    if (!fitted)
      return std::unexpected(EngineError::PathTooLong{folder / visible});
    for (int pass = 0;; ++pass) {
      auto free = naming.free_name(folder, *fitted);
      if (!free)
        return std::unexpected(no_free_name(folder / *fitted));
      std::filesystem::path target = std::move(*free);
      auto claim = naming.reserve_path(target);
      if (!claim) {
        // Another download claimed it meanwhile; free_name skips it next time.
        if (pass >= k_name_collision_passes)
          return std::unexpected(EngineError::InUse{target});
        continue;
      }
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
      return std::unexpected(open_error(std::move(fd).error(), target));
    }
  }
  part.state_file =
      std::make_shared<StateFile>(state::state_path(part.target), std::nullopt, disk_calls_of(settings));

  if (settings.part_file_hook)
    settings.part_file_hook(part.file->path());

  if (size) {
    if (*size >= k_sparse_from)
      disk::set_sparse(part.file->fd());
    if (auto sized = part.file->set_length(*size); !sized) {
      part.file->remove();
      return std::unexpected(disk::engine_io_error(std::move(sized).error(), part.file->path()));
    }
    if (auto reserved = part.file->reserve(*size); !reserved) {
      part.file->remove();
      return std::unexpected(disk::engine_io_error(std::move(reserved).error(), part.file->path()));
    }
  }
  return part;
}

} // namespace

Task<std::expected<PartFile, EngineError>> open_part_file(Destination destination, std::string proposed_name,
                                                          std::optional<std::uint64_t> size,
                                                          EngineSettings settings, Naming naming,
                                                          const platform::FileCalls* calls) {
  const platform::FileCalls* ops = calls ? calls : &disk_calls_of(settings).files;
  const bool exact = destination.kind == Destination::Kind::file;
  const std::filesystem::path folder = exact ? destination.path.parent_path() : destination.path;

  // The system reads a path only up to a NUL: such a folder would be made
  // and searched cut short.
  if (destination.path.native().find('\0') != std::string::npos)
    co_return std::unexpected(EngineError::DestinationUnavailable{folder, EINVAL});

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

  if (size) {
    std::filesystem::path asked = folder.empty() ? std::filesystem::path(".") : folder;
    auto info = co_await disk::disk_info(std::move(asked));
    if (info)
      if (auto room = disk::check_room_in(folder, *info, *size); !room)
        co_return std::unexpected(std::move(room).error());
  }

  auto create = [destination = std::move(destination), proposed_name = std::move(proposed_name), size,
                 settings = std::move(settings), naming = std::move(naming),
                 ops] { return create_part(destination, proposed_name, size, settings, naming, *ops); };
  co_return co_await run_blocking(std::move(create));
}

std::expected<Completed, EngineError>
finish_file(JobShared& shared, std::shared_ptr<PartFileHandle> file, StateFile& state_file,
            const std::filesystem::path& target, std::uint64_t size,
            std::optional<std::chrono::system_clock::time_point> file_time, const Naming& naming,
            const platform::FileCalls& calls, std::optional<i18n::FileIdentity> replaces) {
  post_status(shared, k_finishing);
  if (!file || file.use_count() != 1)
    return std::unexpected(EngineError::io(Error("part file still in use")));
  auto fail = [&](Error error,
                  const std::filesystem::path& subject) -> std::expected<Completed, EngineError> {
    EngineError failure = disk::engine_io_error(std::move(error), subject);
    keep_pair_or_nothing(*file, state_file, failure);
    return std::unexpected(std::move(failure));
  };
  if (auto cut = file->set_length(size); !cut)
    return fail(std::move(cut).error(), file->path());
  if (auto flushed = file->flush(); !flushed)
    return fail(std::move(flushed).error(), file->path());
  if (file_time)
    (void)platform::set_file_time(file->fd(), *file_time); // a time that cannot be set is no failure

  // Something already at T stays: the download takes a free name beside it.
  // The file stays open, and locked, until its state file is gone too.
  auto give_up = [&](EngineError failure) -> std::expected<Completed, EngineError> {
    keep_pair_or_nothing(*file, state_file, failure);
    return std::unexpected(std::move(failure));
  };
  std::filesystem::path final_path = target;
  // The download's own earlier copy at T (downloaded again from the start)
  // gives way to the new one; nothing else there does.
  const bool own_copy = replaces && i18n::regular_file_at(target) == replaces;
  if (!own_copy && exists_at(target)) {
    auto free = free_target(naming, target);
    if (!free)
      return give_up(std::move(free).error());
    final_path = std::move(*free);
  }
  std::size_t busy = 0;
  for (int collisions = 0;;) {
    auto renamed = own_copy && final_path == target
                       ? replace_own_copy(file->path(), target)
                       : platform::rename_no_replace(calls, file->path(), final_path);
    if (renamed)
      break;
    const Error& error = renamed.error();
    if (error.code() == EEXIST && collisions++ < k_name_collision_passes) {
      // A file appeared at the name after the check: never replace it.
      auto free = free_target(naming, target);
      if (!free)
        return give_up(std::move(free).error());
      final_path = std::move(*free);
      continue;
    }
    if (is_busy(error) && busy < std::size(k_busy_waits)) {
      std::this_thread::sleep_for(k_busy_waits[busy++]);
      continue;
    }
    return fail(std::move(renamed).error(), final_path);
  }
  state_file.remove();
  file->close();
  return Completed{final_path, size};
}

void keep_pair_or_nothing(const PartFileHandle& file, const StateFile& state_file, const EngineError& error) {
  if (error.is<EngineError::ChecksumMismatch>() || state_file.on_disk())
    return;
  file.remove();
}

Task<JobOutcome> settle_part(std::optional<PartFile> part, JobOutcome outcome) {
  if (outcome || !part || !part->file)
    co_return outcome;
  auto settle = [file = part->file, state = part->state_file, error = outcome.error()] {
    keep_pair_or_nothing(*file, *state, error);
  };
  co_await run_blocking(std::move(settle));
  co_return outcome;
}

} // namespace tov::download
