// Texts quoted for a POSIX shell read back as the same one word; texts
// quoted for error messages show every character a reader could miss.

#include "base/quote.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/program.hpp"

namespace tov {
namespace {

// Double quotes are the usual form. A dollar, back quote, double quote, backslash, exclamation
// mark or tab switches to single quotes, inside which a POSIX shell takes every character
// literally. A single quote cannot stand there, so it is written as '\'': close, escaped quote,
// reopen.
TEST(ShellQuoted, ReadsBackAsTheSameWord) {
  struct Case {
    const char* name;
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain", "/tmp/dl/a.bin.tov.json", "\"/tmp/dl/a.bin.tov.json\""},
      {"spaces", "/tmp/my downloads/a b.tov.json", "\"/tmp/my downloads/a b.tov.json\""},
      {"a single quote in double quotes", "/tmp/it's/a", "\"/tmp/it's/a\""},
      {"a dollar", "/tmp/$HOME/a", "'/tmp/$HOME/a'"},
      {"a back quote", "/tmp/`id`/a", "'/tmp/`id`/a'"},
      {"a double quote", "/tmp/say \"hi\"/a", "'/tmp/say \"hi\"/a'"},
      {"a backslash", "/tmp/a\\b", "'/tmp/a\\b'"},
      {"an exclamation mark", "/tmp/wow!/a", "'/tmp/wow!/a'"},
      {"both quotes", "/tmp/it's \"$x\"", "'/tmp/it'\\''s \"$x\"'"},
      {"a tab", "/tmp/a\tb", "'/tmp/a\tb'"},
      {"empty", "", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string quoted = shell_quoted(c.text);
    EXPECT_EQ(quoted, c.quoted);
    // printf %s adds no line break, so the output must equal the text exactly. If a path fell
    // apart into several words, printf would repeat its format and join them without the spaces,
    // and the comparison would fail.
    test::ProgramRun echoed = test::run_program({"/bin/sh", "-c", "printf %s " + quoted});
    EXPECT_EQ(echoed.code, 0) << echoed.err;
    EXPECT_EQ(echoed.out, c.text);
  }
}

TEST(DebugQuoted, EscapesWhatAReaderCannotSee) {
  struct Case {
    const char* name;
    std::string text;
    std::string quoted;
  };
  // The text with a NUL gives its length of 9, or it would end before the NUL. The space stays
  // while other separators such as U+00A0 are escaped, and a stray byte passes through unchanged.
  // Its literal is split after \xff because a following "b" would count as another hex digit.
  const Case cases[] = {
      {"plain", "Queued", "\"Queued\""},
      {"quotes and backslashes", "say \"a\\b\" it's", "\"say \\\"a\\\\b\\\" it's\""},
      {"the four short escapes", std::string("a\nb\rc\td\0e", 9), "\"a\\nb\\rc\\td\\0e\""},
      {"other controls", "\x1b[0m\x7f\u0085", "\"\\u{1b}[0m\\u{7f}\\u{85}\""},
      {"a combining mark", "e\u0301", "\"e\\u{301}\""},
      {"format characters", "a\u200bb\u200ec\ufeff", "\"a\\u{200b}b\\u{200e}c\\u{feff}\""},
      {"separators but the space", "a b\u00a0c\u2028d\u3000", "\"a b\\u{a0}c\\u{2028}d\\u{3000}\""},
      {"private use and unassigned", "\ue000\U000e0080", "\"\\u{e000}\\u{e0080}\""},
      {"letters and symbols of any script", "caf\u00e9 \u65e5\u672c \u05e9\u05dc\u05d5\u05dd \U0001f600",
       "\"caf\u00e9 \u65e5\u672c \u05e9\u05dc\u05d5\u05dd \U0001f600\""},
      {"a byte that is not UTF-8",
       "a\xff"
       "b",
       "\"a\xff"
       "b\""},
      {"empty", "", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(debug_quoted(c.text), c.quoted);
  }
}

} // namespace
} // namespace tov
