// The video, list and gallery windows' states as the application makes
// them: the first state, the sample data the show requests put into them,
// the answers their workers leave (the helpers read off the UI thread), and
// the once-per-run yt-dlp update check against a local release feed signed
// by a key GnuPG made for the test.

#include "app/core/video/video_windows.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/app/commands.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/app/ui_command.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/requests/show_window.hpp"
#include "app/core/video/helpers.hpp"
#include "app/dialogs/video/model.hpp"
#include "app/settings/net_config.hpp"
#include "app_support.hpp"
#include "base/ascii.hpp"
#include "engine/download/engine_context.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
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
  std::optional<EnvGuard> data_;
  std::unique_ptr<App> app_;
};

// What the desktop's clipboard holds for the test.
std::optional<std::string> g_clipboard;

TEST_F(VideoWindows, TheFirstStateHasTheVideoFolderTheClipboardAndTheSavedSubtitles) {
  app_->settings.video_subs = model::Subs{{"de"}, true, true};
  const ClipboardHooks before = set_clipboard_hooks({[] { return g_clipboard; }, nullptr});
  // What the clipboard watch saw last is not what the clipboard holds now.
  app_->clipboard.last = std::optional<std::string>("https://127.0.0.1/watch?v=old");
  g_clipboard.reset();
  EXPECT_EQ(first_video_window(*app_).address, "");
  g_clipboard = "  https://127.0.0.1/watch?v=1 \n";
  videodlg::VideoDialog blank = first_video_window(*app_);
  set_clipboard_hooks(before);
  EXPECT_EQ(blank.folder, (dir_ / "downloads" / "Video").string());
  EXPECT_EQ(blank.address, "https://127.0.0.1/watch?v=1");
  EXPECT_EQ(blank.subtitle_prefs.langs, std::vector<std::string>{"de"});
  EXPECT_TRUE(blank.subtitle_prefs.automatic);
  EXPECT_TRUE(blank.embed_subtitles);
  EXPECT_FALSE(blank.auto_look_up);

  ipc::Envelope request;
  request.video_page = "https://127.0.0.1/page.html";
  request.video_title = "From the browser";
  videodlg::VideoDialog for_page = first_video_window(*app_, &request);
  EXPECT_EQ(for_page.address, "https://127.0.0.1/page.html");
  EXPECT_EQ(for_page.request.video_title, "From the browser");
  EXPECT_TRUE(for_page.auto_look_up) << "a browser's page is looked up by itself";
  EXPECT_TRUE(for_page.embed_subtitles);
}

