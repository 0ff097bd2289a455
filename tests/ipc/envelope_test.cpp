/*
 * Pins down the two JSON texts the program exchanges: the request line, a token plus the members
 * of an Envelope, and the endpoint file with port, token and pid. Each writer is checked against
 * exact text and then through its reader, so a change on one side alone shows up. The readers are
 * strict about types, duplicates and trailing text but pass over unknown keys, and needs_answer is
 * checked on the envelopes themselves.
 */
#include "ipc/envelope.hpp"

#include <gtest/gtest.h>

#include "ipc/endpoint.hpp"

namespace tov::ipc {
namespace {

const std::string k_token(64, 'a');

// Builds a value inside an initializer, so that a table row can set one or two fields and leave
// the rest at their defaults.
template <class T, class Fn> T made(Fn&& fill) {
  T value;
  fill(value);
  return value;
}

// Makes an otherwise valid line around the given members: "\"pair\":1" becomes
// {"token":"aaa...","pair":1}, so a refusal is due to the members and not to a missing token.
std::string with_token(std::string_view members) {
  std::string line = "{\"token\":\"" + k_token + "\"";
  if (!members.empty())
    line += "," + std::string(members);
  return line + "}";
}

TEST(RequestLineTest, TokenAloneIsACompleteEmptyRequest) {
  auto read = read_request_line(with_token(""));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->token, k_token);
  EXPECT_EQ(read->envelope, Envelope{});
  EXPECT_FALSE(needs_answer(read->envelope));
}

TEST(RequestLineTest, RefusedLines) {
  // Null is refused for lists and flags, though optional members such as size accept it. A
  // repeated key is refused even if its first value was null, and an unknown key's value must
  // still be sound JSON.
  const struct {
    const char* name;
    std::string line;
  } cases[] = {
      {"empty", ""},
      {"array", "[]"},
      {"no token", "{}"},
      {"token not a string", "{\"token\":1}"},
      {"token twice", with_token("\"token\":\"b\"")},
      {"url twice", with_token("\"url\":\"a\",\"url\":\"b\"")},
      {"url twice, first null", with_token("\"url\":null,\"url\":\"b\"")},
      {"ids null", with_token("\"ids\":null")},
      {"links null", with_token("\"links\":null")},
      {"cookie_jar null", with_token("\"cookie_jar\":null")},
      {"later null", with_token("\"later\":null")},
      {"flag as number", with_token("\"pair\":1")},
      {"size with a fraction", with_token("\"size\":1.0")},
      {"size negative", with_token("\"size\":-1")},
      {"size with an exponent", with_token("\"size\":1e3")},
      {"text after the object", with_token("") + "x"},
      {"unknown key with broken value", with_token("\"URL\":[1,")},
      {"cookie under both names", with_token("\"cookie_jar\":[{\"host_only\":true,\"hostOnly\":true}]")},
      {"cookie array too long", with_token("\"cookie_jar\":[[\"a\",\"b\",\"c\",true,\"/\",true,1,2]]")},
      {"cookie name null", with_token("\"cookie_jar\":[{\"name\":null}]")},
      {"byte-order mark", "\xEF\xBB\xBF" + with_token("")},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(read_request_line(c.line)) << c.name;
}

TEST(RequestLineTest, AcceptedForms) {
  // Keys are case-sensitive, so "URL" is an unknown key and its object is skipped. Blanks before
  // the object and a line end after it are allowed, and a cookie may be an object or an array of
  // values in fixed order.
  auto read =
      read_request_line(" {\"size\":null,\"api\":null,\"URL\":{\"x\":[1]},\"referrer\":\"r\",\"token\":\"t\","
                        "\"cookie_jar\":[{\"name\":\"a\",\"hostOnly\":true,\"expirationDate\":1700000000},["
                        "\"b\",\"v\"]]} \r\n");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->token, "t");
  const Envelope& e = read->envelope;
  EXPECT_FALSE(e.size);
  EXPECT_FALSE(e.api);
  ASSERT_EQ(e.cookie_jar.size(), 2u);
  EXPECT_TRUE(e.cookie_jar[0].host_only);
  EXPECT_EQ(e.cookie_jar[0].expires, 1700000000.0);
  // An array shorter than the full cookie leaves the remaining fields at their defaults.
  EXPECT_EQ(e.cookie_jar[1], made<BrowserCookie>([](auto& c) { c.name = "b", c.value = "v"; }));
}

TEST(RequestLineTest, WrittenLineIsOneLineAndReadsBack) {
  Envelope e;
  e.url = "https://example.org/a\nb\t\"c\"/é";
  e.later = true;
  // The largest 64-bit value: it would not survive a detour through a double, which holds only 53
  // bits exactly.
  e.size = 18446744073709551615ull;
  e.api = false;
  e.action = "pause";
  e.ids = {1, 2};
  e.links = {"x"};
  e.private_ = true;
  e.cookie_jar = {made<BrowserCookie>([](auto& c) { c.name = "n", c.expires = 1.5; }),
                  made<BrowserCookie>([](auto& c) { c.name = "m"; })};
  auto line = write_request_line("tok", e);
  ASSERT_TRUE(line) << line.error();
  // The only raw newline is the last byte, as the one in the url is written as \n; a reader can
  // therefore split requests at line ends.
  EXPECT_EQ(line->find('\n'), line->size() - 1);
  EXPECT_TRUE(line->starts_with("{\"token\":\"tok\",\"url\":\"https://example.org/a\\nb\\t\\\"c\\\"/é\","));
  EXPECT_NE(line->find("{\"name\":\"m\",\"value\":\"\",\"domain\":\"\",\"host_only\":false,\"path\":\"\","
                       "\"secure\":false,\"expires\":null}"),
            std::string::npos);
  auto read = read_request_line(std::string_view(*line).substr(0, line->size() - 1));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->envelope, e);
  // The action and the api value each suffice to make this request wait.
  EXPECT_TRUE(needs_answer(e));
}

