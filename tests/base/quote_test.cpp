// Texts quoted for a POSIX shell read back as the same one word.

#include "base/quote.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/program.hpp"

namespace tov {
namespace {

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
    test::ProgramRun echoed = test::run_program({"/bin/sh", "-c", "printf %s " + quoted});
    EXPECT_EQ(echoed.code, 0) << echoed.err;
    EXPECT_EQ(echoed.out, c.text);
  }
}

} // namespace
} // namespace tov
