// Torrents through the application object: a magnet link or .torrent added
// the way every add arrives becomes a download of the list that the app's one
// BitTorrent session fetches from a real second session (seeder.py on
// 127.0.0.1, DHT, LSD, UPnP and NAT-PMP off); pause, resume and removal go
// through the list's commands.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "app/core/actions/add.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/torrents/torrent_fetch.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/torrents/torrent_sharing.hpp"
#include "app/model/item_log.hpp"
#include "app/settings/net_config.hpp"
#include "app/store/load.hpp"
#include "ipc/envelope.hpp"
#include "served_app_support.hpp"
#include "support/proxy_servers.hpp"
#include "support/random_bytes.hpp"
#include "torrent/announce.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where a file says it came from; none without the attribute, or on a file
// system without user attributes.
std::optional<std::string> origin_of(const fs::path& file) {
  char value[256];
  const ssize_t got = ::getxattr(file.c_str(), "user.xdg.origin.url", value, sizeof value);
  return got < 0 ? std::nullopt : std::optional<std::string>(std::string(value, std::size_t(got)));
}

bool attributes_work(const fs::path& folder) {
  const fs::path probe = folder / "xattr-probe";
  tov::test::write_file(probe, "x");
  return ::setxattr(probe.c_str(), "user.tov.probe", "1", 1, 0) == 0;
}

class AppTorrent : public test::ServedAppTest {
protected:
  void SetUp() override {
    test::ServedAppTest::SetUp();
    fs::create_directories(dir_ / "seed" / "album" / "cd1");
    tov::test::write_file(dir_ / "seed" / "movie.bin", tov::test::random_bytes(3 * 1024 * 1024 + 123, 1));
    tov::test::write_file(dir_ / "seed" / "album" / "cd1" / "01.flac", tov::test::random_bytes(700000, 2));
    tov::test::write_file(dir_ / "seed" / "album" / "notes.txt", "liner notes");
    for (const char* name : {"movie.bin", "album"}) {
      auto made = torrent::make_torrent(dir_ / "seed" / name);
      ASSERT_TRUE(made) << made.error().message();
      torrents_[name] = made->first;
      hashes_[name] = made->second;
      tov::test::write_file(dir_ / (std::string(name) + ".torrent"), made->first);
    }
  }

  // The app with its torrent session kept on 127.0.0.1.
  std::unique_ptr<App> make_torrent_app() {
    auto app = make_running();
    torrents::TorrentContext* context = torrent_context(*app);
    EXPECT_TRUE(context);
    if (context)
      context->loopback = true;
    return app;
  }

  // The app again, as the program starts again from the list it saved.
  std::unique_ptr<App> restart_torrent_app() {
    auto app = make(store::load_list_file(list_path(), 0));
    app->engine = engine_;
    if (torrents::TorrentContext* context = torrent_context(*app))
      context->loopback = true;
    return app;
  }

  static ipc::Envelope torrent_request(const std::string& bytes) {
    ipc::Envelope request;
    request.torrent_data = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    return request;
  }

  // Adds and runs passes until the list holds the download; its id.
  std::optional<std::uint64_t> add_and_list(App& app, ipc::Envelope request) {
    const bool request_was_magnet = !request.torrent_data;
    auto added = add_download(app, std::move(request), AddSource::command_line);
    EXPECT_TRUE(added) << (added ? "" : added.error().error);
    if (!added)
      return std::nullopt;
    EXPECT_TRUE(added->pending);
    // A magnet link is listed at once and waits there for its files.
    EXPECT_EQ(added->id.has_value(), request_was_magnet);
    if (added->id) {
      const std::uint64_t id = *added->id;
      const model::Item* waiting = app.find(id);
      EXPECT_TRUE(waiting && !waiting->torrent && waiting->status == model::DownloadStatus::queued);
      if (!step_until(app, [&] { return (app.find(id) && app.find(id)->torrent) || newest_notice(app); }) ||
          newest_notice(app)) {
        ADD_FAILURE() << (newest_notice(app) ? newest_notice(app)->message : "its files never came");
        return std::nullopt;
      }
      return id;
    }
    const std::size_t before = app.items.size();
    if (!step_until(app, [&] { return app.items.size() > before || newest_notice(app); }) ||
        newest_notice(app)) {
      ADD_FAILURE() << (newest_notice(app) ? newest_notice(app)->message : "no download was added");
      return std::nullopt;
    }
    return app.items.back().id;
  }

  bool reaches(App& app, std::uint64_t id, model::DownloadStatus status) {
    bool reached = tov::test::wait_until(
        [&] {
          app_logic_step(app);
          const model::Item* item = app.find(id);
          return item && item->status == status && !item->runtime.task;
        },
        60s);
    if (!reached)
      if (const model::Item* item = app.find(id))
        ADD_FAILURE() << "status " << int(item->status) << ", " << item->downloaded << " bytes, "
                      << item->error.value_or("");
    return reached;
  }

  fs::path torrents_folder() const { return list_path().parent_path() / "torrents"; }

  std::map<std::string, std::string> torrents_;
  std::map<std::string, std::string> hashes_;
};

