// Signing in against the fake services: Real-Debrid's device code and
// AllDebrid's PIN to "Signed in as ...", a pasted key, a code that expires,
// and the account checks of the three services with their status texts.

#include <gtest/gtest.h>

#include <pthread.h>

#include <mutex>
#include <thread>
#include <vector>

#include "base/thread.hpp"
#include "debrid/account_status.hpp"
#include "debrid/sign_in.hpp"
#include "debrid/sign_in_worker.hpp"
#include "service_test.hpp"
#include "support/latch.hpp"

namespace tov::debrid::test {
namespace {

using nlohmann::json;

// The fixture drives both ways of signing in against scripted services. A test scripts the answers
// with start, runs a flow to its end, then compares three things: the outcome as one line of text,
// the requests the fake recorded, and the state left in shared. gtest builds a new fixture object
// for each test, so a raised cancelled flag or a recorded page never reaches the next test.
class SignInFlow : public ServiceTest {
protected:
  // Runs the browser flow until it has an outcome. The two callbacks only record what the flow
  // asks for, so no browser opens and the test can check the page and the repaints afterwards.
  std::expected<SignedIn, std::string> browser(Service service) {
    auto repaint = [this] { ++repaints; };
    auto open = [this](const std::string& page) { opened.push_back(page); };
    return run(browser_sign_in(service, client, shared, cancelled, repaint, open));
  }
  // The window's line for a finished sign-in.
  static std::string shown(const std::expected<SignedIn, std::string>& result) {
    if (!result)
      return "failed: " + result.error();
    return "Signed in as " + result->user + " (" + result->state + ")";
  }

