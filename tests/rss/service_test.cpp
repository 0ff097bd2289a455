// The RSS service in a headless application object against real servers on
// 127.0.0.1: feeds of every kind fetched through the program's HTTP client
// and merged into the store, rules adding what they match as downloads that
// then come from nginx, failures tried again, the refresh schedule, and the
// store reaching rss.json.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/app/logic_step.hpp"
#include "app/core/debrid/debrid_accounts.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/rss/load.hpp"
#include "app/core/rss/service.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/served_app_support.hpp"
#include "app/settings/net_config.hpp"
#include "debrid/fake_service.hpp"
#include "debrid/service_test.hpp"
#include "engine/download/engine_context.hpp"
#include "support/latch.hpp"
#include "support/proxy_servers.hpp"
#include "support/recording_server.hpp"
#include "support/temp_dir.hpp"
#include "torrent/session.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;

std::string rss_document(std::string_view title,
                         const std::vector<std::pair<std::string, std::string>>& items) {
  std::string text = fmt::format("<?xml version='1.0'?><rss version='2.0'><channel><title>{}</title>", title);
  for (const auto& [name, torrent] : items)
    text += fmt::format("<item><title>{}</title><guid>{}</guid><enclosure url='{}' "
                        "type='application/x-bittorrent' length='10'/></item>",
                        name, name, torrent);
  return text + "</channel></rss>";
}

class RssService : public test::ServedAppTest {
protected:
  void SetUp() override {
    std::filesystem::create_directories(rss_path().parent_path());
    test::ServedAppTest::SetUp();
  }

  rss::Feed& add_feed(App& app, std::string address) {
    rss::Feed feed;
    feed.id = rss::take_id(app.rss.store);
    feed.url = std::move(address);
    app.rss.store.feeds.push_back(std::move(feed));
    return app.rss.store.feeds.back();
  }

  bool all_fetched(App& app) {
    return step_until(app, [&] {
      return app.rss.fetching.empty() && std::ranges::all_of(app.rss.store.feeds, [](const rss::Feed& f) {
               return f.fetched.has_value();
             });
    });
  }
  // Makes every feed due (fetched long ago, so not a first read) and runs
  // passes until each has a new result.
  bool refresh(App& app) {
    for (rss::Feed& feed : app.rss.store.feeds)
      feed.fetched = 1;
    return step_until(app, [&] {
      return app.rss.fetching.empty() &&
             std::ranges::all_of(app.rss.store.feeds, [](const rss::Feed& f) { return f.fetched != 1; });
    });
  }
};