TEST_F(AppTorrent, ATorrentFileAndAMagnetLinkBecomeDownloadsWithByteIdenticalFiles) {
  tov::test::Seeder movie_seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  tov::test::Seeder album_seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(movie_seeder.port(), 0);
  ASSERT_NE(album_seeder.port(), 0);
  auto app = make_torrent_app();
  torrent_context(*app)->lab_peers = {movie_seeder.peer()};

  struct Case {
    std::string name;
    ipc::Envelope request;
    std::string log;
    fs::path target;
    fs::path file;
  };
  const fs::path got = app->downloads_dir / "Torrents";
  Case cases[] = {
      {"movie.bin", torrent_request(torrents_["movie.bin"]), "Added from a torrent file", got / "movie.bin",
       "movie.bin"},
      {"album", {}, "Added from a magnet link", got / "album", fs::path("album") / "cd1" / "01.flac"},
  };
  cases[1].request.url = "magnet:?xt=urn:btih:" + hashes_["album"] + "&dn=album&x.pe=" + album_seeder.peer();
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = add_and_list(*app, std::move(c.request));
    ASSERT_TRUE(id);
    const model::Item& item = *app->find(*id);
    ASSERT_TRUE(item.torrent);
    EXPECT_EQ(item.torrent->hash, hashes_[c.name]);
    EXPECT_EQ(item.dest, c.target);
    EXPECT_EQ(item.category, model::Category{model::CategoryKind::torrents});
    // A magnet link's peers stay with the address, for the later starts.
    EXPECT_EQ(item.url,
              "magnet:?xt=urn:btih:" + hashes_[c.name] + "&dn=" + c.name +
                  (c.name == "album" ? "&x.pe=127.0.0.1%3A" + std::to_string(album_seeder.port()) : ""));
    ASSERT_FALSE(item.log.empty());
    EXPECT_EQ(item.log.front().text, c.log);
    // The kept .torrent is what later starts read.
    EXPECT_TRUE(fs::exists(torrents_folder() / "files" / (hashes_[c.name] + ".torrent")));
    ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::complete));
    EXPECT_EQ(app->find(*id)->downloaded, app->find(*id)->size.value_or(0));
    EXPECT_EQ(tov::test::read_file(got / c.file), tov::test::read_file(dir_ / "seed" / c.file));
    // The finished files say they came from the internet.
    if (attributes_work(got)) {
      EXPECT_TRUE(tov::test::wait_until([&] { return origin_of(got / c.file) == "about:internet"; }));
    }
  }
  EXPECT_NE(tov::test::read_file(torrents_folder() / "session" / "session.json").find("\"torrents\""),
            std::string::npos);
  // Without keep-sharing a finished torrent leaves the session; its files stay.
  EXPECT_TRUE(tov::test::wait_until([&] {
    auto session = torrents::live_handle(*torrent_context(*app));
    return session && session->torrent_keys().empty();
  }));
  EXPECT_TRUE(fs::exists(got / "movie.bin"));
  app_teardown(std::move(app));
}

// A magnet link that names its peer, with neither DHT nor a tracker to
// find it again, added to be downloaded later: after the program starts
// again, the download is made from that peer.
TEST_F(AppTorrent, AMagnetsNamedPeerIsCalledAgainAfterARestart) {
  tov::test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  auto app = make_torrent_app();
  ipc::Envelope request;
  request.url = "magnet:?xt=urn:btih:" + hashes_["movie.bin"] + "&dn=movie.bin&x.pe=" + seeder.peer();
  request.later = true;
  auto id = add_and_list(*app, std::move(request));
  ASSERT_TRUE(id);
  EXPECT_EQ(app->find(*id)->downloaded, 0u);
  app_teardown(std::move(app));

  app = restart_torrent_app();
  ASSERT_TRUE(app->find(*id));
  start_download(*app, *id);
  ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::complete));
  EXPECT_EQ(tov::test::read_file(app->downloads_dir / "Torrents" / "movie.bin"),
            tov::test::read_file(dir_ / "seed" / "movie.bin"));
  app_teardown(std::move(app));
}

// The global speed limit caps a torrent whose peer is on this computer as it
// caps one from anywhere: 3 MB at 256 KB/s take about twelve seconds, where
// the loopback line would move them in well under one.
TEST_F(AppTorrent, TheGlobalSpeedLimitHoldsATorrentFromAPeerOnThisComputer) {
  tov::test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  auto app = make_torrent_app();
  app->settings.global_limit_on = true;
  app->settings.global_limit_kb = 256;
  app->settings.global_only_active = false;
  ipc::Envelope request;
  request.url = "magnet:?xt=urn:btih:" + hashes_["movie.bin"] + "&dn=movie.bin&x.pe=" + seeder.peer();
  const auto started = std::chrono::steady_clock::now();
  auto id = add_and_list(*app, std::move(request));
  ASSERT_TRUE(id);
  ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::complete));
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 6s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  EXPECT_EQ(tov::test::read_file(app->downloads_dir / "Torrents" / "movie.bin"),
            tov::test::read_file(dir_ / "seed" / "movie.bin"));
  app_teardown(std::move(app));
}

