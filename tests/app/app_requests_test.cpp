// Requests from other programs as the logic step carries them out: adds,
// answers, refusals, and what teardown does with requests still queued.
#include <ctime>
#include <fstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/core/actions/add.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/requests/requests.hpp"
#include "app/core/torrents/torrent_requests.hpp"
#include "app/dialogs/routine/show/open_dialogs.hpp"
#include "app/dialogs/video/video.hpp"
#include "app/model/item_log.hpp"
#include "app_support.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"
#include "ipc/envelope.hpp"
#include "ipc/error_answer.hpp"
#include "ipc/queue.hpp"
#include "support/env_guard.hpp"

namespace tov::app {
namespace {

using test::plain_item;
using AppRequests = test::AppTest;

ipc::Envelope add_of(std::string url) {
  ipc::Envelope e;
  e.url = std::move(url);
  e.later = true;
  return e;
}

ipc::Envelope action(std::string name, std::vector<std::uint64_t> ids) {
  ipc::Envelope e;
  e.action = std::move(name);
  e.ids = std::move(ids);
  return e;
}

TEST_F(AppRequests, AddsAreRefusedWithTheirCodeAndAddNothing) {
  struct Case {
    const char* name;
    ipc::Envelope request;
    const char* answer;
  };
  auto with = [](auto fill) {
    ipc::Envelope e = add_of("https://example.org/a.zip");
    fill(e);
    return e;
  };
  const Case cases[] = {
      {"lower-case category", with([](ipc::Envelope& e) { e.category = "video"; }),
       R"j({"error":"no such category","code":"unknown-category"})j"},
      {"unknown queue", with([](ipc::Envelope& e) { e.queue = "main download queue"; }),
       R"j({"error":"no such queue","code":"unknown-queue"})j"},
      {"file address", with([](ipc::Envelope& e) { e.url = "file:///etc/passwd"; }),
       R"j({"error":"not an address TOV downloads","code":"unsupported"})j"},
      {"mail address", with([](ipc::Envelope& e) { e.url = "mailto:a@b.c"; }),
       R"j({"error":"not an address TOV downloads","code":"unsupported"})j"},
      {"hidden name", with([](ipc::Envelope& e) { e.name = ".profile"; }),
       R"j({"error":"a file name may not begin with \".\" or name a folder","code":"refused"})j"},
  };
  for (const Case& c : cases) {
    auto app = make();
    EXPECT_EQ(add_remote_download(*app, c.request, AddSource::command_line), c.answer) << c.name;
    EXPECT_TRUE(app->items.empty()) << c.name;
    app_teardown(std::move(app));
  }
}

TEST_F(AppRequests, AnAddGoesIntoTheListWithItsSource) {
  auto app = make();
  ipc::Envelope request = add_of(" https://user:secret@example.org/dir/report.pdf ");
  request.category = "Documents";
  EXPECT_EQ(add_remote_download(*app, request, AddSource::browser), R"j({"id":1,"pending":false})j");
  ASSERT_EQ(app->items.size(), 1u);
  const auto& item = app->items[0];
  EXPECT_EQ(item.url, "https://user@example.org/dir/report.pdf");
  EXPECT_EQ(item.file_name, "report.pdf");
  EXPECT_EQ(item.category.kind, model::CategoryKind::documents);
  EXPECT_TRUE(item.name_from_url);
  ASSERT_FALSE(item.log.empty());
  EXPECT_EQ(item.log[0].text, "Added from the browser");
  EXPECT_EQ(app->queues[0].items, std::vector<std::uint64_t>{1});
  app_teardown(std::move(app));
}

// Only what a browser alone hands over (the page an address came from, its
// cookies) makes an add one "from the browser"; a cookie file or a user
// agent may come from any script.
TEST_F(AppRequests, ADirectAddNamesTheBrowserOnlyForItsPageOrCookies) {
  struct Case {
    const char* name;
    void (*fill)(ipc::Envelope&);
    const char* added;
  } cases[] = {
      {"nothing", [](ipc::Envelope&) {}, "Added from the command line"},
      {"cookie jar",
       [](ipc::Envelope& e) {
         ipc::BrowserCookie cookie;
         cookie.name = "a";
         cookie.value = "b";
         cookie.domain = "example.org";
         e.cookie_jar = {cookie};
       },
       "Added from the command line"},
      {"user agent", [](ipc::Envelope& e) { e.user_agent = "Mozilla/5.0"; }, "Added from the command line"},
      {"referrer", [](ipc::Envelope& e) { e.referer = "https://example.org/"; }, "Added from the browser"},
      {"cookies", [](ipc::Envelope& e) { e.cookies = "a=b"; }, "Added from the browser"},
  };
  for (const Case& c : cases) {
    auto app = make();
    app->window_requests.set_window(true);
    ipc::Envelope request = add_of("https://example.org/a.zip");
    c.fill(request);
    EXPECT_EQ(handle_envelope(*app, request), "ok") << c.name;
    ASSERT_EQ(app->items.size(), 1u) << c.name;
    ASSERT_FALSE(app->items[0].log.empty());
    EXPECT_EQ(app->items[0].log[0].text, c.added) << c.name;
    app_teardown(std::move(app));
  }
}

// A request to end the program runs the Exit command, as the menu does:
// logged, the window asked to close, and an address beside it not added.
TEST_F(AppRequests, AnExitRequestRunsTheExitCommand) {
  auto app = make();
  app->window_requests.set_window(true);
  auto logger = log::logger("tolvane::app");
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  const auto level = logger->level();
  logger->sinks().push_back(sink);
  logger->set_level(spdlog::level::info);
  ipc::Envelope request = add_of("https://example.org/a.zip");
  request.later = false;
  request.exit = true;
  EXPECT_EQ(handle_envelope(*app, request), "ok");
  logger->sinks().pop_back();
  logger->set_level(level);
  EXPECT_TRUE(app->exit_requested);
  EXPECT_TRUE(app->items.empty());
  const auto lines = sink->last_formatted();
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.find("command Exit") != std::string::npos;
  })) << (lines.empty() ? "no log line" : lines.back());
  const std::vector<WindowRequest> asked = app->window_requests.take();
  ASSERT_EQ(asked.size(), 1u);
  const auto* closing = std::get_if<CommandWindow>(&asked.front());
  ASSERT_TRUE(closing);
  EXPECT_TRUE(closing->command.is<command::Exit>());
  app_teardown(std::move(app));
}