TEST_F(RssService, FeedsOfEveryKindAreReadOrRefused) {
  serve("rss.xml", rss_document(" News ", {{"one", "http://x.test/1.torrent"}, {"two", "magnet:?xt=2"}}));
  serve("atom.xml", R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>Atom news</title>
    <entry><id>a1</id><title>A</title><link href="http://x.test/a.torrent"/></entry></feed>)");
  serve("broken.xml", "<rss><channel><title>x</title><item></channel>");
  serve("doctype.xml", "<!DOCTYPE rss [<!ENTITY x 'xxxxxxxx'><!ENTITY y '&x;&x;&x;&x;'>]>"
                       "<rss><channel><title>&y;</title></channel></rss>");
  serve("six.xml", std::string(6u << 20, ' ') + "<rss/>");
  serve("latin1.xml", "<?xml version='1.0' encoding='ISO-8859-1'?><rss><channel><title>Caf\xE9</title>"
                      "</channel></rss>");
  // The character set only the HTTP answer names, and a UTF-16 feed.
  tov::test::RecordingServer charsets([](tov::test::RecordingServer::Exchange& exchange) {
    std::string body = "<rss><channel><title>Cr\xE8me</title></channel></rss>";
    std::string type = "application/rss+xml; charset=ISO-8859-1";
    if (exchange.request.starts_with("GET /utf16 ")) {
      std::string wide = "\xFF\xFE";
      for (char c : "<?xml version='1.0' encoding='UTF-16'?>" + body)
        wide += std::string{c, '\0'};
      body = std::move(wide);
      type = "application/rss+xml";
    }
    if (exchange.send(fmt::format("HTTP/1.1 200 OK\r\nContent-Type: {}\r\nContent-Length: {}\r\n\r\n", type,
                                  body.size())))
      (void)exchange.send(body);
  });
  // A 50 MB document made here (sparse: nothing is written to disk).
  { std::ofstream create(nginx_.root() / "huge.xml"); }
  std::filesystem::resize_file(nginx_.root() / "huge.xml", 50u << 20);
  // An endless document without a length: the client must stop reading it.
  std::atomic<std::uint64_t> streamed = 0;
  tov::test::RecordingServer endless([&](tov::test::RecordingServer::Exchange& exchange) {
    if (!exchange.send(
            "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nTransfer-Encoding: chunked\r\n\r\n"))
      return;
    const std::string chunk = fmt::format("{:x}\r\n{}\r\n", 65536, std::string(65536, ' '));
    while (streamed < (60u << 20) && exchange.send(chunk))
      streamed += 65536;
    exchange.close();
  });

  struct Case {
    std::string address;
    std::string title; // after a successful read
    std::size_t articles;
    std::string error; // the exact text; "*": any text
  };
  const std::vector<Case> cases = {
      {url("/rss.xml"), "News", 2, ""},
      {url("/atom.xml"), "Atom news", 1, ""},
      {url("/broken.xml"), "", 0, "*"},
      {url("/doctype.xml"), "", 0, "*"},
      {url("/missing.xml"), "", 0, "*"},
      {url("/latin1.xml"), "Caf\xC3\xA9", 0, ""},
      {charsets.base() + "/latin1", "Cr\xC3\xA8me", 0, ""},
      {charsets.base() + "/utf16", "Cr\xC3\xA8me", 0, ""},
      {url("/six.xml"), "", 0, "larger than a feed can be"},
      {url("/huge.xml"), "", 0, "larger than a feed can be"},
      {endless.base() + "/endless", "", 0, "larger than a feed can be"},
      {"127.0.0.1/no-scheme", "", 0, "*"},
  };
  auto app = make_running();
  for (const Case& c : cases)
    add_feed(*app, c.address);
  ASSERT_TRUE(all_fetched(*app));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const rss::Feed& feed = app->rss.store.feeds[i];
    const Case& c = cases[i];
    SCOPED_TRACE(c.address);
    EXPECT_EQ(feed.title, c.title);
    EXPECT_EQ(feed.articles.size(), c.articles);
    EXPECT_EQ(feed.seen.size(), c.articles);
    if (c.error.empty())
      EXPECT_EQ(feed.error, std::nullopt);
    else if (c.error == "*")
      EXPECT_TRUE(feed.error && !feed.error->empty());
    else
      EXPECT_EQ(feed.error, c.error);
  }
  // The endless answer was cut near the limit, not read to its end.
  EXPECT_LT(streamed.load(), 40u << 20);
  app_teardown(std::move(app));
}