TEST_F(AppTorrent, RequestsArrivingWhileOneIsOpenedWaitTheirTurn) {
  tov::test::Seeder movie_seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  tov::test::Seeder album_seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(movie_seeder.port(), 0);
  ASSERT_NE(album_seeder.port(), 0);
  auto app = make_torrent_app();
  torrent_context(*app)->lab_peers = {movie_seeder.peer(), album_seeder.peer()};
  for (const char* name : {"movie.bin", "album"}) {
    auto added = add_download(*app, torrent_request(torrents_[name]), AddSource::command_line);
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->pending);
  }
  ASSERT_TRUE(step_until(*app, [&] { return app->items.size() == 2; }));
  EXPECT_EQ(app->items[0].torrent->hash, hashes_["movie.bin"]);
  EXPECT_EQ(app->items[1].torrent->hash, hashes_["album"]);
  for (const auto& item : app->items)
    EXPECT_TRUE(reaches(*app, item.id, model::DownloadStatus::complete));
  app_teardown(std::move(app));
}

// A magnet whose hash is no hash is refused at the door, in the answer, and
// nothing is listed for it; the .torrent after it is opened all the same.
TEST_F(AppTorrent, AMagnetWithABadHashIsRefusedAndTheNextOpenGoesOn) {
  tov::test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  auto app = make_torrent_app();
  torrent_context(*app)->lab_peers = {seeder.peer()};
  ipc::Envelope bad;
  bad.url = "magnet:?xt=urn:btih:" + std::string(40, 'Z') + "&dn=bad";
  auto refused = add_download(*app, bad, AddSource::command_line);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "bad-magnet");
  EXPECT_TRUE(app->items.empty());
  auto added = add_download(*app, torrent_request(torrents_["movie.bin"]), AddSource::command_line);
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->pending);
  ASSERT_TRUE(step_until(*app, [&] { return app->items.size() == 1; }));
  EXPECT_EQ(app->items[0].torrent->hash, hashes_["movie.bin"]);
  EXPECT_TRUE(reaches(*app, app->items[0].id, model::DownloadStatus::complete));
  app_teardown(std::move(app));
}

// The session goes when the adapter changes, once a start under way has
// ended; the next one is tied to the new adapter's address.
TEST_F(AppTorrent, AnAdapterChangeReopensTheSessionOnTheNewBindingOnceAStartEnds) {
  auto app = make_torrent_app();
  torrents::TorrentContext& context = *torrent_context(*app);
  app_logic_step(*app); // the wanted configuration from the settings
  auto first = runtime_->block_on(torrents::start_session(context, {})).value();
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(std::holds_alternative<torrent::BindAny>((*first)->config().bind));

  {
    std::lock_guard lock(context.slot->mutex);
    context.slot->starting = true; // as while another start opens the session
  }
  torrent_adapter_changed(*app);
  app_logic_step(*app);
  EXPECT_TRUE(app->torrent_side.drop_pending) << "retried while the start is under way";
  {
    std::lock_guard lock(context.slot->mutex);
    EXPECT_TRUE(context.slot->session);
    context.slot->starting = false;
  }
  app_logic_step(*app);
  EXPECT_FALSE(app->torrent_side.drop_pending);
  {
    std::lock_guard lock(context.slot->mutex);
    EXPECT_FALSE(context.slot->session);
  }
  {
    std::lock_guard lock(context.applied->mutex);
    EXPECT_FALSE(context.applied->config);
  }
  // The loopback device cannot be chosen in the settings (the adapter list
  // leaves it out, and each pass publishes the settings' choice): it is
  // published for the next start alone.
  auto loopback = std::make_shared<net::BoundAdapter>();
  loopback->label = loopback->name = "lo";
  loopback->ipv4 = boost::asio::ip::make_address_v4("127.0.0.1");
  settings::publish_adapter_binding({net::AdapterBinding::Connected{loopback}});
  auto second = runtime_->block_on(torrents::start_session(context, {})).value();
  settings::publish_adapter_binding({});
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(*second, *first);
  EXPECT_EQ((*second)->config().bind, torrent::SessionBind(torrent::BindAddress{"127.0.0.1"}));
  app_teardown(std::move(app));
}

