/*
 * Decides whether a file name stem is free and counts upwards until one is. `name_is_free` asks
 * the folder's names first, then the starting downloads, then the list, whose test may reach the
 * disk. `first_free_stem` knows nothing of these sources and takes any test, such as
 * CandidateIsFree.
 */
#include "engine/download/name_search.hpp"

#include <system_error>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/reserved_paths.hpp"

namespace tov::naming {

bool ClaimedTargets::is_claimed(const std::filesystem::path& target) const {
  return reserved_.is_reserved(target);
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    names.push_back(text::lower(it->path().filename().native()));
  return names;
}

// The stem is taken by an entry with the same name or one that goes on with a full stop: "file"
// clashes with "file.zip" and "file.tar.gz", not with "file2.zip".
bool name_is_free(const NameContext& context, std::string_view candidate, ListRule rule) {
  const std::string lower = text::lower(candidate);
  const std::string prefix = lower + ".";
  for (const auto& name : context.existing)
    if (name == lower || name.starts_with(prefix))
      return false;

  std::string file(candidate);
  file += context.suffix;
  if (context.starting != nullptr && context.starting->is_claimed(context.folder / file))
    return false;

  if (context.items == nullptr)
    return true;
  const std::string folder_key = path_key(context.folder);
  bool taken = false;
  context.items->visit([&](const ListedDownload& item) {
    // Returning false here means "go on to the next download"; true ends the visit.
    if (rule == ListRule::held_names && context.own == item.id)
      return false;
    if (path_key(item.dest.parent_path()) != folder_key)
      return false;
    const std::string name = item.dest.filename().native();
    if (text::lower(split_extension(name).stem) != lower)
      return false;
    // `holds_name` comes after the cheap comparisons, so it is asked only about downloads with
    // this folder and stem.
    taken = rule == ListRule::every_name || context.items->holds_name(item.id);
    return taken;
  });
  return !taken;
}

std::string first_free_stem(std::string_view stem, const std::function<bool(std::string_view)>& is_free) {
  if (is_free(stem))
    return std::string(stem);
  for (std::uint32_t n = 1;; ++n) {
    std::string candidate = fmt::format("{} ({})", stem, n);
    if (is_free(candidate) || n == UINT32_MAX)
      return candidate;
  }
}

// The names in `taken_` must be lower-cased already, since only the candidate is converted here.
bool CandidateIsFree::operator()(std::string_view candidate) const {
  if (taken_.contains(text::lower(candidate)))
    return false;
  std::string file(candidate);
  file += extension_;
  return !reserved_->is_reserved(folder_ / file);
}

} // namespace tov::naming