// A feed server that trickles its answer a byte at a time is stopped at the
// fetch's deadline, and the feed's error says so.
TEST_F(RssService, AFeedThatTricklesEndsAtItsDeadline) {
  tov::test::RecordingServer trickle([](tov::test::RecordingServer::Exchange& exchange) {
    if (!exchange.send("HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: 600\r\n\r\n"))
      return;
    // Bounded: the client leaves long before the end.
    for (int i = 0; i < 600 && exchange.send(" "); ++i)
      std::this_thread::sleep_for(100ms);
    exchange.close();
  });
  auto app = make_running();
  auto results = std::make_shared<rss::RssResults>();
  results->started();
  download::EngineSettings settings = download::with_context(settings::current_net_config(), app->engine);
  Task<void> task = rss::fetch_feed(trickle.base() + "/slow.xml", 7, std::move(settings), results,
                                    CancelToken{}, nullptr, std::chrono::seconds(2));
  app->engine->runtime().detach(std::move(task));
  ASSERT_TRUE(results->wait_settled(tov::test::k_stage_bound));
  std::vector<rss::RssResult> posted = results->take();
  ASSERT_EQ(posted.size(), 1u);
  const auto& fetched = std::get<rss::FeedFetched>(posted[0]);
  ASSERT_FALSE(fetched.result);
  EXPECT_EQ(fetched.result.error(), "the feed had not arrived in full after 2 seconds");
  app_teardown(std::move(app));
}

class RssRules : public RssService {
protected:
  void SetUp() override {
    RssService::SetUp();
    for (const char* name :
         {"e2-720.torrent", "e2-1080.torrent", "e3.torrent", "late.torrent", "dup.torrent", "gone.torrent"})
      hashes_[name] = made_torrent(name);
    std::filesystem::remove(nginx_.root() / "gone.torrent"); // until the test puts it there
  }
  // A real .torrent of a small file of its own, served under `name`; its
  // info hash.
  std::string made_torrent(const std::string& name) {
    const std::filesystem::path seed = dir_ / "seed" / name;
    std::filesystem::create_directories(seed);
    tov::test::write_file(seed / (name + ".bin"), std::string(1000 + name.size(), name[0]));
    auto made = torrent::make_torrent(seed / (name + ".bin"));
    EXPECT_TRUE(made) << made.error().message();
    torrents_[name] = made->first;
    serve(name, made->first);
    return made->second;
  }
  // The app with its BitTorrent session kept on 127.0.0.1 (no DHT, local
  // discovery, UPnP or NAT-PMP).
  std::unique_ptr<App> make_lab() {
    auto app = make_running();
    torrents::TorrentContext* context = torrent_context(*app);
    EXPECT_TRUE(context);
    if (context)
      context->loopback = true;
    app->settings.queue_panel_later = false;
    return app;
  }
  const model::Item* item_of(const App& app, const std::string& torrent) {
    auto found = std::ranges::find_if(app.items, [&](const model::Item& item) {
      return item.torrent && item.torrent->hash == hashes_.at(torrent);
    });
    return found == app.items.end() ? nullptr : &*found;
  }
  std::map<std::string, std::string> hashes_;
  std::map<std::string, std::string> torrents_;

  rss::Rule& add_rule(App& app, std::string name, std::string must) {
    rss::Rule rule;
    rule.id = rss::take_id(app.rss.store);
    rule.name = std::move(name);
    rule.enabled = true;
    rule.must = std::move(must);
    rule.folder = (dir_ / "got").string();
    app.rss.store.rules.push_back(std::move(rule));
    return app.rss.store.rules.back();
  }
  const model::Item* item_from(const App& app, std::string_view address) {
    auto found = std::ranges::find(app.items, address, &model::Item::url);
    return found == app.items.end() ? nullptr : &*found;
  }
  std::vector<std::string> log_texts(const App& app) {
    std::vector<std::string> texts;
    for (const auto& [when, text] : app.rss.store.log)
      texts.push_back(text);
    return texts;
  }
};

