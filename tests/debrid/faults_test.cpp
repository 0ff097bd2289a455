// How each service's refusals become faults, and the small rules of the
// requests: Retry-After, token lifetimes, the delayed-link pace, Premiumize's
// host aliases, the names a service gives.

#include <gtest/gtest.h>

#include "debrid/access_key.hpp"
#include "debrid/account_status.hpp"
#include "debrid/faults.hpp"
#include "debrid/host_lists.hpp"
#include "debrid/request.hpp"
#include "debrid/unlock.hpp"

namespace tov::debrid {
namespace {

using Kind = download::ServiceFault::Kind;

// What a mapping should give: a fault kind with its text, or unsupported.
struct Expect {
  // Not explicit, so the case tables can write a row's outcome as a plain brace list. A row that
  // leaves out the third value still makes a claim: the fault must carry no delay.
  Expect(std::optional<Kind> k, std::string t = {}, std::optional<std::int64_t> d = {})
      : kind(k), text(std::move(t)), delay_s(d) {}
  // A row built with std::nullopt takes the early return in expect_error, so its text and delay
  // are not compared.
  std::optional<Kind> kind; // none: the host is unsupported
  std::string text;
  std::optional<std::int64_t> delay_s;
};

// Compares one mapped error with one table row. The context goes into every message, because the
// checks sit here and a failure would otherwise not show which row it came from.
void expect_error(const DebridError& got, const Expect& want, const std::string& context) {
  if (!want.kind) {
    EXPECT_TRUE(std::holds_alternative<HostUnsupported>(got)) << context;
    return;
  }
  // This must stop the function, because std::get on the next line throws when the variant holds
  // HostUnsupported. ASSERT returns from this helper only, so the caller's loop goes on with the
  // next row.
  ASSERT_TRUE(std::holds_alternative<download::ServiceFault>(got)) << context;
  const auto& f = std::get<download::ServiceFault>(got);
  EXPECT_EQ(f.kind, *want.kind) << context;
  EXPECT_EQ(f.text, want.text) << context;
  // An absent delay stays absent instead of turning into 0, so a fault without a delay and one
  // with a delay of zero seconds compare as different.
  std::optional<std::int64_t> delay;
  if (f.delay)
    delay = std::chrono::duration_cast<std::chrono::seconds>(*f.delay).count();
  EXPECT_EQ(delay, want.delay_s) << context;
}

// One Real-Debrid answer. The status, body and Retry-After go into an Answer as they stand, so a
// row can set a code against a status that would mean something else.
struct RdCase {
  std::uint16_t status;
  std::string body;
  std::optional<std::uint64_t> retry_after;
  Expect want;
};

// The error code in the body is looked at first. Status 503 with code 19 gives host_down, while
// 503 with an empty body gives file_unavailable. A code without a mapping gives Kind::other with
// the service's own error text, and with "HTTP 400" when the body has no text either.
TEST(ServiceFaults, RealDebridCodesWinOverStatusesAndFallBackToTexts) {
  // Every body made here carries the text "x". Rows with a mapped code expect an empty text, so
  // they also prove that the service's words are dropped once the code is understood; only code 99
  // lets "x" through.
  auto code = [](int c) { return R"({"error": "x", "error_code": )" + std::to_string(c) + "}"; };
  std::vector<RdCase> cases{
      {400, code(-1), {}, {Kind::service_down, ""}},
      {429, code(5), 30, {Kind::too_many_requests, "", 30}},
      {400, code(34), {}, {Kind::too_many_requests, ""}},
      {401, code(8), {}, {Kind::sign_in, ""}},
      {403, code(9), {}, {Kind::account_blocked, ""}},
      {403, code(14), {}, {Kind::account_blocked, ""}},
      {403, code(15), {}, {Kind::account_blocked, ""}},
      {400, code(16), {}, {std::nullopt, ""}},
      {503, code(19), {}, {Kind::host_down, ""}},
      {400, code(17), {}, {Kind::host_down, ""}},
      {400, code(18), {}, {Kind::limit_reached, ""}},
      {400, code(23), {}, {Kind::limit_reached, ""}},
      {400, code(36), {}, {Kind::limit_reached, ""}},
      {400, code(20), {}, {Kind::not_premium, ""}},
      {400, code(21), {}, {Kind::too_many_active, ""}},
      {400, code(22), {}, {Kind::ip_refused, ""}},
      {400, code(24), {}, {Kind::file_unavailable, ""}},
      {400, code(25), {}, {Kind::service_down, ""}},
      {400, code(28), {}, {Kind::file_refused, ""}},
      {400, code(35), {}, {Kind::file_refused, ""}},
      {400, code(99), {}, {Kind::other, "x"}},
      {400, R"({"error_code": 99})", {}, {Kind::other, "HTTP 400"}},
      {401, "", {}, {Kind::sign_in, ""}},
      {403, "", {}, {Kind::account_blocked, ""}},
      {429, "", 12, {Kind::too_many_requests, "", 12}},
      {503, "", {}, {Kind::file_unavailable, ""}},
      {502, "", {}, {Kind::service_down, ""}},
      {404, "", {}, {Kind::other, "HTTP 404"}},
      {404, R"({"error": "unknown_ressource"})", {}, {Kind::other, "unknown_ressource"}},
  };
  // The status and body together name the row, since several rows share a status and others share
  // a body.
  for (const auto& c : cases)
    expect_error(realdebrid::fault_for_answer(Answer{c.body, c.status, c.retry_after}), c.want,
                 std::to_string(c.status) + " " + c.body);
}

// Used for both AllDebrid and Premiumize, whose errors are a code word and a message with no part
// played by the HTTP status.
struct CodeCase {
  std::string code;
  std::string message;
  Expect want;
};

// A listed code decides the kind alone and its message is dropped. The match is on the exact
// spelling: LINK_DOWN means file_unavailable, but link_down is an unknown code.
TEST(ServiceFaults, AllDebridCodesAreExactAndCaseSensitive) {
  std::vector<CodeCase> cases;
  // Gives each code the message "m" and expects an empty text, so a mapping that leaked the
  // message would fail on every row.
  auto rows = [&](std::initializer_list<const char*> codes, std::optional<Kind> kind) {
    for (const char* code : codes)
      cases.push_back({code, "m", {kind, ""}});
  };
  rows({"AUTH_BAD_AGENT", "AUTH_BAD_APIKEY", "AUTH_MISSING_AGENT", "AUTH_MISSING_APIKEY"}, Kind::sign_in);
  rows({"AUTH_BLOCKED"}, Kind::needs_approval);
  rows({"ACCOUNT_INVALID", "AUTH_USER_BANNED"}, Kind::account_blocked);
  rows({"MUST_BE_PREMIUM", "MAGNET_MUST_BE_PREMIUM", "FREE_TRIAL_LIMIT_REACHED"}, Kind::not_premium);
  rows({"LINK_HOST_FULL", "LINK_HOST_UNAVAILABLE", "LINK_TEMPORARY_UNAVAILABLE"}, Kind::host_down);
  rows({"LINK_HOST_LIMIT_REACHED", "MAGNET_TOO_MANY"}, Kind::limit_reached);
  rows({"LINK_TOO_MANY_DOWNLOADS", "MAGNET_TOO_MANY_ACTIVE"}, Kind::too_many_active);
  rows({"NO_SERVER", "MAGNET_NO_SERVER"}, Kind::ip_refused);
  rows({"LINK_DOWN", "MAGNET_INVALID_ID"}, Kind::file_unavailable);
  rows({"LINK_PASS_PROTECTED"}, Kind::password_needed);
  rows({"GENERIC", "LINK_ERROR", "MAINTENANCE", "DELAYED_INVALID_ID"}, Kind::service_down);
  // No kind here means HostUnsupported, which is a separate alternative and not a ServiceFault.
  rows({"LINK_NOT_SUPPORTED", "LINK_HOST_NOT_SUPPORTED"}, std::nullopt);
  // These three rows fix the order of fallbacks for an unknown code: the message if there is one,
  // then the code itself, then an empty text.
  cases.push_back({"link_down", "gone", {Kind::other, "gone"}});
  cases.push_back({"link_down", "", {Kind::other, "link_down"}});
  cases.push_back({"", "", {Kind::other, ""}});
  for (const auto& c : cases)
    expect_error(alldebrid::fault_for_code(c.code, c.message), c.want, c.code);
}

// Mapped codes drop their message, as with AllDebrid. The unknown code "odd" keeps it, because
// that message is all the user can be told.
TEST(ServiceFaults, PremiumizeCodesAreExact) {
  std::vector<CodeCase> cases{
      {"authentication_failed", "m", {Kind::sign_in, ""}},
      {"permission_denied", "m", {Kind::account_blocked, ""}},
      {"service_down", "m", {Kind::host_down, ""}},
      {"service_limit_reached", "m", {Kind::limit_reached, ""}},
      {"account_limit_reached", "m", {Kind::limit_reached, ""}},
      {"not_found", "whatever", {Kind::file_unavailable, ""}},
      {"rate_limit_reached", "m", {Kind::too_many_requests, ""}},
      {"unknown_error", "m", {Kind::service_down, ""}},
      {"transient_error", "m", {Kind::service_down, ""}},
      {"link_generation_failed", "m", {Kind::service_down, ""}},
      {"service_unsupported", "m", {std::nullopt, ""}},
      {"odd", "an odd thing", {Kind::other, "an odd thing"}},
      {"", "", {Kind::other, ""}},
  };
  for (const auto& c : cases)
    expect_error(premiumize::fault_for_code(c.code, c.message), c.want, c.code);
}

// A row for checking a whole answer, where status and body both count. The name identifies the row
// in failures, as some bodies are too long or too alike to do so.
struct CheckCase {
  const char* name;
  std::uint16_t status;
  std::string body;
  Expect want; // kind none and text "ok": the data was read
};

// The status is judged before the body: 429 and 503 ask to slow down even when the body names
// another error. After that an unreadable body is split by status, 400 giving Kind::other and 500
// giving service_down. A success without usable data counts as service_down.
TEST(ServiceFaults, AllDebridAnswerCheck) {
  std::vector<CheckCase> cases{
      {"429_before_the_body",
       429,
       R"({"status":"error","error":{"code":"LINK_DOWN"}})",
       {Kind::too_many_requests, "", 9}},
      {"503_is_slow_down", 503, "", {Kind::too_many_requests, "", 9}},
      {"error_without_object", 200, R"({"status":"error"})", {Kind::service_down, ""}},
      {"success_without_data", 200, R"({"status":"success"})", {Kind::service_down, ""}},
      {"success_with_null_data", 200, R"({"status":"success","data":null})", {Kind::service_down, ""}},
      {"error_in_200",
       200,
       R"({"status":"error","error":{"code":"LINK_DOWN","message":"x"}})",
       {Kind::file_unavailable, ""}},
      {"unreadable_4xx", 400, "<html>", {Kind::other, std::string(k_unreadable)}},
      {"unreadable_5xx", 500, "<html>", {Kind::service_down, ""}},
      {"too_deep",
       200,
       std::string(200, '[') + std::string(200, ']'),
       {Kind::other, std::string(k_unreadable)}},
  };
  for (const auto& c : cases) {
    // Every answer carries a Retry-After of 9, yet only the 429 and 503 rows expect it back. The
    // others prove that the delay is not attached to unrelated faults.
    auto read = alldebrid::check_answer<HostListData>(Answer{c.body, c.status, 9});
    ASSERT_FALSE(read) << c.name;
    expect_error(read.error(), c.want, c.name);
  }
  // Status 400 with a readable success body still yields the data, so the status alone does not
  // make an answer a failure.
  auto ok = alldebrid::check_answer<HostListData>(
      Answer{R"({"status":"success","data":{"hosts":["a.io"]}})", 400, {}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->hosts, std::vector<std::string>{"a.io"});
}

// A 429 wins even over a body that says success. The code rate_limit_reached in a 200 answer gives
// the same kind but leaves the 9 seconds out. Once the body's status reads as success, a malformed
// record is Kind::other even under HTTP 500, where a wholly unreadable body would be service_down.
TEST(ServiceFaults, PremiumizeAnswerCheck) {
  std::vector<CheckCase> cases{
      {"429_with_delay", 429, R"({"status":"success"})", {Kind::too_many_requests, "", 9}},
      {"rate_limit_code_has_no_delay",
       200,
       R"({"status":"error","code":"rate_limit_reached"})",
       {Kind::too_many_requests, ""}},
      {"unreadable_status_4xx", 404, "nope", {Kind::other, std::string(k_unreadable)}},
      {"unreadable_status_5xx", 502, "nope", {Kind::service_down, ""}},
      {"success_but_bad_record",
       500,
       R"({"status":"success","hosts":7})",
       {Kind::other, std::string(k_unreadable)}},
  };
  for (const auto& c : cases) {
    auto read = premiumize::decode_answer<HostListData>(Answer{c.body, c.status, 9});
    ASSERT_FALSE(read) << c.name;
    expect_error(read.error(), c.want, c.name);
  }
}

TEST(ServiceFaults, SentencesNameTheService) {
  EXPECT_EQ(account_error_text(Service::all_debrid, fault(Kind::sign_in)),
            "AllDebrid: sign in again (Options → Accounts)");
  EXPECT_EQ(account_error_text(Service::premiumize, fault(Kind::other, std::string(k_unreadable))),
            "Premiumize: an answer TOV can't read");
  // This sentence leaves the service's name out, unlike the two above it.
  EXPECT_EQ(account_error_text(Service::real_debrid, HostUnsupported{}), "not supported by this service");
  // Turns the separate unsupported alternative into an ordinary fault, for places that can carry
  // nothing else. The kind becomes other, so from there on only the text tells the two apart.
  auto boundary = into_fault(HostUnsupported{});
  EXPECT_EQ(boundary.kind, Kind::other);
  EXPECT_EQ(boundary.text, "this file host isn't supported");
}

// Spaces and tabs around the number and one leading plus are accepted; a sign alone, a fraction, a
// date or a stray byte after the digits gives no value at all. 86400 becomes 3600, and so does a
// number too large for 64 bits, which is clamped and not rejected.
TEST(RequestRules, RetryAfterIsAPlainCountClampedToAnHour) {
  struct Case {
    std::string value;
    std::optional<std::uint64_t> seconds;
  };
  std::vector<Case> cases{
      {"30", 30},        {"+30", 30},
      {" 7 ", 7},        {"\t5", 5},
      {"1.5", {}},       {"-3", {}},
      {"+", {}},         {"", {}},
      {"+-3", {}},       {"Wed, 21 Oct 2015 07:28:00 GMT", {}},
      {"3\xc3\xa9", {}}, {"86400", 3600},
      {"3600", 3600},    {"99999999999999999999999", 3600},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_retry_after(c.value), c.seconds) << c.value;
}

// Five minutes are taken off: 3600 - 300 = 3300. For 100 and 0 the result would be negative, so
// the floor of 60 applies, and 360 - 300 lands exactly on it.
TEST(RequestRules, TokensLiveFiveMinutesLessButAtLeastAMinute) {
  EXPECT_EQ(token_life(3600), std::chrono::seconds(3300));
  EXPECT_EQ(token_life(100), std::chrono::seconds(60));
  EXPECT_EQ(token_life(0), std::chrono::seconds(60));
  EXPECT_EQ(token_life(360), std::chrono::seconds(60));
}

// The wait is a quarter of the time the service names, but at least 5 seconds: 100 gives 25 and 24
// gives 6, while 10 and the negative -3 are raised to 5.
TEST(RequestRules, DelayedLinksAreAskedAtTheServicesPace) {
  EXPECT_EQ(delayed_wait(100), std::chrono::seconds(25));
  EXPECT_EQ(delayed_wait(10), std::chrono::seconds(5));
  EXPECT_EQ(delayed_wait(-3), std::chrono::seconds(5));
  EXPECT_EQ(delayed_wait(24), std::chrono::seconds(6));
}

// The time is passed in, so the window is tested without sleeping. Service 0 may ask three times
// in 60 seconds.
TEST(RequestRules, PacingBlocksAndCountsPerService) {
  Pacing pacing;
  auto now = Pacing::Clock::now();
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(std::holds_alternative<Pacing::Go>(pacing.ask(0, 3, now)));
  // Three requests at second 0 fill the window until second 60, so asking at second 10 leaves 50
  // to wait. At exactly 60 the way is free again.
  auto full = pacing.ask(0, 3, now + std::chrono::seconds(10));
  ASSERT_TRUE(std::holds_alternative<Pacing::WaitFor>(full));
  EXPECT_EQ(std::get<Pacing::WaitFor>(full).wait, std::chrono::seconds(50));
  EXPECT_TRUE(std::holds_alternative<Pacing::Go>(pacing.ask(0, 3, now + std::chrono::seconds(60))));
  EXPECT_TRUE(std::holds_alternative<Pacing::Go>(pacing.ask(1, 3, now)));
  // Service 1 has one request of three behind it, so only the block can refuse it. Blocked until
  // second 120 and asked at second 20, it has 100 seconds left.
  pacing.block(1, now + std::chrono::seconds(120));
  auto blocked = pacing.ask(1, 3, now + std::chrono::seconds(20));
  ASSERT_TRUE(std::holds_alternative<Pacing::Blocked>(blocked));
  EXPECT_EQ(std::get<Pacing::Blocked>(blocked).left, std::chrono::seconds(100));
}

// The result is a single path component: both kinds of slash become underscores, so the dots of
// "../../" remain but lead nowhere. A name of spaces only counts as no name.
TEST(ServiceNames, AreTrimmedAndMadeSafe) {
  EXPECT_EQ(service_file_name("   "), std::nullopt);
  EXPECT_EQ(service_file_name(" movie.mkv "), "movie.mkv");
  EXPECT_EQ(service_file_name("../../.bashrc"), ".._.._.bashrc");
  EXPECT_EQ(service_file_name("a/b\\c"), "a_b_c");
}

// The order of the hosts is kept. The bare word "uploaded" is replaced by its two aliases,
// "rapid.io" stays and is followed by its own, and aliases of a host that isn't listed add
// nothing.
TEST(HostListComposition, PremiumizeAddsAliasesAfterEachHost) {
  AliasTable aliases{{"uploaded", {"ul.to", "uploaded.net"}}, {"rapid.io", {"rg"}}, {"absent", {"x.io"}}};
  EXPECT_EQ(compose_hosts({"uploaded", "rapid.io", "plain.net"}, aliases),
            (std::vector<std::string>{"ul.to", "uploaded.net", "rapid.io", "rg", "plain.net"}));
}

} // namespace
} // namespace tov::debrid
