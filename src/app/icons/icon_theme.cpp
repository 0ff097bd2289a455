/*
 * Finds the icon file for a name and size in the freedesktop icon themes on disk. The constructor
 * reads each theme's index once and lines the themes up in chain_, a theme ahead of its parents;
 * find then walks that chain and checks the disk for files.
 */
#include "app/icons/icon_theme.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/folders.hpp"

namespace tov::fileicons {

namespace {

using Section = std::map<std::string, std::string, std::less<>>;

// index.theme: "[Group]" lines and "Key=Value" lines.
std::map<std::string, Section, std::less<>> read_index(const std::filesystem::path& file) {
  // A missing file gives an empty map. A group that appears twice is merged, and the later value
  // of a repeated key wins.
  std::map<std::string, Section, std::less<>> groups;
  std::ifstream in(file);
  std::string line;
  Section* group = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.starts_with('[') && line.ends_with(']')) {
      // The pointer stays valid while more groups are added, because std::map does not move its
      // elements.
      group = &groups[line.substr(1, line.size() - 2)];
    } else if (group && !line.starts_with('#')) {
      auto eq = line.find('=');
      if (eq != std::string::npos)
        (*group)[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  return groups;
}

std::vector<std::string> split_list(std::string_view text) {
  // The items are copies, since load passes a temporary string that is gone before the list is
  // used. Empty items are dropped: "a,,b," gives "a" and "b".
  std::vector<std::string> out;
  while (!text.empty()) {
    auto comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    if (!item.empty())
      out.emplace_back(item);
    if (comma == std::string_view::npos)
      break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

int number(const Section& section, std::string_view key, int fallback) {
  auto it = section.find(key);
  if (it == section.end())
    return fallback;
  // from_chars leaves the value alone when it cannot parse, so "abc" yields the fallback, while
  // "48px" yields 48.
  int value = fallback;
  std::from_chars(it->second.data(), it->second.data() + it->second.size(), value);
  return value;
}

} // namespace

IconThemeLookup::IconThemeLookup(std::vector<std::filesystem::path> base_dirs, std::string theme)
    : base_dirs_(std::move(base_dirs)) {
  load(theme, 0);
  // hicolor is the common last resort, so it is added at the end unless Inherits already led to
  // it.
  if (std::ranges::none_of(chain_, [](const Theme& t) { return t.name == "hicolor"; }))
    load("hicolor", 0);
}

IconThemeLookup IconThemeLookup::system() {
  // Order is priority: the user's folders precede the shared ones, and in_theme takes the first
  // root that has the file. An empty variable counts as unset.
  std::vector<std::filesystem::path> dirs;
  const char* home = std::getenv("HOME");
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (data_home && *data_home)
    dirs.emplace_back(std::filesystem::path(data_home) / "icons");
  else if (home && *home)
    dirs.emplace_back(std::filesystem::path(home) / ".local/share/icons");
  if (home && *home)
    dirs.emplace_back(std::filesystem::path(home) / ".icons");
  for (const std::filesystem::path& shared : platform::data_dirs())
    dirs.push_back(shared / "icons");
  return IconThemeLookup(std::move(dirs), "Adwaita");
}

void IconThemeLookup::load(const std::string& name, int depth) {
  // Inherits chains are short; a loop in them stops here.
  if (depth > 8 || std::ranges::any_of(chain_, [&](const Theme& t) { return t.name == name; }))
    return;
  Theme theme{name, {}, {}};
  std::map<std::string, Section, std::less<>> index;
  // A theme may be spread over several base folders. All of them are searched for files, but the
  // index comes from the first that yields one.
  for (const auto& base : base_dirs_) {
    std::error_code ec;
    if (!std::filesystem::is_directory(base / name, ec))
      continue;
    theme.roots.push_back(base / name);
    if (index.empty() && std::filesystem::exists(base / name / "index.theme", ec))
      index = read_index(base / name / "index.theme");
  }
  if (theme.roots.empty())
    return;
  // This reference survives the insertions that index[path] may make below, again because std::map
  // keeps its elements in place.
  const Section& head = index["Icon Theme"];
  auto dirs_it = head.find("Directories");
  for (const std::string& path : split_list(dirs_it == head.end() ? "" : dirs_it->second)) {
    const Section& section = index[path];
    Dir dir;
    dir.path = path;
    dir.size = number(section, "Size", 0);
    dir.scale = number(section, "Scale", 1);
    dir.min = number(section, "MinSize", dir.size);
    dir.max = number(section, "MaxSize", dir.size);
    dir.threshold = number(section, "Threshold", 2);
    auto type = section.find("Type");
    // The cast to string_view keeps both branches views; with a plain string the result would be a
    // temporary, and the view would dangle.
    std::string_view type_text = type == section.end() ? "Threshold" : std::string_view(type->second);
    dir.type = type_text == "Fixed"      ? DirType::fixed
               : type_text == "Scalable" ? DirType::scalable
                                         : DirType::threshold;
    // Folders without a usable Size are dropped, as are those for scaled displays, because sizes
    // are compared in plain pixels.
    if (dir.size > 0 && dir.scale == 1)
      theme.dirs.push_back(std::move(dir));
  }
  auto inherits_it = head.find("Inherits");
  std::vector<std::string> parents = split_list(inherits_it == head.end() ? "" : inherits_it->second);
  // Added before its parents are loaded, so that the name check above ends a loop such as A, B, A.
  chain_.push_back(std::move(theme));
  for (const std::string& parent : parents)
    load(parent, depth + 1);
}

std::optional<std::filesystem::path> IconThemeLookup::in_theme(const Theme& theme, const std::string& name,
                                                               int size) const {
  // How far a folder is from the wanted size, 0 being a fit. A threshold folder of size 48 and
  // threshold 2, with no MinSize or MaxSize, fits 46 to 50; for 51 the distance is 51 - 48 = 3.
  auto distance = [&](const Dir& d) {
    switch (d.type) {
    case DirType::fixed:
      return std::abs(d.size - size);
    case DirType::scalable:
      return size < d.min ? d.min - size : size > d.max ? size - d.max : 0;
    case DirType::threshold:
      return size < d.size - d.threshold ? d.min - size : size > d.size + d.threshold ? size - d.max : 0;
    }
    return INT_MAX;
  };
  std::optional<std::filesystem::path> best;
  int best_distance = INT_MAX;
  auto file_in = [&](const Dir& dir) -> std::optional<std::filesystem::path> {
    for (const auto& root : theme.roots)
      for (const char* ext : {".png", ".svg"}) {
        std::error_code ec;
        auto file = root / dir.path / (name + ext);
        if (std::filesystem::is_regular_file(file, ec))
          return file;
      }
    return std::nullopt;
  };
  for (const Dir& dir : theme.dirs) {
    int d = distance(dir);
    // Tested before the disk is touched. On a tie the folder listed first stays: for 48, a fixed
    // 32 and a fixed 64 are both 16 away.
    if (d >= best_distance)
      continue;
    if (auto file = file_in(dir)) {
      best = std::move(file);
      best_distance = d;
      if (d == 0)
        break;
    }
  }
  return best;
}

std::optional<std::filesystem::path> IconThemeLookup::find(std::span<const std::string> names,
                                                           std::uint32_t size) const {
  // The theme outranks the name, and the name outranks the size: for "folder-open", "folder", a
  // "folder" in the first theme beats a "folder-open" in its parent. The cap of 4096 keeps the
  // cast within int.
  for (const Theme& theme : chain_)
    for (const std::string& name : names)
      if (auto file = in_theme(theme, name, int(std::min<std::uint32_t>(size, 4096))))
        return file;
  return std::nullopt;
}

} // namespace tov::fileicons
