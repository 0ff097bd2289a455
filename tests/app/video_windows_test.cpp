// The video, list and gallery windows' states in the application object:
// the command and the show requests that open them, the answers their
// workers leave (the helpers read off the UI thread, a look-up of the real
// yt-dlp against a small video site on 127.0.0.1 that finds a list and moves
// it to the list view), and the once-per-run yt-dlp update check against a
// local release feed signed by a key GnuPG made for the test.

#include "app/core/video/video_windows.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/app/commands.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/video/helpers.hpp"
#include "app/settings/net_config.hpp"
#include "app_support.hpp"
#include "base/ascii.hpp"
#include "engine/download/engine_context.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/media_site.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"
#include "tools/client_config.hpp"
#include "tools/gpg_signer.hpp"
#include "tools/helper_path.hpp"
#include "tools/install.hpp"
#include "tools/release_sources.hpp"
#include "tools/tools_folder.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::read_file;
using tov::test::write_file;

using tov::test::EnvGuard;

class VideoWindows : public test::AppTest {
protected:
  void SetUp() override {
    test::AppTest::SetUp();
    data_.emplace("TOV_DATA_DIR", (dir_ / "data").string());
    app_ = make();
  }
  void TearDown() override {
    app_.reset();
    data_.reset();
    test::AppTest::TearDown();
  }
  // Runs passes until `done` holds.
  template <class Done> bool step_until(Done done, std::chrono::milliseconds limit = 60s) {
    return tov::test::wait_until(
        [&] {
          app_logic_step(*app_);
          return done();
        },
        limit);
  }

  std::optional<EnvGuard> data_;
  std::unique_ptr<App> app_;
};

TEST_F(VideoWindows, TheCommandOpensTheWindowOnceWithTheVideoFolderAndSavedSubtitles) {
  app_->settings.video_subs = model::Subs{{"de"}, true, true};
  app_->last_clipboard = std::optional<std::string>("  https://127.0.0.1/watch?v=1 \n");
  run_command(*app_, command::VideoPage{});
  ASSERT_TRUE(app_->video_window);
  EXPECT_EQ(app_->video_window->folder, (dir_ / "downloads" / "Video").string());
  EXPECT_EQ(app_->video_window->address, "https://127.0.0.1/watch?v=1");
  EXPECT_EQ(app_->video_window->subtitle_prefs.langs, std::vector<std::string>{"de"});
  EXPECT_TRUE(app_->video_window->subtitle_prefs.automatic);
  EXPECT_TRUE(app_->video_window->embed_subtitles);

  app_->video_window->address = "typed by the user";
  run_command(*app_, command::VideoPage{});
  EXPECT_EQ(app_->video_window->address, "typed by the user") << "an open window is kept as it is";

  ipc::Envelope request;
  request.video_page = "https://127.0.0.1/page.html";
  request.video_title = "From the browser";
  open_video_window(*app_, &request);
  EXPECT_EQ(app_->video_window->address, "https://127.0.0.1/page.html") << "a browser's page replaces it";
  EXPECT_TRUE(app_->video_window->auto_look_up);
}

TEST_F(VideoWindows, ShowRequestsOpenTheWindowsWithTheirSamples) {
  struct Case {
    const char* show;
    bool video;
    bool list;
    bool gallery;
    bool looked_up = false;            // the window shows a sample video
    std::optional<std::string> chosen; // the start of the chosen quality's label
    bool offers_helpers;               // the helpers read, and none found: the window offers them
  } cases[] = {
      {"video-page", true, false, false, false, std::nullopt, false},
      {"video-subs", true, false, false, true, std::nullopt, false},
      {"video-subs:360", true, false, false, true, "360p", false},
      {"video-adaptive", true, false, false, true, std::nullopt, false},
      {"video-helpers", true, false, false, false, std::nullopt, true},
      {"video-playlist", true, true, false, false, std::nullopt, false},
      {"gallery", false, false, true, false, std::nullopt, false},
      {"about", false, false, false, false, std::nullopt, false},
      {"video-unknown", false, false, false, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.show);
    auto app = make();
    std::vector<std::string> shown;
    app->show_window_hook = [&](ShowRequest request) { shown.push_back(request.name); };
    show_window_hook(*app, c.show);
    EXPECT_EQ(shown.size(), 1u) << "the window layer still hears of every request";
    EXPECT_EQ(app->video_window.has_value(), c.video);
    EXPECT_EQ(app->video_list.has_value(), c.list);
    EXPECT_EQ(app->gallery_window.has_value(), c.gallery);
    if (!c.video)
      continue;
    const auto& dialog = *app->video_window;
    EXPECT_EQ(dialog.info.has_value(), c.looked_up);
    if (c.chosen) {
      ASSERT_LT(dialog.choice_index, dialog.choices.size());
      EXPECT_TRUE(dialog.choices[dialog.choice_index].label.starts_with(*c.chosen))
          << dialog.choices[dialog.choice_index].label;
    }
    EXPECT_EQ(dialog.helpers.read && videodlg::helper_offer(dialog).has_value(), c.offers_helpers);
  }
}

