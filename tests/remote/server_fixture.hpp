/*
 * Brings the service up on a free port before each test and takes it down afterwards. A client's
 * request passes through the service into the queue, where run_app polls for it, stores the
 * envelope and sends app_answer, which comes back as the response body. pair() gives a bearer
 * token for the signed-in routes, and envelopes() copies what the application side received.
 * start() has to run before server, host or service is used.
 */
#pragma once
// A running remote control service on 127.0.0.1 with a stand-in for the
// application: a thread that takes its requests off the automation queue,
// keeps them and answers each with a fixed text.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "remote/service.hpp"
#include "support/https_client.hpp"
#include "support/temp_dir.hpp"

namespace tov::test {

class ServerFixture : public ::testing::Test {
protected:
  void SetUp() override { start(); }
  void TearDown() override { stop_app(); }

  // With answering false no thread drains the queue, so a test can let requests time out after
  // answer_wait or take them from receiver itself.
  void start(std::chrono::milliseconds answer_wait = std::chrono::milliseconds(5000), bool answering = true) {
    runtime = MUST_RUNTIME();
    auto queue = ipc::make_automation_queue();
    receiver = std::make_unique<ipc::QueueReceiver>(std::move(queue.receiver));
    remote::RemoteParts parts;
    parts.runtime = runtime.get();
    parts.queue = queue.sender;
    parts.wake = [] {};
    parts.folder = dir / "remote";
    parts.answer_wait = answer_wait;
    parts.texts = [](std::string_view languages) {
      i18n::PhoneTexts texts;
      texts.language = languages.starts_with("he") ? "he" : "en";
      texts.rtl = texts.language == "he";
      texts.texts = {{"Add", "Add"}, {"unit:{n} KB", "{n} KB"}};
      return texts;
    };
    service = remote::Remote::make(std::move(parts));
    remote::RemoteConfig config;
    config.on = true;
    config.listen = "127.0.0.1";
    config.port = 0;
    service->apply_config(config);
    ASSERT_EQ(service->status().kind, remote::RemoteStatus::Kind::listening);
    // Port 0 had the system pick a free port, so the real one is known only from the status after
    // apply_config.
    server = service->status().addresses.at(0);
    host = "127.0.0.1:" + std::to_string(server.port());
    if (answering)
      app = std::thread([this] { run_app(); });
  }

  void stop_app() {
    stopping = true;
    // Not joinable when start() ran with answering false.
    if (app.joinable())
      app.join();
    // The service goes before the runtime, to which its parts hold a raw pointer.
    service.reset();
    runtime.reset();
  }

  void run_app() {
    while (!stopping) {
      auto request = receiver->try_recv();
      if (!request) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // the application's frame
        continue;
      }
      // The envelope is stored before the reply is sent, so a client that has its answer will find
      // its request in envelopes().
      std::lock_guard lock(mutex);
      received.push_back(request->envelope);
      if (request->reply)
        std::move(*request->reply).send(app_answer);
    }
  }

  std::string pair(const char* from = "127.0.0.1") {
    auto code = service->new_pairing_code();
    HttpsClient client(server, from);
    auto answer =
        client.send(http::verb::post, "/api/pair", host, R"({"code":")" + code + R"(","name":"Phone"})",
                    {{"content-type", "application/json"}});
    EXPECT_EQ(answer.result_int(), 200U) << answer.body();
    return nlohmann::json::parse(answer.body()).at("token").get<std::string>();
  }

  std::vector<ipc::Envelope> envelopes() {
    std::lock_guard lock(mutex);
    return received;
  }

  static std::unique_ptr<Runtime> MUST_RUNTIME() {
    auto made = Runtime::create();
    if (!made)
      std::abort();
    return std::move(*made);
  }

  TempDir dir;
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<ipc::QueueReceiver> receiver;
  std::shared_ptr<remote::Remote> service;
  tcp::endpoint server;
  std::string host;
  std::thread app;
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::vector<ipc::Envelope> received;
  std::string app_answer = R"({"downloads":[]})";
};

} // namespace tov::test