// Unset members are written as null, false or [], in this fixed order; only an empty cookie_jar is
// left out.
TEST(RequestLineTest, EmptyRequestWrittenInFullWithoutCookieJar) {
  auto line = write_request_line("t", Envelope{});
  ASSERT_TRUE(line);
  EXPECT_EQ(*line,
            "{\"token\":\"t\",\"url\":null,\"dir\":null,\"name\":null,\"later\":false,\"silent\":false,"
            "\"start_queue\":false,\"referer\":null,\"cookies\":null,\"user_agent\":null,"
            "\"final_url\":null,\"size\":null,\"mime\":null,\"post\":null,\"post_type\":null,"
            "\"private\":false,\"proxy\":null,\"proxy_pac\":null,\"proxy_login\":false,\"query\":null,"
            "\"api\":null,\"action\":null,\"ids\":[],\"category\":null,\"queue\":null,\"pair\":false,"
            "\"exit\":false,\"startup\":false,\"show\":null,\"video_page\":null,\"video_title\":null,"
            "\"panel_hide_site\":null,\"links\":[],\"exclude_site\":null}\n");
}

// For api it is the presence that counts, so false still waits for an answer, whereas pair waits
// only when true.
TEST(RequestLineTest, WhichRequestsWaitForAnAnswer) {
  const struct {
    const char* name;
    Envelope envelope;
    bool waits;
  } cases[] = {
      {"plain add", made<Envelope>([](auto& e) { e.url = "https://example.org/f"; }), false},
      {"pair false", made<Envelope>([](auto& e) { e.pair = false; }), false},
      {"query", made<Envelope>([](auto& e) { e.query = "list"; }), true},
      {"api off", made<Envelope>([](auto& e) { e.api = false; }), true},
      {"action", made<Envelope>([](auto& e) { e.action = "start"; }), true},
      {"pair", made<Envelope>([](auto& e) { e.pair = true; }), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(needs_answer(c.envelope), c.waits) << c.name;
}

TEST(EndpointTest, WrittenCompactAndReadBack) {
  Endpoint endpoint{40123, k_token, 77};
  std::string text = write_endpoint_json(endpoint);
  EXPECT_EQ(text, "{\"port\":40123,\"token\":\"" + k_token + "\",\"pid\":77}");
  EXPECT_EQ(read_endpoint_json(text), endpoint);
}

// The pid may be left out in both forms. An object may carry extra keys, but an array must have
// two or three elements. Port 70000 exceeds the 16-bit limit of 65535, and pid 4294967296 is one
// more than 32 bits can hold; both are refused rather than cut down.
TEST(EndpointTest, ReaderForms) {
  const struct {
    const char* text;
    bool readable;
  } cases[] = {
      {"{\"port\":1,\"token\":\"t\"}", true},
      {"{\"port\":1,\"token\":\"t\",\"pid\":2,\"extra\":[]}", true},
      {"[1,\"t\"]", true},
      {"[1,\"t\",2]", true},
      {"[1]", false},
      {"[1,\"t\",2,3]", false},
      {"{\"token\":\"t\"}", false},
      {"{\"port\":1}", false},
      {"{\"port\":70000,\"token\":\"t\"}", false},
      {"{\"port\":1,\"port\":1,\"token\":\"t\"}", false},
      {"{\"port\":1,\"token\":\"t\",\"pid\":4294967296}", false},
      {"{\"port\":1,\"token\":\"t\"} x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_endpoint_json(c.text).has_value(), c.readable) << c.text;
}

} // namespace
} // namespace tov::ipc
