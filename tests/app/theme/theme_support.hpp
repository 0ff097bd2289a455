#pragma once
// Helpers of the theme tests: a desktop whose appearance the test decides, and
// a private folder for theme files.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/appearance.hpp"

namespace tov::theme {

struct FakeDesktop final : platform::Appearance {
  std::optional<platform::ColorScheme> scheme;
  std::optional<platform::AccentColor> accent;
  std::optional<bool> contrast;
  std::optional<platform::ColorScheme> color_scheme() override { return scheme; }
  std::optional<platform::AccentColor> accent_color() override { return accent; }
  std::optional<bool> high_contrast() override { return contrast; }
};

// A fresh folder under the build's test home, removed at the end.
class ThemeFolder {
public:
  ThemeFolder() {
    static int counter = 0;
    path_ = std::filesystem::temp_directory_path() /
            ("tov-theme-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ThemeFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ThemeFolder(const ThemeFolder&) = delete;
  ThemeFolder& operator=(const ThemeFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::filesystem::path& name, std::string_view text) const {
    auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

private:
  std::filesystem::path path_;
};

} // namespace tov::theme
