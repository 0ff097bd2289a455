// The RSS window on a private X server, driven with clicks and keys: a feed
// typed into it is fetched from nginx on 127.0.0.1, a rule made on its
// second page previews what it matches, and a new matching article becomes
// a torrent download that the program's BitTorrent session (on 127.0.0.1,
// DHT, local discovery and UPnP off) fetches from a second session. Both
// pages are pictured in the classic and design-system looks, light and
// dark, and right to left; the pictures are kept as test output.
#include "mainwin/dialog_driver.hpp"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/core/rss/load.hpp"
#include "app/core/rss/save.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/dialogs/add_torrent/add_torrent.hpp"
#include "app/dialogs/rss/rss.hpp"
#include "app/host/fonts.hpp"
#include "app/winui/text.hpp"
#include "base/runtime.hpp"
#include "base/text_case.hpp"
#include "engine/download/engine_context.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using rssdlg::k_rss_name;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string rss_document(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string text = "<?xml version='1.0'?><rss version='2.0'><channel><title>Shows</title>";
  for (const auto& [name, torrent] : items)
    text +=
        fmt::format("<item><title>{}</title><guid>{}</guid><pubDate>Mon, 28 Dec 2026 10:00:00 GMT</pubDate>"
                    "<enclosure url='{}' type='application/x-bittorrent' length='1234567'/></item>",
                    name, name, torrent);
  return text + "</channel></rss>";
}

class RssWindows : public tov::test::DialogDriver {
protected:
  viewport::WindowSpec first_window() const override {
    // Wide enough for the window's body drawn right to left in it.
    return {
        .title = "Kestrun Download Manager 0.5.2", .width = 800, .height = 700, .position = std::pair{0, 0}};
  }
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({k_rss_name});
    app_->rss.saver = std::make_unique<rss::StoreSaver>(rss_file(), true);
  }
  void TearDown() override {
    end_app(); // before the engine it used
    engine_.reset();
    if (runtime_)
      runtime_->stop();
    tov::test::DialogDriver::TearDown();
  }
  fs::path rss_file() const { return dir_.path() / "data" / "rss.json"; }
  void serve() {
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
    torrents::TorrentContext* context = torrent_context(*app_);
    ASSERT_TRUE(context);
    context->loopback = true;
  }
  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }
  void put(const std::string& name, const std::string& body) {
    std::ofstream(nginx_.root() / name, std::ios::binary) << body;
  }
  rssdlg::RssWindowState* state() { return windows_->dialog_states.find<rssdlg::RssWindowState>(k_rss_name); }
  void click(float x, float y) { DialogDriver::click(k_rss_name, x, y); }

  // A store with something in every list: a feed read, one that failed and
  // one being fetched; articles with and without torrents; two rules.
  void sample_store() {
    rss::Store& store = app_->rss.store;
    rss::Feed shows;
    shows.id = 1;
    shows.url = "https://shows.example/feed.xml";
    shows.title = "Shows";
    shows.fetched = 1;
    shows.articles = {
        {"1", "Show S01E01 720p", "https://shows.example/1.torrent", "", "Mon, 28 Dec 2026", 734003200},
        {"2", "Show S01E02 720p", "https://shows.example/2.torrent", "", "", 1181116006},
        {"3", "About the show", "", "https://shows.example/about", "", std::nullopt}};
    rss::Feed broken;
    broken.id = 2;
    broken.url = "https://broken.example/rss";
    broken.fetched = 1;
    broken.error = "the server answered 404 Not Found";
    rss::Feed waiting;
    waiting.id = 3;
    waiting.url = "https://news.example/atom";
    store.feeds = {shows, broken, waiting};
    rss::Rule rule;
    rule.id = 4;
    rule.name = "Show in 720p";
    rule.enabled = true;
    rule.must = "show 720p";
    rule.episodes = "1x1-";
    rule.feeds = {1};
    rss::Rule off;
    off.id = 5;
    off.name = "Old rule";
    store.rules = {rule, off};
    store.next_id = 6;
    store.log = {{1798452000, "Show S01E01 720p: added by Show in 720p"}};
    app_->rss.fetching = {3};
  }

  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    })"};
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