TEST_F(RssRules, MatchesBecomeTorrentDownloads) {
  auto app = make_lab();
  app->window_requests.set_window(true);
  serve("feed.xml", rss_document("Shows", {{"Show S01E01 720p", url("/e1.torrent")}}));
  add_feed(*app, url("/feed.xml"));
  add_rule(*app, "Shows", "show");
  rss::Rule& later = add_rule(*app, "Late", "late");
  later.later = true;
  add_rule(*app, "Others", "s01e03 | other");

  // The first read only marks what the feed holds as seen.
  ASSERT_TRUE(all_fetched(*app));
  EXPECT_EQ(app->rss.store.feeds[0].seen, std::vector<std::string>{"Show S01E01 720p"});
  EXPECT_TRUE(app->items.empty());

  serve("feed.xml", rss_document("Shows", {
                                              {"Show S01E02 720p", url("/e2-720.torrent")},
                                              {"Show S01E02 1080p", url("/e2-1080.torrent")},
                                              {"Show S01E03", url("/e3.torrent")},
                                              {"Late S01E01", url("/late.torrent")},
                                              {"Show S01E04 gone", url("/gone.torrent")},
                                              {"Other S02E01", url("/dup.torrent")},
                                              {"Unwanted", url("/nothing.torrent")},
                                              {"Show S01E01 720p", url("/e1.torrent")},
                                          }));
  ASSERT_TRUE(refresh(*app));
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.store.log.size() == 5; }));

  // Left-to-right texts in English: the isolates around names are dropped.
  std::vector<std::string> texts = log_texts(*app);
  std::ranges::sort(texts);
  EXPECT_EQ(texts[0], "Late S01E01: added by Late");
  EXPECT_EQ(texts[1], "Other S02E01: added by Others");
  EXPECT_EQ(texts[2], "Show S01E02 720p: added by Shows");
  EXPECT_EQ(texts[3], "Show S01E03: added by Shows");
  EXPECT_TRUE(texts[4].starts_with("Show S01E04 gone: not added: ")) << texts[4];

  // One download per episode: the 1080p copy of S01E02 was not taken. Each
  // is a torrent of the session, learned from the .torrent its article
  // fetched, in the rule's folder.
  EXPECT_EQ(app->items.size(), 4u);
  EXPECT_FALSE(item_of(*app, "e2-1080.torrent"));
  const model::Item* e2 = item_of(*app, "e2-720.torrent");
  ASSERT_TRUE(e2);
  EXPECT_EQ(e2->dest, dir_ / "got" / "e2-720.torrent.bin");
  EXPECT_EQ(e2->category.kind, model::CategoryKind::torrents);
  EXPECT_EQ(e2->size, 1000u + std::strlen("e2-720.torrent"));
  EXPECT_TRUE(e2->url.starts_with("magnet:?xt=urn:btih:" + hashes_["e2-720.torrent"])) << e2->url;
  EXPECT_TRUE(e2->runtime.task) << "started";
  EXPECT_TRUE(std::ranges::any_of(e2->log, [](const model::LogEntry& line) {
    return line.text == "Added by the RSS rule Shows from Shows";
  }));
  // The rule that says later leaves its torrent in the first queue.
  const model::Item* late = item_of(*app, "late.torrent");
  ASSERT_TRUE(late);
  EXPECT_FALSE(late->runtime.task);
  EXPECT_NE(std::ranges::find(app->queues[0].items, late->id), app->queues[0].items.end());
  // A rule's torrent that starts shows its progress window, as one the user
  // added; the one left for later shows none.
  const std::vector<std::uint64_t> shown = test::progress_asked(*app);
  EXPECT_EQ(std::ranges::count(shown, e2->id), 1);
  EXPECT_EQ(std::ranges::count(shown, late->id), 0);

  // The failed article is tried again at the next refresh, its episode free.
  const rss::Rule& shows = app->rss.store.rules[0];
  EXPECT_EQ(shows.done, (std::vector<std::string>{"S1E2", "S1E3"}));
  EXPECT_EQ(std::ranges::count(app->rss.store.feeds[0].seen, "Show S01E04 gone"), 0);
  serve("gone.torrent", torrents_["gone.torrent"]);
  ASSERT_TRUE(refresh(*app));
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.store.log.size() == 6; }));
  EXPECT_EQ(app->rss.store.log.back().second, "Show S01E04 gone: added by Shows");
  EXPECT_TRUE(item_of(*app, "gone.torrent"));
  EXPECT_EQ(app->rss.store.rules[0].done, (std::vector<std::string>{"S1E2", "S1E3", "S1E4"}));

  // A torrent already in the list is not added twice, whatever its address.
  serve("late-copy.torrent", torrents_["late.torrent"]);
  serve("feed.xml", rss_document("Shows", {{"Late again", url("/late-copy.torrent")}}));
  ASSERT_TRUE(refresh(*app));
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.store.log.size() == 7; }));
  EXPECT_EQ(app->rss.store.log.back().second, "Late again: already in the list");
  EXPECT_EQ(app->items.size(), 5u);

  // What is not a torrent is not added, and says so.
  serve("bad.torrent", "d4:name3:bade");
  serve("feed.xml", rss_document("Shows", {{"Late bad", url("/bad.torrent")}}));
  ASSERT_TRUE(refresh(*app));
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.store.log.size() == 8; }));
  EXPECT_TRUE(app->rss.store.log.back().second.starts_with("Late bad: not added: "))
      << app->rss.store.log.back().second;
  EXPECT_EQ(app->items.size(), 5u);

  // A torrent whose file is already in the rule's folder would take it over:
  // it is not added, and the file stays as it was.
  hashes_["there.torrent"] = made_torrent("there.torrent");
  const std::filesystem::path there = dir_ / "got" / "there.torrent.bin";
  std::filesystem::create_directories(there.parent_path());
  tov::test::write_file(there, "the user's own file");
  serve("feed.xml", rss_document("Shows", {{"Show there", url("/there.torrent")}}));
  ASSERT_TRUE(refresh(*app));
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.store.log.size() == 9; }));
  const std::string& refused = app->rss.store.log.back().second;
  EXPECT_TRUE(refused.starts_with("Show there: not added: files of its names are already in ")) << refused;
  EXPECT_NE(refused.find((dir_ / "got").string()), std::string::npos) << refused;
  EXPECT_EQ(app->items.size(), 5u);
  EXPECT_FALSE(item_of(*app, "there.torrent"));
  EXPECT_EQ(tov::test::read_file(there), "the user's own file");
  app_teardown(std::move(app));

  // Everything reached rss.json.
  rss::LoadedStore saved = rss::load_store_from(rss_path());
  ASSERT_EQ(saved.file, rss::StoreFile::read);
  EXPECT_EQ(saved.store.log.size(), 9u);
  EXPECT_EQ(saved.store.rules[0].done, (std::vector<std::string>{"S1E2", "S1E3", "S1E4"}));
}