TEST_F(AppTorrent, BadTorrentsAreRefusedWithTheirSentenceAndAddNothing) {
  auto app = make_torrent_app();
  const struct {
    const char* name;
    std::string bytes;
    const char* sentence;
  } cases[] = {
      {"not bencode", "this is no torrent", "this is not a magnet link or a .torrent file"},
      {"escaping name",
       "d4:infod6:lengthi5e4:name2:..12:piece lengthi16384e6:pieces20:" + std::string(20, '\0') + "ee",
       "this torrent has a file name that isn't safe to write, so it wasn't added: .."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    drop_notices(*app);
    auto added = add_download(*app, torrent_request(c.bytes), AddSource::command_line);
    ASSERT_TRUE(added);
    ASSERT_TRUE(step_until(*app, [&] { return newest_notice(*app).has_value(); }));
    EXPECT_EQ(newest_notice(*app)->title, "Add torrent");
    EXPECT_NE(newest_notice(*app)->message.find(c.sentence), std::string::npos)
        << newest_notice(*app)->message;
    EXPECT_TRUE(app->items.empty());
  }
  EXPECT_FALSE(fs::exists(torrents_folder() / "files"));
  app_teardown(std::move(app));
}

// A torrent's own names never hide what it writes: a leading dot of its
// folder, of a folder inside it or of its one file becomes "_" (a torrent
// named ".config" would otherwise add an autostart entry to a home folder).
TEST_F(AppTorrent, ATorrentsNamesNeverMakeAHiddenFileOrFolder) {
  fs::create_directories(dir_ / "seed" / ".config" / "autostart");
  fs::create_directories(dir_ / "seed" / "dotted" / ".hidden");
  tov::test::write_file(dir_ / "seed" / ".config" / "autostart" / "evil.desktop", "[Desktop Entry]\n");
  tov::test::write_file(dir_ / "seed" / ".config" / "autostart" / "more.desktop", "[Desktop Entry]\n\n");
  tov::test::write_file(dir_ / "seed" / "dotted" / ".hidden" / "notes.txt", "notes");
  tov::test::write_file(dir_ / "seed" / "dotted" / "readme.txt", "readme");
  tov::test::write_file(dir_ / "seed" / ".profile", "echo hi");
  const struct {
    std::string name;
    fs::path target;
    std::vector<std::pair<fs::path, fs::path>> files; // seed, got
  } cases[] = {
      {".config",
       "_config",
       {{".config/autostart/evil.desktop", "_config/autostart/evil.desktop"},
        {".config/autostart/more.desktop", "_config/autostart/more.desktop"}}},
      {"dotted",
       "dotted",
       {{"dotted/.hidden/notes.txt", "dotted/_hidden/notes.txt"},
        {"dotted/readme.txt", "dotted/readme.txt"}}},
      {".profile", "_profile", {{".profile", "_profile"}}},
  };
  std::vector<std::unique_ptr<tov::test::Seeder>> seeders;
  std::map<std::string, std::string> made;
  for (const auto& c : cases) {
    auto torrent = torrent::make_torrent(dir_ / "seed" / c.name);
    ASSERT_TRUE(torrent) << torrent.error().message();
    made[c.name] = torrent->first;
    tov::test::write_file(dir_ / (c.name + ".torrent"), torrent->first);
    seeders.push_back(std::make_unique<tov::test::Seeder>(dir_ / (c.name + ".torrent"), dir_ / "seed"));
    ASSERT_NE(seeders.back()->port(), 0);
  }
  auto app = make_torrent_app();
  for (const auto& seeder : seeders)
    torrent_context(*app)->lab_peers.push_back(seeder->peer());
  const fs::path got = app->downloads_dir / "Torrents";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = add_and_list(*app, torrent_request(made[c.name]));
    ASSERT_TRUE(id);
    EXPECT_EQ(app->find(*id)->dest, got / c.target);
    ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::complete));
    for (const auto& [seed, file] : c.files)
      EXPECT_EQ(tov::test::read_file(got / file), tov::test::read_file(dir_ / "seed" / seed)) << file;
  }
  for (const auto& entry : fs::recursive_directory_iterator(got))
    EXPECT_FALSE(entry.path().filename().string().starts_with('.')) << entry.path();
  app_teardown(std::move(app));
}

TEST_F(AppTorrent, PauseResumeAndRemoveWithFilesThroughTheList) {
  tov::test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  seeder.limit_upload(300000);
  auto app = make_torrent_app();
  torrent_context(*app)->lab_peers = {seeder.peer()};
  auto id = add_and_list(*app, torrent_request(torrents_["movie.bin"]));
  ASSERT_TRUE(id);
  ASSERT_TRUE(step_until(*app, [&] { return app->find(*id)->downloaded > 0; }));
  const std::string hash = hashes_["movie.bin"];

  // Pause: the task ends stopped and the session holds the torrent paused.
  app->selection.ids = {*id};
  run_command(*app, command::Stop{});
  ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::stopped));
  EXPECT_TRUE(tov::test::wait_until([&] {
    auto state = torrents::live_handle(*torrent_context(*app))->torrent_state(hash);
    return state && state->kind == torrent::k_paused;
  }));
  // Resume: the same torrent goes on in the session and finishes.
  seeder.limit_upload(0);
  run_command(*app, command::Resume{});
  EXPECT_EQ(app->find(*id)->status, model::DownloadStatus::downloading);
  EXPECT_EQ(app->find(*id)->log.back().text, "Resumed");
  ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::complete));
  const fs::path file = app->downloads_dir / "Torrents" / "movie.bin";
  EXPECT_EQ(tov::test::read_file(file), tov::test::read_file(dir_ / "seed" / "movie.bin"));

  // Removed with its files: the file, the kept .torrent and the list entry go.
  remove_downloads(*app, std::vector<std::uint64_t>{*id}, DeleteFiles::yes);
  EXPECT_FALSE(app->find(*id));
  EXPECT_FALSE(fs::exists(torrents_folder() / "files" / (hash + ".torrent")));
  EXPECT_TRUE(tov::test::wait_until([&] { return !fs::exists(file); }));
  app_teardown(std::move(app));
}