TEST_F(AppRequests, AnswersNeverCarryPasswords) {
  store::DownloadList list;
  auto item = plain_item(4);
  item.url = "ftp://user:secret@127.0.0.1/f";
  list.items = {item};
  list.settings.automation_api = true;
  auto app = make(std::move(list));
  ipc::Envelope query;
  query.query = "list";
  std::string answer = answer_request(*app, query);
  EXPECT_EQ(answer.find("secret"), std::string::npos) << answer;
  EXPECT_NE(answer.find("ftp://user@127.0.0.1/f"), std::string::npos) << answer;
  app_teardown(std::move(app));
}

// Each download's record has its keys and no others, in their order.
TEST_F(AppRequests, TheListGivesEachDownloadItsKeysInOrder) {
  store::DownloadList list;
  list.items = {plain_item(1), plain_item(2)};
  list.items[0].added = "Dec 29 11:40:56 2026";
  list.items[1].status = model::DownloadStatus::error;
  list.items[1].error = "the server said no";
  list.settings.automation_api = true;
  auto app = make(std::move(list));
  ipc::Envelope query;
  query.query = "list";
  const std::string answer = answer_request(*app, query);
  EXPECT_NE(answer.find(R"({"id":1,"file":"f1","url":"http://127.0.0.1/f1","path":"/tmp/f1",)"
                        R"("status":"Queued","size":null,"downloaded":0,"speed":0,)"
                        R"("added":"Dec 29 11:40:56 2026","category":"General"})"),
            std::string::npos)
      << answer;
  EXPECT_NE(answer.find(R"({"id":2,"file":"f2","url":"http://127.0.0.1/f2","path":"/tmp/f2",)"
                        R"("status":"Error","size":null,"downloaded":0,"speed":0,)"
                        R"("added":null,"category":"General","error":"the server said no"})"),
            std::string::npos)
      << answer;
  app_teardown(std::move(app));
}

