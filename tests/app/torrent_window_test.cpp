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
#include "app/core/torrents/torrent_requests.hpp"
#include "app/dialogs/add_torrent/add_torrent.hpp"
#include "app/settings/net_config.hpp"
#include "loopback_session.hpp"
#include "served_app_support.hpp"
#include "support/proxy_servers.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

namespace tov::app {
namespace {

using test::use_loopback_session;

// The window layer's frame for the open-torrent window: the torrent
// requests join the window's line, then the next one opens.
void open_next_torrent(App& app, dialogs::DialogStates& states) {
  for (WindowRequest& request : app.window_requests.take())
    if (auto* torrent = std::get_if<::tov::app::TorrentWindow>(&request))
      dialogs::wait_for_torrent_window(states, std::move(torrent->request));
  dialogs::open_waiting_torrent(app, states);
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
    app->window_requests.set_window(true);
    torrents::TorrentContext* context = torrent_context(*app);
    EXPECT_TRUE(context);
    if (context)
      use_loopback_session(*context);
    return app;
  }

  // Frames of the window, its body answering nothing, until its look-up
  // answered.
  bool looked_up(App& app) {
    return tov::test::wait_until(
        [&] {
          open_waiting(app);
          dialogs::add_torrent_before(app, states_);
          return dialog() && !dialog()->looking_up();
        },
        60s);
  }
  // The window layer's frame: the torrent requests join the window's line
  // (the other requests are kept for the test), then the next one opens.
  void open_waiting(App& app) {
    for (WindowRequest& request : app.window_requests.take())
      if (auto* torrent = std::get_if<::tov::app::TorrentWindow>(&request))
        dialogs::wait_for_torrent_window(states_, std::move(torrent->request));
      else
        others_.push_back(std::move(request));
    dialogs::open_waiting_torrent(app, states_);
  }
  // The requests waiting in the window's line.
  std::size_t in_line() {
    const auto* line = states_.find<dialogs::TorrentWaiting>(dialogs::k_add_torrent_waiting);
    return line ? line->requests.size() : 0;
  }
  torrentdlg::TorrentDialog* dialog() {
    return states_.find<torrentdlg::TorrentDialog>(dialogs::k_add_torrent_name);
  }
  void after(App& app, Outcome outcome, Answer answer) {
    dialogs::add_torrent_after(app, states_, outcome, answer);
  }
  // The window's state holds the engine's context: it goes before the App.
  void close_app(std::unique_ptr<App> app) {
    states_.close(dialogs::k_add_torrent_name);
    app_teardown(std::move(app));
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
  dialogs::DialogStates states_;
  std::vector<WindowRequest> others_;
};

TEST_F(TorrentWindow, AMagnetLinkIsLookedUpAndItsChosenFilesAddedAfterTheQuestions) {
  tov::test::Seeder seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  auto app = make_torrent_app();
  const std::string magnet = "magnet:?xt=urn:btih:" + hash_ + "&dn=album&x.pe=" + seeder.peer();
  add_magnet_or_torrent(*app, "  " + magnet);
  open_waiting(*app);
  ASSERT_TRUE(dialog());
  EXPECT_TRUE(dialog()->looking_up());
  EXPECT_EQ(dialog()->folder, app->downloads_dir.string()) << "the General category's folder";
  // A second request while the window is open waits for it.
  add_magnet_or_torrent(*app, (dir_ / "album.torrent").string());
  open_waiting(*app);
  EXPECT_EQ(in_line(), 1u);

  ASSERT_TRUE(looked_up(*app));
  torrentdlg::TorrentDialog& dialog = *this->dialog();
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
  after(*app, Outcome::confirmed, Answer::none);
  ASSERT_TRUE(this->dialog() && this->dialog()->folder_question);
  EXPECT_EQ(this->dialog()->folder_question->path, app->downloads_dir / "Torrents");
  after(*app, Outcome::stay, Answer::none);
  EXPECT_TRUE(this->dialog()->folder_question) << "no answer yet";
  after(*app, Outcome::stay, Answer::no);
  ASSERT_TRUE(this->dialog());
  EXPECT_FALSE(this->dialog()->folder_question);
  EXPECT_TRUE(app->items.empty());

  // Yes creates it; with none of its files there the torrent is added.
  after(*app, Outcome::confirmed, Answer::none);
  after(*app, Outcome::stay, Answer::yes);
  EXPECT_TRUE(fs::is_directory(app->downloads_dir / "Torrents"));
  ASSERT_EQ(app->items.size(), 1u);
  const model::Item& item = app->items.front();
  ASSERT_TRUE(item.torrent);
  EXPECT_EQ(item.torrent->hash, hash_);
  EXPECT_EQ(item.torrent->files, std::vector<std::uint64_t>{notes});
  EXPECT_EQ(item.size, 11u);
  EXPECT_EQ(item.log.front().text, "Added from a magnet link");
  // Download Now started it with its progress window.
  open_waiting(*app);
  std::vector<std::uint64_t> progress;
  for (const WindowRequest& request : others_)
    if (const auto* asked = std::get_if<ProgressWindow>(&request))
      progress.push_back(asked->id);
  EXPECT_EQ(progress, std::vector<std::uint64_t>{item.id});

  // The waiting request has the window now: the same torrent, now listed.
  ASSERT_TRUE(this->dialog());
  EXPECT_EQ(in_line(), 0u);
  ASSERT_TRUE(looked_up(*app));
  EXPECT_EQ(this->dialog()->error, "This torrent is already in the download list");
  close_app(std::move(app));
}

TEST_F(TorrentWindow, FilesAlreadyThereAreAskedAboutAndTheWaitingRequestOpensNext) {
  auto app = make_torrent_app();
  add_magnet_or_torrent(*app, "\"" + (dir_ / "album.torrent").string() + "\"");
  add_magnet_or_torrent(*app, std::string("magnet:?xt=urn:btih:") + std::string(40, 'a'));
  ASSERT_TRUE(looked_up(*app));
  ASSERT_TRUE(dialog()->description) << dialog()->error.value_or("");
  EXPECT_FALSE(dialog()->is_magnet);
  const fs::path there = app->downloads_dir / "Torrents" / "album" / "notes.txt";
  fs::create_directories(there.parent_path());
  tov::test::write_file(there, "liner notes");

  after(*app, Outcome::confirmed, Answer::none);
  ASSERT_TRUE(dialog() && dialog()->existing_question);
  EXPECT_EQ(*dialog()->existing_question, std::vector<fs::path>{there});
  after(*app, Outcome::stay, Answer::no);
  ASSERT_TRUE(dialog()) << "no goes back to choose another folder";
  EXPECT_TRUE(app->items.empty());
  after(*app, Outcome::confirmed, Answer::none);
  after(*app, Outcome::stay, Answer::yes);
  ASSERT_EQ(app->items.size(), 1u);
  EXPECT_FALSE(app->items.front().torrent->files) << "every file: no list";

  // The waiting magnet link has its own window now; Escape closes it.
  open_waiting(*app);
  ASSERT_TRUE(dialog());
  EXPECT_TRUE(dialog()->is_magnet);
  EXPECT_EQ(in_line(), 0u);
  torrentdlg::stop_lookup(*dialog());
  EXPECT_FALSE(dialog()->error) << "a stopped look-up says nothing";
  after(*app, Outcome::cancelled, Answer::none);
  EXPECT_FALSE(dialog());
  EXPECT_EQ(app->items.size(), 1u);
  close_app(std::move(app));
}

// However long nothing else used it, the torrent session stays while the
// window is open (a magnet link's look-up waits on it for minutes), and goes
// once the window has closed and a minute passed.
TEST_F(TorrentWindow, TheSessionStaysWhileTheWindowIsOpen) {
  auto app = make_torrent_app();
  add_magnet_or_torrent(*app, (dir_ / "album.torrent").string());
  ASSERT_TRUE(looked_up(*app));
  ASSERT_TRUE(dialog()->description) << dialog()->error.value_or("");
  const torrents::TorrentContext& context = *torrent_context(*app);
  ASSERT_TRUE(torrents::live_handle(context));
  const auto a_minute_ago = std::chrono::steady_clock::now() - 61s;
  app->torrent_side.idle_since = a_minute_ago;
  app_logic_step(*app);
  EXPECT_TRUE(torrents::live_handle(context)) << "the window uses it";

  after(*app, Outcome::cancelled, Answer::none);
  dialogs::add_torrent_before(*app, states_);
  app_logic_step(*app);
  EXPECT_TRUE(torrents::live_handle(context)) << "idle only from now";
  app->torrent_side.idle_since = a_minute_ago;
  app_logic_step(*app);
  EXPECT_FALSE(torrents::live_handle(context)) << "a minute idle with the window closed";
  close_app(std::move(app));
}

std::optional<std::string> g_clipboard;

// The commands: "Add magnet link" reads a magnet link off the clipboard (and
// nothing else), "Torrent settings" makes the window's form once.
TEST(TorrentCommands, AddMagnetTakesAMagnetFromTheClipboard) {
  tov::test::TempDir dir;
  AppStart start;
  start.list_path = dir.path() / "data" / "list.json";
  auto app = app_new(std::move(start)).value();
  app->window_requests.set_window(true);
  dialogs::DialogStates states;
  const auto before = app::set_clipboard_hooks({[] { return g_clipboard; }, nullptr});
  const std::string magnet = "MAGNET:?xt=urn:btih:" + std::string(40, 'a');
  g_clipboard = "  " + magnet + " \n";
  run_command(*app, command::AddMagnet{});
  open_next_torrent(*app, states);
  auto* dialog = states.find<torrentdlg::TorrentDialog>(dialogs::k_add_torrent_name);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->text, magnet);
  dialogs::add_torrent_after(*app, states, Outcome::cancelled, Answer::none);
  g_clipboard = "just words";
  run_command(*app, command::AddMagnet{});
  open_next_torrent(*app, states);
  dialog = states.find<torrentdlg::TorrentDialog>(dialogs::k_add_torrent_name);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->text, "");
  EXPECT_FALSE(dialog->looking_up());
  EXPECT_FALSE(dialog->error);
  app::set_clipboard_hooks(before);
  states.close(dialogs::k_add_torrent_name);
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
    app->window_requests.set_window(true);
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
    dialogs::DialogStates states;
    const auto dialog = [&] { return states.find<torrentdlg::TorrentDialog>(dialogs::k_add_torrent_name); };
    EXPECT_TRUE(tov::test::wait_until(
        [&] {
          open_next_torrent(app, states);
          dialogs::add_torrent_before(app, states);
          return dialog() && !dialog()->looking_up();
        },
        60s));
    std::string got = !dialog()               ? "no window"
                      : dialog()->description ? dialog()->description->name
                                              : dialog()->error.value_or("nothing");
    dialogs::add_torrent_after(app, states, Outcome::cancelled, Answer::none);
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
