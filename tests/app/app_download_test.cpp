// The logic step drives a real download: an add from a request is started
// with the engine, polled pass after pass, and ends Complete with the
// server's bytes; a queue's downloads start as its room allows.
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/core/add.hpp"
#include "app/core/logic_step.hpp"
#include "app/core/queue_ops.hpp"
#include "app_support.hpp"
#include "base/runtime.hpp"
#include "ipc/envelope.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/random_bytes.hpp"
#include "support/sha256.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;

class AppDownload : public test::AppTest {
protected:
  void SetUp() override {
    content_ = tov::test::random_bytes(2 * 1024 * 1024 + 17, 11);
    std::ofstream(nginx_.root() / "file.bin", std::ios::binary) << content_;
    std::ofstream(nginx_.root() / "two.bin", std::ios::binary) << content_.substr(0, 1000);
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
  }
  void TearDown() override {
    engine_.reset();
    runtime_->stop();
    test::AppTest::TearDown();
  }

  std::unique_ptr<App> make_running() {
    auto app = make();
    app->engine = engine_;
    return app;
  }
  std::string url(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }

  // Runs passes until `done`, as the headless loop would.
  template <class Done> bool step_until(App& app, Done done) {
    return tov::test::wait_until(
        [&] {
          app_logic_step(app);
          return done();
        },
        20s);
  }

  std::string content_;
  tov::test::Nginx nginx_{dir_ / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    })"};
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

TEST_F(AppDownload, AnAddDownloadsToCompletion) {
  auto app = make_running();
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
  app_teardown(std::move(app));
  auto saved = store::parse_list_file(store::test::read_text(list_path()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->items.at(0).status, model::DownloadStatus::complete);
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