TEST_F(VideoWindows, HelpersAreReadOnAWorkerAndAnFfmpegInstallRebuildsTheChoices) {
  // A yt-dlp of the system's that answers its version only once the test
  // opens the gate: the frame never waits for it.
  const fs::path bin = dir_ / "bin";
  const fs::path gate = dir_ / "gate";
  fs::create_directories(bin);
  write_file(bin / "yt-dlp",
             fmt::format("#!/bin/sh\nwhile [ ! -e '{}' ]; do /bin/sleep 0.02; done\necho 2024.08.06\n",
                         gate.string()));
  fs::permissions(bin / "yt-dlp", fs::perms::owner_all);
  EnvGuard path("PATH", bin.string());

  show_window_hook(*app_, "video-adaptive");
  ASSERT_TRUE(app_->video_window);
  auto& dialog = *app_->video_window;
  const auto choices_without_ffmpeg = dialog.choices.size();
  app_logic_step(*app_);
  EXPECT_TRUE(dialog.helpers_slot) << "the read runs";
  EXPECT_FALSE(dialog.helpers.read);
  for (int i = 0; i < 3; ++i)
    app_logic_step(*app_);
  EXPECT_FALSE(dialog.helpers.read) << "still waiting for the program, and no frame waited with it";
  write_file(gate, "");
  ASSERT_TRUE(step_until([&] { return dialog.helpers.read; }));
  ASSERT_TRUE(dialog.helpers.ytdlp);
  EXPECT_EQ(dialog.helpers.ytdlp->version, "2024.08.06");
  EXPECT_FALSE(dialog.helpers.ffmpeg);

  // ffmpeg installed from the window: the answer marks the helpers stale, and
  // the choices that need ffmpeg come with the next read.
  write_file(bin / "ffmpeg", "#!/bin/sh\necho 'ffmpeg version 5.1.6-0+deb12u1 Copyright'\n");
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  dialog.install_kind = videodlg::InstallKind::ffmpeg;
  dialog.install_slot.emplace();
  dialog.install_slot->store(tools::Installed{"5.1.6", bin / "ffmpeg"});
  app_logic_step(*app_);
  EXPECT_EQ(dialog.install_kind, videodlg::InstallKind::none);
  ASSERT_TRUE(step_until([&] { return dialog.helpers.read; }));
  ASSERT_TRUE(dialog.helpers.ffmpeg);
  EXPECT_GT(dialog.choices.size(), choices_without_ffmpeg) << "merged qualities are offered now";
}

