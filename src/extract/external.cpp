/*
 * Drives the 7-Zip console program twice, first to list and then to extract, and holds both passes
 * to the same limits through over_limits. The first pass judges the sizes the archive claims, the
 * second the files actually on disk, measured while the child runs and once more after it. Links
 * the program itself refused are then tidied up, and the remaining tree is checked entry by entry.
 * Skipped names are collected in the caller's ExtractContext.
 */
#include "extract/external.hpp"

#include <chrono>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/log.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "extract/beneath.hpp"
#include "extract/child.hpp"
#include "extract/walk.hpp"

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
    // Cuts one line off the front; a last line without a newline leaves an empty rest, which ends
    // the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with("Path = "))
      ++listing.entries;
    else if (line.starts_with("Size = ")) {
      std::uint64_t size = 0;
      // Digits build up one by one, 1204 as 1, 12, 120, 1204, and an empty value stays 0. A number
      // too long for 64 bits sticks at UINT64_MAX instead of wrapping to a small one that would
      // pass the limit; the sum below is held the same way.
      for (char c : line.substr(7))
        if (c >= '0' && c <= '9')
          size = size > (UINT64_MAX - 9) / 10 ? UINT64_MAX : size * 10 + static_cast<std::uint64_t>(c - '0');
      listing.bytes = size > UINT64_MAX - listing.bytes ? UINT64_MAX : listing.bytes + size;
    }
  }
  return listing;
}

// Entries and bytes below the root, links not followed.
Listing measure(const ExtractContext& context) {
  Listing found;
  (void)walk_beneath(context.root_fd.get(), [&](const WalkEntry& entry) {
    ++found.entries;
    const struct stat& st = entry.status;
    // The larger of occupied and apparent size counts: a 1-byte file in 8 blocks is 4096 bytes, a
    // sparse file its full length. Folders and links add an entry but no bytes.
    if (S_ISREG(st.st_mode))
      found.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512 > static_cast<std::uint64_t>(st.st_size)
                         ? static_cast<std::uint64_t>(st.st_blocks) * 512
                         : static_cast<std::uint64_t>(st.st_size);
    return WalkStep::go_on;
  });
  return found;
}

// The stop request comes first, so a stopped run is not reported as a limit. Meeting a limit
// exactly passes: with entry_limit 100000, entry 100001 is the first refused.
std::optional<ExtractError> over_limits(const ExtractContext& context, const Listing& seen) {
  if (context.stopped())
    return ExtractError::of(ExtractErrorKind::Stopped);
  if (seen.entries > context.entry_limit)
    return ExtractError::of(ExtractErrorKind::TooManyEntries);
  if (seen.bytes > context.size_limit)
    return ExtractError::too_big(seen.bytes, context.size_limit);
  return std::nullopt;
}

// For a run where every non-zero exit is a failure. The extraction calls run_child directly,
// because its exit code may stem from refused links alone.
ExtractResult<ChildOutcome> run_checked(ChildRun run, bool had_password) {
  auto outcome = run_child(run);
  if (!outcome)
    return outcome;
  if (outcome->exit_code != 0)
    return std::unexpected(classify_failure(outcome->err, had_password));
  return outcome;
}

// The output checked like members: links and unsafe names deleted and listed.
ExtractResult<void> check_output(ExtractContext& context) {
  std::vector<SkippedEntry> flagged;
  std::optional<Error> failed;
  auto walked = walk_beneath(context.root_fd.get(), [&](const WalkEntry& entry) {
    const struct stat& st = entry.status;
    const std::string rel(entry.relative);
    std::optional<std::string_view> reason;
    if (S_ISLNK(st.st_mode)) {
      reason = k_link;
    } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      reason = k_link_or_device;
    } else {
      // A name passes only when member_path accepts it and gives it back unchanged. If the
      // accepted form differs, the file already lies on disk under the other spelling and is
      // treated as unsafe.
      auto accepted = safe::member_path(rel, 64);
      if (const auto* refused = std::get_if<std::string_view>(&accepted))
        reason = *refused;
      else if (std::get<fs::path>(accepted).string() != rel)
        reason = k_unsafe;
    }
    if (!reason)
      return WalkStep::go_on;
    flagged.push_back({rel, std::string(*reason)});
    // A failed removal does not end the walk here, so later entries still get their turn. The
    // first error is kept and fails the run afterwards.
    if (auto removed = remove_tree_at(entry.dir, entry.name); !removed && !failed)
      failed = removed.error();
    return WalkStep::leave_out;
  });
  if (!walked)
    return std::unexpected(ExtractError::from_io(walked.error()));
  if (failed)
    return std::unexpected(ExtractError::from_io(*failed));
  for (const auto& entry : flagged)
    context.skip(entry.name, entry.reason);
  return {};
}

