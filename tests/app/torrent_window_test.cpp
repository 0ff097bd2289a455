// The open-torrent window through the application object: a request opens
// it (others wait their turn), its look-up describes the torrent from a real
// seeder on 127.0.0.1, the tree's checks choose the files, and the
// confirmation asks about a missing folder and files already there before
// the download is added. A caught .torrent address is fetched with its own
// request's headers, any other with the program's network settings.

#include <filesystem>

#include <gtest/gtest.h>

#include "app/core/app/commands.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/torrents/torrent_window.hpp"
#include "app/settings/net_config.hpp"
#include "served_app_support.hpp"
#include "support/proxy_servers.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

namespace tov::app {
namespace {

// The session the tests' torrents go to: on 127.0.0.1 only, with DHT, local
// discovery and UPnP off.
void use_loopback_session(torrents::TorrentContext& context) {
  context.loopback = true;
  torrent::SessionConfig config;
  config.folder = context.folder;
  config.loopback = true;
  config.dht = config.lsd = config.upnp = false;
  context.wanted->config = config;
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using torrentdlg::Answer;
using torrentdlg::Outcome;

class TorrentWindow : public test::ServedAppTest {
protected:
  void SetUp() override {
    test::ServedAppTest::SetUp();
    fs::create_directories(dir_ / "seed" / "album" / "cd1");
    tov::test::write_file(dir_ / "seed" / "album" / "cd1" / "01.flac", tov::test::random_bytes(400000, 2));
    tov::test::write_file(dir_ / "seed" / "album" / "notes.txt", "liner notes");
    auto made = torrent::make_torrent(dir_ / "seed" / "album");
    ASSERT_TRUE(made) << made.error().message();
    bytes_ = made->first;
    hash_ = made->second;
    tov::test::write_file(dir_ / "album.torrent", bytes_);
  }

  std::unique_ptr<App> make_torrent_app() {
    auto app = make_running();
    torrents::TorrentContext* context = torrent_context(*app);
    EXPECT_TRUE(context);
    if (context)
      use_loopback_session(*context);
    return app;
  }

  // Frames of the window, its body answering nothing, until its look-up
  // answered.
  static bool looked_up(App& app) {
    return tov::test::wait_until(
        [&] {
          torrent_window_before(app);
          return app.torrent_dialog && !app.torrent_dialog->looking_up();
        },
        60s);
  }

  static std::size_t file_named(const torrentdlg::TorrentDialog& dialog, std::string_view path) {
    const auto& files = dialog.description->files;
    for (std::size_t i = 0; i < files.size(); ++i)
      if (files[i].path == path)
        return i;
    ADD_FAILURE() << "no file " << path;
    return 0;
  }

  std::string bytes_;
  std::string hash_;
};

TEST_F(TorrentWindow, AMagnetLinkIsLookedUpAndItsChosenFilesAddedAfterTheQuestions) {
  tov::test::Seeder seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  auto app = make_torrent_app();
  const std::string magnet = "magnet:?xt=urn:btih:" + hash_ + "&dn=album&x.pe=" + seeder.peer();
  add_magnet_or_torrent(*app, "  " + magnet);
  ASSERT_TRUE(app->torrent_dialog);
  EXPECT_TRUE(app->torrent_dialog->looking_up());
  EXPECT_EQ(app->torrent_dialog->folder, app->downloads_dir.string()) << "the General category's folder";
  // A second request while the window is open waits for it.
  add_magnet_or_torrent(*app, (dir_ / "album.torrent").string());
  EXPECT_EQ(app->torrent_requests.size(), 1u);

  ASSERT_TRUE(looked_up(*app));
  torrentdlg::TorrentDialog& dialog = *app->torrent_dialog;
  ASSERT_TRUE(dialog.description) << dialog.error.value_or("");
  EXPECT_TRUE(dialog.is_magnet);
  EXPECT_EQ(dialog.folder, (app->downloads_dir / "Torrents").string()) << "an untouched folder follows";
  const std::vector<std::size_t> rows = torrentdlg::visible_rows(dialog.tree);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(dialog.tree.nodes[rows[1]].name, "cd1") << "folders first";
  EXPECT_EQ(dialog.tree.nodes[rows[2]].name, "01.flac");
  EXPECT_EQ(dialog.tree.nodes[rows[0]].size, 400000u + 11u);

  // Unchecking the folder leaves the notes; the root is then partly checked.
  torrentdlg::toggle_check(dialog, rows[1]);
  EXPECT_EQ(torrentdlg::node_check_state(dialog.tree.nodes[rows[0]].files, dialog.selection),
            torrentdlg::CheckState::some);
  const std::size_t notes = file_named(dialog, "notes.txt");

  // The Torrents folder does not exist yet: no keeps the window as it was.
  ASSERT_FALSE(fs::exists(app->downloads_dir / "Torrents"));
  torrent_window_after(*app, Outcome::confirmed, Answer::none);
  ASSERT_TRUE(app->torrent_dialog && app->torrent_dialog->folder_question);
  EXPECT_EQ(*app->torrent_dialog->folder_question, app->downloads_dir / "Torrents");
  torrent_window_after(*app, Outcome::stay, Answer::none);
  EXPECT_TRUE(app->torrent_dialog->folder_question) << "no answer yet";
  torrent_window_after(*app, Outcome::stay, Answer::no);
  ASSERT_TRUE(app->torrent_dialog);
  EXPECT_FALSE(app->torrent_dialog->folder_question);
  EXPECT_TRUE(app->items.empty());

  // Yes creates it; with none of its files there the torrent is added.
  torrent_window_after(*app, Outcome::confirmed, Answer::none);
  torrent_window_after(*app, Outcome::stay, Answer::yes);
  EXPECT_TRUE(fs::is_directory(app->downloads_dir / "Torrents"));
  ASSERT_EQ(app->items.size(), 1u);
  const model::Item& item = app->items.front();
  ASSERT_TRUE(item.torrent);
  EXPECT_EQ(item.torrent->hash, hash_);
  EXPECT_EQ(item.torrent->files, std::vector<std::uint64_t>{notes});
  EXPECT_EQ(item.size, 11u);
  EXPECT_EQ(item.log.front().text, "Added from a magnet link");

  // The waiting request has the window now: the same torrent, now listed.
  ASSERT_TRUE(app->torrent_dialog);
  EXPECT_TRUE(app->torrent_requests.empty());
  ASSERT_TRUE(looked_up(*app));
  EXPECT_EQ(app->torrent_dialog->error, "This torrent is already in the download list");
  app_teardown(std::move(app));
}

TEST_F(TorrentWindow, FilesAlreadyThereAreAskedAboutAndTheWaitingRequestOpensNext) {
  auto app = make_torrent_app();
  add_magnet_or_torrent(*app, "\"" + (dir_ / "album.torrent").string() + "\"");
  add_magnet_or_torrent(*app, std::string("magnet:?xt=urn:btih:") + std::string(40, 'a'));
  ASSERT_TRUE(looked_up(*app));
  ASSERT_TRUE(app->torrent_dialog->description) << app->torrent_dialog->error.value_or("");
  EXPECT_FALSE(app->torrent_dialog->is_magnet);
  const fs::path there = app->downloads_dir / "Torrents" / "album" / "notes.txt";
  fs::create_directories(there.parent_path());
  tov::test::write_file(there, "liner notes");

  torrent_window_after(*app, Outcome::confirmed, Answer::none);
  ASSERT_TRUE(app->torrent_dialog && app->torrent_dialog->existing_question);
  EXPECT_EQ(*app->torrent_dialog->existing_question, std::vector<fs::path>{there});
  torrent_window_after(*app, Outcome::stay, Answer::no);
  ASSERT_TRUE(app->torrent_dialog) << "no goes back to choose another folder";
  EXPECT_TRUE(app->items.empty());
  torrent_window_after(*app, Outcome::confirmed, Answer::none);
  torrent_window_after(*app, Outcome::stay, Answer::yes);
  ASSERT_EQ(app->items.size(), 1u);
  EXPECT_FALSE(app->items.front().torrent->files) << "every file: no list";

  // The waiting magnet link has its own window now; Escape closes it.
  ASSERT_TRUE(app->torrent_dialog);
  EXPECT_TRUE(app->torrent_dialog->is_magnet);
  EXPECT_TRUE(app->torrent_requests.empty());
  torrentdlg::stop_lookup(*app->torrent_dialog);
  EXPECT_FALSE(app->torrent_dialog->error) << "a stopped look-up says nothing";
  torrent_window_after(*app, Outcome::cancelled, Answer::none);
  EXPECT_FALSE(app->torrent_dialog);
  EXPECT_EQ(app->items.size(), 1u);
  app_teardown(std::move(app));
}

std::optional<std::string> g_clipboard;

// The commands: "Add magnet link" reads a magnet link off the clipboard (and
// nothing else), "Torrent settings" makes the window's form once.
TEST(TorrentCommands, AddMagnetTakesAMagnetFromTheClipboardAndTheSettingsFormIsMadeOnce) {
  tov::test::TempDir dir;
  AppStart start;
  start.list_path = dir.path() / "data" / "list.json";
  auto app = app_new(std::move(start));
  const auto before = winui::set_clipboard_hooks({[] { return g_clipboard; }, nullptr});
  const std::string magnet = "MAGNET:?xt=urn:btih:" + std::string(40, 'a');
  g_clipboard = "  " + magnet + " \n";
  run_command(*app, command::AddMagnet{});
  ASSERT_TRUE(app->torrent_dialog);
  EXPECT_EQ(app->torrent_dialog->text, magnet);
  torrent_window_after(*app, Outcome::cancelled, Answer::none);
  g_clipboard = "just words";
  run_command(*app, command::AddMagnet{});
  ASSERT_TRUE(app->torrent_dialog);
  EXPECT_EQ(app->torrent_dialog->text, "");
  EXPECT_FALSE(app->torrent_dialog->looking_up());
  EXPECT_FALSE(app->torrent_dialog->error);
  winui::set_clipboard_hooks(before);

  app->settings.torrent_port = 6881;
  run_command(*app, command::TorrentSettings{});
  ASSERT_TRUE(app->torrent_settings);
  EXPECT_EQ(app->torrent_settings->port_text, "6881");
  app->settings.torrent_port = 7000;
  run_command(*app, command::TorrentSettings{});
  EXPECT_EQ(app->torrent_settings->port_text, "6881") << "an open window keeps its form";
  app_teardown(std::move(app));
}

// nginx answers the .torrent only to a request with the browser's cookie.
class CaughtTorrent : public test::AppTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    fs::create_directories(dir_ / "seed");
    tov::test::write_file(dir_ / "seed" / "one.bin", tov::test::random_bytes(1000, 4));
    auto made = torrent::make_torrent(dir_ / "seed" / "one.bin");
    ASSERT_TRUE(made);
    std::ofstream(nginx_.root() / "one.torrent", std::ios::binary) << made->first;
  }
  void TearDown() override {
    engine_.reset();
    runtime_->stop();
    AppTest::TearDown();
  }

