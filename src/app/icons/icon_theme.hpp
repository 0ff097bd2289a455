#pragma once
// Finds icon files the freedesktop way: a theme's index.theme names its
// folders with their sizes and the themes it inherits; hicolor comes last.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tov::fileicons {

class IconThemeLookup {
public:
  // `theme` is looked up under each of `base_dirs` (in order).
  IconThemeLookup(std::vector<std::filesystem::path> base_dirs, std::string theme);

  // The desktop's folders: $XDG_DATA_HOME/icons, ~/.icons, each of
  // $XDG_DATA_DIRS/icons; the theme Adwaita.
  static IconThemeLookup system();

  // The file of the first name any theme of the chain has, nearest to `size`.
  std::optional<std::filesystem::path> find(std::span<const std::string> names, std::uint32_t size) const;

private:
  enum class DirType { fixed, scalable, threshold };
  struct Dir {
    std::string path;
    int size = 0, scale = 1, min = 0, max = 0, threshold = 2;
    DirType type = DirType::threshold;
  };
  struct Theme {
    std::string name;
    std::vector<std::filesystem::path> roots; // the theme's folder under each base dir
    std::vector<Dir> dirs;
  };
  void load(const std::string& name, int depth);
  std::optional<std::filesystem::path> in_theme(const Theme& theme, const std::string& name, int size) const;

  std::vector<std::filesystem::path> base_dirs_;
  std::vector<Theme> chain_;
};

} // namespace tov::fileicons