// A name, folder or message that is not UTF-8 (a file system keeps any
// bytes) reaches every answer that quotes it with its bad bytes replaced;
// the rest of the answer stays whole.
TEST_F(AppRequests, AnswersCarryTextsThatAreNotUtf8WithTheirBadBytesReplaced) {
  const std::string bad = "caf\xe9";              // Latin-1
  const std::string replaced = "caf\xef\xbf\xbd"; // U+FFFD in its place
  store::DownloadList list;
  list.items = {plain_item(1), plain_item(2), plain_item(3)};
  list.items[1].file_name = bad + ".zip";
  list.items[1].dest = "/tmp/" + bad + "/" + bad + ".zip";
  list.items[2].status = model::DownloadStatus::error;
  list.items[2].error = "could not write /tmp/" + bad;
  list.settings.automation_api = true;
  auto app = make(std::move(list));
  app->queues.front().name = bad;
  (void)file_ask(*app, DuplicateAsk{nullptr, 2, bad + ".zip"});

  ipc::Envelope list_query;
  list_query.query = "list";
  ipc::Envelope asks_query;
  asks_query.query = "asks";
  const struct {
    const char* name;
    std::string answer;
    std::vector<std::string> holds;
  } cases[] = {
      {"list",
       answer_request(*app, list_query),
       {R"({"id":1,"file":"f1")", "\"file\":\"" + replaced + ".zip\"",
        "\"path\":\"/tmp/" + replaced + "/" + replaced + ".zip\"",
        "\"error\":\"could not write /tmp/" + replaced + "\"", "\"name\":\"" + replaced + "\""}},
      {"asks", answer_request(*app, asks_query), {"\\n" + replaced + ".zip\""}},
      {"error",
       ipc::error_answer_json({"no free name for " + bad, "no-free-name"}),
       {"{\"error\":\"no free name for " + replaced + "\",\"code\":\"no-free-name\"}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(utf8::is_valid(c.answer)) << c.answer;
    for (const std::string& part : c.holds)
      EXPECT_NE(c.answer.find(part), std::string::npos) << part << " in " << c.answer;
  }
  app_teardown(std::move(app));
}

TEST_F(AppRequests, AnswersToTheChannel) {
  store::DownloadList list;
  list.items = {plain_item(5)};
  list.items[0].status = model::DownloadStatus::complete;
  auto app = make(std::move(list));
  struct Case {
    ipc::Envelope request;
    const char* answer;
  };
  ipc::Envelope api_on;
  api_on.api = true;
  ipc::Envelope status_query;
  status_query.query = "status";
  ipc::Envelope pair;
  pair.pair = true;
  ipc::Envelope start_main = action("start_queue", {});
  start_main.queue = "Main download queue";
  ipc::Envelope start_other = action("start_queue", {});
  start_other.queue = "MAIN DOWNLOAD QUEUE";
  const Case cases[] = {
      {action("pause", {5}),
       R"j({"error":"the automation API is off (tolvane-cli api on)","code":"api-off"})j"},
      {pair, R"j({"error":"the remote control isn't listening (Options → Remote)","code":"remote-off"})j"},
      {api_on, R"j({"api":true})j"},
      {action("pause", {5, 99}),
       R"j({"done":[],"skipped":[{"id":5,"why":"not running"},{"id":99,"why":"no such download"}]})j"},
      {action("start", {5}), R"j({"done":[],"skipped":[{"id":5,"why":"complete"}]})j"},
      {action("Pause", {5}), R"j({"error":"unknown action Pause"})j"},
      {status_query, R"j({"error":"unknown query Some(\"status\")"})j"},
      // Nothing asked: the browser's "open the program", carried out.
      {ipc::Envelope{}, "ok"},
      {start_other, R"j({"error":"no such queue","code":"unknown-queue"})j"},
      {start_main, R"j({"done":[],"skipped":[]})j"},
      {action("remove", {5}), R"j({"done":[5],"skipped":[]})j"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(answer_request(*app, c.request), c.answer);
  // Started by hand with nothing left to download, the queue ended at once.
  EXPECT_FALSE(app->queue_running(0));
  EXPECT_TRUE(app->items.empty());
  app_teardown(std::move(app));
}

// The channel's "remove" and "delete" remove as the list does: a torrent
// leaves the session (with its data only for "delete"), and a gallery's
// folder or a target that is not the download's own file stays on disk.
TEST_F(AppRequests, RemovingThroughTheChannelIsTheListsOwnRemoval) {
  store::DownloadList list;
  list.items = {plain_item(1), plain_item(2), plain_item(3), plain_item(4)};
  list.items[0].torrent = model::TorrentSpec{};
  list.items[0].torrent->hash = std::string(40, 'a');
  list.items[1].torrent = model::TorrentSpec{};
  list.items[1].torrent->hash = std::string(40, 'b');
  const auto gallery = dir_ / "gallery";
  std::filesystem::create_directories(gallery);
  list.items[2].gallery = model::GallerySpec{};
  list.items[2].dest = gallery;
  list.items[2].status = model::DownloadStatus::complete;
  const auto elsewhere = dir_ / "someone-elses.txt";
  std::ofstream(elsewhere) << "not the download's";
  list.items[3].dest = elsewhere; // named f4 in the list, not this file
  list.items[3].status = model::DownloadStatus::complete;
  auto app = make(std::move(list));
  app->settings.automation_api = true;
  std::vector<std::pair<std::string, bool>> removed;
  app->hooks.remove_torrent = [&](const std::string& hash, bool with_data) {
    removed.emplace_back(hash, with_data);
  };
  EXPECT_EQ(answer_request(*app, action("remove", {1})), R"j({"done":[1],"skipped":[]})j");
  EXPECT_EQ(answer_request(*app, action("delete", {2, 3, 4})), R"j({"done":[2,3,4],"skipped":[]})j");
  EXPECT_EQ(removed, (std::vector<std::pair<std::string, bool>>{{std::string(40, 'a'), false},
                                                                {std::string(40, 'b'), true}}));
  EXPECT_TRUE(app->items.empty());
  EXPECT_TRUE(std::filesystem::is_directory(gallery));
  EXPECT_EQ(store::test::read_text(elsewhere), "not the download's");
  app_teardown(std::move(app));
}

// A request that asks for the first queue to start starts it, with or
// without an address to add (the assistant's start_queue tool sends one).
TEST_F(AppRequests, ARequestToStartTheQueueStartsTheFirstQueue) {
  store::DownloadList list;
  list.items = {plain_item(5)};
  list.items[0].status = model::DownloadStatus::complete;
  auto app = make(std::move(list));
  app->queues.front().items = {5};
  app->user_paused = {5};
  ipc::Envelope request;
  request.start_queue = true;
  handle_envelope(*app, request);
  EXPECT_TRUE(app->user_paused.empty());
  app_teardown(std::move(app));
}

TEST_F(AppRequests, TeardownKeepsQueuedAddsAndRetiresTheQueue) {
  auto queue = ipc::make_automation_queue();
  auto app = make({}, {}, std::move(queue.receiver));
  auto [add_reply, add_answer] = ipc::reply_channel();
  auto [question_reply, question_answer] = ipc::reply_channel();
  ipc::Envelope question;
  question.query = "list";
  ASSERT_TRUE(ipc::queue_send(queue.sender, {add_of("https://example.org/kept.zip"), std::nullopt}));
  ASSERT_TRUE(ipc::queue_send(queue.sender, {add_of("https://example.org/asked.zip"), std::move(add_reply)}));
  ASSERT_TRUE(ipc::queue_send(queue.sender, {question, std::move(question_reply)}));
  ASSERT_TRUE(ipc::queue_send(queue.sender, {add_of("magnet:?xt=urn:btih:0"), std::nullopt}));
  app_teardown(std::move(app));

  EXPECT_EQ(add_answer.wait_for(std::chrono::milliseconds(0)), "ok");
  EXPECT_FALSE(question_answer.wait_for(std::chrono::milliseconds(0))); // its channel closed unanswered
  EXPECT_FALSE(ipc::queue_send(queue.sender, {add_of("https://example.org/late.zip"), std::nullopt}));
  auto saved = store::parse_list_file(store::test::read_text(list_path()));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 2u);
  EXPECT_EQ(saved->items[0].url, "https://example.org/kept.zip");
  EXPECT_EQ(saved->items[0].category.kind, model::CategoryKind::compressed);
  EXPECT_EQ(saved->items[1].url, "https://example.org/asked.zip");
  EXPECT_EQ(saved->queues[0].items, (std::vector<std::uint64_t>{saved->items[0].id, saved->items[1].id}));
}

// Every request from the channel is told what became of it: done, or the
// refusal; a show or a start with the session adds no address beside it, and
// links that need a window the program lacks are refused rather than
// reported done.
TEST_F(AppRequests, ChannelRequestsAreAnsweredWithWhatHappened) {
  auto queue = ipc::make_automation_queue();
  auto app = make({}, {}, std::move(queue.receiver));
  auto with = [](auto fill) {
    ipc::Envelope e = add_of("https://example.org/a.zip");
    fill(e);
    return e;
  };
  const std::string no_window =
      R"j({"error":"links need the window, and this program runs without one","code":"unsupported-request"})j";
  struct Case {
    const char* name;
    ipc::Envelope request;
    std::string answer;
  };
  const Case cases[] = {
      {"an add", add_of("https://example.org/a.zip"), "ok"},
      {"a hidden name", with([](ipc::Envelope& e) { e.name = ".profile"; }),
       R"j({"error":"a file name may not begin with \".\" or name a folder","code":"refused"})j"},
      {"a show with an address", with([](ipc::Envelope& e) { e.show = "about"; }), "ok"},
      {"a start with the session", with([](ipc::Envelope& e) { e.startup = true; }), "ok"},
      {"links", with([](ipc::Envelope& e) {
         e.url.reset();
         e.links = {"https://example.org/b.zip"};
       }),
       no_window},
      {"a site without the video button", with([](ipc::Envelope& e) {
         e.url.reset();
         e.panel_hide_site = "v.example";
       }),
       "ok"},
      {"a site not to capture", with([](ipc::Envelope& e) {
         e.url.reset();
         e.exclude_site = "x.example";
       }),
       "ok"},
  };
  for (const Case& c : cases) {
    auto [reply, answer] = ipc::reply_channel();
    ASSERT_TRUE(ipc::queue_send(queue.sender, {c.request, std::move(reply)}));
    EXPECT_EQ(take_requests(*app, *app->automation), 1u);
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), c.answer) << c.name;
  }
  EXPECT_EQ(app->items.size(), 1u);
  app_teardown(std::move(app));
}

// One gate, the automation API, stands before every request an automation
// client makes, in whatever form; pairing, the switch itself and what the
// user hands over (a browser's download, a second start) pass it.
TEST_F(AppRequests, OneGateStandsBeforeEveryAutomationRequest) {
  auto queue = ipc::make_automation_queue();
  auto app = make({}, {}, std::move(queue.receiver));
  const std::string off = R"j({"error":"the automation API is off (tolvane-cli api on)","code":"api-off"})j";
  auto read = [](std::string_view members) {
    return ipc::read_request_line("{\"token\":\"t\"," + std::string(members) + "}")->envelope;
  };
  struct Case {
    const char* members;
    std::string answer;
  };
  const Case cases[] = {
      {R"("start_queue":true,"automation":true)", off},
      {R"("action":"start_queue","queue":"Main download queue")", off},
      {R"("url":"https://example.org/a.zip","silent":true,"automation":true)", off},
      {R"("query":"list","automation":true)", off},
      {R"("url":"https://example.org/b.zip","referer":"https://example.org/")", "ok"},
  };
  for (const Case& c : cases) {
    auto [reply, answer] = ipc::reply_channel();
    ASSERT_TRUE(ipc::queue_send(queue.sender, {read(c.members), std::move(reply)}));
    take_requests(*app, *app->automation);
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), c.answer) << c.members;
  }
  ASSERT_EQ(app->items.size(), 1u);
  EXPECT_EQ(app->items[0].url, "https://example.org/b.zip");
  EXPECT_FALSE(app->queue_running(0));
  app_teardown(std::move(app));
}

// A duplicate handed over the channel, by the settings' duplicate rule: a
// second item, the old one replaced with its files, or the old one kept.
TEST_F(AppRequests, ADuplicateAddFollowsTheDuplicateRule) {
  struct Case {
    std::uint8_t duplicate_action;
    std::size_t items;
    bool old_kept;
  };
  const Case cases[] = {{1, 2, true}, {2, 1, false}, {3, 1, true}};
  const std::string address = "https://example.org/dir/report.pdf";
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.duplicate_action));
    std::filesystem::path folder = dir_ / "downloads" / std::to_string(c.duplicate_action);
    std::filesystem::create_directories(folder);
    auto old = plain_item(7, model::Category{model::CategoryKind::documents});
    old.url = address;
    old.status = model::DownloadStatus::complete;
    old.dest = folder / "report.pdf";
    old.file_name = "report.pdf";
    const std::filesystem::path files[] = {old.dest, naming::part_path(old.dest),
                                           state::state_path(old.dest)};
    for (const auto& file : files)
      std::ofstream(file) << "old";
    store::DownloadList list;
    list.items = {old};
    list.queues = {model::queue_new(std::string(model::k_main_queue_name), false),
                   model::queue_new(std::string(model::k_sync_queue_name), true)};
    list.queues[0].items = {7};
    list.next_id = 8;
    list.settings.duplicate_action = c.duplicate_action;
    list.settings.category_dirs = {{"Documents", folder.string()}};
    auto queue = ipc::make_automation_queue();
    auto app = make(std::move(list), {}, std::move(queue.receiver));

    ASSERT_TRUE(ipc::queue_send(queue.sender, {add_of(address), std::nullopt}));
    EXPECT_EQ(take_requests(*app, *app->automation), 1u);

    EXPECT_EQ(app->items.size(), c.items);
    EXPECT_EQ(app->find(7) != nullptr, c.old_kept);
    for (const auto& file : files)
      EXPECT_EQ(std::filesystem::exists(file), c.old_kept) << file;
    if (!c.old_kept) {
      // The new download takes the old one's place and its file name.
      ASSERT_EQ(app->items.size(), 1u);
      EXPECT_EQ(app->items[0].id, 8u);
      EXPECT_EQ(app->items[0].dest, old.dest);
      EXPECT_EQ(app->queues[0].items, std::vector<std::uint64_t>{8});
    }
    app_teardown(std::move(app));
  }
}

