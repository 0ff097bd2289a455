#pragma once
// The downloads the list view's tests draw: every status, long and
// right-to-left names, huge and unknown sizes, a torrent, a queued download,
// an error with its log, one download running; and a native window under
// Xvfb in which the list is drawn, frame by frame, with the pointer and keys
// the test gives.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/action_support.hpp"
#include "app/app_support.hpp"
#include "app/host/viewport.hpp"
#include "app/mainwin/list_view.hpp"
#include "app/mainwin/status_strip.hpp"
#include "app/model/datetext.hpp"
#include "app/text/png.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/ui/gl_screens.hpp"
#include "app/winui/keys.hpp"
#include "i18n/i18n.hpp"
#include "support/x_viewport.hpp"
#include "support/xvfb.hpp"

namespace tov::main_window::test {

namespace fs = std::filesystem;
using model::DownloadStatus;

// A fixed local time, so that the date cells read the same on every run.
inline std::chrono::local_seconds at_day(int day) {
  using namespace std::chrono;
  return local_days{year{2026} / March / day} + hours{14} + minutes{3} + seconds{9};
}

inline void fill_downloads(app::App& app) {
  auto add = [&](std::uint64_t id, std::string name, DownloadStatus status) -> model::Item& {
    auto item = app::test::plain_item(id);
    item.file_name = std::move(name);
    item.dest = "/home/user/Downloads/" + item.file_name;
    item.url = "https://downloads.example.com/" + std::to_string(id);
    item.status = status;
    item.added = model::date_text(at_day(static_cast<int>(id)));
    item.last_try = model::date_text(at_day(static_cast<int>(id) + 1));
    app.items.push_back(std::move(item));
    return app.items.back();
  };
  auto& running = add(1, "ubuntu-24.04-desktop-amd64.iso", DownloadStatus::downloading);
  running.size = std::uint64_t{6} << 30;
  running.downloaded = std::uint64_t{5} << 29;
  auto& hebrew = add(2, "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd - \u05e7\u05d5\u05d1\u05e5.zip",
                     DownloadStatus::complete);
  hebrew.size = std::uint64_t{1} << 62;
  hebrew.downloaded = std::uint64_t{1} << 62;
  auto& arabic =
      add(3, "\u0645\u0644\u0641 \u0643\u0628\u064a\u0631 \u062c\u062f\u0627.mkv", DownloadStatus::stopped);
  arabic.size = 987654321;
  arabic.downloaded = 123456789;
  auto& long_name =
      add(4, "holiday photos 2025 - a rather long name that goes on and on and never seems to end.tar.gz",
          DownloadStatus::queued);
  long_name.size = 52428800;
  auto& broken = add(5, "broken-link.pdf", DownloadStatus::error);
  broken.description = "The server answered 404 Not Found";
  broken.log = {{1772719389, "Connecting"}, {1772719390, "The server answered 404 Not Found"}};
  auto& torrent = add(6, "debian-12.8.0-amd64-netinst.iso", DownloadStatus::complete);
  torrent.torrent.emplace();
  torrent.size = 661651456;
  torrent.downloaded = 661651456;
  add(7, "song.mp3", DownloadStatus::queued);
  app.queues[0].items = {4, 7};
}

// Kept as output; compared with the reference of the same name beside the
// list view's tests.
inline void check_list_screen(const text::RgbaImage& image, const std::string& name) {
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
  fs::create_directories(out.parent_path());
  ASSERT_TRUE(text::write_png(out, image));
  const fs::path reference = fs::path(TOV_TESTS_DIR) / "mainwin" / "screens" / (name + ".png");
  auto want = text::read_png(reference);
  ASSERT_TRUE(want) << "no reference " << reference << "; the screenshot is " << out;
  auto difference = text::max_channel_difference(image, *want);
  ASSERT_TRUE(difference) << name << ": size differs";
  EXPECT_LE(*difference, tov::test::k_screen_tolerance) << name << ": see " << out;
}

inline constexpr int k_width = 720;
inline constexpr int k_height = 330;

// A native window holding the list over an App with the downloads above.
class ListWindow : public tov::test::ViewportTest<app::test::AppTest> {
protected:
  viewport::WindowSpec first_window() const override {
    viewport::WindowSpec spec;
    spec.title = "downloads";
    spec.width = k_width;
    spec.height = k_height;
    spec.position = std::pair{0, 0};
    return spec;
  }
  void SetUp() override {
    ViewportTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    app_ = make();
    fill_downloads(*app_);
    task_ = app::test::run_fake(app_->items[0]);
    app_->items[0].runtime.speed = 1572864;
    i18n::set_language("en");
  }
  void TearDown() override {
    i18n::set_language("en");
    theme::install_theme(theme::classic_theme());
    theme::set_dark_mode(false);
    app_.reset();
    ViewportTest::TearDown();
  }

  void look(const char* id, bool dark) {
    theme::install_theme(*theme::builtin_theme(id));
    theme::set_dark_mode(dark);
    theme::apply_to_toolkit(*window_->context());
  }

  // One frame of the window: the list over the top, the strip below it.
  void frame(const std::function<void()>& before = {}) {
    viewport_->poll();
    viewport_->frame(*window_, [&](viewport::NativeWindow&) {
      if (before)
        before();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
      ImGui::Begin("main", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                       ImGuiWindowFlags_NoSavedSettings);
      winui::fill_rect(*ImGui::GetWindowDrawList(), {0, 0, float(k_width), float(k_height)},
                       winui::colour(theme::Role::window));
      // The window's body read right to left, as in a right-to-left language.
      auto mirror = winui::push_mirror(rtl_, 0, float(k_width));
      result_ = draw_list_view(*app_, state_, list_rect_);
      strip_.shown = result_.shown;
      draw_status_strip(*app_, strip_,
                        {list_rect_.left, list_rect_.bottom, list_rect_.right, float(k_height)});
      ImGui::End();
      ImGui::PopStyleVar();
    });
    last_ = viewport_->read_pixels(*window_);
    viewport_->present(*window_);
    if (result_.command) {
      run_list_command(*app_, *result_.command);
      follow_command(state_, result_.command->command);
    }
  }

  std::unique_ptr<app::App> app_;
  std::shared_ptr<app::test::FakeTask> task_;
  ListViewState state_;
  StatusStripState strip_;
  ListViewResult result_;
  winui::Rect list_rect_{8, 8, float(k_width) - 8, float(k_height) - 26};
  text::RgbaImage last_;
  bool rtl_ = false;
};

} // namespace tov::main_window::test