  std::unique_ptr<App> make_app() {
    auto app = make();
    app->engine = engine_;
    use_loopback_session(*torrent_context(*app));
    return app;
  }

  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }

  // The look-up's outcome: the torrent's name, or the error.
  std::string look_up(App& app, std::string text, std::optional<torrents::TorrentSource> source) {
    add_magnet_or_torrent(app, std::move(text), std::move(source));
    EXPECT_TRUE(tov::test::wait_until(
        [&] {
          torrent_window_before(app);
          return app.torrent_dialog && !app.torrent_dialog->looking_up();
        },
        60s));
    std::string got = !app.torrent_dialog               ? "no window"
                      : app.torrent_dialog->description ? app.torrent_dialog->description->name
                                                        : app.torrent_dialog->error.value_or("nothing");
    torrent_window_after(app, Outcome::cancelled, Answer::none);
    return got;
  }

  tov::test::Nginx nginx_{dir_ / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      location / {
        if ($http_cookie != "session=browser") { return 403; }
      }
    })"};
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

TEST_F(CaughtTorrent, TheCaughtAddressIsFetchedWithItsRequestAndNoOtherIs) {
  auto app = make_app();
  const url::Url address = *url::Url::parse(url("/one.torrent"));
  const torrents::TorrentSource caught{
      address, settings::current_net_config(), {{"Cookie", "session=browser"}}};
  EXPECT_EQ(look_up(*app, address.serialize(), caught), "one.bin");
  EXPECT_NE(look_up(*app, address.serialize(), std::nullopt), "one.bin") << "without the request's cookie";
  torrents::TorrentSource elsewhere = caught;
  elsewhere.address = *url::Url::parse(url("/other.torrent"));
  EXPECT_NE(look_up(*app, address.serialize(), elsewhere), "one.bin") << "prepared for another address";
  app_teardown(std::move(app));
}

TEST_F(CaughtTorrent, AnyOtherAddressGoesThroughTheProgramsProxy) {
  tov::test::Tinyproxy proxy(dir_ / "tinyproxy");
  ASSERT_TRUE(proxy.start());
  settings::publish_proxy(
      proxy::Manual{fmt::format("http://127.0.0.1:{}", proxy.port()), std::nullopt, true, true});
  auto app = make_app();
  (void)look_up(*app, url("/one.torrent"), std::nullopt);
  settings::publish_proxy(proxy::System{});
  EXPECT_NE(proxy.log().find("/one.torrent"), std::string::npos) << proxy.log();
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