// Must stay in lower case, since it is searched for in a lower-cased line.
constexpr std::string_view k_dangerous_link = "dangerous link path was ignored : ";

// The members the program refused as links pointing outside the folder,
// when that is all its error output says; none otherwise.
std::optional<std::vector<std::string>> dangerous_links(std::string_view error_output) {
  std::vector<std::string> names;
  while (!error_output.empty()) {
    auto end = error_output.find('\n');
    std::string_view line = text::trim(error_output.substr(0, end));
    error_output = end == std::string_view::npos ? std::string_view() : error_output.substr(end + 1);
    if (line.empty())
      continue;
    std::string lowered = text::ascii_lower(line);
    std::size_t at = lowered.find(k_dangerous_link);
    // A single line of another kind makes the whole run an ordinary failure, so damage is not
    // hidden behind a refused link.
    if (at == std::string::npos)
      return std::nullopt;
    // ASCII lower-casing keeps offsets, so the name is cut from the original line with its case
    // intact: "Dangerous link path was ignored : a/B : ../x" gives "a/B".
    std::string_view rest = line.substr(at + k_dangerous_link.size());
    names.emplace_back(rest.substr(0, rest.find(" : ")));
  }
  if (names.empty())
    return std::nullopt;
  return names;
}

// In a refused link's place the program leaves an empty file: it goes, and
// the member is listed as a skipped link, as the zip and tar readers do.
void drop_link_stand_in(ExtractContext& context, const std::string& name) {
  const fs::path path(name);
  // The tree has not been checked yet, so the parent is opened without following links. A name
  // directly in the root has an empty parent, which opens the root again.
  auto folder = open_beneath(context.root_fd.get(), path.parent_path(), Make::nothing);
  if (folder && std::holds_alternative<platform::UniqueFd>(*folder)) {
    int dir = std::get<platform::UniqueFd>(*folder).get();
    struct stat st;
    // Only an empty regular file is deleted; whatever else bears the name is left to check_output.
    // The skip is listed either way.
    if (::fstatat(dir, path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0)
      ::unlinkat(dir, path.filename().c_str(), 0);
  }
  context.skip(name, k_link);
}

} // namespace

// The order matters: password texts win over volume texts, and both over damage, whose message is
// the first non-blank line in lower case. "wrong password" when none was given means that one is
// needed.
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
  // After "--" the program takes what follows as names, so an archive called "-x.7z" is not read
  // as a switch.
  list.args.insert(list.args.end(), {"--", archive.string()});
  list.keep_output = true;
  // The listing writes no files, so only the stop request matters. The reference to context stays
  // valid because the run blocks until the child has ended.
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
  // Each call walks the whole output folder afresh; no totals are carried from one check to the
  // next.
  extract.check = [&context] { return over_limits(context, measure(context)); };
  auto extracted = run_child(extract);
  if (!extracted)
    return std::unexpected(extracted.error());
  std::optional<std::vector<std::string>> refused_links;
  if (extracted->exit_code != 0) {
    refused_links = dangerous_links(extracted->err);
    if (!refused_links)
      return std::unexpected(classify_failure(extracted->err, password.has_value()));
  }
  // The child may have passed a limit after the last check and then ended by itself, so the
  // finished tree is measured again.
  if (auto refused = over_limits(context, measure(context)))
    return std::unexpected(*refused);
  // This must come before check_output, which would take an empty regular file for an ordinary
  // member and keep it.
  if (refused_links)
    for (const std::string& name : *refused_links)
      drop_link_stand_in(context, name);
  return check_output(context);
}

} // namespace tov::extract::external
