// The crash report window drawn in a real native window (Xvfb, Mesa's
// software renderer) in each of its states, read back and compared with the
// references beside this test (every picture kept as test output); its
// buttons pressed with the pointer; and its frame step: the monitor's
// events, the frame asked for within a second, the title.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/core/app/channel.hpp"
#include "app/crashui/crash_window.hpp"
#include "app/host/fonts.hpp"
#include "app/host/frame_request.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/context_scope.hpp"
#include "app/theme/theme.hpp"
#include "gl_screens.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::crashui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

crash::Report sample_report(std::optional<fs::path> dump = std::nullopt) {
  crash::Report report;
  report.signature = "crash in tov::download::write_block";
  report.kind = crash::CrashKind::crash;
  report.report_path = "/data/crashes/2026-12-19_10-00-00-crash.txt";
  report.dump_path = std::move(dump);
  report.text = "---- Tolvane crash report ----\n"
                "Signature: crash in tov::download::write_block\n"
                "Kind: crash (SIGSEGV, address 0x0)\n"
                "Version: 0.5.2 (unknown), Built from source\n"
                "\n"
                "Blamed thread \"tov-worker\":\n"
                "  #0 tov::download::write_block  src/engine/download/writer.cpp:214\n"
                "  #1 tov::download::flush_part   src/engine/download/writer.cpp:188\n"
                "  #2 tov::Runtime::run_blocking  src/base/runtime.cpp:97\n";
  return report;
}

struct Effects {
  std::vector<std::string> opened, copied, revealed;
  int closes = 0;
};

class CrashWindowScreens : public tov::test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = std::string(k_window_title),
            .width = int(k_window_width),
            .height = int(k_window_height),
            .position = std::pair{0, 0}};
  }

  CrashApp make(crash::CrashKind kind) {
    CrashApp app;
    app.parent = 4242;
    app.window.kind = kind;
    app.alive = [this](std::uint32_t) { return alive_; };
    app.state = std::make_shared<crash::SharedReportState>();
    app.effects.open = [this](std::string_view a) { effects_.opened.emplace_back(a); };
    app.effects.copy_text = [this](std::string_view t) { effects_.copied.emplace_back(t); };
    app.effects.reveal = [this](const fs::path& p) { effects_.revealed.push_back(p.string()); };
    app.effects.end_program = [] {};
    app.effects.start_program = [] {};
    app.effects.close = [this] { ++effects_.closes; };
    return app;
  }

  // A few frames (the text box and area settle in the first), the last one's pixels.
  text::RgbaImage shoot(CrashApp& app, int frames = 3) {
    text::RgbaImage image;
    for (int i = 0; i < frames; ++i) {
      viewport_->frame(*window_, [&](viewport::NativeWindow&) { crash_app_draw(app); });
      if (i + 1 == frames)
        image = viewport_->read_pixels(*window_);
      viewport_->present(*window_);
    }
    return image;
  }

  // A click of the left button at (x, y), over three frames: moved there,
  // pressed, released.
  void click(CrashApp& app, double x, double y) {
    auto at = [&](bool down) {
      window_->input = {};
      window_->input.inside = true;
      window_->input.cursor_x = x;
      window_->input.cursor_y = y;
      window_->input.down[0] = down;
      window_->input.pressed[0] = down;
      shoot(app, 1);
    };
    at(false);
    at(true);
    at(false);
    window_->input = {};
  }

  bool alive_ = false;
  Effects effects_;
};

