/*
 * Keeps three parts of the page's state in step: the index of the shown category, the text of its
 * folder box and the folders stored in the working settings. Typed text goes into the settings
 * through the commit, and each change of category or restore refills the box from them. Since the
 * text belongs to whichever category the index names, it has to be committed before the index
 * moves or the text is replaced.
 */
#include "app/options/save_to_rules.hpp"

#include <algorithm>
#include <array>

#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/options/model.hpp"
#include "app/settings/net_config.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::options {
namespace {

constexpr std::array<model::CategoryKind, 5> k_restored{
    model::CategoryKind::compressed, model::CategoryKind::documents, model::CategoryKind::music,
    model::CategoryKind::programs, model::CategoryKind::video};

// Used for comparing only. "/dl/Music//" becomes "/dl/Music", while a lone "/" keeps its one
// character so the root does not turn into an empty text.
std::string_view without_trailing_slashes(std::string_view text) {
  while (text.size() > 1 && text.ends_with('/'))
    text.remove_suffix(1);
  return text;
}

} // namespace

void commit_category_folder(OptionsState& state, const std::filesystem::path& downloads_dir) {
  const std::vector<model::Category> categories = model::all_categories();
  if (state.save_to_category >= categories.size())
    return;
  const model::Category category = categories[state.save_to_category];
  const std::string fallback = folder_text(model::category_default_folder(category, downloads_dir));
  const std::string_view typed = text::trim(state.folder_text);
  std::optional<std::string> folder;
  // With a default of "/dl/Music", typing "/dl/Music/" leaves the folder unset, while "/dl/Songs/"
  // is stored as typed, trimmed but with its slash.
  if (!typed.empty() && without_trailing_slashes(typed) != without_trailing_slashes(fallback))
    folder = std::string(typed);
  settings::set_category_folder(state.working, category, folder);
}

void pick_category(OptionsState& state, std::size_t index, const std::filesystem::path& downloads_dir) {
  // Must run before the index changes, or the typed folder would be stored under the newly picked
  // category.
  commit_category_folder(state, downloads_dir);
  const std::vector<model::Category> categories = model::all_categories();
  state.save_to_category = std::min(index, categories.size() - 1);
  state.folder_text = folder_text(
      model::category_folder(categories[state.save_to_category], downloads_dir, state.working.category_dirs));
}

void show_edited_category(OptionsState& state, model::Category category,
                          const std::filesystem::path& downloads_dir) {
  const std::vector<model::Category> categories = model::all_categories();
  // Nothing is committed here and the box text is replaced below, so a typed folder must be stored
  // before the editor opens, as the page does.
  if (const auto at = std::ranges::find(categories, category); at != categories.end())
    state.save_to_category = std::size_t(at - categories.begin());
  state.save_to_category = std::min(state.save_to_category, categories.size() - 1);
  state.folder_text = folder_text(
      model::category_folder(categories[state.save_to_category], downloads_dir, state.working.category_dirs));
}

// Builds the texts only; the settings stay untouched until restore_builtin_categories runs.
OptionsQuestion restore_question() {
  std::string names;
  for (model::CategoryKind kind : k_restored)
    names += (names.empty() ? "" : ", ") + model::builtin_category_title(kind);
  return {std::string(i18n::tr("Restore the built-in categories")),
          i18n::format_named(i18n::tr("Bring back {names} as they were shipped: their names, file types and "
                                      "folders? Your own categories, General and Torrents stay as they are. "
                                      "Downloads already moved to General stay there."),
                             {{"names", names}})};
}

void restore_builtin_categories(OptionsState& state, const std::filesystem::path& downloads_dir) {
  std::vector<std::string> keys;
  for (model::CategoryKind kind : k_restored)
    keys.push_back(model::category_key(model::Category{kind}));
  // Edits and folders are both matched by category key, so one list of keys serves both erasures.
  const auto restored = [&](const std::string& key) { return std::ranges::find(keys, key) != keys.end(); };
  settings::Settings& w = state.working;
  std::erase_if(w.builtin_categories,
                [&](const model::BuiltinEdit& edit) { return restored(model::category_key(edit.category)); });
  std::erase_if(w.category_dirs, [&](const model::CategoryDir& dir) { return restored(dir.first); });
  // The list read next comes from the published tables, so publishing has to follow the erasures
  // and precede the clamp and the folder lookup.
  settings::publish_category_tables(w);
  const std::vector<model::Category> categories = model::all_categories();
  state.save_to_category = std::min(state.save_to_category, categories.size() - 1);
  state.folder_text =
      folder_text(model::category_folder(categories[state.save_to_category], downloads_dir, w.category_dirs));
}

} // namespace tov::options
