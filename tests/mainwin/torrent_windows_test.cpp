// The torrent windows as a user meets them, on a private X server: "Add
// torrent" looks a .torrent up (chosen in the file picker the test answers)
// or a magnet link (the peer search, then the tree), its file tree chooses
// the files, and the download fetches exactly those from a second
// BitTorrent session on 127.0.0.1 (DHT, local discovery and UPnP off). The
// torrent settings window's sharing reaches the session, so that a finished
// torrent shares again and a third session fetches it from us; "Add
// trackers" refuses what is no tracker address. Every window is pictured in
// the four looks and mirrored, and the pictures kept as test output.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/core/actions/add.hpp"
#include "app/core/debrid/debrid_accounts.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/dialogs/add_torrent/add_torrent.hpp"
#include "app/dialogs/add_trackers/add_trackers.hpp"
#include "app/dialogs/routine/util/utilities.hpp"
#include "app/dialogs/torrent_files/torrent_files.hpp"
#include "app/dialogs/torrent_settings/torrent_settings.hpp"
#include "app/worker_support.hpp"
#include "base/runtime.hpp"
#include "debrid/fake_service.hpp"
#include "debrid/service_test.hpp"
#include "engine/download/engine_context.hpp"
#include "mainwin/dialog_driver.hpp"
#include "support/random_bytes.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

torrent::SessionConfig loopback_config(const fs::path& folder) {
  torrent::SessionConfig config;
  config.folder = folder;
  config.loopback = true;
  config.dht = config.lsd = config.upnp = false;
  return config;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TorrentWindows : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    DialogDriver::SetUp();
    fs::create_directories(seed() / "album" / "cd1");
    tov::test::write_file(seed() / "album" / "cd1" / "01.flac", tov::test::random_bytes(600000, 1));
    tov::test::write_file(seed() / "album" / "cd1" / "02.flac", tov::test::random_bytes(500000, 2));
    tov::test::write_file(seed() / "album" / "notes.txt", "liner notes");
    auto made = torrent::make_torrent(seed() / "album");
    ASSERT_TRUE(made) << made.error().message();
    bytes_ = made->first;
    hash_ = made->second;
    tov::test::write_file(torrent_file(), bytes_);
  }
  void TearDown() override {
    end_app();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    DialogDriver::TearDown();
  }
  fs::path seed() const { return dir_.path() / "seed"; }
  fs::path torrent_file() const { return dir_.path() / "album.torrent"; }

  // The App with an engine and its torrent session kept on 127.0.0.1.
  void start_torrents(std::initializer_list<std::string_view> names) {
    start(names);
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
    context_ = torrent_context(*app_);
    ASSERT_TRUE(context_);
    context_->loopback = true;
    context_->wanted->config = loopback_config(context_->folder);
  }
  torrentdlg::TorrentDialog* dialog() {
    return windows_->dialog_states.find<torrentdlg::TorrentDialog>(dialogs::k_add_torrent_name);
  }
  // The body at its size in each look, and mirrored.
  void keep_looks(std::string_view name, const std::string& file, float width,
                  const std::function<void()>& mirrored) {
    for (const Look& look : k_looks) {
      install(look);
      keep(name, fmt::format("{}_{}", file, look.name));
    }
    install(k_looks[0]);
    theme::apply_to_toolkit(*window_->context());
    keep_mirrored(width, mirrored, file + "_rtl");
  }
  // The row of the tree that shows `name`.
  std::optional<std::size_t> row_of(std::string_view name) {
    const std::vector<std::size_t> rows = torrentdlg::visible_rows(dialog()->tree);
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (dialog()->tree.nodes[rows[r]].name == name)
        return r;
    return std::nullopt;
  }
  // A click on the check square of that row (the panel's list starts at
  // y 78, rows of 17, each level 16 further right).
  void tick(std::string_view name) {
    const auto row = row_of(name);
    ASSERT_TRUE(row) << name;
    const std::size_t node = torrentdlg::visible_rows(dialog()->tree)[*row];
    const float x0 = 18 + 16 * static_cast<float>(dialog()->tree.nodes[node].depth);
    click("add-torrent", x0 + 22, 80 + 17 * static_cast<float>(*row) + 8);
  }
  std::size_t file_index(std::string_view path) const {
    auto files = torrent::torrent_file_list(bytes_);
    for (std::size_t i = 0; files && i < files->size(); ++i)
      if ((*files)[i].path == path)
        return i;
    return 0;
  }

  // A stopped torrent download of the seed's album in the list; its id.
  std::uint64_t add_stopped_album() {
    model::Item item;
    item.id = app_->next_id++;
    item.file_name = "album";
    item.dest = app_->downloads_dir / "album";
    item.status = model::DownloadStatus::stopped;
    item.torrent.emplace();
    item.torrent->hash = hash_;
    app_->items.push_back(std::move(item));
    return app_->items.back().id;
  }

  std::string bytes_;
  std::string hash_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
  torrents::TorrentContext* context_ = nullptr;
};