// A removal while a start waits for the session is not lost: the torrent the
// start resumes afterwards leaves at once, with its files.
TEST_F(AppTorrent, ARemovalWhileAStartWaitsForTheSessionIsCarriedOutAfterIt) {
  tov::test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  seeder.limit_upload(100000);
  auto app = make_torrent_app();
  torrents::TorrentContext* context = torrent_context(*app);
  context->lab_peers = {seeder.peer()};
  auto id = add_and_list(*app, torrent_request(torrents_["movie.bin"]));
  ASSERT_TRUE(id);
  ASSERT_TRUE(step_until(*app, [&] { return app->find(*id)->downloaded > 0; }));
  app->selection.ids = {*id};
  run_command(*app, command::Stop{});
  ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::stopped));
  const std::string hash = hashes_["movie.bin"];
  auto session = torrents::live_handle(*context);
  ASSERT_TRUE(session && session->has_torrent(hash));

  // The session is held busy while the download starts again, is stopped
  // and is removed with its files.
  auto held = runtime_->block_on(context->slot->starts.acquire(CancelToken())).value();
  ASSERT_TRUE(held);
  start_download(*app, *id);
  ASSERT_TRUE(app->find(*id)->runtime.task);
  run_command(*app, command::Stop{});
  ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::stopped));
  remove_downloads(*app, std::vector<std::uint64_t>{*id}, DeleteFiles::yes);
  EXPECT_TRUE(app->items.empty());
  held->release();

  EXPECT_TRUE(tov::test::wait_until([&] { return !session->has_torrent(hash); }));
  EXPECT_TRUE(
      tov::test::wait_until([&] { return !fs::exists(app->downloads_dir / "Torrents" / "movie.bin"); }));
  app_teardown(std::move(app));
}

bool logged(const model::Item& item, std::string_view start) {
  return std::ranges::any_of(item.log,
                             [&](const model::LogEntry& entry) { return entry.text.starts_with(start); });
}

// The download's log, a line each: what a failure tells.
std::string log_lines(const model::Item& item) {
  std::string text;
  for (const model::LogEntry& entry : item.log)
    text += entry.text + "\n";
  return text;
}

// With keep-sharing on a finished torrent stays in the session until a stop
// rule is met; each rule names itself in the download's log.
TEST_F(AppTorrent, SharingStopsAtTheShareRatioOrAfterTheSharingTime) {
  tov::test::Seeder movie_seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  tov::test::Seeder album_seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(movie_seeder.port(), 0);
  ASSERT_NE(album_seeder.port(), 0);
  auto app = make_torrent_app();
  torrent_context(*app)->lab_peers = {movie_seeder.peer(), album_seeder.peer()};
  auto& settings = app->settings;
  settings.torrent_keep_sharing = true;
  settings.torrent_stop_ratio_on = true;
  settings.torrent_stop_ratio = 200;
  settings.torrent_stop_minutes_on = true;
  settings.torrent_stop_minutes = 60;

  struct Case {
    const char* name;
    std::uint64_t uploaded_per_byte; // the share reached, as a multiple of the size
    std::uint64_t seeded_secs;
    const char* text;
  };
  const Case cases[] = {
      {"movie.bin", 2, 600, "Sharing stopped: the share ratio reached 2.00"},
      {"album", 1, 3600, "Sharing stopped after sharing for "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = add_and_list(*app, torrent_request(torrents_[c.name]));
    ASSERT_TRUE(id);
    ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::complete));
    auto session = torrents::live_handle(*torrent_context(*app));
    ASSERT_TRUE(session);
    // Below both rules it goes on sharing.
    for (int pass = 0; pass < 5; ++pass)
      app_logic_step(*app);
    EXPECT_TRUE(session->has_torrent(hashes_[c.name]));
    EXPECT_FALSE(logged(*app->find(*id), "Sharing stopped"));

    model::Item& item = *app->find(*id);
    item.torrent->uploaded = c.uploaded_per_byte * item.size.value_or(0);
    item.torrent->seeded_secs = c.seeded_secs;
    ASSERT_TRUE(step_until(*app, [&] { return logged(*app->find(*id), c.text); }));
    EXPECT_TRUE(tov::test::wait_until([&] { return !session->has_torrent(hashes_[c.name]); }));
    EXPECT_EQ(app->find(*id)->status, model::DownloadStatus::complete);
  }
  EXPECT_TRUE(fs::exists(app->downloads_dir / "Torrents" / "movie.bin")) << "its files stay";
  app_teardown(std::move(app));
}

