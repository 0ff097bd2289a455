#pragma once
// Helpers of the theme tests: a desktop whose appearance the test decides, and
// a private folder for theme files.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "platform/appearance.hpp"
#include "support/latch.hpp"

namespace tov::theme {

struct FakeDesktop final : platform::Appearance {
  std::optional<platform::ColorScheme> scheme;
  std::optional<platform::AccentColor> accent;
  std::optional<bool> contrast;
  std::optional<platform::ColorScheme> color_scheme() override { return scheme; }
  std::optional<platform::AccentColor> accent_color() override { return accent; }
  std::optional<bool> high_contrast() override { return contrast; }
};

// A desktop that answers only when the test lets it, as a settings portal
// slow to answer does; it counts the questions it was asked.
class HeldDesktop final : public platform::Appearance {
public:
  void set(std::optional<platform::ColorScheme> scheme, std::optional<platform::AccentColor> accent) {
    std::lock_guard lock(mutex_);
    scheme_ = scheme;
    accent_ = accent;
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void let_go() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  std::optional<platform::ColorScheme> color_scheme() override {
    std::unique_lock lock = answer_when_let();
    return scheme_;
  }
  std::optional<platform::AccentColor> accent_color() override {
    std::unique_lock lock = answer_when_let();
    return accent_;
  }
  std::optional<bool> high_contrast() override {
    std::unique_lock lock = answer_when_let();
    return false;
  }
  tov::test::Count asked;

private:
  std::unique_lock<std::mutex> answer_when_let() {
    asked.add();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !held_; });
    return lock;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  std::optional<platform::ColorScheme> scheme_;
  std::optional<platform::AccentColor> accent_;
};

// Polls `done` (a refresh that takes what a worker read, say) until it
// holds; false when it never does.
template <class Done> bool eventually(Done done) {
  const auto until = std::chrono::steady_clock::now() + tov::test::k_stage_bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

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