TEST_F(TorrentWindows, ATorrentFileShowsItsTreeAndDownloadsOnlyTheTickedFiles) {
  tov::test::Seeder seeder(torrent_file(), seed());
  ASSERT_NE(seeder.port(), 0);
  start_torrents({"add-torrent", "create-folder-add-torrent"});
  context_->lab_peers = {seeder.peer()};
  auto pickers = std::make_shared<test::FakeDialogs>(torrent_file());
  app_->file_dialogs = pickers;

  run_command(*app_, command::OpenTorrentFile{});
  shown("add-torrent");
  ASSERT_TRUE(dialog());
  ASSERT_TRUE(steps_until([&] { return dialog()->description.has_value() || dialog()->error.has_value(); }));
  ASSERT_TRUE(dialog()->description) << *dialog()->error;
  EXPECT_EQ(dialog()->text, torrent_file().string());
  EXPECT_EQ(dialog()->folder, (app_->downloads_dir / "Torrents").string())
      << "the Torrents category's folder";
  const std::vector<std::size_t> rows = torrentdlg::visible_rows(dialog()->tree);
  ASSERT_EQ(rows.size(), 5u) << "album, cd1 with its two files, notes.txt";
  EXPECT_EQ(dialog()->tree.nodes[rows[0]].name, "album");
  EXPECT_EQ(dialog()->tree.nodes[rows[1]].name, "cd1") << "folders before files";
  EXPECT_EQ(dialog()->tree.nodes[rows[0]].size, 600000u + 500000u + 11u);
  torrentdlg::TorrentDialog shown_state = *dialog();
  keep_looks("add-torrent", "add_torrent_described", 600,
             [&] { (void)dialogs::add_torrent_ui(shown_state, 600, 0, 0); });

  // Unticking the first disc file leaves the folder partly ticked.
  tick("01.flac");
  const std::size_t first = file_index("cd1/01.flac");
  ASSERT_LT(first, dialog()->selection.size());
  EXPECT_FALSE(dialog()->selection[first]);
  EXPECT_EQ(torrentdlg::node_check_state(dialog()->tree.nodes[rows[1]].files, dialog()->selection),
            torrentdlg::CheckState::some);
  keep("add-torrent", "add_torrent_one_unticked");

  // A screen reader reads the tree: each row's name and size, its check, its place.
  const auto files = access_node("add-torrent", winui::AccessRole::tree, "Files");
  ASSERT_TRUE(files);
  EXPECT_EQ(files->item_count, 5u);
  const auto items = access_nodes("add-torrent", winui::AccessRole::treeitem, files->id);
  using winui::AccessCheck;
  const struct {
    std::string label;
    AccessCheck check;
    std::optional<bool> expanded;
  } expected[] = {
      {"album, " + dialogs::size_text(600000 + 500000 + 11), AccessCheck::mixed, true},
      {"cd1, " + dialogs::size_text(600000 + 500000), AccessCheck::mixed, true},
      {"01.flac, " + dialogs::size_text(600000), AccessCheck::clear, std::nullopt},
      {"02.flac, " + dialogs::size_text(500000), AccessCheck::ticked, std::nullopt},
      {"notes.txt, " + dialogs::size_text(11), AccessCheck::ticked, std::nullopt},
  };
  ASSERT_EQ(items.size(), std::size(expected));
  for (std::size_t r = 0; r < items.size(); ++r) {
    SCOPED_TRACE(expected[r].label);
    EXPECT_EQ(items[r].label, expected[r].label);
    EXPECT_EQ(items[r].check, expected[r].check);
    EXPECT_EQ(items[r].expanded, expected[r].expanded);
    EXPECT_EQ(items[r].index, r);
    EXPECT_EQ(items[r].item_count, 5u);
    EXPECT_EQ(items[r].selected, false) << "a click on a check square moves no cursor";
  }
  EXPECT_EQ(files->active_descendant, 0u);
  // A click on a row's name makes it the cursor row, the tree's active item.
  const std::size_t second = *row_of("02.flac");
  click("add-torrent", 18 + 16 * 2 + 80, 80 + 17 * static_cast<float>(second) + 8);
  const auto focused = access_node("add-torrent", winui::AccessRole::tree, "Files");
  ASSERT_TRUE(focused);
  const auto cursor = access_nodes("add-torrent", winui::AccessRole::treeitem, focused->id);
  ASSERT_EQ(cursor.size(), 5u);
  EXPECT_EQ(cursor[second].selected, true);
  EXPECT_EQ(focused->active_descendant, cursor[second].id);
  // It gives the tree the keyboard: Down moves the cursor row on.
  EXPECT_TRUE(focused->focused) << "the click left the keyboard elsewhere";
  keys("Down");
  const auto moved = access_node("add-torrent", winui::AccessRole::tree, "Files");
  ASSERT_TRUE(moved);
  const auto after = access_nodes("add-torrent", winui::AccessRole::treeitem, moved->id);
  ASSERT_EQ(after.size(), 5u);
  EXPECT_EQ(moved->active_descendant, after[second + 1].id) << "Down did not move the cursor row";
  // Typing searches the rows; a Space typed within the search is part of it
  // ("n " finds nothing and the cursor stays), not the key that ticks a row.
  keys("n");
  keys("space");
  const std::size_t notes = *row_of("notes.txt");
  const auto searched = access_node("add-torrent", winui::AccessRole::tree, "Files");
  ASSERT_TRUE(searched);
  const auto found = access_nodes("add-torrent", winui::AccessRole::treeitem, searched->id);
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(searched->active_descendant, found[notes].id) << "typing did not find notes.txt";
  EXPECT_EQ(found[notes].check, AccessCheck::ticked) << "the Space typed in the search ticked the row";

  // Download Now: the Torrents folder is not there yet, so it is asked for.
  click("add-torrent", 342, 438);
  shown("create-folder-add-torrent");
  keep("create-folder-add-torrent", "add_torrent_create_folder");
  keys("Return");
  ASSERT_TRUE(steps_until([&] { return !app_->items.empty(); }));
  EXPECT_FALSE(dialog()) << "the window closed with the add";
  const model::Item& item = app_->items.back();
  ASSERT_TRUE(item.torrent);
  EXPECT_EQ(item.torrent->hash, hash_);
  ASSERT_TRUE(item.torrent->files);
  EXPECT_EQ(std::ranges::find(*item.torrent->files, first), item.torrent->files->end());
  const std::uint64_t id = item.id;
  // The list's size is that of the ticked files, from the add to the end.
  const std::uint64_t ticked = 500000 + 11;
  std::set<std::optional<std::uint64_t>> sizes;
  ASSERT_TRUE(steps_until([&] {
    sizes.insert(app_->find(id)->size);
    return app_->find(id)->status == model::DownloadStatus::complete;
  })) << app_->find(id)->error.value_or("");
  EXPECT_EQ(sizes, std::set<std::optional<std::uint64_t>>{ticked});
  EXPECT_EQ(app_->find(id)->downloaded, ticked);
  const fs::path album = app_->downloads_dir / "Torrents" / "album";
  EXPECT_EQ(read_all(album / "cd1" / "02.flac"), read_all(seed() / "album" / "cd1" / "02.flac"));
  EXPECT_EQ(read_all(album / "notes.txt"), "liner notes");
  EXPECT_NE(read_all(album / "cd1" / "01.flac"), read_all(seed() / "album" / "cd1" / "01.flac"))
      << "the unticked file is not fetched";
}