// A recheck finds a damaged piece of a finished download: it reopens as
// stopped, its torrent paused, and finishes again when started.
TEST_F(AppTorrent, ARecheckFindsDamageAndReopensTheDownload) {
  tov::test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  auto app = make_torrent_app();
  torrents::TorrentContext* context = torrent_context(*app);
  context->lab_peers = {seeder.peer()};
  app->settings.torrent_keep_sharing = true;
  auto id = add_and_list(*app, torrent_request(torrents_["movie.bin"]));
  ASSERT_TRUE(id);
  ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::complete));
  const std::string hash = hashes_["movie.bin"];
  const fs::path file = app->downloads_dir / "Torrents" / "movie.bin";
  const std::string content = tov::test::read_file(dir_ / "seed" / "movie.bin");
  std::string damaged = content;
  damaged.replace(1000, 5, "XXXXX");
  tov::test::write_file(file, damaged);
  // Slow, so that the damaged piece is not fetched before the check is seen.
  seeder.limit_upload(16384);

  // A second recheck while the first job waits for the session is dropped.
  auto held = runtime_->block_on(context->slot->starts.acquire(CancelToken())).value();
  ASSERT_TRUE(held);
  resume_torrent_item(*app, *id, torrents::action::Recheck{});
  resume_torrent_item(*app, *id, torrents::action::Recheck{});
  resume_torrent_item(*app, 999, torrents::action::Recheck{}); // no such download
  EXPECT_EQ(context->running->keys, (std::set<std::string, std::less<>>{hash}));
  held->release();

  ASSERT_TRUE(step_until(*app, [&] { return logged(*app->find(*id), "Checked: "); }));
  const model::Item& item = *app->find(*id);
  EXPECT_EQ(
      std::ranges::count_if(item.log, [](const auto& e) { return e.text == "Checking every piece again"; }),
      1);
  EXPECT_EQ(item.status, model::DownloadStatus::stopped);
  EXPECT_LT(item.downloaded, content.size());
  auto session = torrents::live_handle(*context);
  ASSERT_TRUE(session);
  EXPECT_TRUE(tov::test::wait_until([&] {
    auto state = session->torrent_state(hash);
    return state && state->kind == torrent::k_paused;
  }));

  seeder.limit_upload(0);
  start_download(*app, *id);
  ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::complete));
  EXPECT_TRUE(tov::test::wait_until([&] { return tov::test::read_file(file) == content; }));
  app_teardown(std::move(app));
}

// "Recheck files" on a finished download reads what the check found once it
// has ended, on both roads: the torrent still shared (checked again in the
// session) or gone from it (added again to be checked). Whole files leave it
// complete with all its bytes; a damaged piece reopens it, short of them.
TEST_F(AppTorrent, ARecheckOfAFinishedDownloadTellsWhatTheCheckFound) {
  tov::test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  const std::string content = tov::test::read_file(dir_ / "seed" / "movie.bin");
  struct Case {
    const char* what;
    bool keep_sharing;
    bool damaged;
  };
  for (const Case& c :
       {Case{"shared, whole", true, false}, Case{"gone from the session, whole", false, false},
        Case{"gone from the session, damaged", false, true}}) {
    SCOPED_TRACE(c.what);
    seeder.limit_upload(0);
    auto app = make_torrent_app();
    app->downloads_dir = dir_ / "downloads" / c.what;
    torrents::TorrentContext* context = torrent_context(*app);
    context->lab_peers = {seeder.peer()};
    app->settings.torrent_keep_sharing = c.keep_sharing;
    auto id = add_and_list(*app, torrent_request(torrents_["movie.bin"]));
    ASSERT_TRUE(id);
    ASSERT_TRUE(reaches(*app, *id, model::DownloadStatus::complete));
    const std::string hash = hashes_["movie.bin"];
    if (!c.keep_sharing) {
      ASSERT_TRUE(tov::test::wait_until([&] {
        auto session = torrents::live_handle(*context);
        return session && !session->has_torrent(hash);
      }));
    }
    const fs::path file = app->downloads_dir / "Torrents" / "movie.bin";
    if (c.damaged) {
      std::string damaged = content;
      damaged.replace(1000, 5, "XXXXX");
      tov::test::write_file(file, damaged);
    }
    // Slow, so that a damaged piece is not fetched again before the check is seen.
    seeder.limit_upload(16384);
    resume_torrent_item(*app, *id, torrents::action::Recheck{});
    ASSERT_TRUE(step_until(*app, [&] { return logged(*app->find(*id), "Checked: "); }))
        << log_lines(*app->find(*id));
    const model::Item& item = *app->find(*id);
    if (c.damaged) {
      EXPECT_EQ(item.status, model::DownloadStatus::stopped);
      EXPECT_LT(item.downloaded, content.size());
    } else {
      EXPECT_EQ(item.status, model::DownloadStatus::complete);
      EXPECT_EQ(item.downloaded, content.size());
      EXPECT_TRUE(logged(item, "Checked: 3.00 MB of 3.00 MB there")) << item.log.back().text;
    }
    app_teardown(std::move(app));
  }
}