TEST_F(RssWindows, AFeedIsAddedARulePreviewsItsMatchesAndANewMatchBecomesATorrentDownload) {
  serve();
  if (HasFatalFailure())
    return;
  // The episodes of the feed: one seeded by a second session.
  const fs::path seed = dir_.path() / "seed";
  fs::create_directories(seed);
  const std::string episode = tov::test::random_bytes(600 * 1024 + 7, 5);
  tov::test::write_file(seed / "Show.S01E02.bin", episode);
  auto made = torrent::make_torrent(seed / "Show.S01E02.bin");
  ASSERT_TRUE(made) << made.error().message();
  put("e2.torrent", made->first);
  tov::test::write_file(dir_.path() / "e2.torrent", made->first);
  tov::test::Seeder seeder(dir_.path() / "e2.torrent", seed);
  ASSERT_NE(seeder.port(), 0);
  torrent_context(*app_)->lab_peers = {seeder.peer()};
  put("feed.xml", rss_document({{"Show S01E01", url("/e1.torrent")}}));

  install(k_looks[0]);
  open(command::RssFeeds{false}, k_rss_name);
  // A typed address that is no web address is refused where it was typed.
  click(300, 53);
  type("feed.example/rss");
  click(680, 53); // Add feed
  ASSERT_TRUE(state());
  EXPECT_EQ(state()->error, "A feed's address starts with http:// or https://");
  EXPECT_TRUE(app_->rss.store.feeds.empty());
  click(300, 53);
  keys("ctrl+a");
  type("  " + url("/feed.xml") + " ");
  click(680, 53);
  ASSERT_TRUE(steps_until([&] {
    return app_->rss.store.feeds.size() == 1 && app_->rss.store.feeds[0].fetched &&
           app_->rss.fetching.empty();
  }));
  const rss::Feed& feed = app_->rss.store.feeds[0];
  EXPECT_EQ(feed.url, url("/feed.xml")) << "stored as typed, without the spaces";
  EXPECT_EQ(feed.title, "Shows");
  EXPECT_EQ(feed.error, std::nullopt);
  ASSERT_EQ(feed.articles.size(), 1u);
  EXPECT_EQ(state()->error, std::nullopt);
  EXPECT_EQ(state()->feeds_list.selected, 0u);
  click(400, 87); // its article
  EXPECT_EQ(state()->articles_list.selected, 0u);
  keep(k_rss_name, "rss_feeds_fetched");

  // A rule, typed on the second page, previews the article it matches.
  click(110, 18);
  ASSERT_EQ(state()->tab, 1u);
  click(70, 424); // New rule
  ASSERT_EQ(app_->rss.store.rules.size(), 1u);
  EXPECT_EQ(app_->rss.store.rules[0].name, "New rule");
  click(560, 113); // Must contain
  type("show");
  ASSERT_TRUE(steps_until([&] { return app_->rss.store.rules[0].must == "show"; }));
  click(400, 391); // the preview's first row: there is one
  EXPECT_EQ(state()->preview_list.selected, 0u);
  keep(k_rss_name, "rss_rules_preview");
  // A fault in the episodes hides the matches.
  click(560, 195);
  type("1x");
  ASSERT_TRUE(steps_until([&] { return app_->rss.store.rules[0].episodes == "1x"; }));
  keep(k_rss_name, "rss_rules_episode_fault");
  keys("BackSpace");
  keys("BackSpace");
  ASSERT_TRUE(steps_until([&] { return app_->rss.store.rules[0].episodes.empty(); }));

  // A new episode in the feed, fetched by Refresh, becomes a torrent download.
  put("feed.xml", rss_document({{"Show S01E02", url("/e2.torrent")}, {"Show S01E01", url("/e1.torrent")}}));
  click(35, 18);
  ASSERT_EQ(state()->tab, 0u);
  click(100, 87); // the feed
  click(78, 424); // Refresh
  ASSERT_TRUE(steps_until([&] { return !app_->items.empty(); })) << app_->rss.store.log.size();
  const model::Item& item = app_->items.front();
  ASSERT_TRUE(item.torrent);
  EXPECT_EQ(item.torrent->hash, made->second);
  EXPECT_EQ(item.category.kind, model::CategoryKind::torrents);
  // Started by the rule as if the user had added it: its progress window opens.
  const std::string progress = fmt::format("progress-{}", item.id);
  ASSERT_TRUE(steps_until([&] { return window(progress) != nullptr; }));
  keep(progress, "rss_torrent_progress");
  ASSERT_TRUE(steps_until([&] {
    const model::Item* got = app_->find(item.id);
    return got && got->status == model::DownloadStatus::complete;
  }));
  EXPECT_EQ(read_bytes(app_->find(app_->items.front().id)->dest), episode);
  ASSERT_FALSE(app_->rss.store.log.empty());
  EXPECT_EQ(app_->rss.store.log.back().second, "Show S01E02: added by New rule");
  EXPECT_EQ(app_->rss.store.rules[0].done, std::vector<std::string>{"S1E2"});
  keep(k_rss_name, "rss_feeds_after_refresh");

  // Escape closes the window (brought forward again: the download's own
  // window opened over it) and the store reaches rss.json.
  shown(k_rss_name);
  keys("Escape");
  ASSERT_TRUE(closed(k_rss_name));
  EXPECT_FALSE(state());
  ASSERT_TRUE(steps_until([&] {
    const rss::LoadedStore saved = rss::load_store_from(rss_file());
    return saved.file == rss::StoreFile::read && saved.store.rules.size() == 1 &&
           saved.store.rules[0].must == "show" && saved.store.feeds.size() == 1;
  }));
}