TEST_F(TorrentWindows, AMagnetLinkShowsThePeerSearchThenTheTree) {
  tov::test::Seeder seeder(torrent_file(), seed());
  ASSERT_NE(seeder.port(), 0);
  start_torrents({"add-torrent"});
  // No tracker and no DHT: only the seeder, once it calls, can answer.
  add_magnet_or_torrent(*app_, "magnet:?xt=urn:btih:" + hash_ + "&dn=album");
  shown("add-torrent");
  ASSERT_TRUE(dialog());
  EXPECT_TRUE(dialog()->is_magnet);
  ASSERT_TRUE(dialog()->looking_up());
  ASSERT_TRUE(dialog()->stats);
  const torrentdlg::SearchLines lines =
      torrentdlg::search_lines(*dialog()->stats, dialog()->lookup_started, torrentdlg::Clock::now());
  EXPECT_EQ(lines.doing, "Looking for peers...");
  EXPECT_EQ(lines.places, "No trackers   \u00b7   DHT off");
  torrentdlg::TorrentDialog searching;
  searching.text = dialog()->text;
  searching.is_magnet = true;
  searching.stats = dialog()->stats;
  searching.lookup_started = dialog()->lookup_started;
  searching.result_slot.emplace();
  keep_looks("add-torrent", "add_torrent_peer_search", 600,
             [&] { (void)dialogs::add_torrent_ui(searching, 600, 0, 0); });
  // Half a minute without an answer: the panel says why none can come, as
  // this link names no trackers and the DHT is off.
  dialog()->lookup_started = torrentdlg::Clock::now() - 31s;
  EXPECT_EQ(
      torrentdlg::search_lines(*dialog()->stats, dialog()->lookup_started, torrentdlg::Clock::now()).hint,
      "This magnet link names no trackers and the DHT is off, so no peer can be found.");
  keep("add-torrent", "add_torrent_peer_search_no_source");
  // A search that found peers in every place, none of which answered yet:
  // each place with its count, the local network among them, and the hint
  // that blames the connections.
  const auto live = dialog()->stats;
  auto found = std::make_shared<torrent::PeerSearch>();
  found->trackers = 2;
  found->from_trackers = 3;
  found->dht_on = true;
  found->dht_nodes = 120;
  found->from_dht = 1;
  found->from_local = 2;
  found->peers_found = 6;
  dialog()->stats = found;
  searching.stats = found;
  searching.lookup_started = dialog()->lookup_started;
  const torrentdlg::SearchLines found_lines =
      torrentdlg::search_lines(*found, dialog()->lookup_started, torrentdlg::Clock::now());
  EXPECT_EQ(found_lines.doing, "Found 6 peers, connecting...");
  EXPECT_EQ(found_lines.places,
            "2 trackers: 3 peers   \u00b7   DHT, 120 nodes: 1 peer   \u00b7   Local network: 2 peers");
  EXPECT_EQ(found_lines.hint,
            "Peers were found, but none answered yet. A firewall or a VPN may be blocking the connections.");
  keep_looks("add-torrent", "add_torrent_peer_search_found", 600,
             [&] { (void)dialogs::add_torrent_ui(searching, 600, 0, 0); });
  dialog()->stats = live;

  std::shared_ptr<torrent::TorrentSession> session;
  ASSERT_TRUE(steps_until([&] { return (session = torrents::live_handle(*context_)) != nullptr; }));
  seeder.connect(session->listen_port());
  ASSERT_TRUE(steps_until([&] { return dialog()->description.has_value() || dialog()->error.has_value(); }));
  ASSERT_TRUE(dialog()->description) << *dialog()->error;
  EXPECT_EQ(dialog()->description->name, "album");
  EXPECT_EQ(torrentdlg::visible_rows(dialog()->tree).size(), 5u);
  keep("add-torrent", "add_torrent_magnet_described");
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_add_torrent_name));
  EXPECT_TRUE(app_->items.empty());
}