  // Held by shared_ptr because a sign-in job on another thread keeps the same state; neither the
  // test nor the job has to outlive the other.
  std::shared_ptr<SignInShared> shared = std::make_shared<SignInShared>();
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::string> opened;
  // A plain int without a lock, so it is read only after the flow that counts it up has returned.
  int repaints = 0;
};

TEST_F(SignInFlow, RealDebridDeviceCodeEndsSignedInWithItsOwnClient) {
  // Each path has a list of answers, given in order. The credentials path answers "pending" once
  // and then hands out the client, so the flow has to wait exactly once. The token path has one
  // answer for the two requests counted below.
  start(json{
      {"/oauth/v2/device/code",
       {ok({{"device_code", "DEV"},
            {"user_code", "ABCD"},
            {"interval", 0},
            {"expires_in", 60},
            {"verification_url", "https://real-debrid.com/device"}})}},
      {"/oauth/v2/device/credentials",
       {json{{"status", 403}, {"json", {{"error", "authorization_pending"}, {"error_code", 9}}}},
        ok({{"client_id", "own-id"}, {"client_secret", "own-secret"}})}},
      {"/oauth/v2/token", {ok({{"access_token", "acc"}, {"expires_in", 3600}, {"refresh_token", "ref"}})}},
      {"/rest/1.0/user", {ok({{"username", "rdfan"}, {"type", "premium"}, {"premium", 129600}})}},
  });
  auto result = browser(Service::real_debrid);
  EXPECT_EQ(shown(result), "Signed in as rdfan (premium, 1 days left)");
  ASSERT_TRUE(result);
  // What is kept is the client from the second poll and the refresh token. The access token "acc"
  // is left out, so the next use has to fetch a new one.
  EXPECT_EQ(result->credential,
            R"({"kind":"oauth","client_id":"own-id","client_secret":"own-secret","refresh_token":"ref"})");
  EXPECT_EQ(opened, std::vector<std::string>{"https://real-debrid.com/device"});
  // The flow itself publishes only its progress: it moves on from showing the code to Asking and
  // hands the outcome back to its caller. Publishing SignedIn or Failed is left to the worker
  // functions tested further down.
  EXPECT_TRUE(std::holds_alternative<Asking>(shared->copy()));
  EXPECT_GE(repaints, 2);

  auto code = fake->requests_to("/oauth/v2/device/code");
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(code[0]["query"], "client_id=QN7P2KDW8RT3M&new_credentials=yes");
  auto polls = fake->requests_to("/oauth/v2/device/credentials");
  // The first poll was answered with status 403, yet that means "not approved yet" here and must
  // not end the flow.
  ASSERT_EQ(polls.size(), 2u);
  // The poll names the device code DEV; the user code ABCD is only for the person to type in.
  EXPECT_EQ(polls[0]["query"], "client_id=QN7P2KDW8RT3M&code=DEV");
  // The interval 0 is taken as one second.
  EXPECT_GE(polls[1]["time"].get<double>() - polls[0]["time"].get<double>(), 0.9);
  // The new client's first access token (the sign-in's own is not kept).
  EXPECT_EQ(fake->requests_to("/oauth/v2/token").size(), 2u);
  EXPECT_EQ(fake->requests_to("/rest/1.0/user")[0]["headers"]["authorization"], "Bearer acc");
}

// A poll answered with status 200 and a body that is no JSON does not end the flow; it asks again
// until the code's time is up. With one second between polls and two seconds to live, at least two
// polls fit in.
TEST_F(SignInFlow, CodeThatIsNeverApprovedExpires) {
  start(json{
      {"/oauth/v2/device/code",
       {ok({{"device_code", "DEV"},
            {"user_code", "ABCD"},
            {"interval", 1},
            {"expires_in", 2},
            {"verification_url", "https://real-debrid.com/device"}})}},
      {"/oauth/v2/device/credentials", {json{{"status", 200}, {"body", "not json"}}}},
  });
  auto result = browser(Service::real_debrid);
  EXPECT_EQ(shown(result), "failed: the code expired: sign in again");
  EXPECT_GE(fake->requests_to("/oauth/v2/device/credentials").size(), 2u);
  // Nothing was approved, so the state still shows the code. Only the returned error tells that
  // the flow is over.
  auto state = shared->copy();
  ASSERT_TRUE(std::holds_alternative<ShowCode>(state));
  EXPECT_EQ(std::get<ShowCode>(state).code, "ABCD");
}

TEST_F(SignInFlow, RealDebridPollAskedToSlowDownEndsTheFlow) {
  // Status 429 ends the flow at once although the code has 60 seconds to live, unlike the pending
  // 403 and the unreadable 200 in the tests above.
  start(json{
      {"/oauth/v2/device/code",
       {ok({{"device_code", "DEV"},
            {"user_code", "C"},
            {"interval", 1},
            {"expires_in", 60},
            {"verification_url", "https://real-debrid.com/device"}})}},
      {"/oauth/v2/device/credentials", {json{{"status", 429}, {"body", ""}}}},
  });
  EXPECT_EQ(shown(browser(Service::real_debrid)), "failed: Real-Debrid is not responding; try again later");
}

TEST_F(SignInFlow, AllDebridPinEndsSignedInWithTheApiKey) {
  start(json{
      {"/alldebrid/v4.1/pin/get",
       {ad_ok({{"pin", "PIN1"},
               {"check", "CHK"},
               {"expires_in", 600},
               {"user_url", "https://alldebrid.com/pin"}})}},
      {"/alldebrid/v4/pin/check", {ad_ok({{"activated", true}, {"apikey", "ad-key"}})}},
      {"/alldebrid/v4/user",
       {ad_ok({{"user", {{"username", "adfan"}, {"isPremium", true}, {"premiumUntil", 0}}}})}},
  });
  auto result = browser(Service::all_debrid);
  // A premiumUntil of 0 beside isPremium true means that no end is known, so the text has no day
  // count. Real-Debrid's premium of 0 reads as a free account instead.
  EXPECT_EQ(shown(result), "Signed in as adfan (premium)");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->credential, R"({"kind":"token","token":"ad-key"})");
  auto check = fake->requests_to("/alldebrid/v4/pin/check");
  ASSERT_EQ(check.size(), 1u);
  EXPECT_EQ(check[0]["body"], "check=CHK&pin=PIN1");
  EXPECT_EQ(fake->requests_to("/alldebrid/v4/user")[0]["headers"]["authorization"], "Bearer ad-key");
}

TEST_F(SignInFlow, PremiumizeTakesOnlyAPastedKey) {
  start(json{{"/api/account/info",
              {ok({{"status", "success"}, {"customer_id", 4242}, {"premium_until", nullptr}})}}});
  EXPECT_EQ(shown(browser(Service::premiumize)), "failed: Premiumize: Premiumize signs in with its API key");
  // Checked before the pasted key is tried, as that makes a request of its own: the browser flow
  // must refuse Premiumize without asking the service.
  EXPECT_TRUE(fake->requests().empty());

  // The spaces and the newline around the pasted key are cut off. Both the stored credential and
  // the authorization header must carry the bare "pm-key".
  auto pasted = run(token_sign_in("  pm-key\n", Service::premiumize, client, shared, [] {}));
  EXPECT_EQ(shown(pasted), "Signed in as 4242 (free account: links need premium)");
  ASSERT_TRUE(pasted);
  EXPECT_EQ(pasted->credential, R"({"kind":"token","token":"pm-key"})");
  EXPECT_EQ(fake->requests_to("/api/account/info")[0]["headers"]["authorization"], "Bearer pm-key");
}

TEST_F(SignInFlow, CancelledFlowEndsWithAnEmptySentence) {
  start(json{{"/alldebrid/v4.1/pin/get",
              {ad_ok({{"pin", "P"}, {"check", "C"}, {"expires_in", 600}, {"user_url", "https://a/pin"}})}}});
  // Raised before the flow starts, so the flow ends before its first check of the PIN. The empty
  // error tells a cancelled flow from a failed one, which has a sentence to show.
  cancelled->store(true);
  auto result = browser(Service::all_debrid);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "");
  EXPECT_TRUE(fake->requests_to("/alldebrid/v4/pin/check").empty());
}

