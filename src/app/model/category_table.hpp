#pragma once
// The two process-wide category tables: the user's own categories and the
// user's edits of categories. The settings publish both at start and after
// every change; each publication replaces a whole list.
//
// Any thread. Every read holds its table's read lock only for the lookup and
// hands out copies; the two tables have separate locks and are never locked
// together.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/model/category.hpp"

namespace tov::model {

// Replaces the custom-category table (the user's order is kept).
void set_custom_categories(std::vector<CustomCategory> categories);
// The first entry with that id.
std::optional<CustomCategory> custom_category(std::uint32_t id);
// Every entry, in table order.
std::vector<CustomCategory> custom_categories();
// The ids of every entry, in table order.
std::vector<std::uint32_t> custom_category_ids();

// Replaces the edit table.
void set_builtin_edits(std::vector<BuiltinEdit> edits);
// The first edit of that category (for kind 7, of that kind and id).
std::optional<BuiltinEdit> builtin_edit(Category category);

} // namespace tov::model