TEST(FreeNames, NumberedBeforeTheLastExtension) {
  struct Case {
    const char* name;
    const char* second;
  };
  const Case cases[] = {
      {"archive.tar.gz", "archive.tar (1).gz"}, {".profile", ".profile (1)"}, {"README", "README (1)"}};
  tov::test::TempDir dir;
  const naming::ReservedPaths claimed;
  for (const Case& c : cases) {
    std::set<std::filesystem::path> taken;
    EXPECT_EQ(free_name_in_set(dir.path(), c.name, taken, claimed), dir.path() / c.name);
    EXPECT_EQ(free_name_in_set(dir.path(), c.name, taken, claimed), dir.path() / c.second);
  }
}

TEST(FreeNames, ATargetARunningDownloadClaimedIsPassedOver) {
  tov::test::TempDir dir;
  naming::ReservedPaths claimed;
  auto claim = claimed.reserve(dir.path() / "movie.mkv");
  ASSERT_TRUE(claim);
  std::set<std::filesystem::path> taken;
  EXPECT_EQ(free_name_in_set(dir.path(), "movie.mkv", taken, claimed), dir.path() / "movie (1).mkv");
  const naming::ReservedPaths elsewhere;
  EXPECT_EQ(free_name_in_set(dir.path(), "movie.mkv", taken, elsewhere), dir.path() / "movie.mkv");
}

