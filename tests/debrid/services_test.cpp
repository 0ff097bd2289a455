// Host lists, routing and unlocking against the fake services: each service's
// calls as it sends them, their answers turned into links or faults, the
// slow-down after a 429, one token refresh after a 401, delayed links, and
// hostile answers that must end in a clear error and no file outside the
// folder.

#include <gtest/gtest.h>

#include "debrid/access_key.hpp"
#include "debrid/request.hpp"
#include "debrid/unlock.hpp"
#include "engine/download/download.hpp"
#include "engine/download/job.hpp"
#include "service_test.hpp"

namespace tov::debrid::test {
namespace {

using Kind = download::ServiceFault::Kind;
using nlohmann::json;
namespace fs = std::filesystem;

// Like ok, but with a free choice of status and headers, for scripted refusals and Retry-After.
json answer(int status, json body, json headers = json::object()) {
  return json{{"status", status}, {"json", std::move(body)}, {"headers", std::move(headers)}};
}

// The client id, client secret and refresh token of a device sign-in. The refresh test finds these
// same values in the form sent to the token address.
const DeviceSignIn k_device{"cid", "csecret", "refresh-1"};

class Unlocking : public ServiceTest {
protected:
  // Runs one unlock to its end. The result has three outcomes: a fault, an address to download
  // from, or success holding nothing, which means the link should be fetched directly. Callers
  // therefore test both result and *result.
  download::UnlockResult unlock(const LiveAccount& live, const std::string& link,
                                std::vector<std::string>* notes = nullptr) {
    // Dereferenced without a check, so the links in these tests have to be valid addresses.
    auto address = *url::Url::parse(link);
    download::UnlockLog note = [notes](std::string line) {
      if (notes)
        notes->push_back(std::move(line));
    };
    // run blocks until the task is done, so the account, the address and the caller's notes need
    // only live as long as this call.
    return run(unlock_link(live, address, note, CancelToken{}));
  }
  // Meant for failure messages. It says "unlocked" for an empty success too, so it doesn't show
  // whether an address was given.
  static std::string fault_text(const download::UnlockResult& result) {
    return result ? "unlocked" : download::service_fault_text(result.error());
  }
};

// One service's call and what should be read from its answer. An empty optional means the value
// must be absent from the result, not that it goes unchecked.
struct ServiceCase {
  const char* name;
  Service service;
  std::string path;   // the call the service answers
  json script_answer; // its answer, with {file} for the direct address
  std::string sent;   // the form field the link travels in
  std::optional<std::string> name_given;
  std::optional<std::uint64_t> size;
  std::optional<std::uint32_t> connections;
};

// Besides the address, this checks how the other fields are tidied. " movie.mkv " is trimmed, a
// blank name is dropped, and a path keeps only its last part. Sizes of 0 and -5 count as unknown.
// Real-Debrid's "chunks" becomes the connection limit.
TEST_F(Unlocking, EachServiceGivesTheDirectAddressItsAnswerNames) {
  // This address is only read and compared; no download is started in this test.
  const std::string direct = "http://127.0.0.1:9/files/movie.mkv";
  std::vector<ServiceCase> cases{
      {"real_debrid", Service::real_debrid, "/rest/1.0/unrestrict/link",
       ok({{"filename", " movie.mkv "}, {"filesize", 1234}, {"chunks", 4}, {"download", direct}}), "link",
       "movie.mkv", 1234, 4},
      {"all_debrid", Service::all_debrid, "/alldebrid/v4/link/unlock",
       ad_ok({{"link", direct}, {"filename", "   "}, {"filesize", 0}}), "link", std::nullopt, std::nullopt,
       std::nullopt},
      {"premiumize", Service::premiumize, "/api/transfer/directdl",
       ok({{"status", "success"},
           {"content", {{{"path", "folder/sub/movie.mkv"}, {"size", -5}, {"link", direct}}}}}),
       "src", "movie.mkv", std::nullopt, std::nullopt},
  };
  // The script maps each path to a list of answers, and the three services use different paths, so
  // one fake can play all of them.
  json script = json::object();
  for (const auto& c : cases)
    script[c.path].push_back(c.script_answer);
  start(script);
  for (const auto& c : cases) {
    auto live = account(c.service, ApiToken{"key-1"});
    auto result = unlock(*live, "https://files.example/f/abc");
    ASSERT_TRUE(result && *result) << c.name << ": " << fault_text(result);
    EXPECT_EQ((*result)->address.serialize(), direct) << c.name;
    EXPECT_EQ((*result)->name, c.name_given) << c.name;
    EXPECT_EQ((*result)->size, c.size) << c.name;
    EXPECT_EQ((*result)->connection_limit, c.connections) << c.name;
    auto sent = fake->requests_to(c.path);
    // One request and no more: an unlock that works makes no extra call. The check also guards the
    // uses of sent[0] below.
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0]["method"], "POST");
    EXPECT_EQ(sent[0]["headers"]["authorization"], "Bearer key-1") << c.name;
    EXPECT_EQ(sent[0]["headers"]["user-agent"], "Tolvane/0.5.2") << c.name;
    // The body is decoded before comparing, so the way the link is escaped doesn't matter. Only
    // the first field is checked.
    EXPECT_EQ(url::form_urlencoded::parse(sent[0]["body"].get<std::string>())[0],
              (std::pair<std::string, std::string>{c.sent, "https://files.example/f/abc"}))
        << c.name;
  }
}

