/*
 * Finds or appends the settings entry that holds a built-in category's edits, and fills the
 * category editor's starting state from a category and a folder.
 */
#include "app/settings/edit_entries.hpp"

#include <algorithm>

#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"

namespace tov::settings {

model::BuiltinEdit& builtin_edit_entry(Settings& settings, model::Category category) {
  auto& edits = settings.builtin_categories;
  auto found = std::find_if(edits.begin(), edits.end(),
                            [&](const model::BuiltinEdit& edit) { return edit.category == category; });
  if (found != edits.end())
    return *found;
  // Appending changes the list, so finish with a reference from an earlier call before asking for
  // another category.
  return edits.emplace_back(model::BuiltinEdit{category, std::nullopt, std::nullopt, false});
}

} // namespace tov::settings

namespace tov::model {

CategoryEditState category_summary(Category category, std::string folder) {
  CategoryEditState state;
  state.name = category_label(category);
  if (category.is_custom()) {
    std::optional<CustomCategory> custom = custom_category(category.id);
    // An id that no longer finds its custom category leaves the types empty instead of failing.
    state.types = custom ? custom->types : std::string();
  } else {
    // General and Torrents show their sentence: the editor keeps both locked,
    // so it never becomes their file types.
    state.types = category_description(category);
  }
  state.folder = std::move(folder);
  state.category = category;
  return state;
}

} // namespace tov::model
