// The running program's debrid accounts against the fake services and nginx:
// the table made from the enabled stored accounts and renewed on a change,
// the routing answers the windows read, a new download unlocked through the
// account serving its host (asked again after a passing refusal), a magnet
// link carried out by the account's cloud from the list, the failed line
// every failing road ends the log with, and a finished sign-in kept without
// its secret in the list file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/core/actions/add.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/debrid/debrid_accounts.hpp"
#include "app/core/debrid/debrid_transfers.hpp"
#include "app/core/desktop/clipboard.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/dialogs/add_torrent/add_torrent.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/properties/model.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/item_log.hpp"
#include "app/options/debrid_accounts.hpp"
#include "app/options/sign_in_starter.hpp"
#include "app/secrets/sign_in_store.hpp"
#include "base/log.hpp"
#include "debrid/fake_service.hpp"
#include "debrid/service_test.hpp"
#include "debrid/sign_in_worker.hpp"
#include "ipc/envelope.hpp"
#include "loopback_session.hpp"
#include "secrets_support.hpp"
#include "served_app_support.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "torrent/session.hpp"

namespace tov::app {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Runs the application against a scripted fake of the debrid services and a local web server that
// holds the files. A test writes a script of replies by path, starts the fake, stores accounts in
// the settings and applies them, then waits until the account table routes. Downloads enter
// through the same calls the program uses, and stepping the application carries them to their end.
// The results are read from the item's status, log and files, and from the requests the fake
// recorded. The fake must be started before the accounts are applied, because its addresses and
// certificate go into the services.
json ok(json body) {
  return json{{"status", 200}, {"json", std::move(body)}};
}

settings::DebridAccount stored(std::uint64_t id, settings::DebridService service, std::string token,
                               std::string user, bool enabled = true) {
  // The token is pasted into the JSON text as it stands, so it must hold no quote or backslash.
  return settings::DebridAccount{
      id, service, enabled, std::move(user), "premium", R"({"kind":"token","token":")" + token + R"("})"};
}

// Holds the fake service as a member while the application is a local of the test body, so the
// application ends before the service it talks to. Tests that loop over cases make a new
// application in each pass for the same reason: start_fake replaces the previous fake.
class AppDebrid : public test::ServedAppTest {
protected:
  // Must run before net or apply, which both read the fake. The assertion leaves just this helper
  // when it fails; the test body goes on.
  void start_fake(const json& script) {
    fake = std::make_unique<debrid::test::FakeService>(script);
    ASSERT_TRUE(fake->started());
  }
  // The network settings of the program's own requests, trusting the fake.
  download::EngineSettings net() const {
    auto settings = download::default_settings();
    // A direct connection keeps the machine's own proxy settings from getting between the program
    // and the local fake.
    settings.proxy = proxy::Direct{};
    std::vector<std::uint8_t> der;
    // The certificate is copied byte by byte into the type the engine's root list takes. Without
    // it as an extra root the fake's HTTPS answers would be refused.
    for (auto b : fake->ca_der())
      der.push_back(static_cast<std::uint8_t>(b));
    settings.extra_roots.push_back(der);
    return settings;
  }
  bool apply(App& app) {
    // The services are set again at each call, so the accounts are asked at the present fake's
    // addresses. The result tells whether the table had to be renewed: true after a change in the
    // accounts, false when they are as before.
    debrid_side(app).services = DebridServices{debrid::test::fake_bases(*fake), net()};
    return apply_debrid_accounts(app);
  }
  // Premiumize account 2 ("alice") applied: magnet links go to its cloud.
  std::unique_ptr<App> torrents_app() {
    auto app = make_running();
    app->settings.debrid_on = true;
    app->settings.debrid_torrents = true;
    app->settings.debrid_accounts = {stored(2, settings::DebridService::premiumize, "pm-key", "alice")};
    EXPECT_TRUE(apply(*app));
    // Applying returns before the account is ready for use, so the helper waits until torrents
    // would really go to the cloud. The 30 seconds are a limit, not a delay.
    EXPECT_TRUE(
        tov::test::wait_until([&] { return torrents_through_debrid(*app); }, std::chrono::seconds(30)));
    return app;
  }
  // Premiumize account 2 ("alice") applied for file-host links.
  std::unique_ptr<App> links_app() {
    // Does not wait for the host list. A test has to wait for routed on its own address before it
    // downloads, or the download could go straight to the address.
    auto app = make_running();
    app->settings.debrid_on = true;
    app->settings.debrid_accounts = {stored(2, settings::DebridService::premiumize, "pm-key", "alice")};
    EXPECT_TRUE(apply(*app));
    return app;
  }
  // A download of `address` added from the command line and run to its end.
  const model::Item* downloaded(App& app, const std::string& address) {
    // Returns a pointer into the application's item list, good until that list changes, or null
    // when the download could not be added.
    ipc::Envelope request;
    request.url = address;
    request.dir = (dir_ / "downloads").string();
    auto added = add_download(app, request, AddSource::command_line);
    EXPECT_TRUE(added && added->id);
    // The expectation above records a failure but does not stop, so the missing id has to be
    // caught before it is read.
    if (!added || !added->id)
      return nullptr;
    const std::uint64_t id = *added->id;
    // The item is looked up by id at each step instead of being held, as its place in the list may
    // change. Any status other than downloading ends the wait, a failure too, so the caller checks
    // which one it was.
    EXPECT_TRUE(step_until(app, [&] { return app.find(id)->status != model::DownloadStatus::downloading; }));
    return app.find(id);
  }
  // False until the fetched host list is in the table. The address is parsed without a check, so
  // it must be a valid one.
  bool routed(App& app, const std::string& address) {
    return debrid::service_for_url(debrid_side(app).table, *url::Url::parse(address)).has_value();
  }