TEST_F(RssWindows, PagesHandArticlesOnAndRemoveWhatTheyList) {
  sample_store();
  install(k_looks[0]);
  open(command::RssFeeds{false}, k_rss_name);
  // A screen reader reads each list's rows by the names they show.
  const auto labels = [&](std::string_view list) {
    std::vector<std::string> out;
    const auto node = access_node(k_rss_name, winui::AccessRole::listbox, list);
    EXPECT_TRUE(node) << list;
    if (node)
      for (const winui::AccessNode& row : access_nodes(k_rss_name, winui::AccessRole::option, node->id))
        out.push_back(row.label);
    return out;
  };
  std::vector<std::string> feed_names;
  for (const rss::Feed& feed : app_->rss.store.feeds)
    feed_names.push_back(rss::feed_name(feed));
  EXPECT_EQ(labels("Feeds"), feed_names);
  // Typing the start of a feed's name takes that feed.
  click(100, 87);
  ASSERT_EQ(state()->feeds_list.selected, 0u);
  type(text::lower(feed_names[2]).substr(0, 9)); // "https://n"
  EXPECT_TRUE(steps_until([&] { return state()->feeds_list.selected == 2u; })) << feed_names[2];
  click(100, 87);
  EXPECT_EQ(labels("Articles"),
            (std::vector<std::string>{"Show S01E01 720p", "Show S01E02 720p", "About the show"}));
  // An article with a torrent is handed to the open-torrent window; one
  // without has nothing to hand on.
  click(400, 87);
  EXPECT_EQ(state()->articles_list.selected, 0u);
  click(684, 424); // Download...
  const auto torrent = [&] {
    return windows_->dialog_states.find<torrentdlg::TorrentDialog>(dialogs::k_add_torrent_name);
  };
  ASSERT_TRUE(steps_until([&] { return torrent() != nullptr; }));
  EXPECT_EQ(torrent()->text, "https://shows.example/1.torrent");
  windows_->dialog_states.close(dialogs::k_add_torrent_name);
  ASSERT_TRUE(steps_until([&] { return !window(dialogs::k_add_torrent_name); }));
  shown(k_rss_name);
  click(400, 127);
  EXPECT_EQ(state()->articles_list.selected, 2u);
  keys("Return");
  click(684, 424);
  EXPECT_FALSE(torrent());
  EXPECT_FALSE(windows_->dialog_states.is_open(dialogs::k_add_torrent_waiting));
  // The interval box keeps digits; five minutes is the least.
  const float interval_box =
      28 + std::ceil(winui::layout_text(winui::dialog_font(), "Check feeds every")) + 22;
  click(interval_box, 478);
  keys("ctrl+a");
  type("3");
  EXPECT_EQ(app_->rss.store.minutes, 30u);
  keys("ctrl+a");
  type("12a");
  EXPECT_EQ(state()->interval_text, "12");
  EXPECT_EQ(app_->rss.store.minutes, 12u);
  // Delete in the focused feeds list removes the feed from the rules too.
  click(100, 87);
  keys("Delete");
  ASSERT_EQ(app_->rss.store.feeds.size(), 2u);
  EXPECT_EQ(app_->rss.store.feeds[0].id, 2u);
  EXPECT_TRUE(app_->rss.store.rules[0].feeds.empty());
  EXPECT_EQ(state()->feeds_list.selected, 0u);
  EXPECT_EQ(state()->articles_list.selected, std::nullopt) << "the articles list starts over";
  EXPECT_EQ(state()->articles_list.first_visible, 0u);
  // On the rules page Delete removes the selected rule; the next one moves up.
  click(110, 18);
  for (int i = 0; i < 3; ++i)
    step();
  EXPECT_EQ(labels("Download rules"), (std::vector<std::string>{"Show in 720p", "Old rule"}));
  click(100, 52);
  keys("Delete");
  ASSERT_EQ(app_->rss.store.rules.size(), 1u);
  EXPECT_EQ(app_->rss.store.rules[0].name, "Old rule");
  EXPECT_EQ(state()->rules_list.selected, 0u);
  click(174, 424); // Delete
  EXPECT_TRUE(app_->rss.store.rules.empty());
  EXPECT_EQ(state()->rules_list.selected, std::nullopt);
  keep(k_rss_name, "rss_rules_empty");
  // Close saves the store.
  click(700, 476);
  ASSERT_TRUE(closed(k_rss_name));
  ASSERT_TRUE(steps_until([&] {
    const rss::LoadedStore saved = rss::load_store_from(rss_file());
    return saved.file == rss::StoreFile::read && saved.store.rules.empty() && saved.store.minutes == 12;
  }));
}

