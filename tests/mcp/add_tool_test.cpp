// add_download: which addresses it takes, what it sends, what it answers.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fake_channel.hpp"
#include "mcp/add_tool.hpp"

namespace {

using namespace tov::mcp;
using tov::mcp::test::FakeChannel;

// Calls add_download with a fake channel that records envelopes and returns a scripted answer, so
// the tests can check both the sentence returned and what was sent. The address is trimmed first,
// then judged. A bad address, folder or name ends the call before the channel is used, while a
// channel failure comes back as the outcome's error. This constant is the fixed tail of the
// address refusal; the quoted address goes in front of it.
constexpr std::string_view k_refusal =
    " isn't an address Tolvane downloads: it takes http, https, ftp and ftps addresses and magnet links.";

TEST(AddDownload, TakesTheAddressesTheProgramDownloads) {
  // Schemes match in any letter case, but the address is sent in the case it was given; only the
  // surrounding white space goes. A bare "MaGnEt:" is enough for a magnet link, while "ftps:a" is
  // refused although its scheme is a known one.
  struct Case {
    const char* given;
    const char* sent; // nullptr: refused, nothing sent
  };
  const Case cases[] = {
      {"  https://example.org/a.iso\n", "https://example.org/a.iso"},
      {"HTTPS://Example.org/A.iso", "HTTPS://Example.org/A.iso"},
      {"ftp://example.org/pub/a", "ftp://example.org/pub/a"},
      {"ftps://example.org/pub/a", "ftps://example.org/pub/a"},
      {"MAGNET:?xt=urn:btih:abc", "MAGNET:?xt=urn:btih:abc"},
      {"MaGnEt:", "MaGnEt:"},
      {"ftps:a", nullptr},
      {"file:///etc/passwd", nullptr},
      {"example.org/a.iso", nullptr},
      {"ws://example.org/", nullptr},
      {"mailto:a@example.org", nullptr},
      {" \t ", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    // A new channel for each row, so the count of sent envelopes starts at zero.
    FakeChannel channel;
    auto outcome = add_download(channel.call(), AddArgs{.url = c.given});
    if (!c.sent) {
      EXPECT_TRUE(channel.sent().empty());
      ASSERT_FALSE(outcome);
      EXPECT_TRUE(outcome.error().ends_with(k_refusal)) << outcome.error();
      continue;
    }
    ASSERT_TRUE(outcome) << outcome.error();
    ASSERT_EQ(channel.sent().size(), 1u);
    EXPECT_EQ(channel.sent()[0].url, c.sent);
  }
}

TEST(AddDownload, TheRefusalQuotesTheTrimmedAddress) {
  FakeChannel channel;
  auto blank = add_download(channel.call(), AddArgs{.url = "   "});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "\"\"" + std::string(k_refusal));
  auto quote = add_download(channel.call(), AddArgs{.url = " say \"hi\"\n"});
  ASSERT_FALSE(quote);
  EXPECT_EQ(quote.error(), "\"say \\\"hi\\\"\"" + std::string(k_refusal));
  // Marks that would join the quote before them, and characters no one can
  // see, are written as escapes; letters of any script stay.
  auto hidden = add_download(channel.call(), AddArgs{.url = "n\u0303o\u200bpe caf\u00e9 it's"});
  // U+0303 would combine with the n before it and U+200B has no width, so both appear as
  // hexadecimal escapes. The precomposed é and the apostrophe are left alone.
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error(), "\"n\\u{303}o\\u{200b}pe caf\u00e9 it's\"" + std::string(k_refusal));
  EXPECT_TRUE(channel.sent().empty());
}

// The address is trimmed but the folder keeps its trailing space. A file name of blanks counts as
// none given, so the first envelope expected below sets no name.
TEST(AddDownload, SendsASilentAddWithTheNamesAsGiven) {
  FakeChannel channel;
  auto later = add_download(
      channel.call(),
      AddArgs{.url = " http://example.org/a ", .folder = "/srv/x ", .file_name = "   ", .later = true});
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, "Added http://example.org/a to the main queue (not started). list_downloads shows it.");
  auto now = add_download(channel.call(), AddArgs{.url = "http://example.org/b", .file_name = ".bashrc"});
  ASSERT_TRUE(now);
  EXPECT_EQ(*now, "Added http://example.org/b and started it. list_downloads shows its progress.");

  auto sent = channel.sent();
  ASSERT_EQ(sent.size(), 2u);
  // Whole envelopes are compared, so a field not set here must still hold its default in what was
  // sent. A tool that begins to fill another field fails this test.
  tov::ipc::Envelope first;
  first.url = "http://example.org/a";
  first.dir = "/srv/x "; // as given: the running program judges where it leads
  first.later = true;
  first.silent = true;
  first.automation = true; // the program's automation API decides
  EXPECT_EQ(sent[0], first);
  tov::ipc::Envelope second;
  second.url = "http://example.org/b";
  second.name = ".bashrc"; // refused by the running program's add checks, not here
  second.silent = true;
  second.automation = true;
  EXPECT_EQ(sent[1], second);
}

// What no door lets through is refused here already, nothing sent, with the
// sentence the running program would give.
TEST(AddDownload, AFolderOrNameNoDoorTakesIsRefusedBeforeItIsSent) {
  struct Case {
    AddArgs args;
    const char* why;
  };
  // The explicit length 6 keeps the NUL inside the folder string; built from the literal alone it
  // would end at "/x/d". The long address has 19 bytes before its 9000 letters, so 9019 in all,
  // over the limit of 8192. "~" is not expanded, so "~/Downloads" counts as a relative path.
  const Case cases[] = {
      {{.url = "http://example.org/a", .folder = std::string("/x/d\0y", 6)},
       "the folder holds a control character (a NUL, a line break or another)"},
      {{.url = "http://example.org/a", .folder = "mcp_rel"},
       "the folder must be a full path, one that begins with \"/\""},
      {{.url = "http://example.org/a", .folder = "~/Downloads"},
       "the folder must be a full path, one that begins with \"/\""},
      {{.url = "http://example.org/a", .file_name = "a\nb.txt"},
       "the file name holds a control character (a NUL, a line break or another)"},
      {{.url = "http://example.org/" + std::string(9000, 'a')}, "the address is longer than 8192 bytes"},
  };
  for (const auto& c : cases) {
    FakeChannel channel;
    auto outcome = add_download(channel.call(), c.args);
    ASSERT_FALSE(outcome) << c.why;
    EXPECT_EQ(outcome.error(), fmt::format("Tolvane won't add this download: {}.", c.why));
    EXPECT_TRUE(channel.sent().empty()) << c.why;
  }
}

// The address passes the checks here, so the error comes from the channel: the fixed sentence
// first, then the channel's own error text in brackets.
TEST(AddDownload, AValidAddressWithoutTheProgramGetsTheRunnersSentence) {
  FakeChannel channel(std::unexpected(tov::mcp::test::not_running("no data dir")));
  auto outcome = add_download(channel.call(), AddArgs{.url = "http://example.org/a"});
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), std::string(phrase::not_running) + " (not running: no data dir)");
}

} // namespace
