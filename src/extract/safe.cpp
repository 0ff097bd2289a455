/*
 * Turns archive members into folders and files below one root descriptor, within the limits held
 * in ExtractContext. write_dir and write_file first count the member, then check its name with
 * member_path, then open its folder with open_beneath; write_file goes on to create the file and
 * stream the data through copy. A refused name or a link on the way is recorded as skipped and the
 * run goes on, while limits, cancellation, damaged data and I/O errors come back as errors. The
 * context must be opened and its limits set before the first member.
 */
#include "extract/safe.hpp"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/log.hpp"
#include "engine/download/naming.hpp"
#include "extract/beneath.hpp"

namespace tov::extract {

// The limits stay 0 here, and 0 does not mean unlimited: with entry_limit 0 the first member
// already fails, because 1 > 0. O_NOFOLLOW makes the open fail when the last component of `root`
// is a link.
ExtractResult<ExtractContext> ExtractContext::open(std::filesystem::path root) {
  ExtractContext context;
  context.root_fd.reset(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!context.root_fd)
    return std::unexpected(ExtractError::from_errno(errno, "open"));
  context.root = std::move(root);
  return context;
}

void ExtractContext::skip(std::string_view name, std::string_view reason) {
  log::logger("tov_extract::safe")->info("extract: skipped {}: {}", name, reason);
  skipped.push_back({std::string(name), std::string(reason)});
}

namespace safe {
namespace {

// Runs before the name check, so refused members use up the limit too. With entry_limit 3, the
// fourth member fails.
ExtractResult<void> count_entry(ExtractContext& context) {
  if (++context.entries > context.entry_limit)
    return std::unexpected(ExtractError::of(ExtractErrorKind::TooManyEntries));
  if (context.stopped())
    return std::unexpected(ExtractError::of(ExtractErrorKind::Stopped));
  return {};
}

// Reads a skipped member's data to its end.
ExtractResult<void> drain(MemberStream& data) {
  std::array<char, 8192> buffer;
  for (;;) {
    // The bytes are dropped and do not count towards context.written, but a read error still ends
    // the run.
    auto got = data.read(buffer);
    if (!got)
      return std::unexpected(got.error().invalid_data ? ExtractError::damaged(got.error().message)
                                                      : ExtractError::from_io(got.error().io));
    if (*got == 0)
      return {};
  }
}

ExtractResult<void> skip_and_drain(ExtractContext& context, std::string_view name, std::string_view reason,
                                   MemberStream& data) {
  context.skip(name, reason);
  return drain(data);
}

// "report.tar (3).gz" for "report.tar.gz" and 3.
std::string numbered(const std::string& name, std::uint64_t n) {
  auto dot = name.rfind('.');
  // A leading dot is no extension: ".profile" and 1 give ".profile (1)", not " (1).profile".
  if (dot == std::string::npos || dot == 0)
    return fmt::format("{} ({})", name, n);
  return fmt::format("{} ({}){}", name.substr(0, dot), n, name.substr(dot));
}

bool exists_at(int dir, const std::string& name) {
  struct stat st;
  // A link counts as existing even when its target is gone. Any failure of fstatat reads as "not
  // there", which leaves the last word to the O_EXCL open in write_file.
  return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// pwrite may take fewer bytes than asked, so pointer, size and offset advance together until
// nothing is left. An interrupted call is repeated with the same values.
ExtractResult<void> write_all(ExtractContext& context, int fd, std::uint64_t offset, const char* data,
                              std::size_t size) {
  while (size > 0) {
    auto done = context.calls->pwrite(fd, data, size, static_cast<off_t>(offset));
    if (done < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(ExtractError::from_errno(errno, "write"));
    }
    data += done;
    size -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return {};
}

ExtractResult<void> copy(ExtractContext& context, std::string_view name,
                         std::optional<std::uint64_t> declared, MemberStream& data, int fd) {
  std::vector<char> buffer(k_copy_buffer);
  std::uint64_t count = 0;
  std::uint64_t allowed = UINT64_MAX;
  // The sum saturates, since a huge declared size would otherwise wrap round to a tiny allowance.
  // A declared size of 10 allows 1,048,586 bytes; without a declared size only the run's
  // size_limit applies.
  if (declared)
    allowed = *declared > UINT64_MAX - k_declared_slack ? UINT64_MAX : *declared + k_declared_slack;
  for (;;) {
    auto got = data.read(buffer);
    if (!got)
      return std::unexpected(got.error().invalid_data ? ExtractError::damaged(got.error().message)
                                                      : ExtractError::from_io(got.error().io));
    if (*got == 0)
      return {};
    auto offset = count;
    // `count` belongs to this member and `written` to the whole run. Both are raised and checked
    // before the write, so a block that breaks a limit never reaches the disk.
    context.written += *got;
    count += *got;
    if (count > allowed)
      return std::unexpected(ExtractError::damaged(fmt::format("{} is bigger than it says", name)));
    if (context.written > context.size_limit)
      return std::unexpected(ExtractError::too_big(context.written, context.size_limit));
    if (auto wrote = write_all(context, fd, offset, buffer.data(), *got); !wrote)
      return wrote;
    if (context.stopped())
      return std::unexpected(ExtractError::of(ExtractErrorKind::Stopped));
  }
}

} // namespace

// Both slash kinds separate components, and empty or "." parts are dropped: "a//./b\c.txt" gives
// a/b/c.txt. The returned reasons view the constants in the header, so they stay valid after the
// call.
std::variant<std::filesystem::path, std::string_view> member_path(std::string_view name,
                                                                  std::uint64_t depth_limit) {
  if (!name.empty() && (name.front() == '/' || name.front() == '\\'))
    return k_absolute;
  std::filesystem::path out;
  std::uint64_t components = 0;
  std::size_t start = 0;
  // `<=` lets the loop run once for an empty name and once after a trailing slash; both yield an
  // empty part, which is ignored.
  while (start <= name.size()) {
    auto end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = name.size();
    auto part = name.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".")
      continue;
    // ".." is refused, not resolved, so "a/../b" is skipped even though it would end up inside the
    // folder.
    if (part == "..")
      return k_outside;
    if (part.find(':') != std::string_view::npos)
      return k_drive;
    out /= naming::safe_file_name(part);
    // The file name counts as a component too: a limit of 2 accepts "a/b" and refuses "a/b/c".
    if (++components > depth_limit)
      return k_too_deep;
  }
  // Reached by names such as "" or "./", which leave no component at all.
  if (components == 0)
    return k_empty;
  return out;
}

bool through_link(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto relative = path.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..")
    return relative.empty() ? false : true;
  auto at = root;
  for (const auto& part : relative) {
    if (part == ".")
      continue;
    at /= part;
    struct stat st;
    // Nothing can exist below a missing component, so the search ends here without having met a
    // link.
    if (::lstat(at.c_str(), &st) != 0)
      return false;
    if (S_ISLNK(st.st_mode))
      return true;
  }
  return false;
}

std::filesystem::path free_name(const std::filesystem::path& path) {
  auto folder = path.parent_path();
  auto name = path.filename().string();
  for (std::uint64_t n = 1;; ++n) {
    auto candidate = folder / numbered(name, n);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)))
      return candidate;
  }
}