// One look a case.
class RssWindowsInLook : public RssWindows,
                         public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, RssWindowsInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(RssWindowsInLook, BothPages) {
  sample_store();
  const Look& look = GetParam();
  install(look);
  open(command::RssFeeds{false}, k_rss_name);
  click(400, 87); // an article: the status line shows its date
  keep(k_rss_name, fmt::format("rss_feeds_{}", look.name));
  click(100, 107); // the feed that failed
  keep(k_rss_name, fmt::format("rss_feeds_failed_{}", look.name));
  keys("Escape");
  ASSERT_TRUE(closed(k_rss_name));
  open(command::RssFeeds{true}, k_rss_name);
  EXPECT_EQ(state()->rules_list.selected, 0u);
  keep(k_rss_name, fmt::format("rss_rules_{}", look.name));
  keys("Escape");
  ASSERT_TRUE(closed(k_rss_name));
}

// A four-digit interval shows whole in its narrow box: the editor does not
// scroll its first digits out of sight, in any look.
TEST_P(RssWindowsInLook, TheIntervalBoxShowsItsWholeValue) {
  const Look& look = GetParam();
  install(look);
  open(command::RssFeeds{false}, k_rss_name);
  const float interval_box =
      28 + std::ceil(winui::layout_text(winui::dialog_font(), "Check feeds every")) + 22;
  click(interval_box, 478);
  keys("ctrl+a");
  type("1234");
  ASSERT_EQ(app_->rss.store.minutes, 1234u);
  ImGuiContext* was = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(window(k_rss_name)->context());
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiInputTextState* edited = g.ActiveId != 0 ? ImGui::GetInputTextState(g.ActiveId) : nullptr;
  const float scrolled = edited ? edited->ScrollX : -1;
  ImGui::SetCurrentContext(was);
  ASSERT_NE(edited, nullptr) << "the interval box has the keyboard";
  EXPECT_EQ(scrolled, 0) << "its first digits are out of sight";
  keep(k_rss_name, fmt::format("rss_interval_four_digits_{}", look.name));
  keys("Escape");
  keys("Escape");
  EXPECT_TRUE(closed(k_rss_name));
}

TEST_F(RssWindows, BothPagesRightToLeft) {
  install(k_looks[0]);
  for (std::uint64_t tab : {0u, 1u}) {
    rssdlg::RssWindowState mirrored = rssdlg::RssWindowState::open(app_->rss.store, tab);
    keep_mirrored(
        760,
        [&] {
          rssdlg::RssFrame frame;
          rss::Store copy = app_->rss.store;
          (void)rss::rss_window_ui(760, mirrored, frame, copy, app_->rss.fetching, false, 0, 0);
        },
        tab == 0 ? "rss_feeds_rtl" : "rss_rules_rtl");
  }
}

} // namespace
} // namespace tov::app
