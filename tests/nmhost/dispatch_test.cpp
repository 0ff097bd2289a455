// What the host sends the running program for each kind of message, and how
// it passes the program's answer on, with a stand-in program on the channel
// that records each request line and answers as told.
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>
#include <unistd.h>

#include "host_process.hpp"
#include "ipc/endpoint.hpp"
#include "ipc/envelope.hpp"
#include "support/loopback_server.hpp"

namespace {

using tov::nmhost::test::HostProcess;
using tov::nmhost::test::k_chrome_origin;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr const char* k_agent = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36";

class HostDispatch : public testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(dir_ / "data");
    // This process holds the port it names, as the running program would.
    tov::ipc::Endpoint endpoint{channel_.port(), std::string(64, 'a'),
                                static_cast<std::uint32_t>(::getpid())};
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // test starts a host.
    std::ofstream(dir_ / "data/ipc.json") << tov::ipc::write_endpoint_json(endpoint);
  }

  // Handles one connection: one line in, one answer out. The line is recorded before the answer
  // goes out, so once ask() has returned a reply made from that answer, lines_ already holds its
  // request.
  void serve(int fd) {
    std::string line;
    char c;
    // The newline is consumed but not kept. A closed or failed connection also ends the loop, and
    // whatever came until then is still recorded.
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n')
      line.push_back(c);
    std::string answer;
    {
      // The lock covers only the shared members and is released before sending, so a slow reader
      // on the channel cannot hold up the test's own calls.
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
      answer = answer_;
    }
    tov::test::send_all(fd, answer);
  }

  // The request the program received last.
  tov::ipc::Envelope last_request() {
    std::lock_guard lock(mutex_);
    // Without any request this gives a default Envelope, which equals the expected value of a case
    // that sets no field. The tests therefore also compare requests() with the number of cases.
    if (lines_.empty())
      return {};
    auto read = tov::ipc::read_request_line(lines_.back());
    EXPECT_TRUE(read) << lines_.back();
    return read ? read->envelope : tov::ipc::Envelope{};
  }
  std::size_t requests() {
    std::lock_guard lock(mutex_);
    return lines_.size();
  }
  // Stays in force for every later connection until it is called again, so it has to come before
  // the ask() it is meant for.
  void answer_with(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

  HostProcess host() {
    return HostProcess({k_chrome_origin},
                       {{"TOV_DATA_DIR", (dir_ / "data").string()}, {"HOME", dir_.path().string()}});
  }

  tov::test::TempDir dir_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::string answer_ = "ok\n";
  // Declared last because serve() uses the mutex, the lines and the answer: they are constructed
  // before the server and destroyed after it.
  tov::test::LoopbackServer channel_{[this](int fd) { serve(fd); }};
};

TEST_F(HostDispatch, EachRequestKindReachesTheProgramAsItsRequest) {
  using tov::ipc::Envelope;
  // Builds the expected request from a default Envelope. Whole envelopes are compared, so a field
  // the host sets beyond those filled in here fails the case too.
  auto envelope = [](auto fill) {
    Envelope e;
    fill(e);
    return e;
  };
  struct Case {
    json message;
    Envelope sent;
  };
  // Several messages carry keys of two kinds and so pin which one wins: hideSite over excludeSite,
  // openOptions over open. An unknown options page, even "General" for "general", falls back to
  // "panels", and a blank hideSite beside open ends as an envelope with nothing set.
  const Case cases[] = {
      {{{"hideSite", "  v.example "}, {"excludeSite", "x.example"}},
       envelope([](Envelope& e) { e.panel_hide_site = "v.example"; })},
      {{{"openOptions", true}, {"open", true}}, envelope([](Envelope& e) { e.show = "options:panels"; })},
      {{{"openOptions", true}, {"page", "general"}},
       envelope([](Envelope& e) { e.show = "options:general"; })},
      {{{"openOptions", true}, {"page", "General"}},
       envelope([](Envelope& e) { e.show = "options:panels"; })},
      {{{"hideSite", " "}, {"open", true}}, Envelope{}},
      {{{"excludeSite", " x.example\t"}}, envelope([](Envelope& e) { e.exclude_site = "x.example"; })},
      {{{"links", {"javascript:x()", "https://a.example/1", "FTPES://b.example/2"}},
        {"referrer", ""},
        {"cookies", "k=v"},
        {"userAgent", ""},
        {"private", true}},
       envelope([](Envelope& e) {
         // The javascript: entry is dropped; the others keep their order and their spelling,
         // upper-case scheme included.
         e.links = {"https://a.example/1", "FTPES://b.example/2"};
         e.cookies = "k=v";
         e.user_agent = "";
         e.private_ = true;
       })},
      {{{"video", true},
        {"url", "https://v.example/watch"},
        {"src", "https://cdn.example/v.mp4"},
        {"referrer", "https://elsewhere.example/"},
        {"title", " A title "}},
       envelope([](Envelope& e) {
         // An https src is the address to fetch, and the page it plays on becomes the referer in
         // place of the message's own referrer.
         e.video_page = "https://cdn.example/v.mp4";
         e.referer = "https://v.example/watch";
         // The title keeps its outer spaces, whereas the title of spaces alone in the next case is
         // not passed on.
         e.video_title = " A title ";
       })},
      {{{"video", true},
        {"url", "https://v.example/watch"},
        {"src", "blob:https://v.example/1"},
        {"referrer", "https://r.example/"},
        {"title", "   "}},
       envelope([](Envelope& e) {
         // A blob: address means something only inside the browser that made it, so the page's
         // address is sent instead, this time with the message's own referrer.
         e.video_page = "https://v.example/watch";
         e.referer = "https://r.example/";
       })},
      {{{"url", "https://d.example/a.iso"},
        {"filename", "/home/u/Downloads/a.iso"},
        {"finalUrl", "https://D.example/a.iso"},
        {"size", 5},
        {"userAgent", k_agent},
        {"cookieJar", {{{"name", "s"}, {"value", "1"}, {"hostOnly", true}, {"expirationDate", 17}}}},
        {"post", ""},
        {"postType", "text/plain"},
        {"proxy", " socks5://127.0.0.1:+1080"}},
       envelope([](Envelope& e) {
         e.url = "https://d.example/a.iso";
         // Only the last part of the browser's path is sent, not the folder.
         e.name = "a.iso";
         e.final_url = "https://D.example/a.iso";
         e.size = 5;
         e.user_agent = k_agent;
         // What the browser's cookie leaves out arrives as empty strings and false; the expiry 17
         // becomes the double 17.0.
         e.cookie_jar = {{"s", "1", "", true, "", false, 17.0}};
         e.post = "";
         e.post_type = "text/plain";
         // The proxy is read and written anew: the leading space goes, and the port "+1080" comes
         // out as 1080.
         e.proxy = "socks5://127.0.0.1:1080";
       })},
  };
  // One host serves all the cases in turn, so a field carried over from an earlier message would
  // show in a later one.
  auto nmhost = host();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    EXPECT_EQ(nmhost.ask(c.message), json({{"ok", true}}));
    EXPECT_EQ(last_request(), c.sent);
  }
  EXPECT_EQ(requests(), std::size(cases));
  EXPECT_EQ(nmhost.finish(), 0) << nmhost.err();
}