TEST_F(CrashWindowScreens, EachStateOfTheWindow) {
  test::TempDir dir;
  const fs::path dump = dir / "r.dmp";
  std::ofstream(dump) << "dump";

  CrashApp reading = make(crash::CrashKind::crash);
  check(shoot(reading), "crash_window_reading");

  CrashApp shown = make(crash::CrashKind::crash);
  shown.window.note = "Adding a download from the browser";
  shown.state->change([&](crash::ReportState& s) { s.report = sample_report(dump); });
  check(shoot(shown), "crash_window_report");

  CrashApp found = make(crash::CrashKind::crash);
  found.state->change([&](crash::ReportState& s) {
    s.report = sample_report();
    s.found = crash::FoundIssue{118, "Crash while writing a part file", "open", "https://example.org/i/118"};
  });
  check(shoot(found), "crash_window_found_issue");

  // A freeze whose program answers again: the headline says so and there is
  // no "End and restart" while it runs.
  alive_ = true;
  CrashApp thawed = make(crash::CrashKind::freeze);
  thawed.window.thawed = true;
  thawed.state->change([&](crash::ReportState& s) { s.report = sample_report(); });
  check(shoot(thawed), "crash_window_freeze_thawed");

  // The symbols on their way, with a status line too long for its room.
  CrashApp fetching = make(crash::CrashKind::freeze);
  fetching.state->change([&](crash::ReportState& s) {
    s.report = sample_report();
    s.symbol_progress = {{5 * 1048576, 412 * 1048576}};
  });
  fetching.window.notice = "A notice long enough to be cut before the right edge of the window, so that its "
                           "whole text is only in the tooltip over it";
  check(shoot(fetching), "crash_window_freeze_notice");
}

// The longest heading, in every built-in theme and in a theme of the
// user's whose title face is larger: whole on its line, none of it under
// the window's right margin (kept as test output, one picture per theme).
TEST_F(CrashWindowScreens, TheHeadingFitsInEveryTheme) {
  alive_ = true;
  std::vector<theme::Theme> looks;
  for (const theme::Theme* look : theme::builtin_themes())
    looks.push_back(*look);
  theme::Theme large_title = *theme::builtin_theme("classic");
  large_title.id = "large-title";
  large_title.sizes[theme::Size::font_title] = 21;
  looks.push_back(large_title);
  for (const theme::Theme& theme_record : looks) {
    const theme::Theme* look = &theme_record;
    SCOPED_TRACE(look->id);
    theme::install_theme(*look);
    theme::apply_to_toolkit(*window_->context());
    CrashApp thawed = make(crash::CrashKind::freeze);
    thawed.window.thawed = true;
    thawed.state->change([&](crash::ReportState& s) { s.report = sample_report(); });
    const text::RgbaImage image = shoot(thawed);
    const fs::path out =
        fs::path(TOV_BUILD_DIR) / "test-output" / ("crash_window_heading_" + look->id + ".png");
    fs::create_directories(out.parent_path());
    EXPECT_TRUE(text::write_png(out, image));
    // The heading's rows, right of where its line ends (x 604): the
    // window's own colour only.
    const theme::Color ground = image.at(612, 6);
    int ink = 0;
    for (int y = 12; y < 44; ++y)
      for (int x = 605; x < image.width; ++x) {
        const theme::Color c = image.at(x, y);
        ink += std::abs(c.r - ground.r) + std::abs(c.g - ground.g) + std::abs(c.b - ground.b) > 48;
      }
    EXPECT_EQ(ink, 0) << "the heading runs past its line; see " << out;
  }
  theme::install_theme(*theme::builtin_theme("classic"));
  theme::apply_to_toolkit(*window_->context());
}

TEST_F(CrashWindowScreens, ButtonsActOnlyOnceThereIsAReport) {
  // Send (16..186) and Copy (192..302) on the row at 500..525; Close at 542..604.
  CrashApp app = make(crash::CrashKind::crash);
  click(app, 100, 512);
  click(app, 247, 512);
  EXPECT_TRUE(effects_.opened.empty());
  EXPECT_TRUE(effects_.copied.empty());

  app.state->change([&](crash::ReportState& s) { s.report = sample_report(); });
  click(app, 247, 512);
  ASSERT_EQ(effects_.copied.size(), 1u);
  EXPECT_EQ(effects_.copied[0], sample_report().text);
  EXPECT_EQ(app.window.notice, "The report is on your clipboard.");

  click(app, 100, 512);
  ASSERT_EQ(effects_.opened.size(), 1u);
  EXPECT_TRUE(effects_.opened[0].find("/issues/new?template=crash.yml&title=TOV+crashed") !=
              std::string::npos);
  EXPECT_EQ(effects_.revealed, std::vector<std::string>{"/data/crashes/2026-12-19_10-00-00-crash.txt"});

  click(app, 573, 512);
  EXPECT_EQ(effects_.closes, 1);
}