TEST_F(AppRequests, ASecondDownloadOfTheSameTargetGetsAFreeName) {
  store::DownloadList list;
  auto first = plain_item(1);
  auto second = plain_item(2);
  first.dest = second.dest = dir_ / "report.pdf";
  first.file_name = second.file_name = "report.pdf";
  first.downloaded = 10; // holds its name
  second.dest = dir_ / "Report.PDF";
  second.file_name = "Report.PDF";
  list.items = {first, second};
  auto app = make(std::move(list));
  find_free_file_name(*app, 1);
  EXPECT_EQ(app->items[0].file_name, "report.pdf");
  find_free_file_name(*app, 2);
  EXPECT_EQ(app->items[1].file_name, "Report (1).PDF");
  app_teardown(std::move(app));
}

// A video's extension is the helper's to choose: two videos of one stem
// collide whatever their extensions, and a file of the folder that begins
// with a candidate stem and a dot (its subtitles) takes that stem too.
TEST_F(AppRequests, AVideoIsNamedFreeByItsStem) {
  const auto folder = dir_ / "videos";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "clip.mp4") << "finished";
  std::ofstream(folder / "clip (1).en.vtt") << "subtitles";
  store::DownloadList list;
  auto finished = plain_item(1);
  finished.dest = folder / "clip.mp4";
  finished.file_name = "clip.mp4";
  finished.status = model::DownloadStatus::complete;
  auto video = plain_item(2);
  video.dest = folder / "Clip.webm";
  video.file_name = "Clip.webm";
  video.video = model::VideoSpec{"best", {}};
  auto plain = plain_item(3);
  plain.dest = folder / "clip.webm";
  plain.file_name = "clip.webm";
  list.items = {finished, video, plain};
  auto app = make(std::move(list));
  find_free_file_name(*app, 2);
  EXPECT_EQ(app->items[1].dest, folder / "Clip (2).webm");
  EXPECT_EQ(app->items[1].file_name, "Clip (2).webm");
  // A file that is not a video keeps comparing whole names.
  find_free_file_name(*app, 3);
  EXPECT_EQ(app->items[2].file_name, "clip.webm");
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app