TEST_F(VideoWindows, ShowRequestsPutTheirSamplesIntoTheWindow) {
  struct Case {
    const char* name;
    const char* detail;
    bool known;
    bool looked_up = false;              // the window shows a sample video
    bool list = false;                   // the window shows the sample list
    std::optional<std::string> chosen{}; // the start of the chosen quality's label
    bool offers_helpers = false;         // the helpers read, and none found: the window offers them
  } cases[] = {
      {"video-subs", "", true, true},
      {"video-subs", "360", true, true, false, "360p"},
      {"video-adaptive", "", true, true},
      {"video-helpers", "", true, false, false, std::nullopt, true},
      {"video-playlist", "", true, false, true},
      {"video-page", "", false},
      {"gallery", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{}:{}", c.name, c.detail));
    videodlg::VideoDialog dialog = first_video_window(*app_);
    std::optional<playlistdlg::PlaylistView> list;
    EXPECT_EQ(show_video_sample(dialog, list, ShowRequest{c.name, c.detail}), c.known);
    EXPECT_EQ(dialog.info.has_value(), c.looked_up);
    EXPECT_EQ(list.has_value(), c.list);
    if (c.looked_up || c.list) {
      EXPECT_TRUE(download_possible(dialog, list)) << "a sample counts as looked up";
    }
    if (c.chosen) {
      ASSERT_LT(dialog.choice_index, dialog.choices.size());
      EXPECT_TRUE(dialog.choices[dialog.choice_index].label.starts_with(*c.chosen))
          << dialog.choices[dialog.choice_index].label;
    }
    EXPECT_EQ(dialog.helpers.read && dialogs::video::helper_offer(dialog).has_value(), c.offers_helpers);
  }
  const gallerydlg::GalleryDialog gallery = sample_gallery_window(*app_);
  EXPECT_EQ(gallery.folder, (dir_ / "downloads").string());
  EXPECT_TRUE(gallery.address.starts_with("https://commons.wikimedia.org/wiki/Category:"));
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

  videodlg::VideoDialog dialog = first_video_window(*app_);
  std::optional<playlistdlg::PlaylistView> list;
  ASSERT_TRUE(show_video_sample(dialog, list, ShowRequest{"video-adaptive", ""}));
  const auto choices_without_ffmpeg = dialog.choices.size();
  const auto frame = [&] { (void)take_video_answers(*app_, dialog, list); };
  frame();
  EXPECT_TRUE(dialog.helpers_slot) << "the read runs";
  EXPECT_FALSE(dialog.helpers.read);
  for (int i = 0; i < 3; ++i)
    frame();
  EXPECT_FALSE(dialog.helpers.read) << "still waiting for the program, and no frame waited with it";
  write_file(gate, "");
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        frame();
        return dialog.helpers.read;
      },
      60s));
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
  frame();
  EXPECT_EQ(dialog.install_kind, videodlg::InstallKind::none);
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        frame();
        return dialog.helpers.read;
      },
      60s));
  ASSERT_TRUE(dialog.helpers.ffmpeg);
  EXPECT_GT(dialog.choices.size(), choices_without_ffmpeg) << "merged qualities are offered now";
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
    // Each case is a run of its own: the check is once per process.
    helpers::detail::forget_update_check();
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
  (void)first_video_window(*app_);
  ASSERT_TRUE(tov::test::wait_until([&] { return managed_version() == "2024.08.06"; }, 60s))
      << "the window's opening updated yt-dlp in the background";
  auto record = tools::read_current_record(dir_ / "data" / "tools", tools::Helper::ytdlp);
  ASSERT_TRUE(record);
  EXPECT_EQ(read_file(record->exe), "#!/bin/sh\necho 2024.08.06\n");

  publish("2024.09.01", "#!/bin/sh\necho 2024.09.01\n");
  (void)first_video_window(*app_);
  EXPECT_FALSE(helpers::check_ytdlp_update_once(*runtime_, settings())) << "one check per run";
}

// The error output of the process for a test's scope, into a file.
class StderrToFile {
public:
  explicit StderrToFile(const fs::path& file)
      : file_(file), saved_(::dup(STDERR_FILENO)),
        into_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
    std::fflush(stderr);
    if (saved_ >= 0 && into_ >= 0)
      ::dup2(into_, STDERR_FILENO);
  }
  ~StderrToFile() {
    std::fflush(stderr);
    if (saved_ >= 0)
      ::dup2(saved_, STDERR_FILENO);
    for (int fd : {saved_, into_})
      if (fd >= 0)
        ::close(fd);
  }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;
  bool ok() const { return saved_ >= 0 && into_ >= 0; }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::ifstream in(file_);
    for (std::string line; std::getline(in, line);)
      out.push_back(line);
    return out;
  }

private:
  fs::path file_;
  int saved_;
  int into_;
};

// A failed check leaves the managed copy as it was and tells a user who
// started the program from a terminal why, in one line of the error output.
TEST_F(YtdlpUpdateCheck, AFailedCheckKeepsTheCopyAndSaysWhyOnTheErrorOutput) {
  const auto settings = [&] { return download::with_context(tools::engine_client_config(), engine_); };
  publish("2024.07.25", "#!/bin/sh\necho 2024.07.25\n");
  auto first = runtime_->block_on(tools::install_ytdlp(dir_ / "data" / "tools", settings()));
  ASSERT_TRUE(first && *first);

  // A newer release whose checksum list another key signed.
  publish("2024.08.06", "#!/bin/sh\necho 2024.08.06\n");
  const std::string other = gpg_->make_key("Someone Else <else@example.com>", "ed25519");
  const fs::path list = nginx_.root() / "dl" / "2024.08.06" / "SHA2-256SUMS";
  write_file(fs::path(list) += ".sig", gpg_->sign(other, read_file(list), false));

  const std::string expected = "yt-dlp update check: the release's checksum list is not signed by its "
                               "publisher's key";
  helpers::detail::forget_update_check();
  StderrToFile captured(dir_ / "stderr.txt");
  ASSERT_TRUE(captured.ok());
  ASSERT_TRUE(helpers::check_ytdlp_update_once(*runtime_, settings()));
  EXPECT_TRUE(tov::test::wait_until([&] { return std::ranges::count(captured.lines(), expected) == 1; }, 60s))
      << testing::PrintToString(captured.lines());
  EXPECT_EQ(managed_version(), "2024.07.25");
}

} // namespace
} // namespace tov::app