// While torrents go to a debrid account, a magnet link typed into the window
// and looked up (Enter in its box) is not asked of peers: it goes to the
// account's cloud, and the window has done its work.
TEST_F(TorrentWindows, AMagnetLinkTypedWhileTorrentsGoToADebridAccountGoesToItsCloud) {
  using nlohmann::json;
  auto ok = [](json body) { return json{{"status", 200}, {"json", std::move(body)}}; };
  debrid::test::FakeService fake(json{
      {"/api/services/list",
       {ok({{"status", "success"},
            {"directdl", {"hoster"}},
            {"aliases", {{"hoster", {"hoster.example"}}}}})}},
      {"/api/transfer/create", {ok({{"status", "success"}, {"id", "T7"}})}},
      {"/api/transfer/list",
       {ok({{"status", "success"}, {"transfers", {{{"id", "T7"}, {"status", "queued"}}}}})}},
  });
  ASSERT_TRUE(fake.started());
  start_torrents({"add-torrent"});
  auto net = download::default_settings();
  net.proxy = proxy::Direct{};
  net.extra_roots.push_back(fake.ca_der());
  debrid_side(*app_).services = DebridServices{debrid::test::fake_bases(fake), std::move(net)};
  app_->settings.debrid_on = true;
  app_->settings.debrid_torrents = true;
  app_->settings.debrid_accounts = {settings::DebridAccount{2, settings::DebridService::premiumize, true,
                                                            "alice", "premium",
                                                            R"({"kind":"token","token":"pm-key"})"}};
  ASSERT_TRUE(steps_until([&] { return torrents_through_debrid(*app_); }));
  add_magnet_or_torrent(*app_, std::nullopt);
  shown("add-torrent");
  ASSERT_TRUE(dialog());
  type("magnet:?xt=urn:btih:" + hash_ + "&dn=Typed");
  keep("add-torrent", "add_torrent_debrid_typed");
  keys("Return");
  EXPECT_TRUE(state_closed(dialogs::k_add_torrent_name)) << "the window closes";
  ASSERT_EQ(app_->items.size(), 1u);
  const model::Item& item = app_->items.front();
  ASSERT_TRUE(item.remote) << "the account's cloud takes it";
  EXPECT_EQ(item.remote->account, 2u);
  EXPECT_FALSE(item.torrent) << "no torrent of the session";
  EXPECT_FALSE(torrents::live_handle(*context_)) << "no peer was asked for its file list";
  ASSERT_TRUE(steps_until([&] { return !fake.requests_to("/api/transfer/create").empty(); }));
}

