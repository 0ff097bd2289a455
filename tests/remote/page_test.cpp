/*
 * Checks the phone page's files twice: as bytes from page_file, and as answers from a running
 * server. The first tests search the HTML and script as plain text, with no browser, for forbidden
 * inline code, needed ids and untranslated texts. The last fetches each path over HTTPS and
 * compares the body with the same page_file bytes.
 */
#include "remote/page.hpp"

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "i18n/phone_texts.hpp"

#include "remote/listener.hpp"
#include "server_fixture.hpp"

namespace tov::test {
namespace {

// The page must keep to its own content security policy: no inline script,
// no inline style, no event-handler attributes.
TEST(PageFiles, KeepToTheContentSecurityPolicy) {
  auto page = remote::page_file("/");
  ASSERT_TRUE(page);
  std::string html(page->bytes);
  // Starting again at at + 1 moves past the current tag, so the search ends after the last script.
  for (auto at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) {
    auto end = html.find('>', at);
    EXPECT_NE(html.substr(at, end - at).find(" src="), std::string::npos);
    // The closing tag, 9 characters long, must follow the opening one directly: even a space
    // between them would count as inline content.
    EXPECT_EQ(html.compare(end + 1, 9, "</script>"), 0);
  }
  EXPECT_EQ(html.find("<style"), std::string::npos);
  EXPECT_EQ(html.find(" style="), std::string::npos);
  for (const char* handler : {" onclick=", " onload=", " onsubmit=", " onchange=", " oninput=", " onerror="})
    EXPECT_EQ(html.find(handler), std::string::npos) << handler;
  // The closing quote is part of the search, so "pair" cannot be satisfied by "pair-form".
  for (const char* id :
       {"summary",  "menu",         "menu-list",    "forget", "pair",  "pair-form", "code",
        "name",     "pair-error",   "main",         "add",    "url",   "file",      "file-name",
        "category", "when",         "queues",       "list",   "empty", "offline",   "toast",
        "confirm",  "confirm-text", "confirm-file", "item"})
    EXPECT_NE(html.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
}

// Every text the page looks up must be one the texts route serves, or it
// stays in English whatever the phone's language.
TEST(PageFiles, LookUpOnlyTextsTheServerTranslates) {
  std::set<std::string> served;
  for (const auto& [key, text] : i18n::phone_page_texts("").texts)
    served.insert(key);
  std::set<std::string> looked_up;
  // The regex iterator refers to this string and to the pattern without copying them, so both must
  // be named and outlive the loop.
  const std::string html(remote::page_file("/")->bytes);
  // Covers data-t and data-t-label alike; group 1 is the key between the quotes.
  const std::regex marked(R"re(data-t(?:-label)?="([^"]*)")re");
  for (std::sregex_iterator it(html.begin(), html.end(), marked), end; it != end; ++it)
    looked_up.insert((*it)[1]);
  const std::string script(remote::page_file("/app.js")->bytes);
  // The \b keeps a longer name ending in t, such as get('x'), from matching. Only a single-quoted
  // literal right after the bracket is seen, so a key joined at run time shows just its first
  // part.
  const std::regex called(R"re(\bt\('([^']*)')re");
  for (std::sregex_iterator it(script.begin(), script.end(), called), end; it != end; ++it)
    looked_up.insert((*it)[1]);
  // Guards the test itself: if the patterns stopped matching, the loop below would have nothing to
  // check and would pass.
  EXPECT_GT(looked_up.size(), 40U);
  looked_up.erase("unit:"); // the prefix of the unit patterns
  for (const auto& key : looked_up)
    EXPECT_TRUE(served.contains(key)) << key;
}

using PageServing = ServerFixture;

TEST_F(PageServing, EveryFileWithItsType) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"},
      {"/app.css", "text/css; charset=utf-8"},
      {"/icon.png", "image/png"},
      {"/manifest.webmanifest", "application/manifest+json"},
  };
  HttpsClient client(server);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto answer = client.send(http::verb::get, c.path, host);
    EXPECT_EQ(answer.result_int(), 200U);
    EXPECT_EQ(answer[http::field::content_type], c.type);
    EXPECT_EQ(answer.body(), remote::page_file(c.path)->bytes);
    // Without this, two empty bodies would count as equal.
    EXPECT_FALSE(answer.body().empty());
  }
  // The page is reachable as "/" only; its usual file name is not a second path to it.
  EXPECT_EQ(client.send(http::verb::get, "/index.html", host).result_int(), 404U);
}

} // namespace
} // namespace tov::test
