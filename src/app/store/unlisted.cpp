/*
 * Finds state files that no listed download accounts for and words a notice about them.
 * download_folders gathers the places to search, unlisted_downloads compares the state files there
 * with the targets of the list, and unlisted_notice turns the result into text. Paths are compared
 * in the form same_form gives, so both sides of a comparison must pass through it.
 */
#include "app/store/unlisted.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "app/model/category_folder.hpp"
#include "engine/download/state.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::store {
namespace {

namespace fs = std::filesystem;

// Sizes the notice: a list cut short names how many more there are.
constexpr std::size_t k_named_at_most = 10;

// Works on the text alone: "/a/./b/../c" becomes "/a/c", but links are not resolved, so one folder
// reached by two routes counts as two.
fs::path same_form(const fs::path& path) {
  return path.lexically_normal();
}

} // namespace

std::vector<fs::path> download_folders(std::span<const model::Item> items, const settings::Settings& settings,
                                       const fs::path& downloads_dir) {
  std::vector<fs::path> out;
  std::set<fs::path> seen;
  // Keeps the order of first appearance. Empty and relative paths are dropped, which also covers
  // items without a destination, whose parent path is empty.
  auto add = [&](const fs::path& folder) {
    if (folder.empty() || !folder.is_absolute())
      return;
    if (seen.insert(same_form(folder)).second)
      out.push_back(same_form(folder));
  };
  add(downloads_dir);
  for (const model::CategoryKind kind :
       {model::CategoryKind::general, model::CategoryKind::compressed, model::CategoryKind::documents,
        model::CategoryKind::music, model::CategoryKind::programs, model::CategoryKind::video,
        model::CategoryKind::torrents})
    add(model::category_folder(model::Category{kind}, downloads_dir, settings.category_dirs));
  for (const model::CustomCategory& custom : settings.custom_categories)
    add(custom.folder.value_or(
        model::category_default_folder(model::Category::custom(custom.id), downloads_dir)));
  for (const std::string& folder : settings.folder_history)
    add(fs::path(folder));
  for (const model::Item& item : items)
    add(item.dest.parent_path());
  return out;
}

std::vector<UnlistedDownload> unlisted_downloads(std::span<const model::Item> items,
                                                 std::span<const fs::path> folders) {
  std::set<fs::path> named;
  for (const model::Item& item : items)
    if (!item.dest.empty())
      named.insert(same_form(item.dest));
  const std::string suffix(state::k_state_suffix);
  std::vector<UnlistedDownload> out;
  for (const fs::path& folder : folders) {
    std::error_code ec;
    // A folder that is missing or cannot be opened sets ec, and the search goes on with the next
    // one.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      // A name made of the suffix alone leaves no target name, hence the size test.
      // "film.mkv.tov.json" stands for the target "film.mkv".
      if (name.size() <= suffix.size() || !name.ends_with(suffix) || !it->is_regular_file(ec))
        continue;
      const fs::path target = same_form(folder / name.substr(0, name.size() - suffix.size()));
      if (named.contains(target))
        continue;
      // The file is opened only after the name tests, and one that does not read as a state is
      // passed over silently.
      auto state = state::read_resume_state(it->path());
      if (!state)
        continue;
      out.push_back({target, state->url.serialize()});
    }
  }
  // Directory order is unspecified; sorting makes the result, and the entries the notice names,
  // the same at each start.
  std::ranges::sort(out, {}, &UnlistedDownload::target);
  return out;
}

std::string unlisted_notice(std::span<const UnlistedDownload> found) {
  std::string files;
  for (std::size_t i = 0; i < found.size() && i < k_named_at_most; ++i)
    files += fmt::format("\n{} ({})", found[i].target.string(), found[i].address);
  // With 13 found, the loop names 10 and this line adds "and 3 more"; with exactly 10 nothing is
  // added.
  if (found.size() > k_named_at_most)
    files += "\n" + i18n::format_named(i18n::tr("and {count} more"),
                                       {{"count", std::to_string(found.size() - k_named_at_most)}});
  return i18n::format_named(
      i18n::tr("Downloads that are not in the list left their files behind: the program ended before it "
               "saved them. The files are kept; add the address again, or delete the files with their "
               ".tov.part and .tov.json:{files}"),
      {{"files", files}});
}

} // namespace tov::store
