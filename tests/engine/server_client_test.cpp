// The client of a download job: its redirect rules, its record of the server
// and its settings.

#include <gtest/gtest.h>

#include "engine/net/server_client.hpp"
#include "http_fixture.hpp"
#include "support/recording_server.hpp"

namespace tov::server {
namespace {

using http::RedirectAction;
using http::RedirectAttempt;
using http::test::address;

// Calls the redirect rules directly with hand-made attempts, then runs the same rules inside a
// client from client_for against a scripted local server. An attempt holds the next address, the
// addresses already visited and the status. The rules answer with an action, and the rule for
// requests with a body also notes addresses in a RedirectSet that outlives the single hop. The
// client tests share that set and the server cell with the client, and read them once the request
// is over.
std::vector<url::Url> chain(std::size_t length) {
  std::vector<url::Url> previous;
  for (std::size_t i = 0; i < length; ++i)
    previous.push_back(address(fmt::format("http://h/{}", i)));
  return previous;
}

// Both functions answer true for the two Drive redirects tested below, as https without a port
// counts as 443 for each address. What separates the stop from the follow there is therefore the
// change of host, not these answers.
const download::DriveRules k_drive{[](const url::Url& a) { return a.host_str()->ends_with("google.com"); },
                                   [](const url::Url& a, const url::Url& b) {
                                     return a.host_str()->ends_with("google.com") &&
                                            b.host_str()->ends_with("google.com") &&
                                            a.port_or_known_default() == b.port_or_known_default();
                                   }};

TEST(RedirectRule, LimitAndDriveStop) {
  url::Url next = address("http://h/next");
  // The list starts with the address first asked, so twenty entries mean that the twentieth
  // redirect is being decided. It is still followed; the twenty-first is not.
  auto twenty = chain(20);
  EXPECT_EQ(redirect_rule(RedirectAttempt{next, twenty, 302}, k_drive), RedirectAction::follow());
  auto twenty_one = chain(21);
  EXPECT_EQ(redirect_rule(RedirectAttempt{next, twenty_one, 302}, k_drive), RedirectAction::too_many());

  std::vector<url::Url> from_drive{address("https://drive.google.com/uc")};
  url::Url content = address("https://drive.usercontent.google.com/download");
  EXPECT_EQ(redirect_rule(RedirectAttempt{content, from_drive, 303}, k_drive), RedirectAction::stop());
  url::Url same_host = address("https://drive.google.com/other");
  EXPECT_EQ(redirect_rule(RedirectAttempt{same_host, from_drive, 303}, k_drive), RedirectAction::follow());
  // The same hop as the one stopped above, but with empty Drive rules: the stop depends on the
  // rules passed in, not on the host names alone.
  EXPECT_EQ(redirect_rule(RedirectAttempt{content, from_drive, 303}, {}), RedirectAction::follow());
}

TEST(PostRedirectRule, RecordsTargetsThatLostTheBody) {
  RedirectSet set;
  std::vector<url::Url> previous{address("http://h/form")};
  url::Url first = address("http://h/a");
  // Clients turn a POST into a GET without a body on a 302, so the target is noted as reached
  // without it.
  EXPECT_EQ(post_redirect_rule(set, RedirectAttempt{first, previous, 302}), RedirectAction::follow());
  EXPECT_TRUE(set.contains("http://h/a"));
  previous.push_back(first);
  url::Url second = address("http://h/b");
  // A 307 repeats the request as it stands. The hop before it, /a, is already in the set, so there
  // is no body left to repeat and /b is noted as well.
  post_redirect_rule(set, RedirectAttempt{second, previous, 307});
  EXPECT_TRUE(set.contains("http://h/b")); // a later hop of a chain that lost the body

  RedirectSet fresh;
  // The set may already hold an address from an earlier chain. Reaching it by a 307 straight from
  // the form, which is not in the set, takes it out again; a rule that only added entries would
  // leave /a marked as having lost the body.
  fresh.record(first);
  std::vector<url::Url> only_first{address("http://h/form")};
  post_redirect_rule(fresh, RedirectAttempt{first, only_first, 307});
  EXPECT_FALSE(fresh.contains("http://h/a")); // a 307 from the first-asked address keeps the body
}

TEST(BoundRedirectRule, CheckComesFirst) {
  HopCheck check = [](const url::Url& next) -> std::optional<net::AdapterError> {
    if (next.host_str() == "127.0.0.1")
      return std::nullopt;
    return net::AdapterError{net::AdapterError::Unbound{"eth0"}};
  };
  // Stop rather than follow, so that the result shows whether the inner rule was asked: the local
  // hop returns its stop, and the refused hop returns an error instead.
  http::RedirectRule inner = [](const RedirectAttempt&) { return RedirectAction::stop(); };
  std::vector<url::Url> previous{address("http://127.0.0.1/a")};
  url::Url local = address("http://127.0.0.1/b");
  url::Url away = address("http://example.com/b");
  EXPECT_EQ(bound_redirect_rule(check, inner, RedirectAttempt{local, previous, 302}), RedirectAction::stop());
  auto refused = bound_redirect_rule(check, inner, RedirectAttempt{away, previous, 302});
  EXPECT_EQ(refused.verdict, http::RedirectVerdict::error);
  // The adapter error is kept as a value beside the text, so that a caller can tell this refusal
  // from other redirect errors without reading the message.
  EXPECT_EQ(refused.adapter, net::AdapterError{net::AdapterError::Unbound{"eth0"}});
  EXPECT_EQ(refused.error,
            "a server on this computer sent the download elsewhere, which would not go through eth0");
}

// The number is held between 1 and 128: 0 is raised to 1, 8 passes unchanged and 500 is cut to
// 128.
TEST(IdlePool, Size) {
  EXPECT_EQ(idle_per_host(0), 1u);
  EXPECT_EQ(idle_per_host(8), 8u);
  EXPECT_EQ(idle_per_host(500), 128u);
}

class ClientForTest : public http::test::HttpFixture {};

TEST_F(ClientForTest, PostChainFillsTheSetAndTimesConnections) {
  // The request's index picks the answer, not its path, so the chain runs /a, /b, /c in the order
  // the client asks.
  tov::test::RecordingServer server([](auto& x) {
    if (x.index == 0)
      x.send("HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n");
    else if (x.index == 1)
      x.send("HTTP/1.1 307 Temporary\r\nLocation: /c\r\nContent-Length: 0\r\n\r\n");
    else
      x.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  auto redirected = std::make_shared<RedirectSet>();
  auto cell = new_server_cell();
  JobClientSettings settings;
  settings.user_agent = "ua";
  // The request below carries a body, and the set is checked for the hops that dropped it.
  settings.has_body = true;
  NetworkRoute route;
  route.through_proxy = true;
  auto client = client_for(settings, route, redirected, cell, multi);
  ASSERT_TRUE(client) << client.error().message();
  // The route's proxy flag is in the cell as soon as the client is made, before any request is
  // sent.
  EXPECT_TRUE(cell->copy().proxied);

  http::Request request(address(server.base() + "/a"), "POST");
  // One byte, the letter x: the arguments are a count and a value.
  request.body = std::make_shared<http::Bytes>(1, std::uint8_t{'x'});
  auto fetched = run(http::test::fetch(*client, std::move(request)));
  ASSERT_FALSE(fetched.error) << fetched.error->message();
  EXPECT_EQ(fetched.body, "ok");
  EXPECT_TRUE(redirected->contains(server.base() + "/b"));
  // The server sent a 307 here, but /b had already been reached without the body, so /c is in the
  // set too.
  EXPECT_TRUE(redirected->contains(server.base() + "/c"));
  auto facts = cell->copy();
  // The connection is really made and timed, so the test sets just a generous upper limit and no
  // exact value.
  ASSERT_TRUE(facts.connect_time);
  EXPECT_LT(*facts.connect_time, std::chrono::seconds(1));
}

TEST_F(ClientForTest, AdapterCheckRefusesARedirectTarget) {
  tov::test::RecordingServer server([](auto& x) {
    x.send("HTTP/1.1 302 Found\r\nLocation: http://example.com/\r\nContent-Length: 0\r\n\r\n");
  });
  NetworkRoute route;
  // The target is judged by its host text before it is requested. example.com fails the test, so
  // the chain ends with an error instead of a second request.
  route.check_hop = [](const url::Url& next) -> std::optional<net::AdapterError> {
    if (next.host_str() == "127.0.0.1")
      return std::nullopt;
    return net::AdapterError{net::AdapterError::Unbound{"eth0"}};
  };
  auto client = client_for({}, route, std::make_shared<RedirectSet>(), new_server_cell(), multi);
  ASSERT_TRUE(client);
  auto fetched = get(*client, server.base() + "/");
  ASSERT_TRUE(fetched.error);
  // The error still counts as a redirect error; the adapter's refusal is carried inside it and its
  // text is put in brackets in the message.
  EXPECT_TRUE(fetched.error->is_redirect());
  EXPECT_EQ(fetched.error->message(), "the redirect was refused (a server on this computer sent the download "
                                      "elsewhere, which would not go through eth0)");
  // The refusal travels with the error, and the engine reports it as the
  // adapter's.
  EXPECT_EQ(fetched.error->adapter(), net::AdapterError{net::AdapterError::Unbound{"eth0"}});
  EXPECT_EQ(download::classify_http_error(*fetched.error),
            download::EngineError(
                download::EngineError::Adapter{net::AdapterError{net::AdapterError::Unbound{"eth0"}}}));
}

} // namespace
} // namespace tov::server