// One row of the account check table. The path must be the one that the service's check asks,
// because the answer is queued under the path and not tied to the row.
struct SignInCheckCase {
  const char* name;
  Service service;
  std::string path;
  json script_answer;
  std::string shown;
};

TEST_F(SignInFlow, AccountChecksGiveTheStatusTextOrTheFailure) {
  // The 100 spare seconds keep the count at three whole days while the table runs; exactly 3 *
  // 86400 would drop to two days after the first second.
  auto future = static_cast<std::int64_t>(unix_now()) + 3 * 86400 + 100;
  // The type is compared exactly: "Premium" with 86399 seconds left counts as free, where
  // "premium" would read "0 days left". A second JSON value after the first makes the whole answer
  // unreadable.
  std::vector<SignInCheckCase> cases{
      {"rd_premium_zero", Service::real_debrid, "/rest/1.0/user",
       ok({{"username", "a"}, {"type", "premium"}, {"premium", 0}}),
       "Signed in as a (free account: links need premium)"},
      {"rd_capital_type", Service::real_debrid, "/rest/1.0/user",
       ok({{"username", "a"}, {"type", "Premium"}, {"premium", 86399}}),
       "Signed in as a (free account: links need premium)"},
      {"rd_trailing_value", Service::real_debrid, "/rest/1.0/user",
       json{{"body", R"({"username":"a","type":"free"} {})"}},
       "failed: Real-Debrid: an answer TOV can't read"},
      {"rd_bad_token", Service::real_debrid, "/rest/1.0/user",
       json{{"status", 401}, {"json", {{"error", "bad_token"}, {"error_code", 8}}}},
       "failed: Real-Debrid: sign in again (Options → Accounts)"},
      {"ad_until", Service::all_debrid, "/alldebrid/v4/user",
       ad_ok({{"user", {{"username", "b"}, {"isPremium", true}, {"premiumUntil", future}}}}),
       "Signed in as b (premium, 3 days left)"},
      {"ad_null_data", Service::all_debrid, "/alldebrid/v4/user",
       ok({{"status", "success"}, {"data", nullptr}}),
       "failed: AllDebrid is not responding; try again later"},
      {"ad_no_username", Service::all_debrid, "/alldebrid/v4/user", ad_ok({{"user", {{"isPremium", true}}}}),
       "failed: AllDebrid: an answer TOV can't read"},
      {"ad_bad_key", Service::all_debrid, "/alldebrid/v4/user",
       ok({{"status", "error"}, {"error", {{"code", "AUTH_BAD_APIKEY"}, {"message", "bad"}}}}),
       "failed: AllDebrid: sign in again (Options → Accounts)"},
      {"pm_string_id", Service::premiumize, "/api/account/info",
       ok({{"status", "success"}, {"customer_id", "cust"}, {"premium_until", future}}),
       "Signed in as cust (premium, 3 days left)"},
      {"pm_false_until", Service::premiumize, "/api/account/info",
       ok({{"status", "success"}, {"customer_id", 1}, {"premium_until", false}}),
       "failed: Premiumize: an answer TOV can't read"},
      {"pm_refused", Service::premiumize, "/api/account/info",
       ok({{"status", "error"}, {"code", "authentication_failed"}, {"message", "no"}}),
       "failed: Premiumize: sign in again (Options → Accounts)"},
  };
  // One fake for the whole table: each path gives its answers in case order.
  json script = json::object();
  // A path's first push_back turns its null entry into an array. The rows must be queued in the
  // order in which the loop below runs them.
  for (const auto& c : cases)
    script[c.path].push_back(c.script_answer);
  start(script);
  for (const auto& c : cases) {
    auto pasted = run(token_sign_in("key", c.service, client, shared, [] {}));
    EXPECT_EQ(shown(pasted), c.shown) << c.name;
  }
  // One request for each row: a refused key is not tried again. A repeat would also take the
  // answer meant for the next row on that path.
  EXPECT_EQ(fake->requests().size(), cases.size());
}

