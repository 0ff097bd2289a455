#include "extract/external.hpp"

#include <chrono>
#include <vector>

#include <sys/stat.h>

#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "extract/child.hpp"

namespace tov::extract::external {
namespace {

namespace fs = std::filesystem;

// The password goes on standard input; without one an empty "-p" keeps the
// program from waiting for a prompt's answer.
void add_password(ChildRun& run, const std::optional<std::string>& password) {
  if (password)
    run.input = *password;
  else
    run.args.emplace_back("-p");
}

struct Listing {
  std::uint64_t entries = 0;
  std::uint64_t bytes = 0;
};

// Counts "Path = " records and sums "Size = " lines of `l -slt -ba`.
Listing read_listing(std::string_view text) {
  Listing listing;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with("Path = "))
      ++listing.entries;
    else if (line.starts_with("Size = ")) {
      std::uint64_t size = 0;
      for (char c : line.substr(7))
        if (c >= '0' && c <= '9')
          size = size > (UINT64_MAX - 9) / 10 ? UINT64_MAX : size * 10 + static_cast<std::uint64_t>(c - '0');
      listing.bytes = size > UINT64_MAX - listing.bytes ? UINT64_MAX : listing.bytes + size;
    }
  }
  return listing;
}

// Entries and bytes below `folder`, links not followed.
Listing measure(const fs::path& folder) {
  Listing found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    ++found.entries;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      found.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512 > static_cast<std::uint64_t>(st.st_size)
                         ? static_cast<std::uint64_t>(st.st_blocks) * 512
                         : static_cast<std::uint64_t>(st.st_size);
  }
  return found;
}

std::optional<ExtractError> over_limits(const ExtractContext& context, const Listing& seen) {
  if (context.stopped())
    return ExtractError::of(ExtractErrorKind::Stopped);
  if (seen.entries > context.entry_limit)
    return ExtractError::of(ExtractErrorKind::TooManyEntries);
  if (seen.bytes > context.size_limit)
    return ExtractError::too_big(seen.bytes, context.size_limit);
  return std::nullopt;
}

ExtractResult<ChildOutcome> run_checked(ChildRun run, bool had_password) {
  auto outcome = run_child(run);
  if (!outcome)
    return outcome;
  if (outcome->exit_code != 0)
    return std::unexpected(classify_failure(outcome->err, had_password));
  return outcome;
}

void remove_flagged(const fs::path& path, bool is_folder) {
  std::error_code ec;
  if (is_folder)
    fs::remove_all(path, ec);
  else if (::unlink(path.c_str()) != 0)
    ::rmdir(path.c_str());
}

// The output checked like members: links and unsafe names deleted and listed.
ExtractResult<void> check_output(ExtractContext& context) {
  std::vector<SkippedEntry> flagged;
  std::vector<fs::path> stack{context.root};
  while (!stack.empty()) {
    auto folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
      return std::unexpected(ExtractError::from_errno(ec.value(), "opendir"));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec)
        return std::unexpected(ExtractError::from_errno(ec.value(), "readdir"));
      const auto& path = it->path();
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0)
        return std::unexpected(ExtractError::from_errno(errno, "stat"));
      auto rel = path.lexically_relative(context.root).string();
      std::optional<std::string_view> reason;
      if (S_ISLNK(st.st_mode)) {
        reason = k_link;
      } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        reason = k_link_or_device;
      } else {
        auto accepted = safe::member_path(rel, 64);
        if (const auto* refused = std::get_if<std::string_view>(&accepted))
          reason = *refused;
        else if (std::get<fs::path>(accepted).string() != rel)
          reason = k_unsafe;
      }
      if (reason) {
        flagged.push_back({rel, std::string(*reason)});
        remove_flagged(path, S_ISDIR(st.st_mode));
      } else if (S_ISDIR(st.st_mode)) {
        stack.push_back(path);
      }
    }
    if (ec)
      return std::unexpected(ExtractError::from_errno(ec.value(), "readdir"));
  }
  for (const auto& entry : flagged)
    context.skip(entry.name, entry.reason);
  return {};
}

} // namespace

ExtractError classify_failure(std::string_view error_output, bool had_password) {
  auto lowered = text::ascii_lower(utf8::sanitized(error_output));
  if (lowered.find("wrong password") != std::string::npos || lowered.find("encrypted") != std::string::npos)
    return ExtractError::of(had_password ? ExtractErrorKind::WrongPassword : ExtractErrorKind::NeedsPassword);
  if (lowered.find("missing volume") != std::string::npos ||
      lowered.find("unexpected end of archive") != std::string::npos)
    return ExtractError::volume_missing(0);
  std::string_view rest = lowered;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = text::trim(rest.substr(0, end));
    if (!line.empty())
      return ExtractError::damaged(std::string(line));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return ExtractError::damaged("7-Zip failed");
}

ExtractResult<void> run_seven_zip(const fs::path& program, const fs::path& archive, ExtractContext& context,
                                  const std::optional<std::string>& password) {
  auto logger = log::logger("tov_extract::external");
  logger->info("extract: {} x {}", program.string(), archive.string());

  ChildRun list;
  list.program = program.string();
  list.args = {"l", "-slt", "-ba", "-sccUTF-8"};
  add_password(list, password);
  list.args.insert(list.args.end(), {"--", archive.string()});
  list.keep_output = true;
  list.check = [&context]() -> std::optional<ExtractError> {
    return context.stopped() ? std::optional(ExtractError::of(ExtractErrorKind::Stopped)) : std::nullopt;
  };
  auto listed = run_checked(std::move(list), password.has_value());
  if (!listed)
    return std::unexpected(listed.error());
  if (auto refused = over_limits(context, read_listing(listed->out)))
    return std::unexpected(*refused);

  ChildRun extract;
  extract.program = program.string();
  extract.args = {"x", "-y", "-bso0", "-bsp0"};
  add_password(extract, password);
  extract.args.insert(extract.args.end(), {"-o" + context.root.string(), "--", archive.string()});
  extract.check = [&context] { return over_limits(context, measure(context.root)); };
  auto extracted = run_checked(std::move(extract), password.has_value());
  if (!extracted)
    return std::unexpected(extracted.error());
  if (auto refused = over_limits(context, measure(context.root)))
    return std::unexpected(*refused);
  return check_output(context);
}

} // namespace tov::extract::external