// An article whose torrent no later try can bring (no web address, a file
// over the size limit) is told once: it stays seen, its episode stays taken,
// and the refreshes after it add no line of their own. One whose server
// failed is tried again.
TEST_F(RssRules, AFailureNoRetryCanMendIsToldOnce) {
  auto app = make_lab();
  serve("feed.xml", rss_document("Shows", {{"Intro", url("/e1.torrent")}}));
  add_feed(*app, url("/feed.xml"));
  add_rule(*app, "Shows", "show");
  ASSERT_TRUE(all_fetched(*app));

  serve("huge.torrent", "d" + std::string(11 * 1024 * 1024, 'x') + "e");
  serve("feed.xml", rss_document("Shows", {
                                              {"Show S01E05 no link", ""},
                                              {"Show S01E06 odd link", "torrent file please"},
                                              {"Show S01E07 huge", url("/huge.torrent")},
                                              {"Show S01E08 gone", url("/gone.torrent")},
                                          }));
  ASSERT_TRUE(refresh(*app));
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.store.log.size() == 4; }));
  for (const std::string& text : log_texts(*app))
    EXPECT_NE(text.find(": not added: "), std::string::npos) << text;
  const auto seen = [&](const char* id) { return std::ranges::count(app->rss.store.feeds[0].seen, id) == 1; };

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    EXPECT_TRUE(seen("Show S01E05 no link"));
    EXPECT_TRUE(seen("Show S01E06 odd link"));
    EXPECT_TRUE(seen("Show S01E07 huge"));
    EXPECT_FALSE(seen("Show S01E08 gone")) << "a server that failed is asked again";
    EXPECT_EQ(app->rss.store.rules[0].done, (std::vector<std::string>{"S1E5", "S1E6", "S1E7"}));
    ASSERT_TRUE(refresh(*app));
    // Only the article whose server failed is tried, and told, again.
    ASSERT_TRUE(
        step_until(*app, [&] { return app->rss.store.log.size() == 5u + static_cast<std::size_t>(pass); }));
    EXPECT_TRUE(app->rss.store.log.back().second.starts_with("Show S01E08 gone: not added: "))
        << app->rss.store.log.back().second;
  }
  EXPECT_TRUE(app->items.empty());
  app_teardown(std::move(app));
}

