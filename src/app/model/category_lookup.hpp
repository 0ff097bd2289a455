#pragma once
// What a category means with the user's categories and edits applied: its
// patterns, the category of a file name, its key, name, label and
// description, and the category lists in display order. Every call reads the
// process-wide tables (category_table.hpp) afresh; nothing fails: a custom id
// the table lacks is named "?" and matches no file.

#include <string>
#include <string_view>
#include <vector>

#include "app/model/category.hpp"

namespace tov::model {

// The default patterns: the fixed list of a built-in kind, or the split
// `types` of a custom category (none when the table lacks its id).
std::vector<std::string> default_types(Category category);
// The edit's patterns when an edit gives `types`, else default_types.
std::vector<std::string> category_types(Category category);
// Whether a pattern of the category matches `extension` (compared as given):
// a pattern ending in "*" matches every extension it begins, others only the
// equal one.
bool types_match(std::string_view extension, Category category);
// The category of a file name by the text after its last dot: the user's own
// categories first, then the built-in kinds not hidden; General otherwise.
Category category_for_file(std::string_view file_name);

// The `deleted` flag of a built-in kind's edit; never for kind 7.
bool is_category_hidden(Category category);
// The English name of a built-in kind (never the edited one), for kind 7 its name.
std::string category_key(Category category);
// The untranslated name: an edited name, the English name, or a custom
// category's name ("?" when the table lacks it).
std::string category_name(Category category);
// The name shown: kind 7 as category_name; a built-in kind by its edited
// name, else its translated title.
std::string category_label(Category category);
// General and Torrents have fixed sentences; the others list their patterns.
std::string category_description(Category category);

// Compressed ... Torrents when not hidden, then every custom category.
std::vector<Category> visible_categories();
// General, then visible_categories().
std::vector<Category> all_categories();

} // namespace tov::model
