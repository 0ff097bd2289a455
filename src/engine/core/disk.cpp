/*
 * Answers whether a download fits on a drive and turns file errors into the engine's own kinds.
 * disk_info runs free_space on the blocking pool and waits for it within a limit; check_room_in
 * and check_room judge a size against a DiskInfo. On the error side, engine_io_error and
 * folder_unavailable sort errno codes, and broken_limit finds which length limit a path exceeds.
 */
#include "engine/core/disk.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <mutex>
#include <string_view>

#include <sys/stat.h>

#include <fmt/format.h>

#include "base/wait.hpp"
#include "platform/volume.hpp"

namespace tov::disk {
namespace {

bool is_fat(std::string_view file_system) {
  std::string upper(file_system);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return upper == "FAT" || upper == "VFAT" || upper == "FAT32" || upper == "MSDOS";
}

} // namespace

std::expected<void, download::EngineError> check_room(const DiskInfo& drive, std::uint64_t size) {
  // Tested before the free space, because freeing room would not help a file the file system
  // cannot hold. A size equal to the limit is refused too.
  if (size >= k_fat_file_limit && is_fat(drive.file_system))
    return std::unexpected(download::EngineError::TooBigForDrive{size, drive.file_system});
  const std::uint64_t margin = free_margin(drive);
  // Held at the largest value when size plus margin would wrap; a wrapped sum would be small and
  // let a huge size pass.
  std::uint64_t needed_free = size > std::numeric_limits<std::uint64_t>::max() - margin
                                  ? std::numeric_limits<std::uint64_t>::max()
                                  : size + margin;
  // The drive's real free bytes and the margin are told apart, so that the
  // text reads true to a user who looks at the drive.
  if (drive.free < needed_free)
    return std::unexpected(download::EngineError::NoSpace{size, drive.free, margin});
  return {};
}

// A 64th of the drive, but at most k_free_margin, so that a small drive is not mostly reserved;
// 6400 MB gives 100 MB if the cap is not lower. A size of 0, which would make the margin 0, gets
// the full k_free_margin.
std::uint64_t free_margin(const DiskInfo& drive) {
  return drive.size == 0 ? k_free_margin : std::min(k_free_margin, drive.size / 64);
}

bool holds_no_files(const DiskInfo& drive) {
  static constexpr std::string_view k_views[] = {"proc",    "sysfs",  "devpts",     "debugfs",
                                                 "cgroup2", "cgroup", "securityfs", "tracefs",
                                                 "bpf",     "pstore", "configfs",   "binfmt_misc"};
  return std::find(std::begin(k_views), std::end(k_views), drive.file_system) != std::end(k_views);
}

std::expected<void, download::EngineError> check_room_in(const std::filesystem::path& folder,
                                                         const DiskInfo& drive, std::uint64_t size) {
  if (holds_no_files(drive))
    return std::unexpected(download::EngineError::DestinationUnavailable{folder, EROFS, {}});
  return check_room(drive, size);
}

std::string human_size(std::uint64_t bytes) {
  if (bytes < 1024)
    return fmt::format("{} bytes", bytes);
  static constexpr std::array<const char*, 5> k_units = {"KB", "MB", "GB", "TB", "PB"};
  double x = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  while (x >= 1024.0 && unit + 1 < k_units.size()) {
    x /= 1024.0;
    ++unit;
  }
  int decimals = x < 10.0 ? 2 : x < 100.0 ? 1 : 0;
  return fmt::format("{:.{}f} {}", x, decimals, k_units[unit]);
}

std::optional<DiskInfo> free_space(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path at = std::filesystem::absolute(path.empty() ? std::filesystem::path(".") : path, ec);
  if (ec)
    return std::nullopt;
  struct stat st {};
  // Climbs to the nearest ancestor that can be read, so a folder not created yet is answered for
  // by the drive it would land on. The path must be absolute for the climb to end at the root.
  while (::stat(at.c_str(), &st) != 0) {
    if (!at.has_relative_path())
      return std::nullopt; // the root itself cannot be read
    at = at.parent_path();
  }
  auto space = platform::volume_space(at);
  if (!space)
    return std::nullopt;
  return DiskInfo{std::move(space->file_system), space->free, space->size};
}

bool is_drive_gone(int code) {
  switch (code) {
  case ENODEV:
  case ENXIO:
  case ENOMEDIUM:
  case ESTALE:
  case ENOTCONN:
  case EHOSTDOWN:
  case EHOSTUNREACH:
  case ENETUNREACH:
  case EREMOTEIO:
    return true;
  default:
    return false;
  }
}

download::EngineError engine_io_error(Error error) {
  if (is_drive_gone(error.code()))
    return download::EngineError::DriveGone{};
  // A used-up quota (EDQUOT) counts as a full disk.
  if (error.code() == ENOSPC || error.code() == EDQUOT)
    return download::EngineError::DiskFull{};
  return download::EngineError::io(std::move(error));
}

namespace {

// The limit `path` breaks when `added` bytes join its last name.
std::optional<download::PathLimit> broken_limit(const std::filesystem::path& path, std::size_t added) {
  const std::string_view text = path.native();
  // Names are measured first, so an overlong name is reported as such even if the whole path is
  // too long as well. For "/a/bc" with 3 added, the lengths are 0, 1 and 2 + 3 = 5, and the path
  // counts 5 + 3 = 8.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('/', start);
    const bool last = end == std::string_view::npos;
    const std::size_t length = (last ? text.size() : end) - start + (last ? added : 0);
    if (length > k_name_bytes)
      return download::PathLimit::name;
    if (last)
      break;
    start = end + 1;
  }
  if (text.size() + added > k_path_bytes)
    return download::PathLimit::path;
  return std::nullopt;
}

} // namespace

