// The web-platform-tests address data: every parse case and every setter case,
// read from tests/fixtures/url (see the README there for where it comes from).

#include "base/url.hpp"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/url_setters.hpp"

namespace tov::url {
namespace {

using Json = nlohmann::json;

Json load(const std::string& name) {
  std::ifstream in(std::string(TOV_TEST_FIXTURES) + "/url/" + name);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
}

// The address as the URL object's getters show it.
std::map<std::string, std::string> attributes(const Url& url) {
  const std::string port = url.port() ? std::to_string(*url.port()) : "";
  const std::string hostname(url.host_str().value_or(""));
  const std::string query(url.query().value_or(""));
  const std::string fragment(url.fragment().value_or(""));
  return {
      {"href", url.serialize()},
      {"protocol", std::string(url.scheme()) + ":"},
      {"username", std::string(url.username())},
      {"password", std::string(url.password().value_or(""))},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", std::string(url.path())},
      {"search", query.empty() ? "" : "?" + query},
      {"hash", fragment.empty() ? "" : "#" + fragment},
      {"origin", url.origin().serialize()},
  };
}

// Setter cases written for an older revision of the standard than the parser
// follows (setter, address, new value).
const std::set<std::tuple<std::string, std::string, std::string>> k_skipped_setters = {
    // Newer: a ":" in a host name refuses the whole value instead of cutting it.
    {"hostname", "http://example.net/path", "example.com:8080"},
    {"hostname", "http://example.net:8080/path", "example.com:"},
    // Newer: leading empty segments of file paths are kept, not collapsed.
    {"pathname", "file://monkey/", "\\\\"},
    {"pathname", "file:///unicorn", "//\\/"},
    {"pathname", "file:///unicorn", "//monkey/..//"},
};

TEST(UrlWpt, EveryParseCaseOfTheDataMatches) {
  const Json cases = load("urltestdata.json");
  ASSERT_TRUE(cases.is_array());
  int checked = 0;
  for (const Json& test : cases) {
    if (!test.is_object())
      continue; // comments
    const std::string input = test.at("input").get<std::string>();
    SCOPED_TRACE(fmt::format("input {:?} base {}", input, test.at("base").dump()));
    ++checked;

    std::expected<Url, ParseError> url =
        std::unexpected(ParseError(ParseErrorKind::relative_url_without_base));
    if (test.at("base").is_null()) {
      url = Url::parse(input);
    } else {
      const auto base = Url::parse(test.at("base").get<std::string>());
      if (base)
        url = Url::parse_with_base(input, *base);
    }

    if (test.contains("failure")) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << (url ? url->serialize() : "");
      continue;
    }
    ASSERT_TRUE(url.has_value()) << url.error().message();
    const auto got = attributes(*url);
    for (const auto& [key, value] : got) {
      if (test.contains(key)) {
        EXPECT_EQ(value, test.at(key).get<std::string>()) << key;
      }
    }
    // A serialisation parses back to itself.
    const auto again = Url::parse(url->serialize());
    ASSERT_TRUE(again.has_value()) << url->serialize();
    EXPECT_EQ(again->serialize(), url->serialize());
  }
  EXPECT_GT(checked, 600);
}


TEST(UrlWpt, EverySetterCaseOfTheDataMatches) {
  const Json data = load("setters_tests.json");
  ASSERT_TRUE(data.is_object());
  int checked = 0;
  std::size_t skipped = 0;
  for (const auto& [setter, cases] : data.items()) {
    if (setter == "comment")
      continue;
    for (const Json& test : cases) {
      const std::string href = test.at("href").get<std::string>();
      const std::string value = test.at("new_value").get<std::string>();
      if (k_skipped_setters.contains({setter, href, value})) {
        ++skipped;
        continue;
      }
      SCOPED_TRACE(fmt::format("{} of {:?} set to {:?}", setter, href, value));
      auto url = Url::parse(href);
      ASSERT_TRUE(url.has_value()) << url.error().message();
      (void)test::apply_setter(*url, setter, value);
      const auto got = attributes(*url);
      for (const auto& [key, expected] : test.at("expected").items())
        EXPECT_EQ(got.at(key), expected.get<std::string>()) << key;
      ++checked;
    }
  }
  EXPECT_GT(checked, 150);
  EXPECT_EQ(skipped, k_skipped_setters.size()) << "a skipped case is no longer in the data";
}

} // namespace
} // namespace tov::url