  std::unique_ptr<debrid::test::FakeService> fake;
  // A kept sign-in is sealed with a user key of this test's own.
  secrets::test::KeyHome home_;
};

json premiumize_hosts() {
  // "directdl" names the host the service unlocks and "aliases" gives the domains behind that
  // name. So dl.hoster.example is served, being below hoster.example, while other.example is not.
  return json{
      ok({{"status", "success"}, {"directdl", {"hoster"}}, {"aliases", {{"hoster", {"hoster.example"}}}}})};
}

TEST_F(AppDebrid, EnabledAccountsAreAppliedOnAChangeAndRouteWhileDebridIsOn) {
  start_fake(json{
      {"/api/services/list", premiumize_hosts()},
      {"/alldebrid/v4/hosts/domains", {ok({{"status", "success"}, {"data", {{"hosts", {"x.example"}}}}})}}});
  auto app = make_running();
  app->settings.debrid_on = true;
  // The disabled account comes first on purpose of the checks below: account 2 is the first one in
  // the table, but it is index 1 in the settings.
  app->settings.debrid_accounts = {stored(1, settings::DebridService::all_debrid, "ad-key", "bob", false),
                                   stored(2, settings::DebridService::premiumize, "pm-key", "alice")};
  ASSERT_TRUE(apply(*app));
  EXPECT_FALSE(apply(*app)) << "nothing changed";
  // The host list is fetched after apply has returned, so routing begins some time later.
  ASSERT_TRUE(tov::test::wait_until([&] { return routed(*app, "https://dl.hoster.example/f"); },
                                    std::chrono::seconds(30)));
  // The disabled account was never asked.
  EXPECT_TRUE(fake->requests_to("/alldebrid/v4/hosts/domains").empty());
  auto listed = fake->requests_to("/api/services/list");
  ASSERT_EQ(listed.size(), 1U);
  EXPECT_EQ(listed[0]["headers"]["authorization"], "Bearer pm-key");

  auto address = *url::Url::parse("https://dl.hoster.example/f");
  auto view = routing_view(*app);
  EXPECT_EQ(debrid::service_name_for(view, address), "Premiumize");
  // The user name stands between the Unicode marks U+2066 and U+2069, which isolate its direction,
  // so that a name written right to left can't reorder the text around it.
  EXPECT_EQ(debrid::service_label(view, address), "Premiumize (\u2066alice\u2069)");
  EXPECT_FALSE(debrid::service_name_for(view, *url::Url::parse("https://other.example/f")));
  EXPECT_EQ(debrid::first_account(view.table),
            (std::pair<std::uint64_t, debrid::Service>{2, debrid::Service::premiumize}));
  // The last argument says whether the user wants a direct download; with true no unlocker is made
  // even for a served host.
  EXPECT_TRUE(unlocker_for_download(*app, address, false));
  EXPECT_FALSE(unlocker_for_download(*app, address, true)) << "a direct download";
  // Whatever the application hands the engine for the address (a download,
  // a probe, a link check, a .torrent fetch) goes through the account.
  EXPECT_TRUE(engine_settings_for_address(*app, address, std::nullopt, nullptr, false).settings.unlocker);
  EXPECT_FALSE(engine_settings_for_address(*app, address, std::nullopt, nullptr, true).settings.unlocker);
  // The new-download window offers the service, and goes through it unless
  // the browser already told what the file is.
  const dialogs::FileInfoState typed = dialogs::file_info_state(*app, {address});
  EXPECT_EQ(typed.service_label, "Premiumize (\u2066alice\u2069)");
  EXPECT_FALSE(typed.direct);
  auto sized = std::make_shared<ipc::Envelope>();
  sized->url = address.serialize();
  // A known size is what marks the file as already told by the browser, and that makes the
  // window's state start as direct.
  sized->size = 10;
  EXPECT_TRUE(dialogs::file_info_state(*app, {address, sized}).direct);
  // Both states are made while the service still serves the address; they are kept for the part
  // below where debrid is switched off under an open window.
  dialogs::FileInfoState through = dialogs::file_info_state(*app, {address});
  dialogs::FileInfoState direct = dialogs::file_info_state(*app, {address, sized});
  ASSERT_TRUE(through.service_label && direct.service_label);
  // A download's properties window offers the service by its name.
  model::Item listed_item;
  listed_item.url = address.serialize();
  EXPECT_EQ(dialogs::properties::first_state(*app, listed_item).service, "Premiumize");
  listed_item.url = "https://other.example/f";
  EXPECT_EQ(dialogs::properties::first_state(*app, listed_item).service, std::nullopt);
  // An account without a user name is labelled by its service alone.
  app->settings.debrid_accounts[1].user.clear();
  EXPECT_EQ(debrid::service_label(routing_view(*app), address), "Premiumize");

  // The switch works at once and without apply: the answers come from the view and the settings,
  // although the table still holds the account.
  app->settings.debrid_on = false;
  view = routing_view(*app);
  EXPECT_FALSE(debrid::service_name_for(view, address));
  EXPECT_FALSE(debrid::service_label(view, address));
  EXPECT_FALSE(unlocker_for_download(*app, address, false));
  // An open new-download window's service line follows at its next frame:
  // the way through the service asks the server again (directly now), the
  // direct way only loses the line.
  through.facts = {.tag = dialogs::ProbeFacts::Tag::failed,
                   .size = 0,
                   .name = {},
                   .error = "as answered",
                   .server = std::nullopt,
                   .open_answer = nullptr};
  // With the old probe gone, a probe found after follow_service can only be a new one.
  through.probe.reset();
  dialogs::follow_service(*app, through);
  EXPECT_FALSE(through.service_label);
  EXPECT_EQ(through.facts.tag, dialogs::ProbeFacts::Tag::asking);
  EXPECT_TRUE(through.probe) << "asked again";
  direct.facts = {.tag = dialogs::ProbeFacts::Tag::sized,
                  .size = 10,
                  .name = "f",
                  .error = {},
                  .server = {},
                  .open_answer = nullptr};
  direct.probe.reset();
  dialogs::follow_service(*app, direct);
  EXPECT_FALSE(direct.service_label);
  EXPECT_EQ(direct.facts.tag, dialogs::ProbeFacts::Tag::sized) << "not asked again";

  // A new sign-in renews the table; with no account left it empties.
  app->settings.debrid_accounts[1].secret = R"({"kind":"token","token":"pm-key-2"})";
  ASSERT_TRUE(apply(*app));
  ASSERT_TRUE(tov::test::wait_until([&] { return fake->requests_to("/api/services/list").size() == 2; },
                                    std::chrono::seconds(30)));
  EXPECT_EQ(fake->requests_to("/api/services/list")[1]["headers"]["authorization"], "Bearer pm-key-2");
  app->settings.debrid_accounts.clear();
  ASSERT_TRUE(apply(*app));
  ASSERT_TRUE(tov::test::wait_until([&] { return !debrid::first_account(debrid_side(*app).table); },
                                    std::chrono::seconds(30)));
  EXPECT_FALSE(routed(*app, "https://dl.hoster.example/f"));
  // Still two requests, one for each token: an empty account list asks no service.
  EXPECT_EQ(fake->requests_to("/api/services/list").size(), 2U);
}

// The warnings of "tolvane::app" while the object lives; made before the
// application and ended after it, so that no thread logs while it goes.
class AppWarnings {
public:
  // Members are set up in the order they are declared, so the logger exists when its level is
  // read, and the sink exists when the body adds it.
  AppWarnings() : logger_(log::logger("tolvane::app")), level_(logger_->level()) {
    logger_->sinks().push_back(sink_);
    logger_->set_level(spdlog::level::warn);
  }
  ~AppWarnings() {
    // Takes off the last sink, which is this object's own as long as nobody adds another one
    // meanwhile.
    logger_->sinks().pop_back();
    logger_->set_level(level_);
  }
  AppWarnings(const AppWarnings&) = delete;
  AppWarnings& operator=(const AppWarnings&) = delete;
  // Searches the lines as formatted, with logger name and level, so a test can ask for
  // "[tolvane::app] [warning]" as part of the text. Only the latest 64 lines are kept.
  bool holds(std::string_view text) const {
    return std::ranges::any_of(sink_->last_formatted(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

private:
  std::shared_ptr<spdlog::logger> logger_;
  // The locking kind of sink, because the program's threads write to it while the test reads.
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ =
      std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  spdlog::level::level_enum level_;
};

// A service that does not give its host list is only logged, under the
// application's own logger, and the accounts stay applied.
TEST_F(AppDebrid, AHostListThatFailsIsLoggedByTheApplication) {
  // The fake answers the host list with status 500, so the account is applied but no host is ever
  // listed for it.
  start_fake(json{{"/api/services/list", {json{{"status", 500}, {"body", "down"}}}}});
  AppWarnings warnings;
  auto app = make_running();
  app->settings.debrid_on = true;
  app->settings.debrid_accounts = {stored(2, settings::DebridService::premiumize, "pm-key", "alice")};
  ASSERT_TRUE(apply(*app));
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return warnings.holds("[tolvane::app] [warning] debrid host lists: Premiumize"); },
      std::chrono::seconds(30)));
  // The account stays in the table without a host list.
  EXPECT_TRUE(debrid::first_account(debrid_side(*app).table));
  app_teardown(std::move(app));
}

TEST_F(AppDebrid, NewDownloadOfAServedHostIsUnlockedThroughTheAccount) {
  // The web server holds the file, and the fake's unlock reply links to it. The address the user
  // adds has no file of its own, so the bytes can only arrive by way of the unlocked link.
  serve("blob.bin", std::string(40'000, 'q'));
  start_fake(
      json{{"/api/services/list", premiumize_hosts()},
           {"/api/transfer/directdl",
            {ok({{"status", "success"},
                 {"content", {{{"path", "blob.bin"}, {"size", 40000}, {"link", url("/blob.bin")}}}}})}}});
  auto app = links_app();
  ASSERT_TRUE(tov::test::wait_until([&] { return routed(*app, "https://dl.hoster.example/f"); },
                                    std::chrono::seconds(30)));
  const model::Item* item = downloaded(*app, "https://dl.hoster.example/f/1");
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->status, model::DownloadStatus::complete) << item->error.value_or("");
  EXPECT_EQ(store::test::read_text(item->dest), std::string(40'000, 'q'));
  auto unlocked = fake->requests_to("/api/transfer/directdl");
  ASSERT_EQ(unlocked.size(), 1U);
  // The original address travels as a form field, so ":" becomes %3A and "/" becomes %2F. One
  // request in all shows that the link is unlocked once.
  EXPECT_EQ(unlocked[0]["body"], "src=https%3A%2F%2Fdl.hoster.example%2Ff%2F1");
}

TEST_F(AppDebrid, MagnetLinkIsCarriedOutByTheAccountsCloudFromTheList) {
  serve("a.bin", std::string(30'000, 'a'));
  serve("b.bin", std::string(20'000, 'b'));
  // The replies walk through one whole cloud transfer: creating it gives "T1", the list shows it
  // finished in folder "F0", the folder gives two links to the local web server, and the transfer
  // is deleted from the service at the end.
  start_fake(json{
      {"/api/services/list", premiumize_hosts()},
      {"/api/transfer/create", {ok({{"status", "success"}, {"id", "T1"}})}},
      {"/api/transfer/list",
       {ok({{"status", "success"},
            {"transfers",
             {{{"id", "T1"}, {"name", "Pack"}, {"status", "finished"}, {"folder_id", "F0"}}}}})}},
      {"/api/folder/list",
       {ok({{"status", "success"},
            {"content",
             {{{"name", "a.bin"}, {"type", "file"}, {"size", 30000}, {"link", url("/a.bin")}},
              {{"name", "b.bin"}, {"type", "file"}, {"size", 20000}, {"link", url("/b.bin")}}}}})}},
      {"/api/transfer/delete", {ok({{"status", "success"}})}},
  });
  auto app = make_running();
  app->settings.debrid_on = true;
  app->settings.debrid_torrents = true;
  app->settings.debrid_accounts = {stored(2, settings::DebridService::premiumize, "pm-key", "alice")};
  ASSERT_TRUE(apply(*app));
  ASSERT_TRUE(tov::test::wait_until([&] { return torrents_through_debrid(*app); }, std::chrono::seconds(30)));
  fs::path folder = dir_ / "torrents";
  ipc::Envelope request;
  // The dn part gives the item its first name, with %20 read as a space: "My Pack". The service
  // calls the same transfer "Pack", and the destination changes to that name once it is known.
  request.url = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=My%20Pack";
  request.dir = folder.string();
  auto added = add_download(*app, request, AddSource::command_line);
  ASSERT_TRUE(added) << added.error().error;
  ASSERT_TRUE(added->id);
  std::uint64_t id = *added->id;
  const model::Item* item = app->find(id);
  ASSERT_TRUE(item->remote);
  // The item remembers the account by its id, so a later start finds the same account.
  EXPECT_EQ(item->remote->account, 2U);
  EXPECT_EQ(item->dest, folder / "My Pack");
  // The task leaves the item when the application's step has taken in its end, so from here on
  // status, log and files are final.
  ASSERT_TRUE(step_until(*app, [&] { return !app->find(id)->runtime.task; }));
  item = app->find(id);
  ASSERT_EQ(item->status, model::DownloadStatus::complete) << item->error.value_or("");
  EXPECT_EQ(item->remote->transfer, "T1");
  EXPECT_EQ(item->dest, folder / "Pack");
  EXPECT_EQ(store::test::read_text(folder / "Pack" / "a.bin"), std::string(30'000, 'a'));
  EXPECT_EQ(store::test::read_text(folder / "Pack" / "b.bin"), std::string(20'000, 'b'));
  std::vector<std::string> lines;
  for (const auto& line : item->log)
    lines.push_back(line.text);
  for (std::string_view want : {"Through Premiumize: the service downloads the torrent, then TOV its files",
                                "Started", "Sent to Premiumize", "Removed from Premiumize's list"})
    EXPECT_NE(std::ranges::find(lines, want), lines.end()) << want;
  EXPECT_EQ(fake->requests_to("/api/transfer/delete").size(), 1U);

  // Started again, it continues the same cloud transfer.
  app->find(id)->status = model::DownloadStatus::stopped;
  start_debrid_transfer(*app, id);
  ASSERT_TRUE(step_until(*app, [&] { return !app->find(id)->runtime.task; }));
  item = app->find(id);
  EXPECT_EQ(item->log.back().text.empty(), false);
  lines.clear();
  for (const auto& line : item->log)
    lines.push_back(line.text);
  EXPECT_NE(std::ranges::find(lines, "Resumed"), lines.end());
  EXPECT_EQ(fake->requests_to("/api/transfer/create").size(), 1U);
}

// A served host that the service then refuses: the download fetches its own
// address, and its log says why it did not go through the account.
TEST_F(AppDebrid, AHostTheServiceThenRefusesIsToldInTheDownloadsLog) {
  serve("blob.bin", std::string(40'000, 'q'));
  start_fake(json{{"/api/services/list", {ok({{"status", "success"}, {"directdl", {"127.0.0.1"}}})}},
                  {"/api/transfer/directdl",
                   {ok({{"status", "error"}, {"code", "service_unsupported"}, {"message", "not here"}})}}});
  auto app = links_app();
  ASSERT_TRUE(
      tov::test::wait_until([&] { return routed(*app, url("/blob.bin")); }, std::chrono::seconds(30)));
  const model::Item* item = downloaded(*app, url("/blob.bin"));
  ASSERT_NE(item, nullptr);
  // The refusal says that the host is not taken, which does not end the download: the address
  // itself is fetched and the file arrives whole. Other refusals, such as a missing premium
  // account, do end it.
  ASSERT_EQ(item->status, model::DownloadStatus::complete) << item->error.value_or("");
  EXPECT_EQ(store::test::read_text(item->dest), std::string(40'000, 'q'));
  EXPECT_EQ(fake->requests_to("/api/transfer/directdl").size(), 1U);
  std::vector<std::string> lines;
  for (const auto& line : item->log)
    lines.push_back(line.text);
  EXPECT_NE(
      std::ranges::find(lines, "Premiumize doesn't take this file host: downloading the address itself"),
      lines.end())
      << testing::PrintToString(lines);
}

// A cloud transfer whose service has the file ready, served slowly so
// that the test looks at it while it comes down.
json slow_transfer_script(const std::string& link, std::uint64_t size) {
  // The service calls the transfer finished from the first look, so what takes time is fetching
  // the file from the link. A link that leads nowhere makes that fetch fail, which one test uses.
  return json{
      {"/api/services/list", premiumize_hosts()},
      {"/api/transfer/create", {ok({{"status", "success"}, {"id", "T1"}})}},
      {"/api/transfer/list",
       {ok({{"status", "success"},
            {"transfers",
             {{{"id", "T1"}, {"name", "Slow"}, {"status", "finished"}, {"folder_id", "F0"}}}}})}},
      {"/api/folder/list",
       {ok({{"status", "success"},
            {"content", {{{"name", "s.bin"}, {"type", "file"}, {"size", size}, {"link", link}}}}})}},
      {"/api/transfer/delete", {ok({{"status", "success"}})}},
  };
}

// Adds the magnet link as the command line would and returns the new item's id, or 0 when nothing
// was added; callers check for 0 before they look the item up.
std::uint64_t add_magnet(App& app, const fs::path& folder) {
  ipc::Envelope request;
  request.url = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=Slow";
  request.dir = folder.string();
  auto added = add_download(app, request, AddSource::command_line);
  EXPECT_TRUE(added && added->id);
  return added && added->id ? *added->id : 0;
}

// While a file of the transfer comes down, the download's log already holds
// that file's own lines, and they are not told twice when it ends.
TEST_F(AppDebrid, TheLogOfAFileComingDownThroughTheCloudShowsWhileItRuns) {
  constexpr std::uint64_t size = 64 * 1024;
  serve("s.bin", std::string(size, 's'));
  // The path under /slow/ is served slowly, which leaves time to look at the item between its
  // first bytes and its end.
  start_fake(slow_transfer_script(url("/slow/s.bin"), size));
  auto app = torrents_app();
  std::uint64_t id = add_magnet(*app, dir_ / "torrents");
  ASSERT_NE(id, 0U);
  auto connected = [&] {
    const model::Item* item = app->find(id);
    // Counts in the item's log as it is at the moment of the call, so the same question can be put
    // during the run and after it.
    return std::ranges::count_if(item->log,
                                 [](const auto& line) { return line.text.starts_with("Connected to"); });
  };
  // The wait also ends when the task is gone, so a transfer that fails early shows at the next
  // line instead of using up the time limit.
  ASSERT_TRUE(
      step_until(*app, [&] { return app->find(id)->downloaded > 0 || !app->find(id)->runtime.task; }));
  ASSERT_TRUE(app->find(id)->runtime.task) << "ended before it was looked at";
  EXPECT_LT(app->find(id)->downloaded, size);
  EXPECT_EQ(connected(), 1) << "the file's own lines while it comes down";
  ASSERT_TRUE(step_until(*app, [&] { return !app->find(id)->runtime.task; }));
  const model::Item* item = app->find(id);
  ASSERT_EQ(item->status, model::DownloadStatus::complete) << item->error.value_or("");
  // The file's lines came into the log while it ran. If they were added again at the end, this
  // count would be 2.
  EXPECT_EQ(connected(), 1) << "told once";
  std::vector<std::string> lines;
  for (const auto& line : item->log)
    lines.push_back(line.text);
  EXPECT_NE(std::ranges::find(lines, "Removed from Premiumize's list"), lines.end());
}

// A transfer stopped while one of its files comes down still counts what
// that file left on disk (its next start goes on from there), not nothing.
TEST_F(AppDebrid, AStoppedTransferStillCountsThePartOfItsFileOnDisk) {
  // Sixteen times the size of the test before, so that the stop arrives well before the last byte.
  constexpr std::uint64_t size = 1024 * 1024;
  serve("s.bin", std::string(size, 's'));
  start_fake(slow_transfer_script(url("/slow/s.bin"), size));
  auto app = torrents_app();
  std::uint64_t id = add_magnet(*app, dir_ / "torrents");
  ASSERT_NE(id, 0U);
  ASSERT_TRUE(
      step_until(*app, [&] { return app->find(id)->downloaded > 0 || !app->find(id)->runtime.task; }));
  ASSERT_TRUE(app->find(id)->runtime.task) << "ended before it was stopped";
  // This asks the task to stop; the item takes over the stopped status in a later step, once the
  // task has ended.
  model::task_stop(*app->find(id)->runtime.task);
  ASSERT_TRUE(step_until(*app, [&] { return !app->find(id)->runtime.task; }));
  const model::Item* item = app->find(id);
  EXPECT_EQ(item->status, model::DownloadStatus::stopped);
  // The count must lie strictly between nothing and the whole size, which shows that it comes from
  // the part file and not from a reset.
  EXPECT_GT(item->downloaded, 0U) << "the part on disk";
  EXPECT_LT(item->downloaded, size);
}

// A service's refusal reaches the download as the engine's refusal by the
// service, which tells the service's sentence.
TEST_F(AppDebrid, AServicesRefusalIsTheEnginesRefusedError) {
  start_fake(json{
      {"/api/services/list", premiumize_hosts()},
      {"/api/transfer/create",
       {ok({{"status", "error"}, {"code", "permission_denied"}, {"message", "blocked"}})}},
  });
  auto app = torrents_app();
  std::uint64_t id = add_magnet(*app, dir_ / "torrents");
  ASSERT_NE(id, 0U);
  // The task may not be there yet right after the link was added, so the application is stepped
  // until it starts.
  if (!app->find(id)->runtime.task) {
    ASSERT_TRUE(step_until(*app, [&] { return app->find(id)->runtime.task != nullptr; }));
  }
  // Its snapshots as the logic step reads them, up to the failure.
  std::shared_ptr<model::Task> task = app->find(id)->runtime.task;
  std::shared_ptr<const download::JobSnapshot> last;
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        // The snapshot is kept outside the loop: the failed one found here is read by the checks
        // below, and the refused pointer leads into it.
        last = task->poll();
        return last && last->status == download::k_failed;
      },
      std::chrono::seconds(30)));
  ASSERT_TRUE(last->error);
  const auto* refused = std::get_if<download::EngineError::Refused>(&last->error->value());
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->refusal.kind, download::Refusal::Kind::service);
  EXPECT_EQ(refused->refusal.service, "Premiumize");
  // The service's code "permission_denied" arrives as the engine's own kind of fault, so the rest
  // of the program needn't know the codes of each service.
  EXPECT_EQ(refused->refusal.fault.kind, download::ServiceFault::Kind::account_blocked);
  ASSERT_TRUE(step_until(*app, [&] { return !app->find(id)->runtime.task; }));
  EXPECT_EQ(app->find(id)->status, model::DownloadStatus::error);
  // The item shows the very sentence of the task's last snapshot.
  EXPECT_EQ(app->find(id)->error, last->failure) << "the service's sentence";
}

TEST_F(AppDebrid, DownloadWhoseAccountIsGoneFailsWithoutAskingAnyService) {
  // The script is empty, but the fake still records what it is asked, so the test can show that no
  // request was made.
  start_fake(json::object());
  auto app = make_running();
  ASSERT_TRUE(apply(*app));
  model::Item item = test::plain_item(5);
  item.url = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  // The item names account 42, and the settings hold no account at all.
  item.remote = model::RemoteSpec{42, std::nullopt, dir_ / "torrents"};
  app->items.push_back(item);
  app->settings.show_complete = false;
  app->window_requests.set_window(true);
  // The progress window is asked for at the start, before the failure is known, so the request for
  // id 5 is there although the download then ends in an error.
  start_debrid_transfer(*app, 5, OpenStatus::yes);
  EXPECT_EQ(test::progress_asked(*app), std::vector<std::uint64_t>{5});
  ASSERT_TRUE(step_until(*app, [&] { return !app->find(5)->runtime.task; }));
  EXPECT_EQ(app->find(5)->status, model::DownloadStatus::error);
  EXPECT_NE(app->find(5)->error.value_or("").find("sign in again"), std::string::npos);
  EXPECT_TRUE(fake->requests().empty());
}

// The lines of a download's log, in order.
std::vector<std::string> log_texts(const model::Item& item) {
  std::vector<std::string> lines;
  for (const auto& line : item.log)
    lines.push_back(line.text);
  return lines;
}

// Every debrid road by which a download fails ends its log with one
// "Failed: ..." line: a magnet link or a .torrent file the service refuses, a
// torrent it gives up, an account that is gone, a file-host link it will not
// unlock, a file of the cloud that cannot be fetched (whose job already tells
// it: said once).
TEST_F(AppDebrid, EveryDebridRoadThatFailsEndsTheLogWithItsFailedLine) {
  fs::create_directories(dir_ / "seed");
  tov::test::write_file(dir_ / "seed" / "movie.bin", std::string(70'000, 'm'));
  // On success the pair holds the torrent's bytes first and its info hash second; both go into the
  // request of the .torrent case below.
  auto made = torrent::make_torrent(dir_ / "seed" / "movie.bin");
  ASSERT_TRUE(made) << made.error().message();
  // The file is there to be fetched, so the unlock case fails through the service's refusal and
  // not for want of a file.
  serve("blob.bin", std::string(10'000, 'b'));
  // The way a download enters: an added magnet link, a torrent read from its file, an item whose
  // account does not exist, or a link of a served file host.
  enum class Road { magnet, torrent_file, account_gone, unlock };
  const json rd_hosts = {ok(json::array({"x.example"}))};
  const json ad_hosts = {ok({{"status", "success"}, {"data", {{"hosts", {"x.example"}}}}})};
  struct Case {
    std::string name;
    settings::DebridService service;
    json script;
    Road road;
    std::string failed; // the last line of the log
  };
  // Each script holds the host list plus the replies up to the point of failure. The expected line
  // starts with the service's name when the service refused, and has none when the account is
  // gone, since no service was asked then.
  const std::vector<Case> cases = {
      {"Real-Debrid refuses the link", settings::DebridService::real_debrid,
       json{{"/rest/1.0/hosts/domains", rd_hosts},
            {"/rest/1.0/torrents/addMagnet",
             {{{"status", 400}, {"json", {{"error", "hoster_unsupported"}, {"error_code", 16}}}}}}},
       Road::magnet, "Failed: Real-Debrid: this file host isn't supported"},
      {"Real-Debrid asks to slow down", settings::DebridService::real_debrid,
       json{{"/rest/1.0/hosts/domains", rd_hosts},
            {"/rest/1.0/torrents/addMagnet",
             {{{"status", 429}, {"headers", {{"Retry-After", "30"}}}, {"json", {{"error_code", 5}}}}}}},
       Road::magnet, "Failed: Real-Debrid: too many requests; slowing down"},
      {"Real-Debrid gives the torrent up", settings::DebridService::real_debrid,
       json{{"/rest/1.0/hosts/domains", rd_hosts},
            {"/rest/1.0/torrents/addMagnet", {ok({{"id", "R1"}})}},
            {"/rest/1.0/torrents/info/R1", {ok({{"id", "R1"}, {"status", "dead"}, {"progress", 0}})}}},
       Road::magnet,
       "Failed: Real-Debrid: the torrent can't be downloaded (nobody shares it, or its link can't be read)"},
      {"AllDebrid refuses the sign-in", settings::DebridService::all_debrid,
       json{{"/alldebrid/v4/hosts/domains", ad_hosts},
            {"/alldebrid/v4/magnet/upload",
             {ok({{"status", "error"}, {"error", {{"code", "AUTH_BAD_APIKEY"}, {"message", "bad key"}}}})}}},
       Road::magnet, "Failed: AllDebrid: sign in again"},
      {"Premiumize refuses the account", settings::DebridService::premiumize,
       json{{"/api/services/list", premiumize_hosts()},
            {"/api/transfer/create",
             {ok({{"status", "error"}, {"code", "permission_denied"}, {"message", "blocked"}})}}},
       Road::magnet, "Failed: Premiumize: the account is locked or not activated"},
      {"Premiumize refuses a .torrent file", settings::DebridService::premiumize,
       json{{"/api/services/list", premiumize_hosts()},
            {"/api/transfer/create",
             {ok({{"status", "error"}, {"code", "permission_denied"}, {"message", "blocked"}})}}},
       Road::torrent_file, "Failed: Premiumize: the account is locked or not activated"},
      {"the account is gone", settings::DebridService::premiumize,
       json{{"/api/services/list", premiumize_hosts()}}, Road::account_gone, "Failed: sign in again"},
      {"Real-Debrid won't unlock a file-host link", settings::DebridService::real_debrid,
       json{{"/rest/1.0/hosts/domains", {ok(json::array({"127.0.0.1"}))}},
            {"/rest/1.0/unrestrict/link",
             {{{"status", 403}, {"json", {{"error", "not_premium"}, {"error_code", 20}}}}}}},
       Road::unlock, "Failed: Real-Debrid: this needs a premium account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the fake of the pass before, whose application has already ended with the loop
    // body.
    start_fake(c.script);
    auto app = make_running();
    app->settings.debrid_on = true;
    app->settings.debrid_torrents = true;
    app->settings.debrid_accounts = {stored(1, c.service, "key", "alice")};
    ASSERT_TRUE(apply(*app));
    // Waited for in each case, though the unlock case also needs the host list and waits for that
    // separately.
    ASSERT_TRUE(
        tov::test::wait_until([&] { return torrents_through_debrid(*app); }, std::chrono::seconds(30)));
    std::uint64_t id = 0;
    // The item is put in the list by hand, as no normal way adds one for an unknown account: it
    // names 42 while the applied account is 1.
    if (c.road == Road::account_gone) {
      model::Item item = test::plain_item(9);
      item.url = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
      item.remote = model::RemoteSpec{42, std::nullopt, dir_ / "torrents"};
      app->items.push_back(item);
      id = 9;
      start_debrid_transfer(*app, id);
    } else if (c.road == Road::torrent_file) {
      TorrentAddRequest request;
      request.torrent = torrent::FetchedMetainfo{"movie.bin", made->second, {{"movie.bin", 70'000, false}},
                                                 made->first, {},           16384};
      request.folder = dir_ / "torrents";
      auto added = add_torrent_from_source(*app, std::move(request));
      ASSERT_TRUE(added);
      // Shows that the request took the cloud's way; a torrent left to the BitTorrent session
      // would have no remote part.
      ASSERT_TRUE(app->find(*added)->remote);
      id = *added;
    } else if (c.road == Road::unlock) {
      ASSERT_TRUE(
          tov::test::wait_until([&] { return routed(*app, url("/blob.bin")); }, std::chrono::seconds(30)));
      const model::Item* item = downloaded(*app, url("/blob.bin"));
      ASSERT_NE(item, nullptr);
      id = item->id;
    } else {
      id = add_magnet(*app, dir_ / "torrents");
      ASSERT_NE(id, 0U);
    }
    ASSERT_TRUE(step_until(*app, [&] { return !app->find(id)->runtime.task; }));
    const model::Item* item = app->find(id);
    ASSERT_EQ(item->status, model::DownloadStatus::error);
    const std::vector<std::string> lines = log_texts(*item);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.failed) << testing::PrintToString(lines);
    // Exactly one line: both the job and the transfer around it know of a failure, and just one of
    // them may tell it.
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("Failed: "); }), 1)
        << testing::PrintToString(lines);
  }

  // A file the service has that cannot be fetched: its job's own line tells
  // the failure, and the transfer does not tell it again.
  start_fake(slow_transfer_script(url("/no/such.bin"), 10'000));
  auto app = torrents_app();
  std::uint64_t id = add_magnet(*app, dir_ / "torrents");
  ASSERT_NE(id, 0U);
  ASSERT_TRUE(step_until(*app, [&] { return !app->find(id)->runtime.task; }));
  ASSERT_EQ(app->find(id)->status, model::DownloadStatus::error);
  const std::vector<std::string> lines = log_texts(*app->find(id));
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("Failed: "); }), 1)
      << testing::PrintToString(lines);
  EXPECT_TRUE(lines.back().starts_with("Failed: ")) << testing::PrintToString(lines);
}

// A passing refusal of the service while it unlocks a link (too many
// requests, the file host or the service down for a moment, too many
// downloads at once) is asked again, after the delay the service gave; a
// final one is not. The download then comes through the account.
TEST_F(AppDebrid, APassingRefusalOfTheUnlockIsAskedAgainAfterItsDelay) {
  serve("blob.bin", std::string(40'000, 'q'));
  struct Case {
    std::string name;
    json refusal;
    std::size_t asked;       // unlock requests in all
    double at_least_seconds; // between the first and the last
    bool complete;
  };
  // The first three refusals pass by themselves and lead to a second request; the last one would
  // be answered the same way again, so it is asked once. Only the first case names a delay, and
  // 1.9 seconds leaves a little room below its 2. With 0.0 the time check of the others holds
  // whatever the delay was.
  const std::vector<Case> cases = {
      {"too many requests, again in 2 s",
       {{"status", 429}, {"headers", {{"Retry-After", "2"}}}, {"json", {{"error_code", 5}}}},
       2,
       1.9,
       true},
      {"the file host is down",
       {{"status", 503}, {"json", {{"error", "hoster_unavailable"}, {"error_code", 19}}}},
       2,
       0.0,
       true},
      {"too many downloads at once",
       {{"status", 400}, {"json", {{"error", "too_many_active_downloads"}, {"error_code", 21}}}},
       2,
       0.0,
       true},
      {"needs a premium account",
       {{"status", 403}, {"json", {{"error", "not_premium"}, {"error_code", 20}}}},
       1,
       0.0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The second reply to the unlock request. The fake gives its replies in order, so a download
    // that asks again gets this link, and one that gives up never sees it.
    json unlocked = ok({{"id", "X1"},
                        {"filename", "rd.bin"},
                        {"filesize", 40000},
                        {"download", url("/blob.bin")},
                        {"chunks", 2}});
    start_fake(json{{"/rest/1.0/hosts/domains", {ok(json::array({"127.0.0.1"}))}},
                    {"/rest/1.0/unrestrict/link", {c.refusal, unlocked}}});
    auto app = make_running();
    app->settings.debrid_on = true;
    app->settings.debrid_accounts = {stored(1, settings::DebridService::real_debrid, "rd-key", "bob")};
    ASSERT_TRUE(apply(*app));
    ASSERT_TRUE(
        tov::test::wait_until([&] { return routed(*app, url("/blob.bin")); }, std::chrono::seconds(30)));
    const model::Item* item = downloaded(*app, url("/blob.bin"));
    ASSERT_NE(item, nullptr);
    const std::vector<std::string> lines = log_texts(*item);
    const auto asked = fake->requests_to("/rest/1.0/unrestrict/link");
    ASSERT_EQ(asked.size(), c.asked) << testing::PrintToString(lines);
    // The times are those the fake noted for its requests. With a single request first and last
    // are the same and the difference is 0.
    EXPECT_GE(asked.back()["time"].get<double>() - asked.front()["time"].get<double>(), c.at_least_seconds);
    if (c.complete) {
      ASSERT_EQ(item->status, model::DownloadStatus::complete) << testing::PrintToString(lines);
      EXPECT_EQ(store::test::read_text(item->dest), std::string(40'000, 'q'));
      // The wait is told once in the log, by a line ending in "; retrying"; it does not count as a
      // failure of the download.
      EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.ends_with("; retrying"); }),
                1)
          << testing::PrintToString(lines);
    } else {
      EXPECT_EQ(item->status, model::DownloadStatus::error) << testing::PrintToString(lines);
    }
  }
}

TEST_F(AppDebrid, TokenSignInIsKeptAndThenServesTheAccount) {
  start_fake(json{
      {"/api/account/info", {ok({{"status", "success"}, {"customer_id", 77}, {"premium_until", nullptr}})}},
      {"/api/services/list", premiumize_hosts()}});
  auto app = make_running();
  app->settings.debrid_on = true;
  // Applied without any account so that the services point to the fake before the sign-in job is
  // made from them.
  ASSERT_TRUE(apply(*app));
  auto shared = std::make_shared<debrid::SignInShared>();
  // Runs on the test's own thread, so the shared state is final when it returns. The pasted token
  // has spaces and a newline around it; the header checked below shows "pm-key" without them.
  debrid::run_token_sign_in(sign_in_job(*app, debrid::Service::premiumize, shared, [] {}), "  pm-key \n");
  auto state = shared->copy();
  ASSERT_TRUE(std::holds_alternative<debrid::SignedIn>(state));
  const auto& signed_in = std::get<debrid::SignedIn>(state);
  // The service gives a customer number instead of a name, so 77 becomes the user text "77" and
  // later the label.
  EXPECT_EQ(signed_in.user, "77");
  // Adds the account to the settings; the apply after it must then see a change and fetch the host
  // list with the new token.
  keep_signed_in(*app, debrid::Service::premiumize, signed_in);
  ASSERT_TRUE(apply(*app));
  ASSERT_TRUE(tov::test::wait_until([&] { return routed(*app, "https://dl.hoster.example/f"); },
                                    std::chrono::seconds(30)));
  EXPECT_EQ(fake->requests_to("/api/services/list").at(0)["headers"]["authorization"], "Bearer pm-key");
  EXPECT_EQ(debrid::service_label(routing_view(*app), *url::Url::parse("https://dl.hoster.example/f")),
            "Premiumize (\u206677\u2069)");
}

TEST_F(AppDebrid, TheAccountWindowSignsInThroughItsWorkersAndTheAccountJoinsTheWorkingList) {
  // No browser is opened.
  const tov::test::EnvGuard lab("TOV_DEBRID_LAB", "");
  json pending{{"status", 403}, {"json", {{"error", "authorization_pending"}, {"error_code", 9}}}};
  // The user's consent is played by the replies: the credentials request is answered three times
  // with "pending" and then with the client's id and secret. An interval of 0 lets the worker ask
  // again without a pause.
  start_fake(json{
      {"/oauth/v2/device/code",
       {ok({{"device_code", "DEV"},
            {"user_code", "ABCD"},
            {"interval", 0},
            {"expires_in", 600},
            {"verification_url", "https://real-debrid.com/device"}})}},
      {"/oauth/v2/device/credentials",
       {pending, pending, pending, ok({{"client_id", "own-id"}, {"client_secret", "own-secret"}})}},
      {"/oauth/v2/token", {ok({{"access_token", "acc"}, {"expires_in", 3600}, {"refresh_token", "ref"}})}},
      {"/rest/1.0/user", {ok({{"username", "rdfan"}, {"type", "premium"}, {"premium", 129600}})}},
  });
  auto app = make_running();
  debrid_side(*app).services = DebridServices{debrid::test::fake_bases(*fake), net()};
  // A copy, as the options window edits one: accounts added here do not reach the application's
  // settings in this test.
  settings::Settings working = app->settings;
  working.debrid_accounts = {stored(3, settings::DebridService::premiumize, "pm", "alice")};
  const options::SignInStarter start = sign_in_starter(*app);
  // Atomic because the sign-in workers call repaint from their own threads.
  std::atomic<int> repaints = 0;
  auto repaint = [&] { ++repaints; };
  auto shows_code = [](options::AccountWindowState& window) {
    return tov::test::wait_until(
        [&] { return std::holds_alternative<debrid::ShowCode>(window.flow->copy()); },
        std::chrono::seconds(10));
  };

  // A window cancelled while its code is shown: its worker stops at its next
  // look at the flag.
  options::AccountsPageState page;
  options::page_actions(working, page, {.add = true});
  // Keeps the flow alive after the window is closed, so that the test can watch its worker come to
  // rest.
  auto cancelled_flow = page.sub_window->flow;
  options::sign_in_in_browser(*page.sub_window, start, repaint);
  ASSERT_TRUE(shows_code(*page.sub_window));
  options::finish_account_window(working, page, options::press_cancel());
  EXPECT_FALSE(page.sub_window);
  // Closing the window does not wait for the worker, so the return to Idle is waited for here.
  ASSERT_TRUE(
      tov::test::wait_until([&] { return std::holds_alternative<debrid::Idle>(cancelled_flow->copy()); },
                            std::chrono::seconds(10)));
  EXPECT_EQ(working.debrid_accounts.size(), 1U);

  options::page_actions(working, page, {.add = true});
  // Refers into the page's open window, so it must not be used after finish_account_window closes
  // that window.
  options::AccountWindowState& window = *page.sub_window;
  options::sign_in_in_browser(window, start, repaint);
  ASSERT_TRUE(shows_code(window));
  auto view = options::account_window_view(window, window.flow->copy(), options::Clock::now());
  EXPECT_EQ(view.code, "ABCD");
  EXPECT_NE(view.code_paragraph.find("at https://real-debrid.com/device and"), std::string::npos);
  // While the code is shown there is nothing to accept yet, and a second sign-in must not be
  // started beside the running one, so both buttons are off.
  EXPECT_FALSE(view.ok_enabled);
  EXPECT_FALSE(view.browser_enabled);
  ASSERT_TRUE(
      tov::test::wait_until([&] { return std::holds_alternative<debrid::SignedIn>(window.flow->copy()); },
                            std::chrono::seconds(20)))
      << options::account_window_view(window, window.flow->copy(), options::Clock::now()).status;
  // One copy serves both the view and the OK press, so both judge the same state even if the
  // worker changes it in between.
  auto flow = window.flow->copy();
  view = options::account_window_view(window, flow, options::Clock::now());
  // The service gave 129600 seconds of premium, which is one and a half days; the text counts
  // whole days and shows 1.
  EXPECT_EQ(view.status, "Signed in as rdfan (premium, 1 days left)");
  EXPECT_TRUE(view.ok_enabled);
  options::finish_account_window(working, page, options::press_ok(window, flow));
  EXPECT_FALSE(page.sub_window);
  ASSERT_EQ(working.debrid_accounts.size(), 2U);
  const auto& added = working.debrid_accounts[1];
  // The list held id 3, and the new account gets the next one.
  EXPECT_EQ(added.id, 4U);
  EXPECT_EQ(added.service, settings::DebridService::real_debrid);
  EXPECT_EQ(added.user, "rdfan");
  EXPECT_EQ(added.state, "premium, 1 days left");
  EXPECT_TRUE(added.enabled);
  // The access token "acc" is not kept: the client's id and secret and the refresh token are what
  // a later sign-in needs to get a new one.
  EXPECT_EQ(added.secret,
            R"({"kind":"oauth","client_id":"own-id","client_secret":"own-secret","refresh_token":"ref"})");
  EXPECT_GE(repaints.load(), 4);
  // One code for each window: the second did not take over the code of the cancelled one.
  EXPECT_EQ(fake->requests_to("/oauth/v2/device/code").size(), 2U);
}

TEST_F(AppDebrid, ATorrentAddedFromItsFilesGoesToTheCloudByItsMagnetLink) {
  start_fake(json{{"/api/services/list", premiumize_hosts()}});
  fs::create_directories(dir_ / "seed");
  tov::test::write_file(dir_ / "seed" / "movie.bin", std::string(70'000, 'm'));
  auto made = torrent::make_torrent(dir_ / "seed" / "movie.bin");
  ASSERT_TRUE(made) << made.error().message();
  auto app = torrents_app();
  app->window_requests.set_window(true);
  fs::path folder = dir_ / "torrents";
  // The first pass lets the user choose the queue, the second does not; the way to the cloud is
  // the same in both.
  for (bool ask : {true, false}) {
    SCOPED_TRACE(ask);
    app->settings.queue_panel_later = ask;
    TorrentAddRequest request;
    request.torrent = torrent::FetchedMetainfo{"movie.bin", made->second, {{"movie.bin", 70'000, false}},
                                               made->first, {},           16384};
    request.folder = folder;
    request.start = false;
    request.queue = 1; // the cloud route takes no queue of its own
    // Taken before the add, so the asking pass can show that the queue stays as it was until the
    // user has chosen.
    const std::size_t queued = app->queues[0].items.size();
    auto id = add_torrent_from_source(*app, std::move(request));
    ASSERT_TRUE(id);
    const model::Item* item = app->find(*id);
    ASSERT_TRUE(item->remote);
    EXPECT_FALSE(item->torrent) << "no session record";
    EXPECT_EQ(item->remote->account, 2U);
    EXPECT_EQ(item->remote->folder, folder);
    // The link is made from the torrent's own bytes, and its hash must be the one make_torrent
    // gave.
    EXPECT_TRUE(item->url.starts_with("magnet:?xt=urn:btih:" + made->second)) << item->url;
    EXPECT_EQ(item->dest, folder / "movie.bin");
    // The request said not to start, so the item waits without a task.
    EXPECT_FALSE(item->runtime.task);
    if (ask) {
      // The queue choice opens for it.
      const std::vector<QueueChoiceWindow> asked = test::waiting<QueueChoiceWindow>(*app);
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].choice.ids, std::vector<std::uint64_t>{*id});
      EXPECT_EQ(asked[0].choice.names.size(), app->queues.size());
      (void)app->window_requests.take();
      EXPECT_EQ(app->queues[0].items.size(), queued);
    } else {
      // Without asking: into the first queue.
      EXPECT_EQ(app->queues[0].items.back(), *id);
    }
  }
  // The request named queue 1, yet neither pass put anything there.
  EXPECT_TRUE(app->queues[1].items.empty());
  // Bytes that give no magnet link go the session's way.
  TorrentAddRequest broken;
  // The hash has the right length, but the metainfo can't be read, so no magnet link can be made
  // from it.
  broken.torrent.info_hash = std::string(40, 'a');
  broken.torrent.metainfo = "not a torrent";
  broken.folder = folder;
  broken.start = false;
  const std::size_t before = app->items.size();
  (void)add_torrent_from_source(*app, std::move(broken));
  // Either outcome will do: the session refuses the bytes and no item is added, or the item added
  // is not a cloud one.
  EXPECT_TRUE(app->items.size() == before || !app->items.back().remote);
}

TEST_F(AppDebrid, AMagnetLinkTheUserOpensGoesToTheCloudAndBringsTheMainWindowForward) {
  start_fake(json{{"/api/services/list", premiumize_hosts()}});
  auto app = torrents_app();
  app->hidden_in_tray = true;
  // The spaces around the link and its scheme in capitals must not keep it from being known as a
  // magnet link.
  const std::string magnet = "  MAGNET:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=A%2FB ";
  ASSERT_TRUE(magnet_through_debrid(*app, magnet));
  const model::Item& item = app->items.back();
  ASSERT_TRUE(item.remote);
  // The link comes without a folder, so the transfer goes to the one set for the torrents
  // category.
  const fs::path torrents = model::category_folder(model::Category{model::CategoryKind::torrents},
                                                   app->downloads_dir, app->settings.category_dirs);
  EXPECT_EQ(item.remote->folder, torrents);
  // %2F decodes to a slash, which in a file name would make a folder "A" with "B" in it; it is
  // replaced, giving "A_B".
  EXPECT_EQ(item.dest, torrents / "A_B");
  EXPECT_TRUE(item.runtime.task) << "started at once";
  EXPECT_FALSE(app->hidden_in_tray);
  ASSERT_TRUE(app->main_window_raise);

  // Not a magnet link, or torrents not sent to the cloud: the BitTorrent way.
  app->main_window_raise.reset();
  const std::size_t count = app->items.size();
  EXPECT_FALSE(magnet_through_debrid(*app, "https://x.example/a.torrent"));
  app->settings.debrid_torrents = false;
  EXPECT_FALSE(magnet_through_debrid(*app, magnet));
  EXPECT_EQ(app->items.size(), count);
  EXPECT_FALSE(app->main_window_raise);
}

// What the test's clipboard hook returns; the hook captures nothing, so the text lives here. Empty
// means a clipboard without text.
std::optional<std::string> g_clipboard;

// While torrents go to the debrid account a magnet link never asks peers for
// its file list: not the one "Add magnet link" takes off the clipboard, nor
// one typed into the open-torrent window and looked up.
TEST_F(AppDebrid, AMagnetLinkFromTheClipboardOrTheTorrentWindowGoesToTheCloudWithoutPeers) {
  start_fake(json{{"/api/services/list", premiumize_hosts()}});
  auto app = torrents_app();
  app->window_requests.set_window(true);
  torrents::TorrentContext* context = torrent_context(*app);
  ASSERT_TRUE(context);
  // Set before any window can open, so that a lookup by mistake would stay on this machine instead
  // of asking real peers.
  test::use_loopback_session(*context);
  dialogs::DialogStates states;
  // Looked up by name at each use and null once the window has closed, so no pointer to it is kept
  // across a call that may close it.
  auto window = [&] { return states.find<torrentdlg::TorrentDialog>(dialogs::k_add_torrent_name); };
  // The window layer's frame: the torrent requests join the window's line,
  // then the next one opens.
  auto frame = [&] {
    // Takes the whole line of window requests; those that are not for the torrent window are
    // dropped, as this test has no use for them.
    for (WindowRequest& request : app->window_requests.take())
      if (auto* torrent = std::get_if<TorrentWindow>(&request))
        dialogs::wait_for_torrent_window(states, std::move(torrent->request));
    dialogs::open_waiting_torrent(*app, states);
  };
  const fs::path torrents = model::category_folder(model::Category{model::CategoryKind::torrents},
                                                   app->downloads_dir, app->settings.category_dirs);
  // The earlier hooks are kept and put back at the end, because the clipboard hooks are shared by
  // the whole process.
  const auto before = set_clipboard_hooks({[] { return g_clipboard; }, nullptr});
  g_clipboard = "  magnet:?xt=urn:btih:1123456789abcdef0123456789abcdef01234567&dn=Clip \n";
  run_command(*app, command::AddMagnet{});
  frame();
  EXPECT_FALSE(window()) << "no window looks the clipboard's magnet link up";
  ASSERT_EQ(app->items.size(), 1u);
  ASSERT_TRUE(app->items.back().remote);
  EXPECT_EQ(app->items.back().dest, torrents / "Clip");
  EXPECT_TRUE(app->items.back().runtime.task) << "started at once";

  // Text that is no magnet link gives the command nothing to send, so the window opens for the
  // user to type one.
  g_clipboard = "just words";
  run_command(*app, command::AddMagnet{});
  frame();
  ASSERT_TRUE(window());
  window()->text = "magnet:?xt=urn:btih:2123456789abcdef0123456789abcdef01234567&dn=Typed";
  dialogs::look_up_in_window(*app, states);
  // The window may already be gone after the lookup, so it is tested before its state is read.
  const bool looking_up = window() && window()->looking_up();
  EXPECT_FALSE(looking_up) << "the typed magnet link is not asked of peers";
  EXPECT_FALSE(window()) << "the window closes";
  ASSERT_EQ(app->items.size(), 2u);
  ASSERT_TRUE(app->items.back().remote);
  EXPECT_EQ(app->items.back().dest, torrents / "Typed");
  set_clipboard_hooks(before);
  states.close(dialogs::k_add_torrent_name);
}

// Sets up a sign-in store of the test's own over a fake keychain. The order of the members
// matters: the store takes the keychain, and use_ puts the store in use last, so that it is
// withdrawn before the store goes. The store has no thread, so its work happens when the test
// calls run_pass.
class KeptSignIn : public test::AppTest {
protected:
  secrets::test::KeyHome home_;
  std::shared_ptr<secrets::test::FakeKeychain> keychain_ = std::make_shared<secrets::test::FakeKeychain>();
  secrets::SignInStore store_{"TOV-test-unit", "0a1b2c3d", keychain_, secrets::Enabled::yes,
                              secrets::Threaded::no};
  secrets::UseStore use_{store_};
};

TEST_F(KeptSignIn, FinishedSignInIsKeptWithItsSecretOutOfTheListFile) {
  auto app = make();
  debrid::SignedIn signed_in{
      "alice", "premium, 3 days left",
      R"({"kind":"oauth","client_id":"cid-1","client_secret":"csecret-1","refresh_token":"rtok-1"})"};
  std::uint64_t id = keep_signed_in(*app, debrid::Service::real_debrid, signed_in);
  ASSERT_EQ(app->settings.debrid_accounts.size(), 1U);
  const auto& kept = app->settings.debrid_accounts[0];
  EXPECT_EQ(kept.id, id);
  EXPECT_TRUE(kept.enabled);
  EXPECT_EQ(kept.user, "alice");
  EXPECT_EQ(kept.service, settings::DebridService::real_debrid);
  auto specs = enabled_account_specs(app->settings);
  ASSERT_EQ(specs.size(), 1U);
  // The stored credential is read back through the settings, and its kind "oauth" becomes a device
  // sign-in with the same refresh token.
  EXPECT_EQ(std::get<debrid::DeviceSignIn>(specs[0].sign_in).refresh_token, "rtok-1");
  // Signing in again updates the same account.
  signed_in.credential = R"({"kind":"token","token":"tok-2"})";
  // Given an existing id the call replaces that account's sign-in instead of adding another, and
  // returns the same id.
  EXPECT_EQ(keep_signed_in(*app, debrid::Service::real_debrid, signed_in, id), id);
  EXPECT_EQ(app->settings.debrid_accounts.size(), 1U);
  EXPECT_TRUE(app->list_dirty);
  // The first look comes before the store has made any pass and the second after one, so the
  // secret must stay out of the list file at both times. The replaced sign-in's refresh token and
  // client secret must be absent as well as the new token.
  for (int pass = 0; pass < 2; ++pass) {
    auto bytes = list_bytes(*app);
    ASSERT_TRUE(bytes) << bytes.error();
    for (std::string_view secret : {"tok-2", "rtok-1", "csecret-1"})
      EXPECT_EQ(bytes->find(secret), std::string::npos) << secret << " in " << *bytes;
    store_.run_pass();
  }
}

} // namespace
} // namespace tov::app