// With no SOCKS5 proxy set, the proxy box is greyed and says why under the
// pointer.
TEST_F(TorrentWindows, TheGreyedProxyBoxSaysWhyUnderThePointer) {
  start_torrents({"torrent-settings"});
  run_command(*app_, command::TorrentSettings{});
  shown("torrent-settings");
  std::optional<winui::AccessNode> proxy;
  for (const winui::AccessNode& node : access_nodes("torrent-settings", winui::AccessRole::checkbox))
    if (node.label.starts_with("Use the proxy"))
      proxy = node;
  ASSERT_TRUE(proxy) << "no proxy box";
  EXPECT_FALSE(proxy->enabled);
  EXPECT_FALSE(tooltip_shown("torrent-settings"));
  int left = 0, top = 0;
  glfwGetWindowPos(window("torrent-settings")->glfw(), &left, &top);
  xvfb_.xdotool(fmt::format("mousemove {} {}", left + int(proxy->rect.left + 40),
                            top + int((proxy->rect.top + proxy->rect.bottom) / 2)));
  EXPECT_TRUE(steps_until([&] { return tooltip_shown("torrent-settings"); }))
      << "no hover text over the greyed box";
  keep("torrent-settings", "torrent_settings_greyed_proxy_hover");
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_torrent_settings_name));
}

// The user turns keep-sharing on after a torrent finished and left the
// session: it shares again, and another session fetches it from us alone.
TEST_F(TorrentWindows, KeepSharingFromTheSettingsWindowSharesAFinishedTorrentAgain) {
  start_torrents({"torrent-settings"});
  {
    tov::test::Seeder seeder(torrent_file(), seed());
    ASSERT_NE(seeder.port(), 0);
    context_->lab_peers = {seeder.peer()};
    ipc::Envelope request;
    request.torrent_data = std::vector<std::uint8_t>(bytes_.begin(), bytes_.end());
    ASSERT_TRUE(add_download(*app_, std::move(request), AddSource::command_line));
    ASSERT_TRUE(steps_until([&] { return !app_->items.empty(); }));
    ASSERT_TRUE(steps_until([&] { return app_->items.back().status == model::DownloadStatus::complete; }));
    ASSERT_TRUE(steps_until([&] {
      auto session = torrents::live_handle(*context_);
      return !session || !session->has_torrent(hash_);
    })) << "without keep-sharing a finished torrent leaves the session";
  }
  context_->lab_peers.clear();

  run_command(*app_, command::TorrentSettings{});
  shown("torrent-settings");
  auto* form =
      windows_->dialog_states.find<torrentdlg::TorrentSettingsForm>(dialogs::k_torrent_settings_name);
  ASSERT_TRUE(form);
  EXPECT_FALSE(form->keep_sharing);
  click("torrent-settings", 14 + 6, 16 + 7); // Keep sharing torrents after they finish
  EXPECT_TRUE(form->keep_sharing);
  torrentdlg::TorrentSettingsForm shown_form = *form;
  keep_looks("torrent-settings", "torrent_settings", 470,
             [&] { (void)dialogs::torrent_settings_ui(shown_form, 470, 0, 0); });
  click("torrent-settings", 336, 470); // OK
  ASSERT_TRUE(state_closed(dialogs::k_torrent_settings_name));
  EXPECT_TRUE(app_->settings.torrent_keep_sharing);

  std::shared_ptr<torrent::TorrentSession> ours;
  ASSERT_TRUE(steps_until([&] {
    ours = torrents::live_handle(*context_);
    auto state = ours ? ours->torrent_state(hash_) : std::unexpected(torrent::TorrentErrorKind::not_in_list);
    return state && state->kind == torrent::k_seeding;
  })) << "the finished torrent shares again";

  auto leech_runtime = std::move(Runtime::create().value());
  auto leech = leech_runtime->block_on(torrent::TorrentSession::open(loopback_config(dir_.path() / "leech")));
  ASSERT_TRUE(leech && *leech);
  const fs::path into = dir_.path() / "leech" / "got";
  auto key = leech_runtime
                 ->block_on((**leech)->add_torrent(bytes_, into / "album", std::nullopt,
                                                   {fmt::format("127.0.0.1:{}", ours->listen_port())}, false))
                 .value();
  ASSERT_TRUE(key) << key.error().message();
  ASSERT_TRUE(steps_until([&] {
    auto state = (**leech)->torrent_state(*key);
    return state && state->kind == torrent::k_seeding;
  })) << "fetched from our session";
  EXPECT_EQ(read_all(into / "album" / "cd1" / "01.flac"), read_all(seed() / "album" / "cd1" / "01.flac"));
  leech_runtime->block_on((**leech)->stop());
}