TEST_F(CrashWindowScreens, FrameStepTakesEveryEventAndAsksForAFrameWithinASecond) {
  auto channel = app::make_channel<ModeEvent>();
  CrashApp app = make(crash::CrashKind::freeze);
  alive_ = true;
  app.events = std::move(channel.second);
  (void)winui::take_frame_request();

  // Events between two frames are all taken in the next; a thaw among them
  // sets the flag, which stays.
  channel.first.send(crash::ClientGone{});
  channel.first.send(crash::RecoveredEvent{});
  channel.first.send(crash::DumpFailed{{}, "x", crash::CrashKind::freeze});
  crash_app_update(app, *viewport_, *window_);
  EXPECT_TRUE(app.opened);
  EXPECT_TRUE(app.window.thawed);
  EXPECT_FALSE(app.events->try_receive()) << "every waiting event taken";
  auto wanted = winui::take_frame_request();
  ASSERT_TRUE(wanted);
  EXPECT_LE(*wanted, 1000ms);

  // The senders gone and the program ended: the window keeps drawing and
  // still looks again within a second.
  { auto gone = std::move(channel.first); }
  alive_ = false;
  const auto frames = window_->frames;
  crash_app_update(app, *viewport_, *window_);
  EXPECT_TRUE(app.window.thawed);
  EXPECT_EQ(window_->frames, frames + 1);
  wanted = winui::take_frame_request();
  ASSERT_TRUE(wanted);
  EXPECT_LE(*wanted, 1000ms);
  EXPECT_EQ(app.shown_title, "Kestrun Download Manager crash report");
  EXPECT_EQ(app.shown_dark, false);
  int width = 0, height = 0;
  glfwGetWindowSize(window_->glfw(), &width, &height);
  EXPECT_EQ(width, 620);
  EXPECT_EQ(height, 540);
  EXPECT_TRUE(app.sized);
}

