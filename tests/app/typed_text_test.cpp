// Texts the user types or drops, taken apart by their rules.

#include "app/model/typed_text.hpp"

#include <gtest/gtest.h>

namespace tov::model {
namespace {

using Lines = std::vector<std::string>;

TEST(TextLines, TrimsAndSkipsEmptyLines) {
  struct Case {
    std::string_view text;
    Lines lines;
  };
  // The CR of a CRLF goes with the trimming: " a \r\n\r\n\tb\r\n" gives "a" and "b", and the blank
  // line between them gives no entry.
  for (const auto& c : std::vector<Case>{
           {"", {}},
           {"a\nb", {"a", "b"}},
           {" a \r\n\r\n\tb\r\n", {"a", "b"}},
           {"one\rtwo", {"one\rtwo"}}, // a lone CR is no line end
           {"\n  \n", {}},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_lines(c.text), c.lines);
  }
}

TEST(JoinParagraphLines, PutsSpacesOnlyBetweenScriptsThatUseThem) {
  struct Case {
    std::string_view text;
    std::string_view joined;
  };
  // A line break becomes one space unless both neighbouring characters belong to scripts written
  // without spaces. One such side isn't enough: "下载\nfile" gets its space.
  for (const auto& c : std::vector<Case>{
           {"Hello\nworld", "Hello world"},
           {"  Hello \r\n\n\n world  ", "Hello world"}, // empty lines add nothing
           {"ダウンロード\nしました", "ダウンロードしました"},
           {"下载\n完成", "下载完成"},
           {"ภาษา\nไทย", "ภาษาไทย"},
           {"ＡＢ\nＣ", "ＡＢＣ"},      // full-width forms
           {"下载\nfile", "下载 file"}, // only one side without spaces
           {"file\n下载", "file 下载"},
           {"", ""},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(join_paragraph_lines(c.text), c.joined);
  }
}

// The outer list has one entry per line, and a blank line keeps an empty entry, unlike in
// text_lines. Text is trimmed where it meets a placeholder or the line's end, so "Save {url} now"
// gives "Save", url and "now". An unknown or unclosed brace stays in the text around it.
TEST(PlaceholderRuns, SplitsLinesAtKnownPlaceholders) {
  using K = TextRun::Kind;
  using Runs = std::vector<std::vector<TextRun>>;
  constexpr std::array<std::string_view, 2> names{"url", "size"};
  struct Case {
    std::string_view text;
    Runs runs;
  };
  for (const auto& c : std::vector<Case>{
           {"Save {url} now", {{{K::text, "Save"}, {K::placeholder, "url"}, {K::text, "now"}}}},
           {"{url}", {{{K::placeholder, "url"}}}}, // empty text runs are dropped
           {"a {other} b", {{{K::text, "a {other} b"}}}},
           {"{size}{url}\n x {url",
            {{{K::placeholder, "size"}, {K::placeholder, "url"}}, {{K::text, "x {url"}}}},
           {"{other}{url} end", {{{K::text, "{other}"}, {K::placeholder, "url"}, {K::text, "end"}}}},
           {"one\n\ntwo", {{{K::text, "one"}}, {}, {{K::text, "two"}}}},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(placeholder_runs(c.text, names), c.runs);
  }
}

TEST(NextAddressToken, TakesTokensWithAKnownBeginningAsWritten) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> tokens;
  };
  for (const auto& c : std::vector<Case>{
           {"HTTPS://Example.com/A b ftp://h/f", {"HTTPS://Example.com/A", "ftp://h/f"}},
           {"magnet:?xt=1\nFtPs://h\tHttp://x", {"magnet:?xt=1", "FtPs://h", "Http://x"}},
           {"magnets:?xt=1 httpx://h xhttp://h http:/h", {}}, // one letter more, or a different start
           {"  \u3000 ", {}},
           {"see:https://h", {}}, // the beginning of the token counts
       }) {
    SCOPED_TRACE(c.text);
    std::vector<std::string_view> found;
    std::size_t pos = 0;
    // The call moves pos past what it has read, which is what ends this loop. When no token is
    // left it returns nothing and pos stands at the end of the text, even if the text held no
    // address at all.
    while (auto token = next_address_token(c.text, pos))
      found.push_back(*token);
    // The tokens keep the case they were typed in; just the comparison of their beginnings ignores
    // it.
    EXPECT_EQ(found, c.tokens);
    EXPECT_EQ(pos, c.text.size());
  }
}

TEST(HostList, TrimsLowersAndSkipsEmptyPieces) {
  struct Case {
    std::string_view text;
    Lines hosts;
  };
  // Commas separate the hosts, and a piece of spaces alone is dropped. In "ÄRGER.de" the letters
  // RGER are lowered while Ä stays as it is.
  for (const auto& c : std::vector<Case>{
           {"", {}},
           {" Example.COM , ,localhost,", {"example.com", "localhost"}},
           {"ÄRGER.de", {"Ärger.de"}}, // only ASCII letters are lowered
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(host_list(c.text), c.hosts);
  }
}

} // namespace
} // namespace tov::model
