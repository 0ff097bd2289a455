// Each program's engine context: two contexts on two runtimes share neither
// the HTTP multi nor the address lookups their auto-config scripts see, and
// a job's client uses the multi of the context in its settings.
#include <gtest/gtest.h>

#include "context_support.hpp"
#include "engine/download/job_client.hpp"
#include "engine/pac/pac.hpp"
#include "http_fixture.hpp"

namespace tov::download {
namespace {

// One program: its runtime and its context, whose scripts see `address` as
// this computer's.
struct Program {
  explicit Program(const char* address) {
    auto created = Runtime::create({.task_threads = 1, .blocking_threads = 1});
    EXPECT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
    pac::AddressLookups lookups;
    lookups.source = [address](const boost::asio::ip::address&) -> std::optional<boost::asio::ip::address> {
      return boost::asio::ip::make_address(address);
    };
    EngineParts parts;
    parts.addresses = std::move(lookups);
    context = tov::test::make_context(*runtime, std::move(parts));
  }
  ~Program() {
    context.reset();
    runtime->stop();
  }

  std::unique_ptr<Runtime> runtime;
  EngineContextRef context;
};

TEST(EngineContext, TwoProgramsShareNoMultiAndNoAddressLookups) {
  pac::set_runner_path(TOV_PAC_RUNNER);
  Program first("127.0.0.2");
  Program second("127.0.0.3");
  ASSERT_TRUE(first.context && second.context);
  EXPECT_NE(first.context->multi(), second.context->multi());
  EXPECT_EQ(&first.context->runtime(), first.runtime.get());
  EXPECT_EQ(&second.context->runtime(), second.runtime.get());

  const std::string script =
      "function FindProxyForURL(url, host) { return 'PROXY ' + myIpAddress() + ':3128'; }";
  auto target = url::Url::parse("http://example.com/");
  ASSERT_TRUE(target);
  // The same script and host: a cache or lookup shared between the two would
  // give the second program the first one's answer.
  for (const auto& [program, expected] :
       {std::pair{&first, "http://127.0.0.2:3128"}, std::pair{&second, "http://127.0.0.3:3128"}}) {
    auto answer = program->context->auto_config().find_proxy(script, *target);
    ASSERT_TRUE(answer) << answer.error().message();
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_EQ(answer->front().proxy, expected);
  }
}

TEST(EngineContext, AScriptWithoutLookupsSeesTheLoopbackAddress) {
  pac::set_runner_path(TOV_PAC_RUNNER);
  auto created = Runtime::create({.task_threads = 1, .blocking_threads = 1});
  ASSERT_TRUE(created);
  auto context = tov::test::make_context(**created);
  ASSERT_TRUE(context);
  auto answer = context->auto_config().find_proxy(
      "function FindProxyForURL(url, host) { return 'PROXY ' + myIpAddress() + ':1'; }",
      *url::Url::parse("http://example.com/"));
  ASSERT_TRUE(answer) << answer.error().message();
  EXPECT_EQ(answer->front().proxy, "http://127.0.0.1:1");
  context.reset();
  (*created)->stop();
}

TEST(EngineContext, AJobClientNeedsTheContextInItsSettings) {
  Program program("127.0.0.2");
  auto settings = default_settings();
  settings.proxy = proxy::Direct{};
  auto at = *url::Url::parse("http://127.0.0.1:1/f.bin");
  auto make = [](EngineSettings settings, url::Url at) -> Task<std::expected<http::Client, EngineError>> {
    co_return job_client(settings, at, std::make_shared<server::RedirectSet>(), server::new_server_cell());
  };
  auto without = program.runtime->block_on(make(settings, at));
  ASSERT_TRUE(without);
  EXPECT_FALSE(*without);
  settings.context = program.context;
  auto with = program.runtime->block_on(make(settings, at));
  ASSERT_TRUE(with);
  EXPECT_TRUE(*with) << with->error().message();
}

} // namespace
} // namespace tov::download