TEST_F(SignInFlow, WorkerThreadsPublishTheOutcome) {
  start(json{
      {"/api/account/info",
       {ok({{"status", "success"}, {"customer_id", "c"}}),
        ok({{"status", "error"}, {"code", "authentication_failed"}})}},
      {"/alldebrid/v4.1/pin/get",
       {ad_ok({{"pin", "P"}, {"check", "C"}, {"expires_in", 600}, {"user_url", "https://a/pin"}})}},
  });
  // Each call makes a new job over the same shared state, so every run has to replace the outcome
  // that the run before it left there.
  auto job = [&] {
    return SignInJob{shared, Service::premiumize, client_maker(fake_settings(), fake_bases(*fake)),
                     [this] { ++repaints; }};
  };
  // The run functions return only after the outcome is published, so the state can be read without
  // waiting.
  run_token_sign_in(job(), "key");
  auto state = shared->copy();
  ASSERT_TRUE(std::holds_alternative<SignedIn>(state));
  EXPECT_EQ(std::get<SignedIn>(state).user, "c");
  run_token_sign_in(job(), "key");
  state = shared->copy();
  ASSERT_TRUE(std::holds_alternative<Failed>(state));
  EXPECT_EQ(std::get<Failed>(state).message, "Premiumize: sign in again (Options → Accounts)");

  auto browser_job = job();
  browser_job.service = Service::all_debrid;
  // The state still holds Failed from the run before. A cancelled sign-in must set it back to Idle
  // instead of showing a failure.
  cancelled->store(true);
  run_browser_sign_in(browser_job, cancelled, [](const std::string&) {});
  EXPECT_TRUE(std::holds_alternative<Idle>(shared->copy()));
}

TEST(AccountStatusText, CountsWholeDays) {
  // Days are whole days rounded down: 129600 / 86400 is 1.5 and reads 1, and 86399 reads 0 but is
  // still premium. The flag decides first, so 500 seconds without it read as a free account.
  EXPECT_EQ(account_status_text({"u", std::chrono::seconds(129600), true}), "premium, 1 days left");
  EXPECT_EQ(account_status_text({"u", std::chrono::seconds(86399), true}), "premium, 0 days left");
  EXPECT_EQ(account_status_text({"u", std::nullopt, true}), "premium");
  EXPECT_EQ(account_status_text({"u", std::chrono::seconds(500), false}), "free account: links need premium");
}