// Like free_name, but looks names up in an open folder descriptor, so the answer concerns the very
// folder the file is then created in.
std::string free_name_at(int dir, const std::string& name) {
  for (std::uint64_t n = 1;; ++n)
    if (auto candidate = numbered(name, n); !exists_at(dir, candidate))
      return candidate;
}

ExtractResult<void> write_dir(ExtractContext& context, std::string_view name) {
  if (auto counted = count_entry(context); !counted)
    return counted;
  auto path = member_path(name, context.depth_limit);
  if (const auto* reason = std::get_if<std::string_view>(&path)) {
    context.skip(name, *reason);
    return {};
  }
  auto folder = open_beneath(context.root_fd.get(), std::get<std::filesystem::path>(path), Make::folders);
  if (!folder)
    return std::unexpected(ExtractError::from_io(folder.error()));
  if (std::holds_alternative<ThroughLink>(*folder))
    context.skip(name, k_through_link);
  return {};
}

ExtractResult<void> write_file(ExtractContext& context, std::string_view name,
                               std::optional<std::uint64_t> declared, MemberStream& data) {
  if (auto counted = count_entry(context); !counted)
    return counted;
  auto path = member_path(name, context.depth_limit);
  if (const auto* reason = std::get_if<std::string_view>(&path))
    return skip_and_drain(context, name, *reason, data);
  const auto& relative = std::get<std::filesystem::path>(path);
  // The parent is an empty path for a member at the top level. `folder` owns the descriptor that
  // `dir` borrows below, so it must outlive the openat call.
  auto folder = open_beneath(context.root_fd.get(), relative.parent_path(), Make::folders);
  if (!folder)
    return std::unexpected(ExtractError::from_io(folder.error()));
  if (std::holds_alternative<ThroughLink>(*folder))
    return skip_and_drain(context, name, k_through_link, data);
  int dir = std::get<platform::UniqueFd>(*folder).get();
  auto leaf = relative.filename().string();
  // A second member "a.txt" becomes "a (1).txt". Should the chosen name be taken before the open,
  // O_EXCL makes the open fail with an error instead of reusing the existing file.
  if (exists_at(dir, leaf))
    leaf = free_name_at(dir, leaf);
  platform::UniqueFd file(
      ::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file)
    return std::unexpected(ExtractError::from_errno(errno, "open"));
  return copy(context, name, declared, data, file.get());
}

} // namespace safe
} // namespace tov::extract
