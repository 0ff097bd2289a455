/*
 * Builds the default record and makes the edits that take more than an assignment: filing a text
 * in a history and changing a category's folder. A built-in category's folder is a pair in a list
 * of its own, while a custom category carries its folder in its entry.
 */
#include "app/settings/settings.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/model/category_lookup.hpp"
#include "app/model/category_table.hpp"
#include "base/white_space.hpp"

namespace tov::settings {

const std::array<std::string_view, 12> k_known_browsers{
    "Apple Safari",      "Brave Browser", "Floorp",         "Google Chrome",
    "Internet Explorer", "LibreWolf",     "Microsoft Edge", "Microsoft Edge Legacy",
    "Mozilla Firefox",   "Opera",         "Waterfox",       "Zen Browser",
};

Settings defaults() {
  Settings out;
  out.browsers.reserve(k_known_browsers.size());
  for (std::string_view name : k_known_browsers)
    out.browsers.push_back({std::string(name), true});
  out.regional = regional::detect_system_format();
  return out;
}

Settings settings_clone(const Settings& settings) {
  return settings;
}

void push_history(std::vector<std::string>& history, std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty())
    return;
  // Erasing before inserting moves a repeated text to the front: pushing c onto a, b, c gives c,
  // a, b. The text must not be a view into the history itself, whose strings move here.
  std::erase(history, trimmed);
  history.insert(history.begin(), std::string(trimmed));
  if (history.size() > k_history_limit)
    history.resize(k_history_limit);
}

void set_category_folder(Settings& settings, model::Category category, std::optional<std::string> folder) {
  if (category.is_custom()) {
    auto entry = std::find_if(settings.custom_categories.begin(), settings.custom_categories.end(),
                              [&](const model::CustomCategory& c) { return c.id == category.id; });
    if (entry == settings.custom_categories.end())
      return;
    std::optional<std::filesystem::path> path;
    if (folder)
      path = std::filesystem::path(std::move(*folder));
    // An unchanged folder ends here, so the process-wide table is not set again for nothing.
    if (entry->folder == path)
      return;
    entry->folder = std::move(path);
    model::set_custom_categories(settings.custom_categories);
    return;
  }
  const std::string key = model::category_key(category);
  // The old pair goes first, so a key never gets a second one.
  std::erase_if(settings.category_dirs, [&](const model::CategoryDir& dir) { return dir.first == key; });
  if (folder)
    settings.category_dirs.emplace_back(key, std::move(*folder));
}

} // namespace tov::settings
