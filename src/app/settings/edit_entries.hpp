#pragma once
// The category windows' two helpers: the user's edit entry of a category in
// the settings, and the starting state of the category editor.

#include <optional>
#include <string>

#include "app/model/category.hpp"
#include "app/settings/settings.hpp"

namespace tov::settings {

// The first entry of `builtin_categories` about `category`, appended (no
// name, no types, not deleted) when there is none. The reference is valid
// until `builtin_categories` changes otherwise.
model::BuiltinEdit& builtin_edit_entry(Settings& settings, model::Category category);

} // namespace tov::settings

namespace tov::model {

// What the category editor shows and edits.
struct CategoryEditState {
  std::string name;                 // "Name:"
  std::string types;                // "File types:"
  std::string folder;               // "Folder:"
  std::optional<Category> category; // none: a new category
  bool focus_given = false;         // set by the editor once the name field has the focus
  friend bool operator==(const CategoryEditState&, const CategoryEditState&) = default;
};

// The editor's start for an existing category: its label, its file types
// (a custom category's as typed, a built-in kind's description: "ZIP RAR
// R0* ...", or the sentence of General and Torrents), and `folder` as given.
CategoryEditState category_summary(Category category, std::string folder);

} // namespace tov::model