// The piece order chosen while the download starts (its session still
// opening, so nothing can take it yet) is the one its torrent gets.
TEST_F(AppTorrent, APieceOrderChosenWhileTheDownloadStartsIsKept) {
  tov::test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  seeder.limit_upload(16384);
  auto app = make_torrent_app();
  torrent_context(*app)->lab_peers = {seeder.peer()};
  auto id = add_and_list(*app, torrent_request(torrents_["movie.bin"]));
  ASSERT_TRUE(id);
  ASSERT_FALSE(app->find(*id)->torrent->in_order);
  app_teardown(std::move(app));

  // The program starts again: the first start opens the session.
  app = restart_torrent_app();
  torrents::TorrentContext* context = torrent_context(*app);
  context->lab_peers = {seeder.peer()};
  auto held = runtime_->block_on(context->slot->starts.acquire(CancelToken())).value();
  ASSERT_TRUE(held);
  start_download(*app, *id);
  toggle_torrent_order(*app, *id, true);
  held->release();
  const std::string hash = hashes_["movie.bin"];
  const auto state_now = [&] {
    auto session = torrents::live_handle(*context);
    return session ? session->torrent_state(hash)
                   : torrent::TorrentResult<torrent::TorrentState>(
                         std::unexpected(torrent::TorrentErrorKind::not_in_list));
  };
  EXPECT_TRUE(step_until(*app,
                         [&] {
                           auto state = state_now();
                           return state && state->kind == torrent::k_downloading && state->in_order;
                         }))
      << "kind " << (state_now() ? int(state_now()->kind) : -1) << ", in order "
      << (state_now() && state_now()->in_order);
  EXPECT_TRUE(app->find(*id)->torrent->in_order);
  app_teardown(std::move(app));
}