// A cookie's expiry reaches the program in the shortest form that reads back
// the same: a whole number without a fraction, as the browser gave it.
TEST_F(HostDispatch, ACookiesExpiryTravelsInItsShortestForm) {
  struct Case {
    json expiry;
    // The closing brace is part of the searched text and marks the end of the number:
    // "1700000000}" is not found in "1700000000.0}".
    std::string written;
  };
  const Case cases[] = {
      {1700000000, R"("expires":1700000000})"},
      {1700000000.0, R"("expires":1700000000})"},
      {1700000000.25, R"("expires":1700000000.25})"},
      {1e21, R"("expires":1e+21})"},
      {nullptr, R"("expires":null})"},
  };
  auto nmhost = host();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expiry.dump());
    const json message = {{"url", "https://d.example/a.iso"},
                          {"cookieJar", {{{"name", "s"}, {"value", "1"}, {"expirationDate", c.expiry}}}}};
    EXPECT_EQ(nmhost.ask(message), json({{"ok", true}}));
    // The raw line is needed here, since the parsed envelope no longer shows how the number was
    // written.
    std::string line;
    {
      std::lock_guard lock(mutex_);
      ASSERT_FALSE(lines_.empty());
      line = lines_.back();
    }
    EXPECT_NE(line.find(c.written), std::string::npos) << line;
    const auto read = tov::ipc::read_request_line(line);
    ASSERT_TRUE(read) << line;
    ASSERT_EQ(read->envelope.cookie_jar.size(), 1u);
    // A null expiry must read back as no value at all. It needs its own branch because
    // get<double>() throws on null.
    if (c.expiry.is_null())
      EXPECT_FALSE(read->envelope.cookie_jar[0].expires);
    else
      EXPECT_EQ(read->envelope.cookie_jar[0].expires, c.expiry.get<double>());
  }
  EXPECT_EQ(nmhost.finish(), 0) << nmhost.err();
}

TEST_F(HostDispatch, TheProgramsAnswerIsPassedOnAndNothingIsStarted) {
  struct Case {
    std::string answer;
    json reply;
  };
  // Spaces around "ok" do not matter, and an answer without a newline still counts. Plain refusals
  // are passed on word for word, newline included, while a JSON answer is taken apart into error
  // and why. The "too-large" prefix becomes the reason; the other plain refusals get "refused".
  const Case cases[] = {
      {" ok \n", {{"ok", true}}},
      // Taken, and carried out when the program gets to it.
      {"pending\n", {{"ok", true}}},
      {R"({"error":"a file name may not begin with \".\"","code":"refused"})"
       "\n",
       {{"ok", false}, {"error", "a file name may not begin with \".\""}, {"why", "refused"}}},
      {"denied\n", {{"ok", false}, {"error", "denied\n"}, {"why", "refused"}}},
      {"gone", {{"ok", false}, {"error", "gone"}, {"why", "refused"}}},
      {"too-large: 9 MB\n", {{"ok", false}, {"error", "too-large: 9 MB\n"}, {"why", "too-large"}}},
      {"", {{"ok", false}, {"error", "no answer"}, {"why", "refused"}}},
  };
  auto nmhost = host();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    answer_with(c.answer);
    EXPECT_EQ(nmhost.ask({{"open", true}}), c.reply);
  }
  EXPECT_EQ(requests(), std::size(cases)) << "one hand-over each: a program that answers is never started";
  EXPECT_EQ(nmhost.finish(), 0) << nmhost.err();
}

} // namespace
