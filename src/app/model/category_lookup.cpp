/*
 * Answers what a category means now by laying the user's edits and custom entries over the fixed
 * defaults. A file name is resolved by trying categories in order, each through its current
 * patterns. Every step fetches its own copy from the tables, so two steps of one call can see
 * different publications, and a missing entry has to be handled at each of them.
 */
#include "app/model/category_lookup.hpp"

#include "app/model/category_table.hpp"
#include "app/model/file_types.hpp"
#include "base/text_case.hpp"
#include "i18n/i18n.hpp"

namespace tov::model {
namespace {

// Compares case as given, so callers pass both sides in lower case. "r0*" is cut to "r0" and takes
// "r00" as well as "r0" itself; a lone "*" leaves an empty prefix and takes every extension.
bool pattern_matches(std::string_view pattern, std::string_view extension) {
  if (pattern.ends_with('*'))
    return extension.starts_with(pattern.substr(0, pattern.size() - 1));
  return extension == pattern;
}

} // namespace

std::vector<std::string> default_types(Category category) {
  if (category.is_custom()) {
    std::optional<CustomCategory> custom = custom_category(category.id);
    return custom ? split_types(custom->types) : std::vector<std::string>{};
  }
  std::span<const std::string_view> fixed = builtin_default_types(category.kind);
  return {fixed.begin(), fixed.end()};
}

std::vector<std::string> category_types(Category category) {
  // Custom categories are looked up here too, so an edit that names one overrides the patterns in
  // its own entry. What counts is that the edit has types, not what they hold.
  std::optional<BuiltinEdit> edit = builtin_edit(category);
  if (edit && edit->types)
    return split_types(*edit->types);
  return default_types(category);
}

bool types_match(std::string_view extension, Category category) {
  for (const std::string& pattern : category_types(category))
    if (pattern_matches(text::ascii_lower(pattern), extension))
      return true;
  return false;
}

Category category_for_file(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos)
    return {CategoryKind::general};
  // "a.tar.GZ" gives "gz". A name ending in a dot gives an empty extension and still goes through
  // the categories, while a name with no dot has already returned General.
  const std::string extension = text::ascii_lower(file_name.substr(dot + 1));
  // Custom categories come first and are never hidden. An id removed from the
  // table since the ids were copied matches nothing.
  for (std::uint32_t id : custom_category_ids())
    if (types_match(extension, Category::custom(id)))
      return Category::custom(id);
  // The first match wins, so a pattern the user gave to both Music and Video sends the file to
  // Music.
  for (CategoryKind kind : k_typed_kinds) {
    const Category category{kind};
    if (!is_category_hidden(category) && types_match(extension, category))
      return category;
  }
  return {CategoryKind::general};
}

bool is_category_hidden(Category category) {
  if (category.is_custom())
    return false;
  std::optional<BuiltinEdit> edit = builtin_edit(category);
  return edit && edit->deleted;
}

// Stays the same when a built-in kind is renamed, which lets category_folder keep finding the
// folder stored under it. A custom category's key follows its name.
std::string category_key(Category category) {
  if (category.is_custom())
    return category_name(category);
  return std::string(kind_name(category.kind));
}

std::string category_name(Category category) {
  if (category.is_custom()) {
    std::optional<CustomCategory> custom = custom_category(category.id);
    return custom ? custom->name : "?";
  }
  std::optional<BuiltinEdit> edit = builtin_edit(category);
  if (edit && edit->name)
    return *edit->name;
  return std::string(kind_name(category.kind));
}

std::string category_label(Category category) {
  if (category.is_custom())
    return category_name(category);
  std::optional<BuiltinEdit> edit = builtin_edit(category);
  if (edit && edit->name)
    return *edit->name;
  // Only this fallback is translated; an edited name is shown as the user typed it.
  return builtin_category_title(category.kind);
}

std::string category_description(Category category) {
  switch (category.kind) {
  case CategoryKind::general:
    return std::string(i18n::tr("The file types that are not listed in any other category"));
  case CategoryKind::torrents:
    return std::string(i18n::tr("Torrent downloads (magnet links and .torrent files)"));
  default:
    return types_summary(category_types(category));
  }
}

// General is not among the typed kinds, so it is absent here. all_categories puts it first without
// asking whether it is hidden.
std::vector<Category> visible_categories() {
  std::vector<Category> list;
  for (CategoryKind kind : k_typed_kinds)
    if (!is_category_hidden({kind}))
      list.push_back({kind});
  for (std::uint32_t id : custom_category_ids())
    list.push_back(Category::custom(id));
  return list;
}

std::vector<Category> all_categories() {
  std::vector<Category> list{{CategoryKind::general}};
  std::vector<Category> visible = visible_categories();
  list.insert(list.end(), visible.begin(), visible.end());
  return list;
}

} // namespace tov::model
