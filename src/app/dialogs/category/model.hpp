#pragma once
// The category windows' rules, without a window: the name check of the
// editor, the file types as they are stored, and what an answered editor
// changes in the settings.
//
// Threads: any; `apply_edit` and `category_labels` read and republish the
// process-wide category tables.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/category.hpp"
#include "app/settings/edit_entries.hpp"
#include "app/settings/settings.hpp"

namespace tov::categories {

// What OK hands back: the texts trimmed (the types in their stored form).
struct CategoryEditResult {
  std::string name{};
  std::string types{};
  std::string folder{};
  std::optional<model::Category> category{}; // none: a new category
  friend bool operator==(const CategoryEditResult&, const CategoryEditResult&) = default;
};

// General and Torrents keep their name and types; only the folder changes.
bool is_locked(std::optional<model::Category> category);

// The labels of every category in display order (General first).
std::vector<std::string> category_labels();

// The words split at Unicode white space, joined by one space each.
std::string normalize_types(std::string_view types);

// Whether the trimmed name equals (Unicode case ignored) a label or its
// translation that is not the category's own label.
bool name_clashes(std::string_view name, std::span<const std::string> labels, std::string_view own_label);

// The editor's state as OK hands it back.
CategoryEditResult edit_result(const model::CategoryEditState& state);

// Where a category's folder text is stored: the trailing separators go, and
// a folder that is empty or the category's default becomes none.
std::optional<std::string> stored_folder(model::Category category, std::string_view folder,
                                         const std::filesystem::path& base);

// Changes the settings as the answered editor asks and republishes the
// category tables; gives the category edited (for a new one, the custom
// category just made).
model::Category apply_edit(settings::Settings& settings, const CategoryEditResult& result,
                           const std::filesystem::path& base);

} // namespace tov::categories
