// The small operations windows and actions share: the off-screen position
// and clipboard guard, a download's side files, the side panel's toggles.

#include "app/core/app/shared_ops.hpp"

#include <cstdlib>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "base/log.hpp"

#include "app_support.hpp"
#include "support/env_guard.hpp"

namespace tov::app {
namespace {

TEST(OffscreenPosition, ReadsXCommaYOrFallsBack) {
  struct Case {
    const char* value;
    std::pair<float, float> at;
  } cases[] = {
      {"100,200", {100, 200}},       {"-5.5,7", {-5.5F, 7}},        {" 100,200", {-20000, -20000}},
      {"100, 50", {-20000, -20000}}, {" 1 , 2 ", {-20000, -20000}}, {"100 ,200", {-20000, -20000}},
      {"1,2,3", {-20000, -20000}},   {"100", {-20000, -20000}},     {"100,y", {-20000, -20000}},
      {",5", {-20000, -20000}},      {nullptr, {-20000, -20000}},
  };
  for (const auto& c : cases) {
    const tov::test::EnvGuard at("TOV_OFFSCREEN_AT", c.value);
    EXPECT_EQ(offscreen_position(), c.at) << (c.value ? c.value : "unset");
  }
}

TEST(OffscreenClipboard, TheSwitchKeepsTextFromTheClipboardAndTheLog) {
  auto logger = log::logger("tolvane");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
  const auto level = logger->level();
  logger->sinks().push_back(sink);
  logger->set_level(spdlog::level::info);
  EXPECT_EQ(offscreen_clipboard_guard("https://user:secret@host/", false), "https://user:secret@host/");
  EXPECT_EQ(offscreen_clipboard_guard("https://user:secret@host/", true), std::nullopt);
  logger->sinks().pop_back();
  logger->set_level(level);
  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("secret"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("25 bytes"), std::string::npos) << lines[0];
}

TEST(LocalSecondsOfDay, StaysWithinTheDay) {
  EXPECT_LT(local_seconds_of_day(), 86400u);
}

class SharedOps : public test::AppTest {};

TEST_F(SharedOps, ResumeFilesGoAndMissingOnesAreNoError) {
  auto target = dir_ / "f.bin";
  delete_resume_files(target, AlsoTarget::yes); // nothing there: nothing happens
  for (auto suffix : {"", ".tov.part", ".tov.json"})
    store::test::write_text(target.string() + suffix, "x");
  delete_resume_files(target, AlsoTarget::no);
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".tov.part"));
  EXPECT_FALSE(std::filesystem::exists(target.string() + ".tov.json"));
  delete_resume_files(target, AlsoTarget::yes);
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(SharedOps, PanelNodesToggleByKind) {
  auto app = make();
  struct Case {
    std::uint32_t node;
    bool App::*flag;
  } cases[] = {{1, &App::all_downloads_open},
               {9, &App::all_downloads_open},
               {2, &App::unfinished_open},
               {3, &App::finished_open},
               {4, &App::queues_open}};
  for (const auto& c : cases) {
    bool before = (*app).*c.flag;
    toggle_panel_node(*app, c.node);
    EXPECT_NE((*app).*c.flag, before) << c.node;
  }
  bool all = app->all_downloads_open;
  toggle_panel_node(*app, 0);
  EXPECT_EQ(app->all_downloads_open, all);
}

TEST(IsInFolder, AnotherDownloadOfTheSameFolder) {
  auto a = test::plain_item(1);
  auto b = test::plain_item(2);
  EXPECT_TRUE(is_in_folder(b, a, "/tmp"));
  EXPECT_FALSE(is_in_folder(a, a, "/tmp"));
  EXPECT_FALSE(is_in_folder(b, a, "/tmp/x"));
  b.dest = "bare";
  EXPECT_FALSE(is_in_folder(b, a, ""));
}

} // namespace
} // namespace tov::app