TEST_F(TorrentWindows, AddTrackersRefusesWhatIsNoTrackerAndHandsOnTheRest) {
  start_torrents({"add-trackers"});
  const std::uint64_t id = add_stopped_album();
  ASSERT_TRUE(torrents::save_kept_torrent(*context_, hash_, bytes_));

  open_on(command::TorrentAddTrackers{}, id, "add-trackers");
  auto* state = windows_->dialog_states.find<torrentdlg::AddTrackersState>(dialogs::k_add_trackers_name);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->name, "album");
  // A click into the empty box below its first lines, then typing.
  click("add-trackers", 200, 150);
  type("wss://tracker.example.org/announce");
  EXPECT_EQ(state->input, "wss://tracker.example.org/announce") << "typed into the box";
  click("add-trackers", 288 + 38, 218 + 10); // OK
  ASSERT_TRUE(state->message);
  EXPECT_EQ(*state->message, "Not a tracker address: wss://tracker.example.org/announce");
  EXPECT_TRUE(windows_->dialog_states.is_open(dialogs::k_add_trackers_name)) << "the window stays";
  torrentdlg::AddTrackersState shown_state = *state;
  keep_looks("add-trackers", "add_trackers_refused", 460,
             [&] { (void)dialogs::add_trackers_ui(shown_state, 460, 0, 0); });

  click("add-trackers", 200, 150);
  keys("ctrl+a");
  type("udp://tracker.example.org:6969/announce");
  EXPECT_FALSE(state->message) << "a change clears the message";
  keys("Return");
  EXPECT_EQ(state->input, "udp://tracker.example.org:6969/announce\n") << "Enter breaks the line";
  click("add-trackers", 288 + 38, 218 + 10);
  ASSERT_TRUE(state_closed(dialogs::k_add_trackers_name));
  ASSERT_TRUE(steps_until([&] {
    const auto& log = app_->find(id)->log;
    return !log.empty() && log.back().text == "1 tracker added";
  }));
  auto kept = torrent::read_torrent_file(torrents::kept_torrent_file(*context_, hash_));
  ASSERT_TRUE(kept);
  EXPECT_NE(kept->find("udp://tracker.example.org:6969/announce"), std::string::npos);
}

// The window opens with the keyboard in its box: what the user types at
// once, without a click, is the first tracker.
TEST_F(TorrentWindows, AddTrackersOpensWithTheKeysInItsBox) {
  start_torrents({"add-trackers"});
  const std::uint64_t id = add_stopped_album();
  open_on(command::TorrentAddTrackers{}, id, "add-trackers");
  auto* state = windows_->dialog_states.find<torrentdlg::AddTrackersState>(dialogs::k_add_trackers_name);
  ASSERT_TRUE(state);
  type("udp://tracker.example.org:6969/announce");
  EXPECT_EQ(state->input, "udp://tracker.example.org:6969/announce") << "the typing went elsewhere";
  keep("add-trackers", "add_trackers_typed_at_once");
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_add_trackers_name));
}