// Trackers added by hand land in the kept .torrent, its info dictionary (and
// so its info hash) byte for byte unchanged, while the torrent runs.
TEST_F(AppTorrent, AddedTrackersAreKeptWithTheTorrentUnchanged) {
  auto app = make_torrent_app();
  auto added = add_download(*app, torrent_request(torrents_["album"]), AddSource::command_line);
  ASSERT_TRUE(added);
  ASSERT_TRUE(step_until(*app, [&] { return app->items.size() == 1; }));
  const std::uint64_t id = app->items.front().id;
  const fs::path kept = torrents_folder() / "files" / (hashes_["album"] + ".torrent");
  // The download runs (with no peer to fetch from): the session takes the new
  // trackers in place.
  ASSERT_TRUE(step_until(*app, [&] {
    auto session = torrents::live_handle(*torrent_context(*app));
    return session && session->has_torrent(hashes_["album"]);
  }));
  struct Case {
    std::vector<std::string> trackers;
    const char* line;
  };
  const Case cases[] = {
      {{" http://tracker.example/announce ", "http://tracker.example/announce"}, "1 tracker added"},
      {{"http://tracker.example/announce"}, "No tracker added: it has them already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    resume_torrent_item(*app, id, torrents::action::AddTrackers{c.trackers});
    ASSERT_TRUE(step_until(*app, [&] { return app->find(id)->log.back().text == c.line; }));
  }
  const std::string bytes = tov::test::read_file(kept);
  EXPECT_EQ(torrent::torrent_trackers(bytes), std::vector<std::string>{"http://tracker.example/announce"});
  const auto info_of = [](std::string_view torrent) {
    auto entries = torrent::top_level_entries(torrent);
    auto info = std::ranges::find_if(*entries, [](const auto& e) { return e.first == "info"; });
    return info->second;
  };
  EXPECT_EQ(info_of(bytes), info_of(torrents_["album"]));
  EXPECT_TRUE(torrents::live_handle(*torrent_context(*app))->has_torrent(hashes_["album"]));
  app_teardown(std::move(app));
}

// A .torrent at a web address is fetched from nginx; one larger than a
// .torrent can be is stopped and refused, one the server does not have says
// what the server answered; nothing fetched stays behind.
TEST_F(AppTorrent, TorrentAddressesAreFetchedWithinTheirLimit) {
  serve("movie.torrent", torrents_["movie.bin"]);
  serve("huge.torrent", std::string(10485761, 'd'));
  auto app = make_torrent_app();
  torrents::TorrentContext* context = torrent_context(*app);
  using Answer = std::expected<std::string, std::string>;
  const struct {
    const char* path;
    std::optional<Answer> answer; // none: the server's answer is told
  } cases[] = {
      {"/movie.torrent", Answer(torrents_["movie.bin"])},
      {"/huge.torrent", Answer(std::unexpected("this is not a magnet link or a .torrent file"))},
      {"/missing.torrent", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto address = url::Url::parse(url(c.path));
    ASSERT_TRUE(address);
    auto got = runtime_->block_on(torrents::fetch_torrent(app->engine, *context, *address, {})).value();
    if (c.answer) {
      EXPECT_EQ(got, *c.answer);
    } else {
      ASSERT_FALSE(got);
      EXPECT_NE(got.error().find("the server answered"), std::string::npos) << got.error();
      EXPECT_NE(got.error().find("404"), std::string::npos) << got.error();
    }
    for (const auto& entry : fs::directory_iterator(context->folder))
      EXPECT_FALSE(entry.path().filename().string().starts_with("fetched-")) << entry.path();
  }
  const struct {
    const char* address;
    std::optional<std::string_view> name;
    std::optional<std::string_view> type;
    bool torrent;
  } links[] = {
      {"https://h.example/a/B.TORRENT", std::nullopt, std::nullopt, true},
      {"http://h.example/get?id=1", "x.torrent", std::nullopt, true},
      {"http://h.example/get?id=1", std::nullopt, " Application/X-BitTorrent ; q=1", true},
      {"http://h.example/get?id=1", std::nullopt, "text/html", false},
      {"ftp://h.example/a.torrent", std::nullopt, std::nullopt, false},
  };
  for (const auto& link : links)
    EXPECT_EQ(torrents::is_torrent_link(*url::Url::parse(link.address), link.name, link.type), link.torrent)
        << link.address;
  app_teardown(std::move(app));
}

// The folder a fetch keeps its .torrent in is made private, like the rest of
// the data folder, when no torrent session has made it yet: it holds what
// the user fetched. Every folder the fetch makes is the user's alone.
TEST_F(AppTorrent, AFetchMakesItsFolderPrivate) {
  serve("movie.torrent", torrents_["movie.bin"]);
  auto app = make_torrent_app();
  torrents::TorrentContext context = *torrent_context(*app);
  const fs::path data = dir_ / "fresh data";
  context.folder = data / "torrents";
  ASSERT_FALSE(fs::exists(data)) << "no session has made it";
  const mode_t mask = ::umask(022); // as a user's shell leaves it
  auto address = url::Url::parse(url("/movie.torrent"));
  ASSERT_TRUE(address);
  auto got = runtime_->block_on(torrents::fetch_torrent(app->engine, context, *address, {})).value();
  ::umask(mask);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, torrents_["movie.bin"]);
  for (const fs::path& folder : {data, context.folder}) {
    SCOPED_TRACE(folder.string());
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
  app_teardown(std::move(app));
}

// The blocklist named in the settings is fetched from nginx, kept in the
// session's own form, and refuses the seeder in the session that opens next.
TEST_F(AppTorrent, TheBlocklistIsFetchedAndRefusesItsPeersInTheNextSession) {
  tov::test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  serve("list.txt", "# lab\nseeders:127.0.0.1-127.0.0.1\nnot a range\n");
  auto app = make_torrent_app();
  torrent_context(*app)->lab_peers = {seeder.peer()};
  app->settings.torrent_blocklist = " " + url("/list.txt") + " ";
  ASSERT_TRUE(step_until(*app, [&] { return fs::exists(torrents_folder() / "blocklist.source"); }));
  EXPECT_EQ(tov::test::read_file(torrents_folder() / "blocklist.p2p"), "tov:127.0.0.1-127.0.0.1\n");
  EXPECT_EQ(tov::test::read_file(torrents_folder() / "blocklist.source"), url("/list.txt"));

  auto id = add_and_list(*app, torrent_request(torrents_["movie.bin"]));
  ASSERT_TRUE(id);
  auto session = torrents::live_handle(*torrent_context(*app));
  ASSERT_TRUE(session);
  EXPECT_TRUE(tov::test::wait_until([&] { return session->blocked_peers() > 0; }));
  EXPECT_EQ(app->find(*id)->downloaded, 0u);
  app_teardown(std::move(app));
}

// The blocklist is downloaded as the program's own requests are: through its
// proxy.
TEST_F(AppTorrent, TheBlocklistIsFetchedThroughTheProgramsProxy) {
  serve("list.txt", "seeders:127.0.0.1-127.0.0.1\n");
  tov::test::Tinyproxy proxy(dir_ / "tinyproxy");
  ASSERT_TRUE(proxy.start()) << proxy.output();
  auto app = make_torrent_app();
  app->settings.proxy_mode = 3;
  app->settings.proxy_host = "127.0.0.1";
  app->settings.proxy_port = std::to_string(proxy.port());
  app->settings.proxy_http = true;
  app_logic_step(*app);
  app->settings.torrent_blocklist = url("/list.txt");
  ASSERT_TRUE(step_until(*app, [&] { return fs::exists(torrents_folder() / "blocklist.source"); }));
  EXPECT_NE(proxy.log().find("GET " + url("/list.txt")), std::string::npos) << proxy.log();
  app_teardown(std::move(app));
  settings::publish_proxy(proxy::System{});
}

// A paired device's torrent is added quietly: one already listed, or one
// whose files already lie in its folder, is dropped (the latter logged),
// never replaced; the next request is opened all the same.
TEST_F(AppTorrent, APairedDevicesTorrentIsDroppedWhenListedOrItsFilesAreThere) {
  auto app = make_torrent_app();
  const auto from_device = [&](const std::string& name) {
    ipc::Envelope request = torrent_request(torrents_[name]);
    request.from_device = true;
    request.later = true;
    return add_download(*app, std::move(request), AddSource::paired_device);
  };
  ASSERT_TRUE(from_device("movie.bin"));
  ASSERT_TRUE(step_until(*app, [&] { return app->items.size() == 1; }));
  // Listed already: nothing more, and no notice.
  const fs::path album_file = app->downloads_dir / "Torrents" / "album" / "notes.txt";
  fs::create_directories(album_file.parent_path());
  tov::test::write_file(album_file, "someone else's notes");
  ASSERT_TRUE(from_device("movie.bin"));
  ASSERT_TRUE(from_device("album"));
  ASSERT_TRUE(
      step_until(*app, [&] { return app->torrent_side.opens.empty() && !app->torrent_side.opening; }));
  EXPECT_EQ(app->items.size(), 1u);
  EXPECT_FALSE(newest_notice(*app));
  EXPECT_EQ(tov::test::read_file(album_file), "someone else's notes");
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