// The .torrent that was checked against the size limit is the one learned:
// a server that answers a small file first and a huge one afterwards is
// asked once, and the small file's torrent is what the list gets.
TEST_F(RssRules, TheCheckedTorrentIsTheOneKept) {
  const std::string small = torrents_["e3.torrent"];
  std::atomic<int> asked = 0;
  tov::test::RecordingServer changing([&](tov::test::RecordingServer::Exchange& exchange) {
    std::string body = asked++ == 0 ? small : std::string(12u << 20, 'x');
    if (exchange.send(fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", body.size())))
      (void)exchange.send(body);
    exchange.close();
  });
  auto app = make_lab();
  serve("feed.xml", rss_document("Shows", {}));
  add_feed(*app, url("/feed.xml"));
  add_rule(*app, "Shows", "show");
  ASSERT_TRUE(all_fetched(*app));
  serve("feed.xml", rss_document("Shows", {{"Show S02E01", changing.base() + "/show.torrent"}}));
  ASSERT_TRUE(refresh(*app));
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.store.log.size() == 1; }));
  EXPECT_EQ(app->rss.store.log.back().second, "Show S02E01: added by Shows");
  ASSERT_EQ(app->items.size(), 1u);
  EXPECT_TRUE(item_of(*app, "e3.torrent"));
  EXPECT_EQ(asked.load(), 1);
  app_teardown(std::move(app));
}

