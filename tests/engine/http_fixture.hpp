#pragma once
// What the HTTP client tests share: a runtime with its multi, clients made
// from settings, and a fetch that reads a whole answer.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "engine/download/http_failure.hpp"
#include "engine/http/http.hpp"
#include "support/latch.hpp"
#include "support/sha256.hpp"

namespace tov::http::test {

inline url::Url address(const std::string& text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return *parsed;
}

inline std::string text_of(const Bytes& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

using tov::test::sha256_hex;

// Whether the engine's one retry rule would ask again after this failure.
inline bool transient(const HttpError& error) {
  return download::is_transient(download::classify_http_error(error));
}

// A whole answer, or the error that ended it.
struct Fetched {
  int status = 0;
  HttpVersion version = HttpVersion::unknown;
  HeaderMap headers;
  std::string final_url;
  std::string body;
  SizeHint size_hint;
  std::optional<HttpError> error;
};

inline Task<Fetched> fetch(Client client, Request request, CancelToken token = {}) {
  Fetched out;
  auto response = co_await client.send(std::move(request), token);
  if (!response) {
    out.error = response.error();
    co_return out;
  }
  out.status = response->status();
  out.version = response->version();
  out.headers = response->headers();
  out.final_url = response->url().serialize();
  out.size_hint = response->size_hint();
  for (;;) {
    auto piece = co_await response->next_chunk(token);
    if (!piece) {
      out.error = piece.error();
      co_return out;
    }
    if (!*piece)
      co_return out;
    out.body += text_of(**piece);
  }
}

class HttpFixture : public testing::Test {
protected:
  void SetUp() override {
    auto created = Runtime::create({.task_threads = 2, .blocking_threads = 2});
    ASSERT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
    auto made = CurlMulti::create(*runtime);
    ASSERT_TRUE(made) << made.error().message();
    multi = std::move(*made);
  }
  void TearDown() override {
    multi.reset();
    runtime->stop();
  }

  // Waits until the answers dropped as a transfer ended have left the
  // multi (they leave on its strand): a runtime stopped before that keeps
  // them, and leaks them.
  void wait_for_dropped_answers() {
    tov::test::wait_until([&] {
      auto count = std::make_shared<std::promise<std::size_t>>();
      auto answer = count->get_future();
      if (!multi->post([held = multi, count] { count->set_value(held->active()); }))
        return true;
      return answer.wait_for(tov::test::k_stage_bound) == std::future_status::ready && answer.get() == 0;
    });
  }

  Client client(ClientSettings settings = {}) {
    auto made = Client::create(std::move(settings), multi);
    EXPECT_TRUE(made) << made.error().message();
    return *made;
  }

  template <class T> T run(Task<T> task) {
    auto result = runtime->block_on(std::move(task));
    EXPECT_TRUE(result) << result.error().message();
    return std::move(*result);
  }

  Fetched get(const Client& with, const std::string& text) {
    return run(fetch(with, Request(address(text))));
  }

  std::unique_ptr<Runtime> runtime;
  std::shared_ptr<CurlMulti> multi;
};

} // namespace tov::http::test
