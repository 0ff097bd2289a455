// `get` of addresses that answer with a landing page rather than the file:
// the real console against a scripted server on 127.0.0.1. A page the
// download follows leads to the file; a page it cannot get past is told as a
// web page and never saved as the download.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "console.hpp"
#include "support/recording_server.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {

namespace fs = std::filesystem;

// 64 KiB of one letter, so a saved web page can't compare equal to the file.
const std::string k_landing_file(64 * 1024, 'F');
const std::string k_web_page =
    "Error: the server sent a web page instead of the file (sign-in needed or the link expired?)\n";

// Joins a whole HTTP/1.1 answer. Each of `fields` comes without its line end, which is added here,
// and Content-Length is counted from `body`, so it can't disagree with it: "<html>wait</html>"
// gives 17.
std::string landing_answer(int status, const std::vector<std::string>& fields, std::string_view body) {
  std::string text = fmt::format("HTTP/1.1 {} X\r\n", status);
  for (const auto& field : fields)
    text += field + "\r\n";
  return text + fmt::format("Content-Length: {}\r\n\r\n", body.size()) + std::string(body);
}

// `meta` goes unescaped into an attribute in double quotes. An address that needs double quotes of
// its own must bring them as &quot;, as /quoted does; single quotes can stand as they are.
std::string landing_page(std::string_view meta) {
  return fmt::format("<html><head><meta http-equiv=\"refresh\" content=\"{}\"></head>"
                     "<body>You will be taken to your file.</body></html>",
                     meta);
}

// The request line's target ("/hop/3").
std::string landing_target(const std::string& request) {
  // Without a space in the request, npos + 1 wraps to 0 and the whole text comes back.
  const auto from = request.find(' ') + 1;
  return request.substr(from, request.find(' ', from) - from);
}

// Answers from the request alone and keeps no state between calls: a chain's position is the
// number in its path, and /cookie tells the first visit from the reload by the cookie sent back.
// /hop/, /header/ and /moved/ never end by themselves, so only a limit in the console stops them.
void landing_site(test::RecordingServer::Exchange& x) {
  const std::vector<std::string> html{"Content-Type: text/html; charset=utf-8"};
  const std::vector<std::string> file{"Content-Type: application/octet-stream"};
  const std::string target = landing_target(x.request);
  // The number after the prefix, plus one: "/hop/3" gives 4. For /three/, 0 and 1 lead to the next
  // page, while 2 gives 3, which is no longer below 3, and leads to the file: three pages in all.
  const auto numbered = [&](std::string_view prefix) { return std::stoi(target.substr(prefix.size())) + 1; };
  if (target == "/file.bin")
    x.send(landing_answer(200, file, k_landing_file));
  else if (target == "/quoted")
    x.send(landing_answer(200, html, landing_page("0; URL=&quot;/file.bin&quot;")));
  else if (target.starts_with("/three/"))
    x.send(landing_answer(200, html,
                          landing_page(numbered("/three/") < 3
                                           ? fmt::format("0; url=/three/{}", numbered("/three/"))
                                           : std::string("0; url='/file.bin'"))));
  else if (target.starts_with("/hop/"))
    x.send(landing_answer(200, html, landing_page(fmt::format("0; url=/hop/{}", numbered("/hop/")))));
  else if (target.starts_with("/header/"))
    x.send(landing_answer(200, {html[0], fmt::format("Refresh: 0; url=/header/{}", numbered("/header/"))},
                          "<html>wait</html>"));
  else if (target == "/script")
    x.send(landing_answer(200, html, landing_page("0; url=javascript:go()")));
  else if (target == "/cookie")
    x.send(x.request.find("seen=1") == std::string::npos
               ? landing_answer(200, {html[0], "Set-Cookie: seen=1"}, "<html>checking your browser</html>")
               : landing_answer(200, {html[0], "Refresh: 5"}, "<html>still checking</html>"));
  else if (target.starts_with("/moved/"))
    x.send(landing_answer(302, {fmt::format("Location: /moved/{}", numbered("/moved/")), html[0]},
                          "<html>moved</html>"));
  else if (target == "/page.html")
    x.send(landing_answer(200, html, "<html>an ordinary page</html>"));
  else
    x.send(landing_answer(404, html, "<html>not here</html>"));
}

// Runs the console once for each case against the one server, then checks the exit code, the
// messages and what is in the folder.
TEST(ConsoleLanding, APageIsFollowedToTheFileOrToldAsAWebPageNeverSavedAsTheFile) {
  test::TempDir dir;
  test::RecordingServer site(landing_site);
  const struct {
    const char* name;
    const char* path;
    const char* saved; // nullptr: the download fails and leaves nothing
    std::string err;
  } cases[] = {
      {"a quoted refresh address written with references", "/quoted", "file.bin", ""},
      {"three refresh pages", "/three/0", "file.bin", ""},
      {"an ordinary page asked for", "/page.html", "page.html", ""},
      {"refresh pages past the page limit", "/hop/0", nullptr, k_web_page},
      {"refresh headers of pages past the limit", "/header/0", nullptr, k_web_page},
      {"a refresh to a script", "/script", nullptr, k_web_page},
      {"a cookie page whose reload still waits", "/cookie", nullptr, k_web_page},
      {"redirects past their limit", "/moved/0", nullptr, "Error: too many redirects\n"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, since several save as file.bin and the failing ones must find theirs
    // empty.
    const fs::path folder = dir.path() / std::to_string(++index);
    fs::create_directories(folder);
    Console get({"get", site.base() + c.path, "-o", folder.string()});
    const int code = get.wait();
    if (c.saved) {
      ASSERT_EQ(code, 0) << get.err();
      const std::string body = test::read_file(folder / c.saved);
      // The content is compared as well as the name, so a landing page saved as file.bin would
      // fail here.
      EXPECT_EQ(body, std::string(c.saved) == "file.bin" ? k_landing_file : "<html>an ordinary page</html>");
      continue;
    }
    EXPECT_EQ(code, 1) << get.out();
    if (!c.err.empty()) {
      EXPECT_EQ(get.err(), c.err);
    }
    EXPECT_EQ(get.out().find("saved"), std::string::npos) << get.out();
    // The message is built only when the check fails, so the iterator then has an entry to name.
    EXPECT_TRUE(fs::is_empty(folder)) << fs::directory_iterator(folder)->path();
  }
}

} // namespace
} // namespace tov::cli