// Every frame asks for the next within a second, whatever is watched: no
// program at all, one that ended, one that runs, with the worker's channel
// there, closed or never given.
TEST_F(CrashWindowScreens, EveryFrameAsksForTheNextWithinASecond) {
  enum class Watched { none, ended, running };
  enum class Channel { none, open, closed };
  const struct {
    const char* name;
    Watched watched;
    Channel channel;
  } cases[] = {
      {"no program, no channel", Watched::none, Channel::none},
      {"no program, channel closed", Watched::none, Channel::closed},
      {"program ended, channel open", Watched::ended, Channel::open},
      {"program ended, channel closed", Watched::ended, Channel::closed},
      {"program running, no channel", Watched::running, Channel::none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CrashApp app = make(crash::CrashKind::crash);
    if (c.watched == Watched::none)
      app.alive = nullptr;
    alive_ = c.watched == Watched::running;
    auto channel = app::make_channel<ModeEvent>();
    if (c.channel != Channel::none)
      app.events = std::move(channel.second);
    if (c.channel == Channel::closed) {
      auto gone = std::move(channel.first);
    }
    for (int frame = 0; frame < 3; ++frame) {
      (void)winui::take_frame_request();
      crash_app_update(app, *viewport_, *window_);
      const auto wanted = winui::take_frame_request();
      ASSERT_TRUE(wanted) << "frame " << frame;
      EXPECT_LE(*wanted, 1000ms) << "frame " << frame;
    }
  }
}

// At an interface size of 125 % the window is 775 x 675 on the screen.
TEST_F(CrashWindowScreens, TheWindowIsSizedAtTheInterfaceScale) {
  CrashApp app = make(crash::CrashKind::crash);
  // As the report mode starts it: the content and the window at one zoom.
  app.scale = 1.25F;
  viewport_->set_zoom(app.scale);
  crash_app_update(app, *viewport_, *window_);
  ASSERT_TRUE(app.sized);
  int width = 0, height = 0;
  glfwGetWindowSize(window_->glfw(), &width, &height);
  EXPECT_EQ(width, 775);
  EXPECT_EQ(height, 675);
}

// The open window draws again every second while it waits. A report as
// long as a real one (its log tail alone is 150 lines, each wrapped in two)
// is wrapped and its lines shaped in the first frames only, not again in
// each of those frames: with a software renderer that cost a third of a core
// for as long as the window stayed open.
TEST_F(CrashWindowScreens, ALongReportIsShapedOnceAndNotAgainEachFrame) {
  test::TempDir data;
  fs::create_directories(data / "logs");
  {
    std::ofstream log(data / "logs" / "tov.log");
    for (int i = 0; i < 150; ++i)
      log << fmt::format(
          "2027-01-02T07:{:02}:{:02}.{:06}Z  INFO main tolvane::app: step {} of what the program "
          "did, in words enough to run past the width of the report's area: request {} "
          "answered in {} ms\n",
          i / 60, i % 60, i * 7919 % 1000000, i, i * 31, i * 7 % 97);
  }
  alive_ = true;
  CrashApp app = make(crash::CrashKind::exit);
  // The report job as an off-screen run starts it: the report of an end
  // without a dump, and no site asked.
  crash::start_report_job({{}, data.path(), std::nullopt, crash::CrashKind::exit, app.state, {}});
  ASSERT_TRUE(test::wait_until([&] { return app.state->copy().report.has_value(); }, 30s));
  ASSERT_GT(app.state->copy().report->text.size(), 20000u);
  (void)shoot(app);
  const std::size_t shaped = winui::fonts().shaped_runs();
  const text::RgbaImage image = shoot(app, 4);
  EXPECT_EQ(winui::fonts().shaped_runs(), shaped) << "shaped again in frames that show the same text";
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / "crash_window_long_report.png";
  fs::create_directories(out.parent_path());
  EXPECT_TRUE(text::write_png(out, image));
}

// A screen too small for the window's 620 x 540 points.
class SmallCrashWindow : public CrashWindowScreens {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = std::string(k_window_title), .width = 500, .height = 400, .position = std::pair{0, 0}};
  }
  void wheel(CrashApp& app, double x, double y, float notches) {
    window_->input = {};
    window_->input.inside = true;
    window_->input.cursor_x = x;
    window_->input.cursor_y = y;
    {
      theme::ContextScope scope(window_->context());
      ImGui::GetIO().MouseWheel += notches;
    }
    (void)shoot(app, 2);
    window_->input = {};
  }
};

TEST_F(SmallCrashWindow, ScrollsAndItsButtonsWorkWhereThePaneShowsThem) {
  CrashApp app = make(crash::CrashKind::crash);
  app.state->change([&](crash::ReportState& s) { s.report = sample_report(); });
  check(shoot(app), "crash_window_small");
  ASSERT_TRUE(app.pane) << "in a pane";
  EXPECT_EQ(app.pane->y, 0);
  // Over the introduction, not the report's own text area: the view is
  // 383 points high, so the body scrolls at most 157.
  wheel(app, 300, 60, -4);
  EXPECT_EQ(app.pane->y, 540 - 383);
  check(shoot(app), "crash_window_small_scrolled");
  // Copy (192..302 on the row at 500..525) is now 157 points higher.
  click(app, 247, 512 - 157);
  ASSERT_EQ(effects_.copied.size(), 1u);
  EXPECT_EQ(effects_.copied[0], sample_report().text);
}

} // namespace
} // namespace tov::crashui
