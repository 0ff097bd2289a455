// Opening a download's file or folder with the desktop's opener (a stand-in
// xdg-open on PATH that answers as the real one does): a file that no
// program opens, or a folder the opener fails on, comes back as the notice
// "{file} could not be opened: {error}"; a file that is gone is told at once
// and the opener is not asked.

#include "app/core/desktop/open_told.hpp"

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/core/app/commands.hpp"
#include "app_support.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"

namespace tov::app::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class OpenTold : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(dir_ / "bin");
    path_.emplace("PATH", (dir_ / "bin").string());
  }
  // The opener answers with `code` and notes what it was asked.
  void opener_exits(int code) const {
    const fs::path script = dir_ / "bin" / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << (dir_ / "asked").string() << "'\nexit " << code
                          << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  std::string asked() const {
    std::ifstream in(dir_ / "asked");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<Notice> wait_notices(App& app) {
    std::vector<Notice> notices;
    (void)tov::test::wait_until(
        [&] {
          notices = app.queued_notices->take_all();
          return !notices.empty();
        },
        10s);
    return notices;
  }
  std::optional<tov::test::EnvGuard> path_;
};

TEST_F(OpenTold, WhatTheOpenerCouldNotOpenIsTold) {
  struct Case {
    int code;
    bool folder;
    std::string message;
  } cases[] = {
      {3, false, "song.ogg could not be opened: no program on this computer opens it"},
      {4, false, "song.ogg could not be opened: the program for it could not open it"},
      {4, true, "music could not be opened: the program for it could not open it"},
  };
  // A file's notice offers its folder; a folder's, which is what failed,
  // does not.
  const fs::path folder = dir_ / "music";
  fs::create_directories(folder);
  std::ofstream(folder / "song.ogg") << "ogg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto app = make();
    opener_exits(c.code);
    if (c.folder)
      open_folder_told(*app, folder);
    else
      EXPECT_TRUE(open_file_told(*app, folder / "song.ogg"));
    const std::vector<Notice> notices = wait_notices(*app);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Open");
    EXPECT_EQ(notices[0].message, c.message);
    EXPECT_EQ(notices[0].reveal, c.folder ? fs::path() : folder / "song.ogg");
  }
  EXPECT_NE(asked().find((folder / "song.ogg").string()), std::string::npos) << asked();
}

// The list's Open on a finished download goes the same way.
TEST_F(OpenTold, TheListsOpenTellsTheFailureToo) {
  auto app = make();
  opener_exits(3);
  model::Item item = plain_item(1);
  item.dest = dir_ / "film.mkv";
  item.file_name = "film.mkv";
  item.status = model::DownloadStatus::complete;
  std::ofstream(item.dest) << "mkv";
  app->items.push_back(item);
  run_command(*app, command::Open{}, true, 1);
  const std::vector<Notice> notices = wait_notices(*app);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].message, "film.mkv could not be opened: no program on this computer opens it");
}

TEST_F(OpenTold, AFileThatIsGoneIsToldAtOnceAndNotHandedOn) {
  auto app = make();
  opener_exits(0);
  EXPECT_FALSE(open_file_told(*app, dir_ / "gone.zip"));
  auto notice = newest_notice(*app);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->title, "Open");
  EXPECT_TRUE(notice->message.starts_with("gone.zip is no longer where it was saved")) << notice->message;
  EXPECT_EQ(notice->reveal, dir_ / "gone.zip") << "its folder, where it may lie renamed, is offered";
  EXPECT_EQ(asked(), "");
  // Without its folder there is nothing to offer.
  drop_notices(*app);
  EXPECT_FALSE(open_file_told(*app, dir_ / "gone" / "away.zip"));
  notice = newest_notice(*app);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->reveal, fs::path());
}

} // namespace
} // namespace tov::app::test