Error about(const Error& error, const std::filesystem::path& subject) {
  const std::string shown = download::path_text(subject);
  // Code 0 has no errno to rebuild from, so the message is kept as text. Otherwise the code must
  // survive, since engine_io_error sorts by it afterwards.
  if (error.code() == 0)
    return Error(fmt::format("{}: {}", shown, error.message()));
  return Error::from_errno(error.code(),
                           error.call().empty() ? shown : fmt::format("{} {}", error.call(), shown));
}

download::EngineError engine_io_error(Error error, const std::filesystem::path& subject) {
  if (error.code() == ENAMETOOLONG)
    return download::EngineError::PathTooLong{subject,
                                              broken_limit(subject, 0).value_or(download::PathLimit::path)};
  return engine_io_error(about(error, subject));
}

// Measures the target as if k_side_suffix_bytes more bytes followed its name, so a target that
// fits by itself can still be refused.
std::optional<download::PathLimit> target_limit(const std::filesystem::path& target) {
  return broken_limit(target, k_side_suffix_bytes);
}

download::EngineError folder_unavailable(const std::filesystem::path& folder, int code) {
  if (code == ENAMETOOLONG)
    return download::EngineError::PathTooLong{folder,
                                              broken_limit(folder, 0).value_or(download::PathLimit::path)};
  download::EngineError::DestinationUnavailable unavailable{folder, code, {}};
  // The nearest entry that exists on the way up: a file there blocks the folder.
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode))
        unavailable.in_the_way = at;
      break;
    }
    // The parent of the root is the root itself, which would loop for ever; a relative path runs
    // out to empty instead.
    if (at == at.parent_path())
      break;
  }
  return unavailable;
}

namespace detail {

Task<std::optional<DiskInfo>> disk_info(SpaceQuery query, std::filesystem::path folder,
                                        std::chrono::nanoseconds limit, CancelToken token) {
  struct Query {
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> started;
    bool done = false;
    std::optional<DiskInfo> answer;
  };
  // Shared with the job, which may still be running, and will write its answer, after this
  // coroutine has given up and gone.
  auto shared = std::make_shared<Query>();
  auto job = [shared, query = std::move(query), folder = std::move(folder)] {
    {
      std::lock_guard lock(shared->mutex);
      shared->started = std::chrono::steady_clock::now();
    }
    std::optional<DiskInfo> answer;
    try {
      answer = query(folder);
    } catch (...) {
      // A query that breaks answers nothing; the download goes on unchecked.
    }
    std::lock_guard lock(shared->mutex);
    shared->answer = std::move(answer);
    shared->done = true;
  };
  Runtime* runtime = Runtime::current();
  if (!runtime)
    co_return std::nullopt;
  runtime->post_blocking(std::move(job));
  // The limit counts from the query's start, which a busy pool may delay.
  while (true) {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->done)
        co_return shared->answer;
      // Looked at after `done`, so an answer that is in counts even past the limit. Until the job
      // starts, only the token ends the wait.
      if (shared->started && std::chrono::steady_clock::now() - *shared->started >= limit)
        co_return std::nullopt;
    }
    // The lock is released before this point: held across the sleep, it would keep the job from
    // storing its answer.
    auto slept = co_await sleep(std::chrono::milliseconds(10), token);
    if (!slept)
      co_return std::nullopt;
  }
}

} // namespace detail

// None means the room is unknown, not that it is lacking: a failed query, a timeout, a stop and a
// missing runtime look the same.
Task<std::optional<DiskInfo>> disk_info(std::filesystem::path folder, CancelToken token) {
  detail::SpaceQuery query = &free_space;
  auto result =
      co_await detail::disk_info(std::move(query), std::move(folder), k_disk_query_limit, std::move(token));
  co_return result;
}

} // namespace tov::disk
