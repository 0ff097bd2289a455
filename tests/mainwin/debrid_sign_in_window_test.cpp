// A debrid account signed in from its window, clicked as a user does, against
// the stand-in services on 127.0.0.1: Real-Debrid's code shown while the
// service waits for the user, then the account the service names with its
// premium days, then a second sign-in the service fails. Each step is
// pictured in the four looks and kept as test output.
#include <cstdlib>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/core/debrid/debrid_accounts.hpp"
#include "app/options/accounts_page.hpp"
#include "app/options/pages.hpp"
#include "app/options/state.hpp"
#include "app/winui/fit_audit.hpp"
#include "base/runtime.hpp"
#include "debrid/fake_service.hpp"
#include "debrid/service_test.hpp"
#include "engine/download/engine_context.hpp"
#include "mainwin/dialog_driver.hpp"
#include "mainwin/options_pages.hpp"
#include "support/env_guard.hpp"

namespace tov::app {
namespace {

using nlohmann::json;
using options::OptionsState;

json ok(json body) {
  return json{{"status", 200}, {"json", std::move(body)}};
}

class DebridSignInWindow : public tov::test::DialogDriver,
                           public testing::WithParamInterface<tov::test::DialogDriver::Look> {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // The page the service names is not opened in a browser.
    lab_.emplace("TOV_DEBRID_LAB", "");
    json pending{{"status", 403}, {"json", {{"error", "authorization_pending"}, {"error_code", 9}}}};
    // Five polls wait for the user, the sixth brings the approval; the
    // next sign-in's first poll finds the service down.
    fake_ = std::make_unique<debrid::test::FakeService>(json{
        {"/oauth/v2/device/code",
         {ok({{"device_code", "DEV"},
              {"user_code", "K7QF2M"},
              {"interval", 0},
              {"expires_in", 600},
              {"verification_url", "https://real-debrid.com/device"}})}},
        {"/oauth/v2/device/credentials",
         {pending, pending, pending, pending, pending,
          ok({{"client_id", "own-id"}, {"client_secret", "own-secret"}}),
          json{{"status", 502}, {"body", ""}}}},
        {"/oauth/v2/token", {ok({{"access_token", "acc"}, {"expires_in", 3600}, {"refresh_token", "ref"}})}},
        {"/rest/1.0/user", {ok({{"username", "rdfan"}, {"type", "premium"}, {"premium", 129600}})}},
    });
    ASSERT_TRUE(fake_->started());
    start({options::k_options_name, options::k_account_window_name});
    runtime_ = std::move(Runtime::create().value());
    engine_ = download::EngineContext::create(*runtime_).value();
    app_->engine = engine_;
    auto net = download::default_settings();
    net.proxy = proxy::Direct{};
    net.extra_roots.push_back(fake_->ca_der());
    debrid_side(*app_).services = DebridServices{debrid::test::fake_bases(*fake_), std::move(net)};
  }
  void TearDown() override {
    lab_.reset();
    tov::test::DialogDriver::TearDown();
    engine_.reset();
    if (runtime_)
      runtime_->stop();
  }
  OptionsState* options() { return windows_->dialog_states.find<OptionsState>(options::k_options_name); }
  options::AccountWindowState* account() {
    auto* window = options() ? std::get_if<options::AccountWindow>(&options()->sub_window) : nullptr;
    return window ? &window->state : nullptr;
  }
  template <class State> bool flow_is() {
    return steps_until([&] { return account() && std::holds_alternative<State>(account()->flow->copy()); });
  }
  void click_button(std::string_view label) {
    DialogDriver::click_button(options::k_account_window_name, label);
  }

  std::optional<tov::test::EnvGuard> lab_;
  std::unique_ptr<debrid::test::FakeService> fake_;
  std::unique_ptr<Runtime> runtime_;
  download::EngineContextRef engine_;
};

INSTANTIATE_TEST_SUITE_P(Looks, DebridSignInWindow, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(DebridSignInWindow, TheCodeTheAccountAndAFailureShowInTheWindow) {
  const Look& look = GetParam();
  install(look);
  open(command::Options{}, options::k_options_name);
  ASSERT_TRUE(tov::test::turn_options_to(
      options::PageId::accounts, [&] { return options()->page; },
      [&](const std::string& key) { keys(key); }));
  DialogDriver::click_button(options::k_options_name, "Add...");
  shown(options::k_account_window_name);

  std::optional<winui::CollectedAudit> audit(std::in_place);
  click_button("Sign in in the browser");
  ASSERT_TRUE(flow_is<debrid::ShowCode>());
  EXPECT_EQ(std::get<debrid::ShowCode>(account()->flow->copy()).code, "K7QF2M");
  keep(options::k_account_window_name, fmt::format("debrid_sign_in_code_{}", look.name));
  // The code, in the large font, keeps clear of the sign-in button above it.
  std::string faults;
  for (const std::string& line : audit->take())
    if (line.find("\tallowed: ") == std::string::npos)
      faults += line;
  EXPECT_EQ(faults, "");
  audit.reset();
  // The code stays while the service waits.
  EXPECT_TRUE(std::holds_alternative<debrid::ShowCode>(account()->flow->copy()));

  ASSERT_TRUE(flow_is<debrid::SignedIn>());
  const auto signed_in = std::get<debrid::SignedIn>(account()->flow->copy());
  EXPECT_EQ(signed_in.user, "rdfan");
  EXPECT_EQ(signed_in.state, "premium, 1 days left");
  keep(options::k_account_window_name, fmt::format("debrid_signed_in_{}", look.name));

  click_button("Sign in in the browser");
  ASSERT_TRUE(flow_is<debrid::Failed>());
  EXPECT_EQ(std::get<debrid::Failed>(account()->flow->copy()).message,
            "Real-Debrid is not responding; try again later");
  keep(options::k_account_window_name, fmt::format("debrid_sign_in_failed_{}", look.name));

  keys("Escape");
  EXPECT_TRUE(closed(options::k_account_window_name));
  // The approval poll came one interval after the code was shown, each poll
  // carrying the device code.
  const auto polls = fake_->requests_to("/oauth/v2/device/credentials");
  ASSERT_EQ(polls.size(), 7U);
  EXPECT_EQ(polls[0]["query"], "client_id=QN7P2KDW8RT3M&code=DEV");
}

} // namespace
} // namespace tov::app
