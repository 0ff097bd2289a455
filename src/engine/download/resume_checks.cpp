/*
 * Decides whether a stored state still fits the disk, the FTP server and its own segments.
 * resume_target comes first, since the finished check and the part file's path both build on the
 * target it returns. Most mismatches become BadState through resume_refused, which puts the state
 * file's path in front of the reason; a file changed on the server gives FileChanged, and a part
 * file held elsewhere gives InUseElsewhere.
 */
#include "engine/download/resume_checks.hpp"

#include <cstring>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <sys/stat.h>

#include "engine/core/disk.hpp"
#include "engine/download/download_answer.hpp"
#include "platform/files.hpp"

namespace tov::download {

EngineError resume_refused(const std::filesystem::path& state_path, std::string_view why) {
  return EngineError::BadState{fmt::format("{}: {}", path_text(state_path), why)};
}

namespace {

namespace fs = std::filesystem;

// The ancestor of `whole` from which the relative `tail` names the same file
// as `whole` (links on the way allowed); none when that ancestor does not.
// The folder a relative path was given in, found by the file itself.
std::optional<fs::path> base_reaching(const fs::path& whole, const fs::path& tail) {
  // Cuts as many components off the end of `whole` as `tail` has. With "/data/dl/f.tov.json" and
  // "dl/f.tov.json" there are four names (the root counts as one) and a depth of two, so the base
  // is "/data".
  const std::vector<fs::path> names(whole.begin(), whole.end());
  const auto depth = static_cast<std::size_t>(std::distance(tail.begin(), tail.end()));
  // An empty tail names nothing, and one as long as `whole` would leave no component for the base.
  if (depth == 0 || depth >= names.size())
    return std::nullopt;
  fs::path base;
  for (std::size_t i = 0; i + depth < names.size(); ++i)
    base /= names[i];
  std::error_code ec;
  // Asks the file system instead of comparing names, so a folder of the tail may be a link. A path
  // that does not exist sets `ec` and gives false, which means no base.
  if (!fs::equivalent(base / tail, whole, ec))
    return std::nullopt;
  return base;
}

} // namespace

std::optional<fs::path> resume_target(const fs::path& state_file, const fs::path& dest) {
  std::error_code ec;
  if (dest.is_absolute()) {
    const fs::path own = state::state_path(dest);
    // The comparison of normalised texts is the fallback for when the file system cannot confirm
    // that both are one file; `ec` needs no look, as an error already gives false.
    if (fs::equivalent(own, state_file, ec) || own.lexically_normal() == state_file.lexically_normal())
      return dest;
    return std::nullopt;
  }
  // Leading ".." climbed out of the unknown folder: what follows them is
  // what can be checked.
  fs::path within;
  // After normalising, ".." can stand only at the front of a relative path, so this drops exactly
  // the climbing part: "../dl/./f" becomes "dl/f".
  for (const fs::path& part : dest.lexically_normal())
    if (!(within.empty() && part == ".."))
      within /= part;
  const fs::path tail = state::state_path(within);
  std::optional<fs::path> base = base_reaching(state_file.lexically_normal(), tail);
  if (!base) {
    // Second try, with links resolved. For a state file "/link/f.tov.json", where "/link" leads to
    // "/data/dl", and the stored target "dl/f", the spelled path gives the base "/" and
    // "/dl/f.tov.json" is not the file. The resolved path gives the base "/data" and so the target
    // "/data/dl/f".
    const fs::path resolved = fs::weakly_canonical(state_file, ec);
    if (ec || !(base = base_reaching(resolved, tail)))
      return std::nullopt;
  }
  // Joined with `within`, not `dest`: the base is already the folder that the leading ".." climbed
  // to.
  return *base / within;
}

url::Url with_sign_in(url::Url stored, const std::optional<url::Url>& caller) {
  if (!caller || !caller->password())
    return stored;
  // Ports are compared with the scheme's default filled in, so an https address without a port
  // matches the same one with 443.
  const bool same_server = caller->scheme() == stored.scheme() && caller->host_str() == stored.host_str() &&
                           caller->port_or_known_default() == stored.port_or_known_default() &&
                           caller->username() == stored.username();
  if (same_server)
    (void)stored.set_password(*caller->password());
  return stored;
}

std::string system_message(const Error& error) {
  if (error.code() != 0)
    return fmt::format("{} (os error {})", std::strerror(error.code()), error.code());
  return error.message();
}

bool finished_already(const std::filesystem::path& target, std::uint64_t size) {
  std::error_code ec;
  // A link at the part path counts as a part file: the open refuses it later.
  if (std::filesystem::symlink_status(part_path(target), ec).type() !=
          std::filesystem::file_type::not_found &&
      !ec)
    return false;
  ec.clear();
  // A link at the target is no finished download: nothing is followed.
  auto found = std::filesystem::symlink_status(target, ec);
  // symlink_status reports a link as a link, so even a link to a regular file fails this test.
  if (ec || !std::filesystem::is_regular_file(found))
    return false;
  auto length = std::filesystem::file_size(target, ec);
  // `ec` is tested first because file_size returns the largest value on failure, not a length. A
  // target of 999 bytes for a stored size of 1000 is not finished.
  return !ec && length == size;
}

std::expected<std::shared_ptr<PartFileHandle>, EngineError>
open_stored_part(const std::filesystem::path& target, const std::filesystem::path& state_path,
                 std::uint64_t size, const platform::FileCalls& calls) {
  const std::filesystem::path part = part_path(target);
  // With `existing_only` a missing part file is an error; a newly created one would hold none of
  // the bytes the segments claim.
  auto fd = platform::open_part(calls, part, platform::Create::existing_only);
  // The lock is held by someone else. This is kept apart from the refusals below because the
  // stored download itself is fine.
  if (!fd && fd.error().code() == EWOULDBLOCK)
    return std::unexpected(EngineError::InUseElsewhere{target});
  if (!fd && fd.error().code() == EMLINK)
    return std::unexpected(resume_refused(state_path, "part file has other names (hard links)"));
  if (!fd)
    return std::unexpected(
        resume_refused(state_path, fmt::format("part file: {}", system_message(fd.error()))));
  struct stat st {};
  // Measures the open, locked descriptor and not the path, which could name another file by now.
  // The length must be the whole download's size however little was fetched, since progress is
  // kept in the segments.
  if (::fstat(fd->get(), &st) != 0)
    return std::unexpected(disk::engine_io_error(Error::from_errno("fstat"), part));
  if (static_cast<std::uint64_t>(st.st_size) != size)
    return std::unexpected(resume_refused(state_path, "part file has the wrong size"));
  return std::make_shared<PartFileHandle>(std::move(*fd), part, calls);
}

std::expected<void, EngineError> compare_ftp_file(const FtpCheck& check, const state::ResumeState& stored,
                                                  bool ignore_mtime) {
  const auto& stored_time = stored.validators.last_modified;
  if (!ignore_mtime && check.last_modified && stored_time && *check.last_modified != *stored_time)
    return std::unexpected(EngineError::FileChanged{});
  // `ignore_mtime` does not cover the size. When neither side can be compared, the file passes as
  // unchanged.
  if (check.size && *check.size != stored.size)
    return std::unexpected(EngineError::FileChanged{});
  return {};
}

std::uint64_t bytes_on_disk(std::span<const state::SavedSegment> segments) {
  std::uint64_t sum = 0;
  // The guard keeps the unsigned subtraction from wrapping: a cursor at 5 with a start of 10 adds
  // 0. Segments 0 to 40 and 100 to 130 (start to cursor) give 70.
  for (const auto& segment : segments)
    sum += segment.cursor > segment.start ? segment.cursor - segment.start : 0;
  return sum;
}

std::string resuming_line(std::uint64_t on_disk, std::uint64_t size, const url::Url& from) {
  auto host = from.host_str();
  return fmt::format("Resuming: {} of {} on disk, from {}", disk::human_size(on_disk), disk::human_size(size),
                     host && !host->empty() ? *host : std::string_view("?"));
}

std::expected<planner::Planner, EngineError> resume_planner(const state::ResumeState& stored,
                                                            const std::filesystem::path& state_path,
                                                            std::uint64_t min_split) {
  auto made = planner::from_segments(stored.segments, stored.size, min_split);
  if (!made)
    return std::unexpected(resume_refused(state_path, made.error().message()));
  // Set after the planner is built, so a resumed download gets its own take-over time.
  made->slow_after = k_resume_take_over;
  return std::move(*made);
}

std::optional<std::chrono::system_clock::time_point>
resume_file_time(bool set_creation_date, const std::optional<std::string>& last_modified) {
  if (!set_creation_date || !last_modified)
    return std::nullopt;
  // A date that does not parse gives no time rather than an error, so it cannot fail the download.
  return parse_http_date(*last_modified);
}

} // namespace tov::download
