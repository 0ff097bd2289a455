// The host program's entry: who it serves, and the frames it reads and
// writes, spoken to the real tolvane-nmhost over pipes.
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host_process.hpp"

namespace {

using tov::nmhost::test::frame;
using tov::nmhost::test::HostProcess;
using tov::nmhost::test::k_chrome_origin;
using json = nlohmann::ordered_json;

// No endpoint file is written here, so the host finds no running program. The data folder is not
// created either: a test that puts a file there makes it first.
class HostEntry : public testing::Test {
protected:
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"TOV_DATA_DIR", (dir_ / "data").string()}, {"HOME", dir_.path().string()}};
  }
  tov::test::TempDir dir_;
};

TEST_F(HostEntry, OnlyTheExtensionIsServed) {
  const std::string second = "chrome-extension://njdbgfohfnmdcnlfapgigobcjmhgacje/";
  struct Case {
    std::vector<std::string> args;
    // An empty text means refused with only the start of the message checked; any other text must
    // match the whole of standard error.
    const char* refusal; // nullptr: served
  };
  // The origin must match to the letter: without its final slash or in capitals it is refused.
  // Firefox passes two arguments, its manifest's path and the extension's id, and the id decides.
  // "--safari" counts only as the first argument. The refused arguments are printed quoted and
  // escaped, so a newline in one cannot break the message's line.
  const Case cases[] = {
      {{k_chrome_origin}, nullptr},
      {{second, "--parent-window=0"}, nullptr},
      {{"/home/u/.mozilla/native-messaging-hosts/com.tolvane.host.json", "browser-extension@tolvane.org"},
       nullptr},
      {{}, "tolvane-nmhost: refusing caller []: not the Tolvane extension\n"},
      {{"chrome-extension://kfmgdbgljhlbkicghhmgpdkajkeocgpa"},
       "tolvane-nmhost: refusing caller [\"chrome-extension://kfmgdbgljhlbkicghhmgpdkajkeocgpa\"]: not the "
       "Tolvane extension\n"},
      {{"chrome-extension://KFMGDBGLJHLBKICGHHMGPDKAJKEOCGPA/"}, ""},
      {{"chrome-extension://EDGE-ADDONS-ID-NOT-YET-ASSIGNED/"}, ""},
      {{"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, ""},
      {{"manifest.json", "other@example.org"}, ""},
      {{"--all-users", "--register"},
       "tolvane-nmhost: refusing caller [\"--all-users\", \"--register\"]: not "
       "the Tolvane extension\n"},
      // Safari names no caller: its mode is served whatever follows.
      {{"--safari"}, nullptr},
      {{"--safari", "anything", "--all-users"}, nullptr},
      {{"anything", "--safari"}, ""},
      {{"a\"b\\c\n"}, "tolvane-nmhost: refusing caller [\"a\\\"b\\\\c\\n\"]: not the Tolvane extension\n"},
      {{"--package-manifests"}, "tolvane-nmhost: --package-manifests: the .deb and .rpm are Linux's\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    HostProcess host(c.args, env());
    if (!c.refusal) {
      auto reply = host.ask({{"hello", true}});
      EXPECT_EQ(reply["ok"], true) << host.err();
      EXPECT_EQ(reply["version"], "0.5.2");
      EXPECT_EQ(host.finish(), 0);
      continue;
    }
    // A host that exits closes its output, so this returns at once instead of waiting out the
    // default 30 seconds.
    EXPECT_FALSE(host.read_reply()) << "a refused caller gets no frame";
    // Waiting for the exit comes before reading err(), so that the message is complete.
    EXPECT_EQ(host.finish(), 1);
    if (*c.refusal)
      EXPECT_EQ(host.err(), c.refusal);
    else
      EXPECT_TRUE(host.err().starts_with("tolvane-nmhost: refusing caller [")) << host.err();
  }
}

// Safari's host would start the application bundle it sits in; there is
// none on Linux, so with no program running nothing is started.
TEST_F(HostEntry, SafariModeStartsNoProgram) {
  HostProcess host({"--safari"}, env());
  auto reply = host.ask({{"open", true}});
  EXPECT_EQ(reply["ok"], false) << host.err();
  EXPECT_EQ(reply["why"], "not-running");
  // The host names its own file with symbolic links resolved, so the expected path is made
  // canonical as well.
  EXPECT_EQ(reply["error"], std::filesystem::canonical(tov::nmhost::test::k_host).string() + " is in no app");
  // The failed start is reported in the reply only: the host goes on serving, ends with 0 and
  // leaves standard error empty.
  EXPECT_EQ(host.ask({{"hello", true}})["ok"], true);
  EXPECT_EQ(host.finish(), 0);
  EXPECT_EQ(host.err(), "");
}

TEST_F(HostEntry, HelloIsAnsweredWithTheRulesOfTheList) {
  std::filesystem::create_directories(dir_ / "data");
  // Only some of the settings reach the extension. The items and the unknown "other" key are there
  // to be passed over, and the browsers list turns capture off for Firefox alone.
  std::ofstream(dir_ / "data/downloads.json") << R"({"items":[{"any":[1,{"x":null}]}],"settings":{
      "auto_types":"iso zip","excluded_sites":"a.example","excluded_addresses":["*/x/*"],
      "capture_opened":false,"capture_min_kb":7,"browsers":[["Mozilla Firefox",false]],"other":{"k":[]}}})";
  HostProcess host({k_chrome_origin}, env());
  EXPECT_EQ(host.read_reply(std::chrono::milliseconds(0)), std::nullopt);
  host.send({{"hello", true}, {"userAgent", "Mozilla/5.0 Chrome/120.0"}, {"v", "2.1"}});
  // Compared as text, which pins the order of the keys too, and shows that captureOff is absent
  // while capture is on.
  EXPECT_EQ(host.read_reply(),
            R"({"ok":true,"version":"0.5.2","types":"iso zip","capture":true,"excludedSites":"a.example",)"
            R"("excludedAddresses":["*/x/*"],"opened":false,"minKb":7})");
  auto firefox = host.ask({{"rules", true}, {"userAgent", "Mozilla/5.0 Firefox/128.0"}});
  EXPECT_EQ(firefox["capture"], false);
  EXPECT_EQ(firefox["captureOff"], "browser");
  EXPECT_EQ(host.finish(), 0);
  // Both the hello and the rules message leave a line: browser name, tab, version. Firefox sent no
  // version, so nothing follows its tab.
  EXPECT_EQ(tov::test::read_file(dir_ / "data/extension-seen"), "Google Chrome\t2.1\nMozilla Firefox\t\n");
}

// The version is the extension's text: a line break or tab in it must not
// make lines or fields of the marker's own.
TEST_F(HostEntry, TheMarkerHoldsNoControlCharacterOfTheVersion) {
  // Each control character turns into one space and outer spaces are cut, so "\r\n" leaves
  // nothing. U+0085 takes two bytes in UTF-8 yet gives a single space: the replacement goes by
  // character, not by byte.
  const struct {
    const char* v;
    const char* line;
  } cases[] = {
      {"2.1\nOpera\t9", "Google Chrome\t2.1 Opera 9\n"},
      {"\r\n", "Google Chrome\t\n"},
      {"3\u0085\u007f4", "Google Chrome\t3  4\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    // Clears the previous case's line. On the first pass there is no file, which remove() reports
    // by returning false, not by throwing.
    std::filesystem::remove(dir_ / "data/extension-seen");
    HostProcess host({k_chrome_origin}, env());
    host.ask({{"hello", true}, {"userAgent", "Chrome/120"}, {"v", c.v}});
    EXPECT_EQ(host.finish(), 0);
    EXPECT_EQ(tov::test::read_file(dir_ / "data/extension-seen"), c.line);
  }
}

TEST_F(HostEntry, TheMarkerKeepsOneLinePerBrowserInTheOrderOfChange) {
  namespace fs = std::filesystem;
  fs::path marker = dir_ / "data/extension-seen";
  fs::create_directories(dir_ / "data");
  std::ofstream(marker) << "Opera\t1\nGoogle Chrome\t1\n";
  HostProcess host({k_chrome_origin}, env());
  // A file replaced by a new one gets another inode number, so this shows a rewrite even when the
  // text stays the same.
  auto ino_of = [&] {
    struct stat info {};
    ::stat(marker.c_str(), &info);
    return info.st_ino;
  };
  auto before = ino_of();
  host.ask({{"hello", true}, {"userAgent", "Chrome/120"}, {"v", "1"}});
  EXPECT_EQ(ino_of(), before) << "an unchanged pair is not written again";
  host.ask({{"hello", true}});
  EXPECT_EQ(ino_of(), before) << "a browser without a name is not noted";
  // The user agent names both Chrome and OPR, and OPR decides. Opera stood first in the file; its
  // changed line moves to the end.
  host.ask({{"hello", true}, {"userAgent", "Chrome/120 OPR/99"}, {"v", "2"}});
  EXPECT_EQ(tov::test::read_file(marker), "Google Chrome\t1\nOpera\t2\n");
  // The byte 0xff is never valid UTF-8. The old text is given up as a whole, and the next note
  // starts the file afresh.
  std::ofstream(marker, std::ios::trunc) << "Opera\t\xff\n";
  host.ask({{"hello", true}, {"brands", {"Brave"}}});
  EXPECT_EQ(tov::test::read_file(marker), "Brave Browser\t\n");
  EXPECT_EQ(host.finish(), 0);
}

TEST_F(HostEntry, FramesAtTheLimitsAndBrokenFrames) {
  HostProcess host({k_chrome_origin}, env());
  // Exactly 1 MiB is read and handled.
  std::string full = R"({"hello":true)";
  // The 13 bytes so far, 1,048,562 spaces and the closing brace make 1,048,576. The padding is
  // white space inside the object, so the JSON stays valid.
  full += std::string(1'048'576 - full.size() - 1, ' ') + "}";
  ASSERT_TRUE(host.send_raw(frame(full)));
  EXPECT_EQ(host.reply()["ok"], true);
  // One byte more is dropped unread, and the next frame is still served.
  std::string over(1'048'577, 'x');
  // The host still has to take the body off the pipe: if it did not, the next four x's would be
  // read as a length and the following hello would be lost.
  ASSERT_TRUE(host.send_raw(frame(over)));
  EXPECT_EQ(host.read_reply(), R"({"ok":false,"error":"a message of 1048577 bytes","why":"too-large"})");
  EXPECT_EQ(host.ask({{"hello", true}})["ok"], true);

  struct Case {
    std::string body;
    std::string error_start;
  };
  // Each of these is a whole frame with a correct length, so only its content is refused and the
  // stream stays in step. Besides broken JSON, the list has a repeated key, a null value, and a
  // negative and a fractional size.
  const Case unreadable[] = {
      {"", ""},
      {"   ", ""},
      {R"({"hello":true} x)", ""},
      {R"({"url":"a","url":"b"})", ""},
      {R"({"hello":null})", ""},
      {R"({"size":-1})", ""},
      {R"({"size":1.5})", ""},
      {"[1,2", ""},
  };
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.body);
    ASSERT_TRUE(host.send_raw(frame(c.body)));
    auto reply = host.reply();
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["why"], "refused");
    EXPECT_FALSE(reply["error"].get<std::string>().empty());
  }
  EXPECT_EQ(host.ask({{"hello", true}})["ok"], true);
  // Input ending inside a length is the browser going away: success.
  host.send_raw(std::string("\x02\x00", 2));
  EXPECT_EQ(host.finish(), 0) << host.err();
}

TEST_F(HostEntry, ATruncatedBodyEndsTheHostWithAFailure) {
  HostProcess host({k_chrome_origin}, env());
  // Ten bytes are announced and three follow. Unlike an end inside the length, an end inside a
  // body is a failure: exit code 1, a message on standard error and no reply.
  std::uint32_t length = 10;
  host.send_raw(std::string(reinterpret_cast<const char*>(&length), 4) + "{\"h");
  EXPECT_EQ(host.finish(), 1);
  EXPECT_TRUE(host.err().starts_with("tolvane-nmhost: ")) << host.err();
  EXPECT_FALSE(host.read_reply(std::chrono::milliseconds(100)));
}

} // namespace