TEST_F(RssRules, TorrentsOfMatchesGoToTheDebridAccountsCloudWhenTorrentsGoThere) {
  using nlohmann::json;
  debrid::test::FakeService fake(
      json{{"/api/services/list",
            {debrid::test::ok(
                {{"status", "success"}, {"directdl", json::array()}, {"aliases", json::object()}})}}});
  ASSERT_TRUE(fake.started());
  std::filesystem::create_directories(dir_ / "seed");
  tov::test::write_file(dir_ / "seed" / "film.bin", std::string(50'000, 'f'));
  auto made = torrent::make_torrent(dir_ / "seed" / "film.bin");
  ASSERT_TRUE(made) << made.error().message();
  serve("film.torrent", made->first);
  const std::string hash(40, 'c');

  auto app = make_lab();
  app->settings.debrid_on = true;
  app->settings.debrid_torrents = true;
  app->settings.queue_panel_later = false;
  app->settings.debrid_accounts = {settings::DebridAccount{
      9, settings::DebridService::premiumize, true, "alice", "premium", R"({"kind":"token","token":"pm"})"}};
  download::EngineSettings net = download::default_settings();
  net.proxy = proxy::Direct{};
  net.extra_roots.emplace_back();
  for (auto b : fake.ca_der())
    net.extra_roots.back().push_back(static_cast<std::uint8_t>(b));
  debrid_side(*app).services = DebridServices{debrid::test::fake_bases(fake), net};
  ASSERT_TRUE(apply_debrid_accounts(*app));
  ASSERT_TRUE(tov::test::wait_until([&] { return torrents_through_debrid(*app); }));

  serve("feed.xml", rss_document("Films", {}));
  add_feed(*app, url("/feed.xml"));
  add_rule(*app, "Films", "film").later = true;
  ASSERT_TRUE(all_fetched(*app));
  serve("feed.xml",
        rss_document("Films", {{"Film magnet", "magnet:?xt=urn:btih:" + hash + "&amp;dn=Film%20One"},
                               {"Film file", url("/film.torrent")}}));
  ASSERT_TRUE(refresh(*app));
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.store.log.size() == 2; }));
  std::vector<std::string> texts = log_texts(*app);
  std::ranges::sort(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"Film file: added by Films", "Film magnet: added by Films"}));

  ASSERT_EQ(app->items.size(), 2U);
  for (const model::Item& item : app->items) {
    SCOPED_TRACE(item.url);
    ASSERT_TRUE(item.remote);
    EXPECT_EQ(item.remote->account, 9U);
    EXPECT_EQ(item.remote->folder, dir_ / "got");
    EXPECT_FALSE(item.runtime.task) << "the rule says later";
    EXPECT_NE(std::ranges::find(app->queues[0].items, item.id), app->queues[0].items.end());
    EXPECT_TRUE(std::ranges::any_of(item.log, [](const model::LogEntry& line) {
      return line.text == "Added by the RSS rule Films from Films";
    }));
  }
  const model::Item* magnet = item_from(*app, "magnet:?xt=urn:btih:" + hash + "&dn=Film%20One");
  ASSERT_TRUE(magnet);
  EXPECT_EQ(magnet->dest, dir_ / "got" / "Film One");
  // The .torrent went by its own magnet link.
  EXPECT_TRUE(std::ranges::any_of(app->items, [&](const model::Item& item) {
    return item.url.starts_with("magnet:?xt=urn:btih:" + made->second);
  }));

  // Torrents no longer sent to the cloud go to the session.
  app->settings.debrid_torrents = false;
  serve("feed.xml", rss_document("Films", {{"Film again", url("/e3.torrent")}}));
  ASSERT_TRUE(refresh(*app));
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.store.log.size() == 3; }));
  EXPECT_EQ(app->rss.store.log.back().second, "Film again: added by Films");
  ASSERT_EQ(app->items.size(), 3U);
  const model::Item* session = item_of(*app, "e3.torrent");
  ASSERT_TRUE(session);
  EXPECT_FALSE(session->remote);
  app_teardown(std::move(app));
}

TEST_F(RssRules, ResultsForRemovedFeedsAndRulesAreDropped) {
  auto app = make_lab();
  serve("feed.xml", rss_document("Shows", {{"Show S01E01", url("/e3.torrent")}}));
  add_feed(*app, url("/feed.xml"));
  add_rule(*app, "Shows", "show");
  app->rss.store.feeds[0].fetched = 1; // fetched before: its articles are new
  ASSERT_TRUE(step_until(*app, [&] { return !app->rss.fetching.empty(); }));
  // The article task is started in the pass that takes the feed; the rule
  // goes before its result is handled.
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.fetching.empty(); }));
  app->rss.store.rules.clear();
  std::vector<rss::RssResult> posted;
  ASSERT_TRUE(tov::test::wait_until([&] {
    for (rss::RssResult& result : app->rss.results->take())
      posted.push_back(std::move(result));
    return !posted.empty();
  }));
  ASSERT_TRUE(std::holds_alternative<rss::ArticleResolved>(posted[0]));
  EXPECT_TRUE(std::get<rss::ArticleResolved>(posted[0]).result);
  app->rss.results->post(std::move(posted[0]));
  app_logic_step(*app);
  EXPECT_TRUE(app->rss.store.log.empty());
  EXPECT_TRUE(app->items.empty());

  // A feed removed while it is read: its result only leaves the fetching set.
  app->rss.store.feeds[0].fetched.reset();
  rss::start_feed_fetch(*app, app->rss.store.feeds[0].id);
  ASSERT_EQ(app->rss.fetching.size(), 1u);
  app->rss.store.feeds.clear();
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.fetching.empty(); }));
  EXPECT_TRUE(app->rss.store.feeds.empty());
  app_teardown(std::move(app));
}

