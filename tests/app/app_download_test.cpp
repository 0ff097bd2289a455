// The logic step drives a real download: an add from a request is started
// with the engine, polled pass after pass, and ends Complete with the
// server's bytes; a queue's downloads start as its room allows.
#include <fstream>

#include <sys/xattr.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/actions/add.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/core/actions/start.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/engine_settings.hpp"
#include "app/core/app/errors.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/settings/net_config.hpp"
#include "base/runtime.hpp"
#include "engine/download/job.hpp"
#include "engine/download/resume.hpp"
#include "engine/download/state.hpp"
#include "ipc/envelope.hpp"
#include "served_app_support.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"
#include "support/sha256.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;

class AppDownload : public test::ServedAppTest {
protected:
  void SetUp() override {
    test::ServedAppTest::SetUp();
    content_ = tov::test::random_bytes(2 * 1024 * 1024 + 17, 11);
    serve("file.bin", content_);
    serve("two.bin", content_.substr(0, 1000));
  }

  std::string content_;
};

TEST_F(AppDownload, AnAddDownloadsToCompletion) {
  auto app = make_running();
  app->window_requests.set_window(true);
  ipc::Envelope request;
  request.url = url("/file.bin");
  auto added = add_download(*app, request, AddSource::command_line);
  ASSERT_TRUE(added) << added.error().error;
  auto* item = app->find(*added->id);
  ASSERT_TRUE(item->runtime.task);
  ASSERT_TRUE(
      step_until(*app, [&] { return app->find(*added->id)->status != model::DownloadStatus::downloading; }));
  item = app->find(*added->id);
  EXPECT_EQ(item->status, model::DownloadStatus::complete) << item->error.value_or("");
  EXPECT_EQ(item->downloaded, content_.size());
  EXPECT_EQ(tov::test::sha256_hex(store::test::read_text(item->dest)), tov::test::sha256_hex(content_));
  EXPECT_FALSE(item->runtime.task);
  // The pass took the job's log lines and server, and told the window layer
  // of the finish, with the "Download complete" window the settings show.
  EXPECT_TRUE(item->server);
  EXPECT_FALSE(item->log.empty());
  EXPECT_EQ(item->runtime.log_seen, item->runtime.progress->log.back().number);
  const std::vector<WindowRequest>& asked = app->window_requests.waiting();
  ASSERT_EQ(asked.size(), 1u);
  const auto* finished = std::get_if<FinishedDownload>(&asked.front());
  ASSERT_TRUE(finished);
  EXPECT_TRUE(finished->tell);
  EXPECT_EQ(finished->notice.size, content_.size());
  app_teardown(std::move(app));
  auto saved = store::parse_list_file(store::test::read_text(list_path()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->items.at(0).status, model::DownloadStatus::complete);
}

// Download again, confirmed: the new download takes the place of the
// finished file it was asked for, as the question says; a file the user put
// there meanwhile is kept, and the new one goes beside it.
TEST_F(AppDownload, DownloadingAgainReplacesTheFinishedFileAndNothingElse) {
  const std::string second = tov::test::random_bytes(64 * 1024, 5);
  for (const bool replaced_by_user : {false, true}) {
    SCOPED_TRACE(replaced_by_user ? "a file of the user's there" : "the finished file there");
    serve("again.bin", "the first copy");
    auto app = make_running();
    ipc::Envelope request;
    // Slowly, so that the user's file is there before the new one is done.
    request.url = url("/slow/again.bin");
    auto added = add_download(*app, request, AddSource::command_line);
    ASSERT_TRUE(added) << added.error().error;
    const std::uint64_t id = *added->id;
    ASSERT_TRUE(
        step_until(*app, [&] { return app->find(id)->status != model::DownloadStatus::downloading; }));
    ASSERT_EQ(app->find(id)->status, model::DownloadStatus::complete);
    const std::filesystem::path target = app->find(id)->dest;
    serve("again.bin", second);

    app->selection.ids = {id};
    run_command(*app, command::Redownload{});
    const Ask* ask = first_ask(*app, AskKind::redownload);
    ASSERT_TRUE(ask);
    ASSERT_EQ(answer_ask(*app, ask->id, {.reply = Reply::yes}), AskOutcome::done);
    if (replaced_by_user) {
      store::test::write_text(target.string() + ".mine", "the user's own");
      std::filesystem::rename(target.string() + ".mine", target);
    }
    ASSERT_TRUE(step_until(*app, [&] {
      const auto* item = app->find(id);
      return item->status != model::DownloadStatus::downloading && !item->runtime.task;
    }));
    const auto* item = app->find(id);
    ASSERT_EQ(item->status, model::DownloadStatus::complete) << item->error.value_or("");
    const std::filesystem::path beside = target.parent_path() / "again (1).bin";
    // The second run's own lines reach the download's log too.
    ASSERT_FALSE(item->log.empty());
    EXPECT_EQ(item->log.back().text, fmt::format("Complete: {}", item->dest.string()));
    if (replaced_by_user) {
      EXPECT_EQ(store::test::read_text(target), "the user's own");
      EXPECT_EQ(item->dest, beside);
      EXPECT_EQ(store::test::read_text(beside), second);
    } else {
      EXPECT_EQ(item->dest, target);
      EXPECT_EQ(item->file_name, "again.bin");
      EXPECT_EQ(store::test::read_text(target), second);
      EXPECT_FALSE(std::filesystem::exists(beside));
    }
    app_teardown(std::move(app));
    std::filesystem::remove(target);
    std::filesystem::remove(beside);
  }
}

// Two downloads of one file name started before any pass runs (one frame)
// never share a target: started at once, or queued and started together.
// The finished file says where it came from and which page referred to it.
TEST_F(AppDownload, AWebDownloadCarriesItsOriginMarker) {
  auto app = make_running();
  ipc::Envelope request;
  request.url = url("/two.bin");
  request.referer = "http://127.0.0.1/page.html";
  auto added = add_download(*app, request, AddSource::command_line);
  ASSERT_TRUE(added) << added.error().error;
  ASSERT_TRUE(
      step_until(*app, [&] { return app->find(*added->id)->status != model::DownloadStatus::downloading; }));
  const auto* item = app->find(*added->id);
  ASSERT_EQ(item->status, model::DownloadStatus::complete) << item->error.value_or("");
  char probe[1];
  if (::setxattr(item->dest.c_str(), "user.tov.probe", probe, 0, 0) != 0)
    GTEST_SKIP() << "no user extended attributes on this file system";
  auto attribute = [&](const char* name) -> std::optional<std::string> {
    char value[512];
    const ssize_t got = ::getxattr(item->dest.c_str(), name, value, sizeof value);
    return got < 0 ? std::nullopt : std::optional(std::string(value, std::size_t(got)));
  };
  EXPECT_EQ(attribute("user.xdg.origin.url"), url("/two.bin"));
  EXPECT_EQ(attribute("user.xdg.referrer.url"), "http://127.0.0.1/page.html");
}

TEST_F(AppDownload, TwoStartsOfOneNameInOneFrameGetTwoTargets) {
  for (bool later : {false, true}) {
    auto app = make_running();
    for (int i = 0; i < 2; ++i) {
      ipc::Envelope request;
      request.url = url("/two.bin");
      request.later = later;
      ASSERT_TRUE(add_download(*app, request, AddSource::command_line));
    }
    if (later)
      start_queue(*app, 0);
    ASSERT_EQ(app->items.size(), 2u);
    EXPECT_TRUE(app->items[0].runtime.task && app->items[1].runtime.task) << later;
    EXPECT_NE(app->items[0].dest, app->items[1].dest) << later;
    ASSERT_TRUE(step_until(*app, [&] {
      return std::ranges::none_of(app->items, [](const auto& item) { return item.runtime.task != nullptr; });
    }));
    for (const auto& item : app->items)
      EXPECT_EQ(store::test::read_text(item.dest), content_.substr(0, 1000)) << later;
    app_teardown(std::move(app));
    std::error_code ignored;
    std::filesystem::remove_all(dir_ / "downloads", ignored);
  }
}

TEST_F(AppDownload, AStartedQueueRunsItsWaitingDownloads) {
  auto app = make_running();
  for (const char* path : {"/two.bin", "/file.bin"}) {
    ipc::Envelope request;
    request.url = url(path);
    request.later = true;
    ASSERT_TRUE(add_download(*app, request, AddSource::command_line));
  }
  EXPECT_FALSE(app->items[0].runtime.task);
  start_queue(*app, 0);
  EXPECT_TRUE(app->items[0].runtime.task);
  EXPECT_TRUE(app->items[1].runtime.task);
  ASSERT_TRUE(step_until(*app, [&] {
    return std::ranges::all_of(app->items,
                               [](const auto& i) { return i.status == model::DownloadStatus::complete; });
  }));
  app_teardown(std::move(app));
}

// A limit of N bytes per second keeps a running download's bytes over a
// measured window under a loose bound (a second's burst plus twice the
// rate); switching the limit off lets it run at full speed at once.
TEST_F(AppDownload, SpeedLimitsHoldRunningDownloads) {
  constexpr std::uint64_t k_rate = 64 * 1024;
  for (bool global : {false, true}) {
    auto app = make_running();
    if (global) {
      app->settings.global_limit_on = true;
      app->settings.global_limit_kb = 64;
      app_logic_step(*app); // the split gives the engine the whole limit
    } else {
      app->settings.speed_limit_on = true;
      app->settings.speed_limit_kb = 64;
    }
    ipc::Envelope request;
    request.url = url("/file.bin");
    auto added = add_download(*app, request, AddSource::command_line);
    ASSERT_TRUE(added);
    auto* item = app->find(*added->id);
    ASSERT_TRUE(step_until(*app, [&] { return item->downloaded > 0; }));
    auto t0 = std::chrono::steady_clock::now();
    std::uint64_t b0 = item->downloaded;
    ASSERT_TRUE(step_until(*app, [&] { return std::chrono::steady_clock::now() - t0 >= 1500ms; }));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::uint64_t moved = item->downloaded - b0;
    EXPECT_LE(moved, static_cast<std::uint64_t>(2 * k_rate * seconds) + 2 * k_rate) << "global " << global;
    EXPECT_NE(item->status, model::DownloadStatus::complete);
    if (global)
      app->settings.global_limit_on = false;
    else
      run_command(*app, command::LimiterOff{});
    // A megabyte more, which the limit would spread over 16 seconds.
    std::uint64_t b1 = item->downloaded;
    auto lifted = std::chrono::steady_clock::now();
    ASSERT_TRUE(step_until(*app, [&] { return item->downloaded >= b1 + 1024 * 1024; }))
        << "global " << global << ": " << item->downloaded;
    EXPECT_LT(std::chrono::steady_clock::now() - lifted, 8s);
    EXPECT_TRUE(step_until(*app, [&] { return item->status == model::DownloadStatus::complete; }))
        << "global " << global << ": " << item->downloaded << " of " << content_.size();
    stop_all(*app);
    app_teardown(std::move(app));
  }
}

// The adapter chosen in the settings holds for the application's downloads:
// one that is not there stops a download at once, even one from this
// computer, and nothing is asked of the server.
TEST_F(AppDownload, AChosenAdapterThatIsNotThereStopsTheDownload) {
  auto app = make_running();
  app->settings.net_adapter = "tovnone9";
  const net::AdapterBinding absent{net::AdapterBinding::Missing{"tovnone9"}};

  // What the application hands the engine for an address, before the first
  // pass and after it.
  auto address = url::Url::parse(url("/file.bin"));
  ASSERT_TRUE(address);
  auto engine_settings = [&] {
    return engine_settings_for_address(*app, *address, std::nullopt, nullptr, false).settings.adapter;
  };
  EXPECT_EQ(engine_settings(), absent);
  app_logic_step(*app);
  EXPECT_EQ(engine_settings(), absent);

  ipc::Envelope request;
  request.url = url("/file.bin");
  auto added = add_download(*app, request, AddSource::command_line);
  ASSERT_TRUE(added) << added.error().error;
  ASSERT_TRUE(
      step_until(*app, [&] { return app->find(*added->id)->status != model::DownloadStatus::downloading; }));
  const auto* item = app->find(*added->id);
  EXPECT_EQ(item->status, model::DownloadStatus::error);
  EXPECT_EQ(item->error, "the network adapter tovnone9 is not connected");
  EXPECT_EQ(item->downloaded, 0u);
  EXPECT_FALSE(std::filesystem::exists(item->dest));
  EXPECT_EQ(asked(), "") << "the download went around the chosen adapter";
  app_teardown(std::move(app));
  settings::publish_adapter_binding({});
}

// What the application hands the engine for an address marks a new part file
// with where it came from, for a web address only.
TEST_F(AppDownload, EngineSettingsOfAWebAddressMarkItsPartFile) {
  auto app = make_running();
  ipc::Envelope request;
  request.referer = "http://127.0.0.1/page.html";
  EXPECT_TRUE(
      engine_settings_for_address(*app, *url::Url::parse(url("/two.bin")), std::nullopt, &request, false)
          .settings.part_file_hook);
  EXPECT_FALSE(engine_settings_for_address(*app, *url::Url::parse("ftp://127.0.0.1/two.bin"), std::nullopt,
                                           &request, false)
                   .settings.part_file_hook);
  app_teardown(std::move(app));
}

// A start that cannot go ahead says why in the user's words: the browser's
// proxy that needs a login only its extension has, and a resume state the
// engine refuses (its sentence for the user, not the engine's own text).
TEST_F(AppDownload, AStartThatCannotGoAheadSaysWhyInTheUsersWords) {
  auto app = make_running();
  std::filesystem::create_directories(dir_ / "downloads");
  model::Item proxied = test::plain_item(1);
  proxied.url = url("/two.bin");
  proxied.dest = dir_ / "downloads" / "proxied.bin";
  auto request = std::make_shared<ipc::Envelope>();
  request->proxy_login = true;
  proxied.runtime.request = request;
  model::Item resumed = test::plain_item(2);
  resumed.url = url("/file.bin");
  // A folder named right to left: the user's sentence keeps the path apart
  // from the text around it, which the engine's own text does not.
  std::filesystem::create_directories(dir_ / "downloads" / "הורדות");
  resumed.dest = dir_ / "downloads" / "הורדות" / "resumed.bin";
  resumed.downloaded = 100;
  std::ofstream(state::state_path(resumed.dest)) << "{ not a resume state";
  app->items = {proxied, resumed};
  app->settings.proxy_from_browser = true;

  start_download(*app, 1);
  const model::Item& refused = *app->find(1);
  EXPECT_EQ(refused.status, model::DownloadStatus::error);
  EXPECT_EQ(refused.error, settings::browser_proxy_login_notice(true, true));
  EXPECT_FALSE(refused.runtime.task);
  EXPECT_TRUE(refused.last_try);

  auto engine_said =
      download::resume_job(engine_, state::state_path(resumed.dest), {}, download::EngineSettings{});
  ASSERT_FALSE(engine_said);
  start_download(*app, 2);
  const model::Item& unreadable = *app->find(2);
  EXPECT_EQ(unreadable.status, model::DownloadStatus::error);
  EXPECT_EQ(unreadable.error, errors::user_message(engine_said.error()));
  EXPECT_NE(unreadable.error, engine_said.error().message());
  EXPECT_FALSE(unreadable.runtime.task);
  // Nothing of the download's was touched: it may be resumed once mended.
  EXPECT_TRUE(std::filesystem::exists(state::state_path(resumed.dest)));
  app_teardown(std::move(app));
}

TEST_F(AppDownload, AMissingFileEndsInError) {
  auto app = make_running();
  ipc::Envelope request;
  request.url = url("/nothing.bin");
  auto added = add_download(*app, request, AddSource::command_line);
  ASSERT_TRUE(added);
  ASSERT_TRUE(
      step_until(*app, [&] { return app->find(*added->id)->status != model::DownloadStatus::downloading; }));
  EXPECT_EQ(app->find(*added->id)->status, model::DownloadStatus::error);
  EXPECT_TRUE(app->find(*added->id)->error);
  app_teardown(std::move(app));
}

} // namespace
} // namespace tov::app