// An unsupported host is no error: the unlock succeeds with nothing inside, and the link goes its
// direct way. Every other refusal has to come out as a fault with a readable text, including
// answers that are readable but give no single web address.
TEST_F(Unlocking, RefusedHostGoesDirectlyAndOtherRefusalsAreFaults) {
  struct Case {
    const char* name;
    Service service;
    std::string path;
    json script_answer;
    std::string text; // "direct" for not supported
  };
  // In rd_premium the code 20 wins over status 403. The two oversized bodies end differently:
  // 2,000,000 times 3 bytes is about 6 MB and reads as a service not responding, while 100,000
  // times 5 bytes is about 500 kB and fails for its nesting as an unreadable answer.
  std::vector<Case> cases{
      {"rd_unsupported", Service::real_debrid, "/rest/1.0/unrestrict/link",
       answer(400, {{"error", "hoster_unsupported"}, {"error_code", 16}}), "direct"},
      {"ad_unsupported", Service::all_debrid, "/alldebrid/v4/link/unlock",
       ok({{"status", "error"}, {"error", {{"code", "LINK_HOST_NOT_SUPPORTED"}, {"message", "no"}}}}),
       "direct"},
      {"pm_unsupported", Service::premiumize, "/api/transfer/directdl",
       ok({{"status", "error"}, {"code", "service_unsupported"}}), "direct"},
      {"rd_premium", Service::real_debrid, "/rest/1.0/unrestrict/link", answer(403, {{"error_code", 20}}),
       "this needs a premium account"},
      {"ad_down", Service::all_debrid, "/alldebrid/v4/link/unlock",
       ok({{"status", "error"}, {"error", {{"code", "LINK_DOWN"}, {"message", "gone"}}}}),
       "the file is gone or unavailable on the file host"},
      {"rd_no_download", Service::real_debrid, "/rest/1.0/unrestrict/link", ok({{"filename", "x"}}),
       "the service gave no file for this link"},
      {"pm_two_files", Service::premiumize, "/api/transfer/directdl",
       ok({{"status", "success"},
           {"content",
            {{{"path", "a"}, {"link", "http://127.0.0.1/a"}},
             {{"path", "b"}, {"link", "http://127.0.0.1/b"}}}}}),
       "the service gave no file for this link"},
      {"ad_file_scheme", Service::all_debrid, "/alldebrid/v4/link/unlock",
       ad_ok({{"link", "file:///etc/passwd"}}), "the service gave no file for this link"},
      {"rd_javascript", Service::real_debrid, "/rest/1.0/unrestrict/link",
       ok({{"download", "javascript:alert(1)"}}), "the service gave no file for this link"},
      {"ad_unreadable", Service::all_debrid, "/alldebrid/v4/link/unlock", json{{"body", "<html>"}},
       "an answer TOV can't read"},
      {"rd_huge", Service::real_debrid, "/rest/1.0/unrestrict/link",
       json{{"repeat", {{"text", "[1,"}, {"count", 2'000'000}}}}, "it isn't responding"},
      {"pm_deep", Service::premiumize, "/api/transfer/directdl",
       json{{"repeat", {{"text", "{\"a\":"}, {"count", 100'000}}}}, "an answer TOV can't read"},
  };
  // One fake for the whole table: each path gives its answers in case order.
  json script = json::object();
  // Both loops must go through the cases in the same order, and each case has to use up one
  // answer. A case that sent two requests would shift the answers of every later case on its path.
  for (const auto& c : cases)
    script[c.path].push_back(c.script_answer);
  start(script);
  for (const auto& c : cases) {
    // The account is a temporary, which is enough because it lives until the blocking call has
    // returned.
    auto result = unlock(*account(c.service, ApiToken{"k"}), "https://files.example/f");
    if (c.text == "direct") {
      // Success has to be established first; only then does the empty value inside mean that the
      // service doesn't support the host.
      ASSERT_TRUE(result) << c.name << ": " << fault_text(result);
      EXPECT_FALSE(*result) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(fault_text(result), c.text) << c.name;
    }
  }
}

// The first unlock meets a real 429. The second is refused without a request, from the remembered
// block, and its delay is what is left of the 120 seconds. Both services share one client here, so
// AllDebrid's first request also shows that Real-Debrid's block doesn't reach it.
TEST_F(Unlocking, SlowDownBlocksTheServiceForRetryAfterWithoutSending) {
  start(json{{"/rest/1.0/unrestrict/link", {answer(429, json::object(), {{"Retry-After", "120"}})}},
             {"/alldebrid/v4/link/unlock", {answer(429, json::object(), {{"Retry-After", "99999999"}})}}});
  auto rd = account(Service::real_debrid, ApiToken{"k"});
  auto first = unlock(*rd, "https://files.example/a");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().kind, Kind::too_many_requests);
  // The first fault repeats the header's value exactly, since no time has been taken off it yet.
  EXPECT_EQ(first.error().delay, std::chrono::seconds(120));
  auto second = unlock(*rd, "https://files.example/b");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, Kind::too_many_requests);
  ASSERT_TRUE(second.error().delay);
  // The time left depends on how fast the test runs. It can't exceed 120, and the lower bound of
  // 60 leaves a slow machine a full minute.
  EXPECT_GT(*second.error().delay, std::chrono::seconds(60));
  EXPECT_LE(*second.error().delay, std::chrono::seconds(120));
  // The count is the real proof that the second refusal was made locally, since the fake would
  // have answered with a 429 as well.
  EXPECT_EQ(fake->requests_to("/rest/1.0/unrestrict/link").size(), 1u);

  // A Retry-After far in the future is taken as an hour at most.
  auto ad = account(Service::all_debrid, ApiToken{"k"});
  // The header asks for 99999999 seconds, and the fault must say 3600.
  auto clamped = unlock(*ad, "https://files.example/c");
  ASSERT_FALSE(clamped);
  EXPECT_EQ(clamped.error().delay, std::chrono::seconds(3600));
  auto after = unlock(*ad, "https://files.example/d");
  ASSERT_FALSE(after);
  EXPECT_LE(*after.error().delay, std::chrono::seconds(3600));
  // The clamped block holds like an ordinary one: the second unlock sends nothing.
  EXPECT_EQ(fake->requests_to("/alldebrid/v4/link/unlock").size(), 1u);
}

// A device sign-in has no access token at first, so one is fetched before the link is sent. The
// service refuses it with 401 and code 8, a second token is fetched, and the same link is sent
// again. That makes two token requests and two unlock requests.
TEST_F(Unlocking, ExpiredSignInIsRefreshedOnceForADeviceSignInOnly) {
  // The lambda is called on the spot, so token holds the finished first answer, the one that gives
  // access-A.
  json token = [](const char* access) {
    return ok({{"access_token", access}, {"expires_in", 3600}, {"refresh_token", "r"}});
  }("access-A");
  json refused = answer(401, {{"error", "bad_token"}, {"error_code", 8}});
  start(json{{"/oauth/v2/token",
              {token, ok({{"access_token", "access-B"}, {"expires_in", 3600}, {"refresh_token", "r"}})}},
             {"/rest/1.0/unrestrict/link", {refused, ok({{"download", "http://127.0.0.1/f"}})}}});
  auto device = account(Service::real_debrid, k_device);
  auto result = unlock(*device, "https://files.example/a");
  ASSERT_TRUE(result && *result) << fault_text(result);
  auto tokens = fake->requests_to("/oauth/v2/token");
  ASSERT_EQ(tokens.size(), 2u);
  // The first exchange sends the stored refresh token in the field "code". The whole list is
  // compared, so the order of the fields counts and an extra one would fail.
  auto form = url::form_urlencoded::parse(tokens[0]["body"].get<std::string>());
  EXPECT_EQ(form, (url::form_urlencoded::Pairs{{"client_id", "cid"},
                                               {"client_secret", "csecret"},
                                               {"code", "refresh-1"},
                                               {"grant_type", "http://oauth.net/grant_type/device/1.0"}}));
  auto unlocks = fake->requests_to("/rest/1.0/unrestrict/link");
  ASSERT_EQ(unlocks.size(), 2u);
  // The two headers show that the repeated request really used the new token and not the refused
  // one.
  EXPECT_EQ(unlocks[0]["headers"]["authorization"], "Bearer access-A");
  EXPECT_EQ(unlocks[1]["headers"]["authorization"], "Bearer access-B");

  // The refreshed token is kept: the next unlock asks for none.
  ASSERT_TRUE(unlock(*device, "https://files.example/b"));
  EXPECT_EQ(fake->requests_to("/oauth/v2/token").size(), 2u);

  // A pasted token is not refreshed, and a refresh that fails again stands.
  start(json{{"/rest/1.0/unrestrict/link", {refused}},
             {"/oauth/v2/token", {ok({{"access_token", "x"}, {"expires_in", 10}, {"refresh_token", "r"}})}}});
  // start has made a new fake and a new client, so the counts begin at zero again. With a pasted
  // token there is nothing to refresh, and the refusal is final after one request.
  auto plain = unlock(*account(Service::real_debrid, ApiToken{"k"}), "https://files.example/a");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind, Kind::sign_in);
  EXPECT_EQ(fake->requests_to("/rest/1.0/unrestrict/link").size(), 1u);
  // The new token is refused as well, and the second refusal has to stand, or the unlock would go
  // on asking for tokens without end.
  auto again = unlock(*account(Service::real_debrid, k_device), "https://files.example/a");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, Kind::sign_in);
  // One request from the pasted token and two from the device sign-in. The script holds a single
  // answer for all three, so the test counts on the fake giving its last answer again.
  EXPECT_EQ(fake->requests_to("/rest/1.0/unrestrict/link").size(), 3u);
  // One exchange to get a token and one after the refusal; the pasted token added none.
  EXPECT_EQ(fake->requests_to("/oauth/v2/token").size(), 2u);
}

// Both tasks get the same account object, and both are started before either is joined. The second
// caller must end up with the first one's token, whether it waits for the exchange or comes after
// it.
TEST_F(Unlocking, TwoCallersAtOnceShareOneTokenExchange) {
  start(json{
      {"/oauth/v2/token", {ok({{"access_token", "only"}, {"expires_in", 3600}, {"refresh_token", "r"}})}}});
  auto device = account(Service::real_debrid, k_device);
  auto first = runtime->spawn(access_key(*device, false, CancelToken{}));
  auto second = runtime->spawn(access_key(*device, false, CancelToken{}));
  auto ka = first.join();
  auto kb = second.join();
  // The outer results tell whether the tasks ran, the inner ones whether a key was obtained; the
  // dereferences below need all four.
  ASSERT_TRUE(ka && *ka && kb && *kb);
  std::pair keys{**ka, **kb};
  EXPECT_EQ(keys.first, "only");
  EXPECT_EQ(keys.second, "only");
  // Equal keys alone would prove little, since the fake could hand out "only" twice. The number of
  // requests is what shows the sharing.
  EXPECT_EQ(fake->requests_to("/oauth/v2/token").size(), 1u);
}

// AllDebrid may answer with an id in place of a link. The id is then asked about until the status
// changes: 1 means not ready yet, 2 brings the link, 3 means it failed.
TEST_F(Unlocking, DelayedLinkIsPolledAtTheServicesPace) {
  start(
      json{{"/alldebrid/v4/link/unlock", {ad_ok({{"link", ""}, {"filename", "late.bin"}, {"delayed", 77}})}},
           {"/alldebrid/v4/link/delayed",
            {ad_ok({{"status", 1}, {"time_left", -3}}),
             ad_ok({{"status", 2}, {"link", "http://127.0.0.1/late"}})}}});
  std::vector<std::string> notes;
  auto result = unlock(*account(Service::all_debrid, ApiToken{"k"}), "https://files.example/a", &notes);
  ASSERT_TRUE(result && *result) << fault_text(result);
  // The address comes from the last poll, but the name comes from the first answer, as the ready
  // answer gives none. What the first answer said has to be kept through the polling.
  EXPECT_EQ((*result)->address.serialize(), "http://127.0.0.1/late");
  EXPECT_EQ((*result)->name, "late.bin");
  // The time_left of -3 is shown as 0, and one unfinished poll gives one note.
  EXPECT_EQ(notes, std::vector<std::string>{"AllDebrid is preparing the link (about 0 s)"});
  auto polls = fake->requests_to("/alldebrid/v4/link/delayed");
  ASSERT_EQ(polls.size(), 2u);
  // The id goes out as the service gave it, in a form body with that one field.
  EXPECT_EQ(polls[0]["body"], "id=77");
  // A time_left of -3 still means the shortest pace of 5 seconds. The times are taken where the
  // requests arrive, so 4.9 allows for a little jitter.
  EXPECT_GE(polls[1]["time"].get<double>() - polls[0]["time"].get<double>(), 4.9);

  // A failed delayed link, and a host refused while polling.
  start(json{{"/alldebrid/v4/link/unlock", {ad_ok({{"delayed", 5}})}},
             {"/alldebrid/v4/link/delayed", {ad_ok({{"status", 3}})}}});
  auto failed = unlock(*account(Service::all_debrid, ApiToken{"k"}), "https://files.example/a");
  ASSERT_FALSE(failed);
  // Status 3 comes inside a success envelope, so it has to be recognised as a failure from the
  // data itself.
  EXPECT_EQ(failed.error().kind, Kind::file_unavailable);
  // The same code in answer to the first call would mean a direct download. While polling it must
  // become a fault, because the service had already taken the link on.
  start(json{{"/alldebrid/v4/link/unlock", {ad_ok({{"delayed", 5}})}},
             {"/alldebrid/v4/link/delayed",
              {ok({{"status", "error"}, {"error", {{"code", "LINK_HOST_NOT_SUPPORTED"}}}})}}});
  auto refused = unlock(*account(Service::all_debrid, ApiToken{"k"}), "https://files.example/a");
  ASSERT_FALSE(refused);
  EXPECT_EQ(fault_text(refused), "this file host isn't supported");
}

// The whole path in one go: the service's host list is fetched, the address is routed by it, the
// link is unlocked, and the file is downloaded from the address given. The name in the answer
// tries to climb two folders up.
TEST_F(Unlocking, RoutedLinkIsDownloadedFromTheAddressTheServiceGave) {
  tov::test::TempDir folder;
  // A real web server stands in for the place the service points to, so the bytes travel through
  // the ordinary download code.
  tov::test::Nginx nginx(folder / "nginx", "server { listen 127.0.0.1:{port}; root {root}; }");
  fs::create_directories(nginx.root() / "d");
  tov::test::write_file(nginx.root() / "d" / "blob", std::string(70'000, 'z'));
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  std::string direct = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/d/blob";
  start(json{{"/api/services/list",
              {ok({{"status", "success"},
                   {"directdl", {"hoster"}},
                   {"aliases", {{"hoster", {"hoster.example"}}}}})}},
             {"/api/transfer/directdl",
              {ok({{"status", "success"},
                   {"content", {{{"path", "../../escape.bin"}, {"size", 70000}, {"link", direct}}}}})}}});
  AccountTable table = new_account_table();
  // The client has to be given here, since the host list is fetched through the account that is
  // set up now. Until that has happened the account has no list and serves no address.
  set_accounts(table, {AccountSpec{7, Service::premiumize, ApiToken{"pm-key"}}}, client);
  // Fills in the table's host lists. The service names only "hoster", which is no address, so
  // routing relies on its alias "hoster.example".
  auto listed = runtime->block_on(supported_hosts(table, CancelToken{}));
  ASSERT_TRUE(listed && *listed);
  EXPECT_FALSE(unlocker_for(table, *url::Url::parse("https://other.example/x")));
  // A name below the alias is enough, by the same rule as in the routing tests.
  auto unlocker = unlocker_for(table, *url::Url::parse("https://dl.hoster.example/f/1"));
  ASSERT_TRUE(unlocker);
  EXPECT_EQ(unlocker->service_name(), "Premiumize");

  fs::path into = folder / "into";
  fs::create_directories(into);
  auto settings = download::default_settings();
  settings.context = engine;
  settings.proxy = proxy::Direct{};
  // The job learns about the debrid service only through this setting; the address it is given
  // below is still the file host's own.
  settings.unlocker = unlocker;
  // The coroutine reads its captures from the lambda object, so job has to stay alive until the
  // download is over. It does, as block_on waits for the end.
  auto job = [&]() -> Task<download::JobOutcome> {
    auto handle = download::start_job(engine,
                                      download::JobRequest{download::Destination::folder(into),
                                                           {},
                                                           *url::Url::parse("https://dl.hoster.example/f/1")},
                                      settings, std::nullopt);
    co_return co_await download::wait_job(std::move(handle));
  };
  auto done = runtime->block_on(job());
  ASSERT_TRUE(done && *done) << (done && !*done ? done->error().message() : "");
  // The file must lie directly in the chosen folder. Its name isn't checked here, only its place
  // and its content.
  EXPECT_EQ((*done)->path.parent_path(), into);
  // The job asked for hoster.example, and only the local server has these 70,000 bytes, so
  // matching content shows that the unlocked address was used.
  EXPECT_EQ(tov::test::read_file((*done)->path), std::string(70'000, 'z'));
  for (const auto& entry : fs::directory_iterator(into))
    EXPECT_EQ(entry.path().parent_path(), into);
  // Both places the name could reach are checked: from "into", one step up is the test's own
  // folder, and two steps up, where "../../escape.bin" points, is the folder above that.
  EXPECT_FALSE(fs::exists(folder / "escape.bin"));
  EXPECT_FALSE(fs::exists(folder.path().parent_path() / "escape.bin"));
}

} // namespace
} // namespace tov::debrid::test