TEST(RssRefresh, DueFeeds) {
  rss::Store store;
  store.minutes = 5;
  const std::int64_t interval = rss::refresh_interval(store);
  EXPECT_EQ(interval, 300);
  struct Case {
    std::optional<std::int64_t> fetched;
    bool due;
  };
  const std::int64_t now = 1'000'000;
  for (const Case& c : {Case{std::nullopt, true}, Case{now - 299, false}, Case{now - 300, true},
                        Case{now, false}, Case{now + 86400, true}}) {
    rss::Feed feed;
    feed.fetched = c.fetched;
    EXPECT_EQ(rss::feed_due(feed, now, interval), c.due) << c.fetched.value_or(-1);
  }
  store.minutes = 2; // edited by hand: still five minutes
  EXPECT_EQ(rss::refresh_interval(store), 300);
}

TEST_F(RssService, LogicStepFetchesDueFeedsOnce) {
  serve("rss.xml", rss_document("News", {}));
  auto app = make_running();
  add_feed(*app, url("/rss.xml")).fetched = rss::unix_now();        // fresh
  add_feed(*app, url("/rss.xml")).fetched = rss::unix_now() - 3600; // due
  app_logic_step(*app);
  EXPECT_EQ(app->rss.fetching, (std::set<std::uint64_t>{app->rss.store.feeds[1].id}));
  // Asking again while it runs starts nothing more.
  rss::start_feed_fetch(*app, app->rss.store.feeds[1].id);
  EXPECT_EQ(app->rss.fetching.size(), 1u);
  ASSERT_TRUE(step_until(*app, [&] { return app->rss.fetching.empty(); }));
  EXPECT_EQ(app->rss.store.feeds[1].title, "News");
  EXPECT_EQ(app->rss.store.feeds[0].title, "");
  // Without an engine nothing is fetched.
  auto idle = make();
  add_feed(*idle, url("/rss.xml"));
  app_logic_step(*idle);
  EXPECT_TRUE(idle->rss.fetching.empty());
  app_teardown(std::move(idle));
  app_teardown(std::move(app));
}

// The program's own requests follow the proxy the user chose: the logic step
// hands the settings to them, and a change holds from the next fetch.
TEST_F(RssService, FeedsComeThroughTheUsersProxy) {
  tov::test::Tinyproxy proxy(dir_ / "tinyproxy");
  ASSERT_TRUE(proxy.start()) << proxy.output();
  serve("rss.xml", rss_document("News", {}));
  auto app = make_running();
  app->settings.proxy_mode = 3;
  app->settings.proxy_host = "127.0.0.1";
  app->settings.proxy_port = std::to_string(proxy.port());
  app->settings.proxy_http = true;
  add_feed(*app, url("/rss.xml"));
  ASSERT_TRUE(all_fetched(*app));
  EXPECT_EQ(app->rss.store.feeds[0].title, "News");
  std::string through = "GET " + url("/rss.xml");
  EXPECT_NE(proxy.log().find(through), std::string::npos) << proxy.log();

  app->settings.proxy_mode = 0;
  std::size_t before = proxy.log().size();
  ASSERT_TRUE(refresh(*app));
  EXPECT_EQ(app->rss.store.feeds[0].error, std::nullopt);
  EXPECT_EQ(proxy.log().find(through, before), std::string::npos) << proxy.log();
  app_teardown(std::move(app));
  settings::publish_proxy(proxy::System{});
}

} // namespace
} // namespace tov::app
