#pragma once
// What the tests of the categories panel, the details pane and the shell's
// cards draw from: an application object whose list holds every status,
// long and right-to-left names and huge sizes, a private X server with a
// native window to draw them in, and screenshots kept as test output and
// compared with the references in tests/mainwin/screens.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/action_support.hpp"
#include "app/app_support.hpp"
#include "app/core/app/app.hpp"
#include "app/text/png.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/ui/gl_screens.hpp"
#include "app/winui/paint.hpp"

namespace tov::main_window::test {

// Kept as output; compared with the reference of the same name.
inline void check_panel_screen(const text::RgbaImage& image, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / "mainwin" / (name + ".png");
  fs::create_directories(out.parent_path());
  ASSERT_TRUE(text::write_png(out, image));
  const fs::path reference = fs::path(TOV_TESTS_DIR) / "mainwin" / "screens" / (name + ".png");
  auto want = text::read_png(reference);
  ASSERT_TRUE(want) << "no reference " << reference << "; the screenshot is " << out;
  auto difference = text::max_channel_difference(image, *want);
  ASSERT_TRUE(difference) << name << ": size differs";
  EXPECT_LE(*difference, tov::test::k_screen_tolerance) << name << ": see " << out;
}

// The fixture list: every status (one running), long and right-to-left
// names, huge and unknown sizes, a queue of the user's own with a
// right-to-left name.
inline std::unique_ptr<app::App> fixture_app(std::vector<std::shared_ptr<app::test::FakeTask>>& tasks) {
  using model::CategoryKind;
  using model::DownloadStatus;
  app::AppStart start;
  auto app = app::app_new(std::move(start)).value();
  app->downloads_dir = "/home/user/Downloads";
  auto add = [&](std::uint64_t id, std::string name, DownloadStatus status, model::Category category,
                 std::optional<std::uint64_t> size, std::uint64_t done) -> model::Item& {
    auto item = app::test::plain_item(id, category);
    item.file_name = name;
    item.dest = std::filesystem::path("/home/user/Downloads") / name;
    item.status = status;
    item.size = size;
    item.downloaded = done;
    app->items.push_back(std::move(item));
    return app->items.back();
  };
  add(1, "ubuntu-24.04.1-desktop-amd64-with-a-very-long-name-that-goes-on-and-on.iso",
      DownloadStatus::downloading, {CategoryKind::programs}, 6'203'355'136ULL, 2'480'000'000ULL);
  add(2, "\u0645\u0644\u0641 \u0627\u0644\u0635\u0648\u062a \u0627\u0644\u0639\u0631\u0628\u064a.mp3",
      DownloadStatus::complete, {CategoryKind::music}, 8'400'000ULL, 8'400'000ULL);
  add(3, "archive.zip", DownloadStatus::stopped, {CategoryKind::compressed}, 1'152'921'504'606'846'976ULL,
      123'456'789ULL);
  add(4, "notes.pdf", DownloadStatus::queued, {CategoryKind::documents}, std::nullopt, 0);
  add(5, "movie.mkv", DownloadStatus::error, {CategoryKind::video}, 4'000'000'000ULL, 1'000'000'000ULL);
  add(6, "\u05e1\u05e8\u05d8 \u05d0\u05e8\u05d5\u05da.mkv", DownloadStatus::complete, {CategoryKind::video},
      700'000'000ULL, 700'000'000ULL);
  tasks.push_back(app::test::run_fake(app->items[0]));
  app->items[0].runtime.speed = 3'250'000;
  app->queues[0].items = {3, 4};
  model::Queue own;
  own.name = "\u0642\u0627\u0626\u0645\u0629 \u0627\u0644\u0644\u064a\u0644";
  own.items = {5};
  app->queues.push_back(own);
  return app;
}

// A native window on a private X server, and frames drawn into it by hand.
class PanelWindow : public tov::test::GlWindowTest {
protected:
  virtual int width() const { return 720; }
  virtual int height() const { return 420; }
  viewport::WindowSpec first_window() const override {
    return {.title = "panels", .width = width(), .height = height(), .position = std::pair{0, 0}};
  }
  void SetUp() override {
    tov::test::GlWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    app_ = fixture_app(tasks_);
  }
  void TearDown() override {
    app_.reset();
    tov::test::GlWindowTest::TearDown();
  }
  void look(const char* id, bool dark) {
    theme::install_theme(*theme::builtin_theme(id));
    theme::set_dark_mode(dark);
    theme::apply_to_toolkit(*window_->context());
  }
  // Where the pointer is (-1: outside).
  void pointer(double x, double y) {
    window_->input = {};
    window_->input.inside = x >= 0;
    window_->input.cursor_x = x;
    window_->input.cursor_y = y;
  }
  // One frame with `draw` inside a body window mirrored when `rtl`.
  void frame(const std::function<void()>& draw, bool rtl = false) {
    viewport_->poll();
    viewport_->frame(*window_, [&](viewport::NativeWindow&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      winui::fill_rect(painter, {0, 0, float(width()), float(height())}, winui::colour(theme::Role::window));
      auto mirror = winui::push_mirror(rtl, 0, float(width()));
      draw();
      ImGui::End();
    });
    last_ = viewport_->read_pixels(*window_);
    viewport_->present(*window_);
  }
  text::RgbaImage shoot(const std::function<void()>& draw, bool rtl = false, int frames = 4) {
    for (int i = 0; i < frames; ++i)
      frame(draw, rtl);
    return last_;
  }

  std::vector<std::shared_ptr<app::test::FakeTask>> tasks_;
  std::unique_ptr<app::App> app_;
  text::RgbaImage last_;
};

} // namespace tov::main_window::test