// Both ways of signing in run on a worker of their own with the workers'
// stack, which tells the page how it ended.
TEST_F(SignInFlow, BothSignInsRunOnWorkersWithTheWorkersStack) {
  using Start = std::function<void(SignInJob)>;
  const std::pair<const char*, Start> starts[] = {
      {"in the browser",
       [this](SignInJob job) {
         start_browser_sign_in(std::move(job), cancelled, [](const std::string&) {});
       }},
      {"with a token", [](SignInJob job) { start_token_sign_in(std::move(job), "key"); }},
  };
  pthread_attr_t defaults;
  std::size_t default_stack = 0;
  ASSERT_EQ(pthread_getattr_default_np(&defaults), 0);
  pthread_attr_getstacksize(&defaults, &default_stack);
  pthread_attr_destroy(&defaults);
  // The upper bound checked below can tell the worker's stack from a default one only where the
  // default is larger.
  if (default_stack <= tov::k_worker_stack)
    GTEST_SKIP() << "threads get no larger stack by default here";
  for (const auto& [name, begin] : starts) {
    SCOPED_TRACE(name);
    auto told = std::make_shared<tov::test::Latch>();
    // The size has a mutex of its own because the worker's thread writes it and the test reads it.
    // Shared ownership keeps it alive for a repaint that comes after this round of the loop.
    auto seen = std::make_shared<std::pair<std::mutex, std::optional<std::size_t>>>();
    auto flow = std::make_shared<SignInShared>();
    // Runs on the worker's thread, so pthread_self names the thread whose stack is to be measured.
    // If the query fails the size stays 0 and the lower bound below fails.
    Repaint repaint = [told, seen] {
      pthread_attr_t attr;
      std::size_t size = 0;
      if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
      }
      {
        std::lock_guard hold(seen->first);
        if (!seen->second)
          seen->second = size;
      }
      // Released after the size is stored, so whoever wakes from the wait finds it set.
      told->release();
    };
    // The system keeps the stacks of ended threads (at most 40 MiB) and may
    // hand one up to four times the size asked for to a new thread: threads
    // of the default size hold every such stack while the sign-in starts
    // (the runtime threads of the one before have just left theirs).
    auto release = std::make_shared<tov::test::Latch>();
    std::vector<std::thread> holders;
    for (int i = 0; i < 8; ++i)
      holders.emplace_back([release] { release->wait(); });
    // Declared after the holders, so it is destroyed before them, also when an ASSERT leaves the
    // loop early. Destroying a thread that was not joined would end the whole program.
    struct Release {
      std::shared_ptr<tov::test::Latch> latch;
      std::vector<std::thread>& threads;
      ~Release() {
        // The latch must open before the joins, or each join would wait for a thread that still
        // waits for the latch.
        latch->release();
        for (auto& thread : threads)
          thread.join();
      }
    } released{release, holders};
    // No way to reach the services: the worker tells so at once.
    begin(SignInJob{flow, Service::premiumize, {}, repaint});
    ASSERT_TRUE(told->wait());
    {
      // The system may hand over a cached stack somewhat larger than asked
      // for; those of the default size are all taken by the holders.
      std::lock_guard hold(seen->first);
      ASSERT_TRUE(seen->second);
      EXPECT_GE(*seen->second, tov::k_worker_stack);
      EXPECT_LT(*seen->second, default_stack);
    }
    // Read right after the first repaint, so the worker has to publish Failed before it asks for
    // that repaint.
    auto state = flow->copy();
    ASSERT_TRUE(std::holds_alternative<Failed>(state));
    EXPECT_EQ(std::get<Failed>(state).message, "no way to reach the services");
  }
}

} // namespace
} // namespace tov::debrid::test