// The text's checks, line by line (in English, a left-to-right text needs
// no isolate around the line).
TEST(AddTrackersText, EachLineIsATrackerOrTheTextIsRefused) {
  i18n::set_language("en");
  struct Case {
    const char* input;
    std::vector<std::string> trackers;
    const char* refused;
  } cases[] = {
      {"udp://tracker.example.org:6969/announce", {"udp://tracker.example.org:6969/announce"}, ""},
      {" http://a.example.org/announce \r\nhttp://a.example.org/announce\n\nhttps://b.example.org/a",
       {"http://a.example.org/announce", "https://b.example.org/a"},
       ""},
      {"wss://a.example.org/announce", {}, "Not a tracker address: wss://a.example.org/announce"},
      {"tracker.example.org", {}, "Not a tracker address: tracker.example.org"},
      {"http://192.168.1.4/announce",
       {},
       "A tracker on this computer or the local network is never contacted: "
       "http://192.168.1.4/announce"},
      {"http://box.local/announce",
       {},
       "A tracker on this computer or the local network is never contacted: "
       "http://box.local/announce"},
      {"  \n \r\n", {}, "Enter a tracker's address, one a line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto got = torrentdlg::typed_trackers(c.input);
    if (*c.refused) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.refused);
    } else {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, c.trackers);
    }
  }
}

TEST_F(TorrentWindows, TheFilesWindowChoosesFilesAndKeepsOneChosen) {
  start_torrents({"torrent-files-1"});
  model::Item item;
  item.id = 1;
  app_->next_id = 2;
  item.file_name = "album";
  item.dest = app_->downloads_dir / "album";
  item.status = model::DownloadStatus::stopped;
  item.size = 600000 + 500000 + 11;
  item.torrent.emplace();
  item.torrent->hash = hash_;
  item.torrent->folder = app_->downloads_dir / "album";
  app_->items.push_back(std::move(item));
  ASSERT_TRUE(torrents::save_kept_torrent(*context_, hash_, bytes_));
  open_on(command::TorrentFiles{}, 1, "torrent-files-1");
  auto* state = windows_->dialog_states.find<torrents::TorrentFilesState>("torrent-files-1");
  ASSERT_TRUE(state);
  ASSERT_EQ(state->rows.size(), 3u);
  torrents::TorrentFilesState shown_state = *state;
  keep_looks("torrent-files-1", "torrent_files", 548,
             [&] { (void)dialogs::torrent_files_ui(shown_state, 548, 0, 0); });
  {
    // Each row's size is written as the heading writes the total ("11 Bytes",
    // "585.94 KB"), against the reference picture beside this test.
    install(k_looks[0]);
    const text::RgbaImage image = keep("torrent-files-1", "torrent_files_sizes");
    const std::filesystem::path reference =
        std::filesystem::path(TOV_TESTS_DIR) / "mainwin" / "screens" / "torrent_files_sizes.png";
    const auto want = text::read_png(reference);
    ASSERT_TRUE(want) << "no reference " << reference;
    const auto difference = text::max_channel_difference(image, *want);
    ASSERT_TRUE(difference) << "size differs";
    EXPECT_LE(*difference, tov::test::k_screen_tolerance) << "see test-output/torrent_files_sizes.png";
  }

  // Unticking "Select all" leaves the last file alone chosen.
  click("torrent-files-1", 20 + 6, 327 + 7);
  const model::Item& listed = *app_->find(1);
  ASSERT_TRUE(listed.torrent->files);
  EXPECT_EQ(*listed.torrent->files, std::vector<std::uint64_t>{state->rows.back().index});
  EXPECT_EQ(listed.size, state->rows.back().size);
  EXPECT_EQ(listed.log.back().text, "1 file chosen to download");
  // Unticking the only chosen file leaves it chosen: nothing changes.
  const std::size_t lines = listed.log.size();
  click("torrent-files-1", 21 + 6, 62 + 17 * 2 + 8);
  EXPECT_TRUE(state->rows.back().chosen);
  EXPECT_EQ(listed.log.size(), lines);
  keys("Escape");
  EXPECT_TRUE(state_closed("torrent-files-1"));
}

} // namespace
} // namespace tov::app
