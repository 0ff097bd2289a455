#include "app/model/category_folder.hpp"

#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"
#include "app/model/profile_folder.hpp"
#include "engine/download/naming.hpp"

namespace tov::model {

std::filesystem::path category_default_folder(Category category, const std::filesystem::path& base) {
  if (category.kind == CategoryKind::general)
    return base;
  if (!category.is_custom())
    return base / kind_name(category.kind);
  std::optional<CustomCategory> custom = custom_category(category.id);
  return custom ? base / naming::safe_file_name(custom->name) : base;
}

std::filesystem::path category_own_folder(Category category, const std::filesystem::path& base) {
  if (category.is_custom()) {
    std::optional<CustomCategory> custom = custom_category(category.id);
    // The new-download window remembers a folder as it shows it, under the
    // home folder without the home folder's part: read back from there, as
    // the built-in kinds' folders are. An absolute folder stays as it is.
    if (custom && custom->folder && !custom->folder->empty())
      return custom->folder->is_relative() ? model::resolve_against_profile(custom->folder->string())
                                           : *custom->folder;
  }
  return category_default_folder(category, base);
}

std::filesystem::path category_folder(Category category, const std::filesystem::path& base,
                                      std::span<const CategoryDir> dirs) {
  if (category.is_custom())
    return category_own_folder(category, base);
  const std::string key = category_key(category);
  for (const auto& [dir_key, folder] : dirs)
    if (dir_key == key)
      return model::resolve_against_profile(folder);
  return category_default_folder(category, base);
}

} // namespace tov::model