namespace tov::app {
namespace {

// A browser's video page opens the video window before any address rule
// sees the request, unless it is a Drive folder (or a video Google serves
// for one), which downloads as an address.
// With the window, a magnet link or a .torrent file of this machine (from a
// second start, or the desktop opening it with the program) waits for the
// open-torrent window; anything else named .torrent is not taken for one.
TEST_F(AppRequests, AMagnetOrATorrentFileOpensTheTorrentWindow) {
  const std::filesystem::path file = dir_ / "album.torrent";
  std::ofstream(file) << "d4:infod4:name5:albumee";
  std::filesystem::create_directories(dir_ / "folder.torrent");
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  struct Case {
    std::string url;
    std::optional<std::string> opened;
  } cases[] = {
      {" " + magnet + "\n", magnet},
      {"MAGNET:?xt=urn:btih:" + std::string(40, 'A'), "MAGNET:?xt=urn:btih:" + std::string(40, 'A')},
      {"MAGNET:?xt=1", std::nullopt}, // no info-hash: refused at the door
      {file.string(), file.string()},
      {"\"" + file.string() + "\"", file.string()},
      {(dir_ / "missing.torrent").string(), std::nullopt},
      {(dir_ / "folder.torrent").string(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto app = make();
    app->headless = false;
    app->window_requests.set_window(true);
    ipc::Envelope request;
    request.url = c.url;
    request.later = true;
    handle_envelope(*app, request);
    std::deque<TorrentRequest> waiting;
    for (const TorrentWindow& asked : test::waiting<TorrentWindow>(*app))
      waiting.push_back(asked.request);
    auto next = next_torrent_request(*app, waiting);
    ASSERT_EQ(next.has_value(), c.opened.has_value());
    if (c.opened) {
      EXPECT_EQ(next->text, c.opened);
    }
    EXPECT_TRUE(app->items.empty());
    app_teardown(std::move(app));
  }
}

TEST_F(AppRequests, AVideoPageOpensTheVideoWindowUnlessItIsADriveFolder) {
  const std::string folder = "https://drive.google.com/drive/folders/1AbCdEfGhIjKlMnOpQrStUvWxYz0123";
  struct Case {
    const char* name;
    std::string page;
    std::optional<std::string> referer;
    bool headless = false;
    std::optional<std::string> window; // the address the window opens for
    std::optional<std::string> added;  // the address added instead
  } cases[] = {
      {"a page", " https://v.example/watch?v=1 ", std::nullopt, false, "https://v.example/watch?v=1",
       std::nullopt},
      {"a page with a referrer", "https://cdn.example/v.mp4", "https://v.example/watch", false,
       "https://cdn.example/v.mp4", std::nullopt},
      {"a Drive folder", folder, std::nullopt, false, std::nullopt, folder},
      {"Google's video for a Drive folder", "https://r1---sn-x.googlevideo.com/videoplayback?id=1", folder,
       false, std::nullopt, folder},
      {"Google's video for another page", "https://r1---sn-x.googlevideo.com/videoplayback?id=1",
       "https://v.example/", false, "https://r1---sn-x.googlevideo.com/videoplayback?id=1", std::nullopt},
      {"Google's own host is no subdomain of it", "https://googlevideo.com/x", folder, false,
       "https://googlevideo.com/x", std::nullopt},
      {"headless", "https://v.example/watch?v=1", std::nullopt, true, std::nullopt, std::nullopt},
      {"an empty page", "  ", std::nullopt, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = make();
    app->headless = c.headless;
    app->window_requests.set_window(!c.headless);
    ipc::Envelope request;
    request.video_page = c.page;
    request.referer = c.referer;
    request.video_title = "A title";
    request.later = true; // an address added instead only queues
    handle_envelope(*app, request);
    std::vector<WindowRequest> asked = app->window_requests.take();
    ASSERT_EQ(asked.size(), c.window ? 1u : 0u);
    if (c.window) {
      const auto* page = std::get_if<VideoPageWindow>(&asked.front());
      ASSERT_TRUE(page);
      EXPECT_EQ(page->dialog.address, *c.window);
      EXPECT_EQ(page->dialog.request.video_title, "A title");
      EXPECT_TRUE(page->dialog.auto_look_up);
    }
    ASSERT_EQ(app->items.size(), c.added ? 1u : 0u);
    if (c.added) {
      EXPECT_EQ(app->items[0].url, *c.added);
    }
    app_teardown(std::move(app));
  }

  // A page for a window already open replaces it.
  auto app = make();
  app->window_requests.set_window(true);
  dialogs::DialogStates states;
  dialogs::Openers openers{states, {}};
  const auto shown = [&]() -> dialogs::video::VideoWindow* {
    EXPECT_TRUE(dialogs::open_requested(*app, openers, {}).empty());
    return states.find<dialogs::video::VideoWindow>(dialogs::video::k_video_name);
  };
  ipc::Envelope first;
  first.video_page = "https://v.example/1";
  handle_envelope(*app, first);
  ASSERT_TRUE(shown());
  shown()->dialog.address = "typed";
  ipc::Envelope second;
  second.video_page = "https://v.example/2";
  handle_envelope(*app, second);
  ASSERT_TRUE(shown());
  EXPECT_EQ(shown()->dialog.address, "https://v.example/2");
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