// The real yt-dlp against nginx on 127.0.0.1.
class VideoWindowLookUp : public VideoWindows {
protected:
  static void SetUpTestSuite() { site_ = tov::test::MediaSite::start().release(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }
  void SetUp() override {
    VideoWindows::SetUp();
    if (!site_ || !tools::find_helper(tools::Helper::ytdlp))
      GTEST_SKIP() << "needs nginx, ffmpeg and yt-dlp (scripts/setup)";
    runtime_ = std::shared_ptr<Runtime>(Runtime::create().value().release());
    engine_ = download::EngineContext::create(*runtime_).value();
  }
  void TearDown() override {
    app_.reset();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    VideoWindows::TearDown();
  }

  bool look_up(const std::string& address) {
    auto& dialog = *app_->video_window;
    dialog.address = address;
    return videodlg::start_look_up(dialog, runtime_,
                                   download::with_context(settings::current_net_config(), engine_), {});
  }

  static inline tov::test::MediaSite* site_ = nullptr;
  std::shared_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

TEST_F(VideoWindowLookUp, AVideoFillsTheWindowAndAListMovesToTheListView) {
  run_command(*app_, command::VideoPage{});
  ASSERT_TRUE(app_->video_window);
  auto& dialog = *app_->video_window;
  ASSERT_TRUE(step_until([&] { return dialog.helpers.read; }));
  ASSERT_TRUE(dialog.helpers.ytdlp) << "Debian's yt-dlp is found";

  ASSERT_TRUE(look_up(site_->url("/page.html")))
      << "address " << dialog.address << ", look-up running " << (dialog.lookup_slot != nullptr)
      << ", install " << static_cast<int>(dialog.install_kind) << ", yt-dlp "
      << dialog.helpers.ytdlp.has_value();
  ASSERT_TRUE(step_until([&] { return !dialog.lookup_slot; }, 120s));
  ASSERT_TRUE(dialog.info) << dialog.error_text.value_or("");
  EXPECT_FALSE(dialog.choices.empty());
  EXPECT_FALSE(app_->video_list);

  ASSERT_TRUE(look_up(site_->url("/list.html")));
  ASSERT_TRUE(step_until([&] { return app_->video_list.has_value(); }, 120s))
      << dialog.error_text.value_or("");
  auto& list = *app_->video_list;
  EXPECT_EQ(list.address, site_->url("/list.html"));
  EXPECT_EQ(list.container, "mp4");
  ASSERT_TRUE(step_until([&] { return !list.run && list.entries.size() == 2; }, 120s))
      << list.entries.size() << " entries listed";
  EXPECT_EQ(list.chosen_count, 2u);

  app_->video_window.reset();
  app_logic_step(*app_);
  EXPECT_FALSE(app_->video_list) << "the list view goes with its window";
}

// yt-dlp's latest-release feed on nginx, its checksum list signed by a key
// of the test's own.
class YtdlpUpdateCheck : public VideoWindows {
protected:
  void SetUp() override {
    VideoWindows::SetUp();
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    gpg_ = std::make_unique<tools::test::GpgHome>();
    signer_ = gpg_->make_key("Release Signer <release@example.com>", "ed25519");
    write_file(dir_ / "release-key.asc", gpg_->public_key(signer_));
    key_.emplace("TOV_TOOLS_FAKE_KEY", (dir_ / "release-key.asc").string());
    base_.emplace("TOV_TOOLS_FAKE_BASE", fmt::format("http://127.0.0.1:{}/", nginx_.port()));
    if (!tools::release_source(tools::Helper::ytdlp).feed.starts_with("http://127.0.0.1:"))
      GTEST_SKIP() << "built without TOV_TOOLS_FAKES: the release feeds cannot be pointed at a local server";
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
  }
  void TearDown() override {
    app_.reset();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    key_.reset();
    base_.reset();
    gpg_.reset();
    VideoWindows::TearDown();
  }

  void publish(const std::string& tag, const std::string& program) {
    const fs::path www = nginx_.root();
    const fs::path files = www / "dl" / tag;
    fs::create_directories(files);
    write_file(files / "yt-dlp_linux", program);
    const std::string list =
        fmt::format("{}  yt-dlp_linux\n{}  yt-dlp-{}.tar.gz\n",
                    ascii::encode_hex(tools::sha256_bytes(program)), std::string(64, '0'), tag);
    write_file(files / "SHA2-256SUMS", list);
    write_file(files / "SHA2-256SUMS.sig", gpg_->sign(signer_, list, false));
    const std::string at = fmt::format("http://127.0.0.1:{}/dl/{}/", nginx_.port(), tag);
    fs::create_directories(www / "repos/yt-dlp/yt-dlp/releases");
    write_file(www / "repos/yt-dlp/yt-dlp/releases/latest", fmt::format(R"({{"tag_name": "{0}", "assets": [
                 {{"name": "yt-dlp_linux", "browser_download_url": "{1}yt-dlp_linux"}},
                 {{"name": "SHA2-256SUMS", "browser_download_url": "{1}SHA2-256SUMS"}},
                 {{"name": "SHA2-256SUMS.sig", "browser_download_url": "{1}SHA2-256SUMS.sig"}}]}})",
                                                                        tag, at));
  }
  std::optional<std::string> managed_version() const {
    auto record = tools::read_current_record(dir_ / "data" / "tools", tools::Helper::ytdlp);
    return record ? std::optional(record->version) : std::nullopt;
  }

  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    })"};
  std::unique_ptr<tools::test::GpgHome> gpg_;
  std::string signer_;
  std::optional<EnvGuard> key_, base_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

TEST_F(YtdlpUpdateCheck, OpeningTheWindowUpdatesTheManagedCopyOncePerRun) {
  // NOTE: the check is once per process, so this one case walks the whole
  // story: nothing to update, then the update, then no second check.
  app_->engine = engine_;
  const auto settings = [&] { return download::with_context(tools::engine_client_config(), engine_); };
  publish("2024.07.25", "#!/bin/sh\necho 2024.07.25\n");
  EXPECT_FALSE(helpers::check_ytdlp_update_once(*runtime_, settings()))
      << "without the managed copy there is nothing to update";

  auto first = runtime_->block_on(tools::install_ytdlp(dir_ / "data" / "tools", settings()));
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(managed_version(), "2024.07.25");

  publish("2024.08.06", "#!/bin/sh\necho 2024.08.06\n");
  run_command(*app_, command::VideoPage{});
  ASSERT_TRUE(app_->video_window);
  ASSERT_TRUE(tov::test::wait_until([&] { return managed_version() == "2024.08.06"; }, 60s))
      << "the window's opening updated yt-dlp in the background";
  auto record = tools::read_current_record(dir_ / "data" / "tools", tools::Helper::ytdlp);
  ASSERT_TRUE(record);
  EXPECT_EQ(read_file(record->exe), "#!/bin/sh\necho 2024.08.06\n");

  publish("2024.09.01", "#!/bin/sh\necho 2024.09.01\n");
  app_->video_window.reset();
  run_command(*app_, command::VideoPage{});
  EXPECT_FALSE(helpers::check_ytdlp_update_once(*runtime_, settings())) << "one check per run";
}

} // namespace
} // namespace tov::app
