// A browser's "Download video" press on a page, the whole way: the extension's
// message to the real browser host, the host's request over the automation
// channel to the program's channel server, the logic step's handling, and the
// video window it opens for the page, which looks the page up by itself with
// the real yt-dlp against a small video site on 127.0.0.1.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/video/video_windows.hpp"
#include "engine/download/engine_context.hpp"
#include "host_process.hpp"
#include "ipc/queue.hpp"
#include "ipc/server.hpp"
#include "support/latch.hpp"
#include "support/media_site.hpp"
#include "tools/helper_path.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

class BrowserVideoPage : public test::AppTest {
protected:
  static void SetUpTestSuite() { site_ = tov::test::MediaSite::start().release(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    test::AppTest::SetUp();
    if (!site_ || !tools::find_helper(tools::Helper::ytdlp))
      GTEST_SKIP() << "needs nginx, ffmpeg and yt-dlp (scripts/setup)";
    auto queue = ipc::make_automation_queue();
    auto server = ipc::ChannelServer::start(dir_ / "data", std::move(queue.sender), [] {});
    ASSERT_TRUE(server) << server.error().message();
    server_ = std::move(*server);
    app_ = make({}, {}, std::move(queue.receiver));
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
    app_->window_requests.set_window(true); // as the window layer does
  }
  void TearDown() override {
    app_.reset();
    server_.reset();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    test::AppTest::TearDown();
  }

  nmhost::test::HostProcess host() {
    return nmhost::test::HostProcess(
        {nmhost::test::k_chrome_origin},
        {{"TOV_DATA_DIR", (dir_ / "data").string()}, {"HOME", dir_.path().string()}});
  }
  template <class Done> bool step_until(Done done) {
    return tov::test::wait_until(
        [&] {
          app_logic_step(*app_);
          return done();
        },
        120s);
  }

  static inline tov::test::MediaSite* site_ = nullptr;
  std::unique_ptr<ipc::ChannelServer> server_;
  std::unique_ptr<App> app_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

TEST_F(BrowserVideoPage, OpensTheVideoWindowForThePageWhichLooksItselfUp) {
  const std::string page = site_->url("/page.html");
  auto nmhost = host();
  EXPECT_EQ(nmhost.ask({{"video", true},
                        {"explicit", true},
                        {"url", page},
                        {"src", "blob:" + page},
                        {"referrer", site_->url("/")},
                        {"cookies", "session=1"},
                        {"title", " A clip "}}),
            json({{"ok", true}}));
  EXPECT_EQ(nmhost.finish(), 0) << nmhost.err();

  std::optional<videodlg::VideoDialog> asked;
  ASSERT_TRUE(step_until([&] {
    for (WindowRequest& request : app_->window_requests.take())
      if (auto* page = std::get_if<VideoPageWindow>(&request))
        asked = std::move(page->dialog);
    return asked.has_value();
  })) << "the request opened the window";
  EXPECT_TRUE(app_->items.empty()) << "a video page is no address to download";
  // The window layer takes the state over; its frames look the page up.
  videodlg::VideoDialog dialog = std::move(*asked);
  std::optional<playlistdlg::PlaylistView> list;
  EXPECT_EQ(dialog.address, page);
  EXPECT_EQ(dialog.request_address, page);
  EXPECT_EQ(dialog.request.cookies, "session=1") << "the browser's request goes with its page";
  EXPECT_EQ(dialog.folder, (dir_ / "downloads" / "Video").string());

  ASSERT_TRUE(step_until([&] {
    (void)take_video_answers(*app_, dialog, list);
    return dialog.info || dialog.error_text;
  }));
  ASSERT_TRUE(dialog.info) << *dialog.error_text;
  EXPECT_EQ(dialog.looked_up_address, page);
  EXPECT_FALSE(dialog.choices.empty());
  EXPECT_FALSE(dialog.auto_look_up);
  EXPECT_NE(site_->log().find("GET /page.html"), std::string::npos) << "yt-dlp read the page";
}

} // namespace
} // namespace tov::app
