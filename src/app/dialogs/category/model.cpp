/*
 * Checks and tidies what the category editor holds and writes it into the settings. edit_result
 * trims the typed values, and apply_edit then adds a custom category, changes one, or records how
 * a built-in one differs from its defaults. A value equal to its default is stored as nothing, so
 * the default stays in force. The category tables are refreshed along the way, because labels and
 * default folders are looked up through them.
 */
#include "app/dialogs/category/model.hpp"

#include <algorithm>

#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"
#include "app/settings/net_config.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "ipc/words.hpp"

namespace tov::categories {
namespace {

std::string without_trailing_separators(std::string_view folder) {
  // A lone "/" is the root and stays.
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
    folder.remove_suffix(1);
  return std::string(folder);
}

// The types to store for a built-in kind: none when they are its defaults.
std::optional<std::string> builtin_types(model::Category category, const std::string& types) {
  // Case does not matter but the order of the words does: the same types in another order are
  // stored as a change.
  if (text::ascii_iequals(types, model::types_summary(model::default_types(category))))
    return std::nullopt;
  return types;
}

// Typing the built-in title again, or clearing the name, therefore undoes a rename.
std::optional<std::string> builtin_name(model::Category category, const std::string& name) {
  if (name.empty() || name == model::builtin_category_title(category.kind) ||
      name == model::category_key(category))
    return std::nullopt;
  return name;
}

} // namespace

// No category means a new one, which is not locked.
bool is_locked(std::optional<model::Category> category) {
  return category &&
         (category->kind == model::CategoryKind::general || category->kind == model::CategoryKind::torrents);
}

std::vector<std::string> category_labels() {
  std::vector<std::string> labels;
  for (const model::Category category : model::all_categories())
    labels.push_back(model::category_label(category));
  return labels;
}

std::string normalize_types(std::string_view types) {
  std::string out;
  for (std::string_view word : ipc::split_words(types)) {
    if (!out.empty())
      out += ' ';
    out += word;
  }
  return out;
}

// A name is taken if it matches a label as stored or as translated, whatever its case. While
// "Films" is edited, "films" matches only its own label and passes; for a new category own_label
// is empty and no label is skipped.
bool name_clashes(std::string_view name, std::span<const std::string> labels, std::string_view own_label) {
  const std::string typed = text::lower(text::trim(name));
  const std::string own = text::lower(own_label);
  for (const std::string& label : labels) {
    const std::string plain = text::lower(label);
    const std::string translated = text::lower(i18n::tr(label));
    if (typed != plain && typed != translated)
      continue;
    if (!own.empty() && (plain == own || translated == own))
      continue; // the category being edited
    return true;
  }
  return false;
}

CategoryEditResult edit_result(const model::CategoryEditState& state) {
  return {.name = std::string(text::trim(state.name)),
          .types = normalize_types(state.types),
          .folder = std::string(text::trim(state.folder)),
          .category = state.category};
}

std::optional<std::string> stored_folder(model::Category category, std::string_view folder,
                                         const std::filesystem::path& base) {
  std::string typed = without_trailing_separators(folder);
  // Both sides lose their trailing separators, so "/data/films/" still counts as the default
  // "/data/films".
  const std::string fallback =
      without_trailing_separators(model::category_default_folder(category, base).string());
  if (typed.empty() || typed == fallback)
    return std::nullopt;
  return typed;
}

model::Category apply_edit(settings::Settings& settings, const CategoryEditResult& result,
                           const std::filesystem::path& base) {
  // A locked category takes none of the branches below, so only its folder can change, whatever
  // name and types the result carries.
  model::Category category{};
  if (!result.category) {
    // The new id is one above the highest: 1 and 4 give 5, and an empty list starts at 1.
    std::uint32_t top = 0;
    for (const model::CustomCategory& custom : settings.custom_categories)
      top = std::max(top, custom.id);
    settings.custom_categories.push_back(
        {.id = top + 1, .name = result.name, .types = result.types, .folder = {}});
    category = model::Category::custom(top + 1);
  } else if (category = *result.category; category.is_custom()) {
    auto entry = std::ranges::find(settings.custom_categories, category.id, &model::CustomCategory::id);
    if (entry != settings.custom_categories.end()) {
      entry->name = result.name;
      entry->types = result.types;
    }
  } else if (!is_locked(category)) {
    model::BuiltinEdit& edit = settings::builtin_edit_entry(settings, category);
    edit.name = builtin_name(category, result.name);
    edit.types = builtin_types(category, result.types);
    // Drops entries that no longer change anything, but keeps those marking a deleted category. It
    // can move or remove what edit refers to, so edit must not be used after it.
    std::erase_if(settings.builtin_categories,
                  [](const model::BuiltinEdit& kept) { return !kept.name && !kept.types && !kept.deleted; });
    settings::publish_category_tables(settings);
  }
  // Has to come before stored_folder, which would otherwise compare the folder with the default
  // for the old name.
  model::set_custom_categories(settings.custom_categories);
  // The default folder of a renamed custom category follows its new name.
  settings::set_category_folder(settings, category, stored_folder(category, result.folder, base));
  // Handed over again because the first time was before the folder was set.
  model::set_custom_categories(settings.custom_categories);
  return category;
}

} // namespace tov::categories
