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
  return edits.emplace_back(model::BuiltinEdit{category, std::nullopt, std::nullopt, false});
}

} // namespace tov::settings

namespace tov::model {

CategoryEditState category_summary(Category category, std::string folder) {
  CategoryEditState state;
  state.name = category_label(category);
  if (category.is_custom()) {
    std::optional<CustomCategory> custom = custom_category(category.id);
    state.types = custom ? custom->types : std::string();
  } else {
    // NOTE: the description of General and Torrents is a sentence; saved
    // back from the "File types:" field it would become their file types.
    std::optional<BuiltinEdit> edit = builtin_edit(category);
    if (edit && edit->types)
      state.types = *edit->types;
    else
      state.types = types_summary(default_types(category));
  }
  state.folder = std::move(folder);
  state.category = category;
  return state;
}

} // namespace tov::model
