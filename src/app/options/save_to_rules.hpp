#pragma once
// The Save to page's rules on values: the folder shown for a category
// stored back into the working copy, and the restore of the built-in
// categories the page's question asks about.
//
// Threads: any, on values; the category tables are the process's (the UI
// thread publishes them).

#include <filesystem>
#include <string>

#include "app/model/category.hpp"
#include "app/options/state.hpp"

namespace tov::options {

inline constexpr std::string_view k_category_folder_picker_id = "options-category-folder";

// The folder text stored as the shown category's folder: empty, or the
// category's default (trailing separators ignored), stores none.
void commit_category_folder(OptionsState& state, const std::filesystem::path& downloads_dir);

// Shows another category: the folder typed for the one left is kept first.
void pick_category(OptionsState& state, std::size_t index, const std::filesystem::path& downloads_dir);

// Shows `category` after the category editor made or changed it, with its
// folder as the working copy has it now (the category shown stays when
// the list has no such category).
void show_edited_category(OptionsState& state, model::Category category,
                          const std::filesystem::path& downloads_dir);

// The restore question's text, naming the five built-in kinds restored.
OptionsQuestion restore_question();

// The edits and folders of Compressed, Documents, Music, Programs and Video
// dropped from the working copy; General, Torrents and the user's own stay.
void restore_builtin_categories(OptionsState& state, const std::filesystem::path& downloads_dir);

} // namespace tov::options
