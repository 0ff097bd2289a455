#pragma once
// A runtime with an engine context, and a client and accounts of the fake
// debrid services.

#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "debrid/accounts.hpp"
#include "engine/download/engine_context.hpp"
#include "fake_service.hpp"

namespace tov::debrid::test {

// A 200 answer with a JSON body; AllDebrid's success envelope around `data`.
inline nlohmann::json ok(nlohmann::json body) {
  return nlohmann::json{{"status", 200}, {"json", std::move(body)}};
}
inline nlohmann::json ad_ok(nlohmann::json data) {
  return ok({{"status", "success"}, {"data", std::move(data)}});
}

inline ApiBases fake_bases(const FakeService& fake) {
  auto under = [&](const char* path) { return *url::Url::parse(fake.base() + path); };
  return ApiBases{under("rest/1.0/"), under("oauth/v2/"), under("alldebrid/"), under("api/")};
}

// A runtime with an engine context, and a client of the fake services.
class ServiceTest : public testing::Test {
protected:
  void SetUp() override {
    auto created = Runtime::create({.task_threads = 1, .blocking_threads = 1});
    ASSERT_TRUE(created) << created.error().message();
    runtime = std::move(*created);
    auto context = download::EngineContext::create(*runtime);
    ASSERT_TRUE(context) << context.error().message();
    engine = std::move(*context);
  }
  void TearDown() override {
    // The client's transfers belong to the runtime: it goes first.
    client.reset();
    fake.reset();
    engine.reset();
    runtime->stop();
  }

  void start(const nlohmann::json& script) {
    fake = std::make_unique<FakeService>(script);
    ASSERT_TRUE(fake->started());
    auto settings = fake_settings();
    settings.context = engine;
    auto made = runtime->block_on(make_client(settings, fake_bases(*fake)));
    ASSERT_TRUE(made && *made) << (made && !*made ? made->error() : "");
    client = **made;
  }

  // Settings that reach the fake services and trust their certificate.
  download::EngineSettings fake_settings() const {
    auto settings = download::default_settings();
    settings.proxy = proxy::Direct{};
    std::vector<std::uint8_t> der;
    for (auto b : fake->ca_der())
      der.push_back(static_cast<std::uint8_t>(b));
    settings.extra_roots.push_back(der);
    return settings;
  }

  static Task<std::expected<std::shared_ptr<const DebridClient>, std::string>>
  make_client(download::EngineSettings settings, ApiBases bases) {
    co_return http_client(settings, bases);
  }

  std::shared_ptr<const LiveAccount> account(Service service, std::variant<ApiToken, DeviceSignIn> sign_in,
                                             std::uint64_t id = 1) const {
    return std::make_shared<const LiveAccount>(
        LiveAccount{AccountSpec{id, service, std::move(sign_in)}, client});
  }

  template <class T> T run(Task<T> task) {
    auto result = runtime->block_on(std::move(task));
    EXPECT_TRUE(result);
    return std::move(*result);
  }

  std::unique_ptr<Runtime> runtime;
  download::EngineContextRef engine;
  std::unique_ptr<FakeService> fake;
  std::shared_ptr<const DebridClient> client;
};

} // namespace tov::debrid::test
