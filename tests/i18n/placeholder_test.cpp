/*
 * Checks how values are put into text templates without letting their writing direction disturb
 * the surrounding text. format_named fills the braces and decides whether values need isolating,
 * isolate_bidi wraps a text and balances the direction controls inside it, and is_whole_isolate
 * and strip_isolate recognise and remove such a wrapper. The expected strings spell out each
 * invisible control, since a wrong one would not show on screen.
 */
#include "i18n/placeholder.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tov::i18n {
namespace {

// Macros rather than constants, so that the compiler can join them with neighbouring string
// literals.
#define LRI "\u2066"
#define RLI "\u2067"
#define FSI "\u2068"
#define PDI "\u2069"
#define RLE "\u202B"
#define PDF "\u202C"
#define RLO "\u202E"
#define RLM "\u200F"
#define ARABIC "\u0645\u0644\u0641"
#define HEBREW "\u05E7\u05D5\u05D1\u05E5"
#define FFFD "\uFFFD"

// One template with its arguments; the label names the row when a check fails.
struct FormatCase {
  const char* label;
  std::string template_text;
  std::vector<NamedArg> args;
  std::string expected;
};

// Isolation is decided for the whole result: one right-to-left or control-bearing value makes
// "/tmp" isolated too, while plain Latin values in English text stay bare. Values are repaired
// before they are inserted. Otherwise the value byte E2 followed by the template's 81 A9 would
// join into U+2069, a closing control.
TEST(FormatNamed, FillsAndIsolatesAsTheTextNeeds) {
  const FormatCase cases[] = {
      {"no braces", "plain text", {{"n", "1"}}, "plain text"},
      {"one value", "Hello {name}!", {{"name", "World"}}, "Hello World!"},
      {"unknown name stays", "{missing} and {n}", {{"n", "1"}}, "{missing} and 1"},
      {"open brace without close", "a {n} b {c", {{"n", "1"}, {"c", "x"}}, "a 1 b {c"},
      {"lone open brace at the end", "tail {", {{"", "x"}}, "tail {"},
      {"first of two equal names", "{n}", {{"n", "first"}, {"n", "second"}}, "first"},
      {"doubled braces are no escape", "{{n}}", {{"n", "1"}}, "{{n}}"},
      {"empty name", "a{}b", {{"", "x"}}, "axb"},
      {"name holding a brace", "{a{b}", {{"a{b", "X"}}, "X"},
      {"same value twice", "{n}/{n}", {{"n", "7"}}, "7/7"},
      {"latin value in english", "Saving {name}", {{"name", "file.txt"}}, "Saving file.txt"},
      {"latin value in arabic", ARABIC " {name}", {{"name", "file.txt"}}, ARABIC " " FSI "file.txt" PDI},
      {"latin value in hebrew", "{name} " HEBREW, {{"name", "a"}}, FSI "a" PDI " " HEBREW},
      {"rtl value isolates every value",
       "Saving {name} to {folder}",
       {{"name", HEBREW}, {"folder", "/tmp"}},
       "Saving " FSI HEBREW PDI " to " FSI "/tmp" PDI},
      {"lone override forces isolation and is closed",
       "Name: {v}",
       {{"v", "abc" RLO}},
       "Name: " FSI "abc" RLO PDF PDI},
      {"lone pop directional formatting dropped", "v={v}", {{"v", "a" PDF "b"}}, "v=" FSI "ab" PDI},
      {"lone pop directional isolate dropped", "v={v}", {{"v", "a" PDI "b"}}, "v=" FSI "ab" PDI},
      {"wrapped count loses its isolate in ltr text", "{n} files", {{"n", LRI "12" PDI}}, "12 files"},
      {"wrapped count keeps its initiator in rtl text",
       "{n} " ARABIC,
       {{"n", LRI "12" PDI}},
       LRI "12" PDI " " ARABIC},
      {"empty value adds no isolate pair", ARABIC " {a}.", {{"a", ""}}, ARABIC " ."},
      {"ill-formed value bytes become U+FFFD", "v={v}", {{"v", "a\xE2\x81"}}, "v=a" FFFD},
      {"ill-formed bytes cannot form a control with the text",
       "{v}\x81\xA9",
       {{"v", "\xE2"}},
       FFFD "\x81\xA9"},
  };
  for (const FormatCase& c : cases)
    EXPECT_EQ(format_named(c.template_text, c.args), c.expected) << c.label;
}

// Compiles just if a braced list is accepted where the table test passes a vector.
TEST(FormatNamed, AcceptsABracedListOfArguments) {
  EXPECT_EQ(format_named("{a} of {b}", {{"a", "1"}, {"b", "2"}}), "1 of 2");
}

struct IsolateCase {
  const char* label;
  // The code point that opens the wrapper, 0x2066 or 0x2068 in these rows; U+2069 closes both.
  char32_t initiator;
  std::string text;
  std::string expected;
};

// Open controls are closed innermost first, and a closer without a matching opener is dropped. In
// RLE RLI "x" PDF the PDF cannot reach past the open isolate, so it goes; then PDI closes the RLI,
// PDF the RLE and a last PDI the wrapper.
TEST(IsolateBidi, BalancesTheControlsInside) {
  const IsolateCase cases[] = {
      {"empty text", 0x2066, "", LRI PDI},
      {"plain text", 0x2068, "abc", FSI "abc" PDI},
      {"open embedding closed", 0x2068, RLE "x", FSI RLE "x" PDF PDI},
      {"open isolate closed", 0x2068, RLI "x", FSI RLI "x" PDI PDI},
      {"balanced controls kept", 0x2068, RLE "x" PDF RLI "y" PDI, FSI RLE "x" PDF RLI "y" PDI PDI},
      {"stray pop directional formatting dropped", 0x2068, "x" PDF, FSI "x" PDI},
      {"stray pop directional isolate dropped", 0x2068, "x" PDI, FSI "x" PDI},
      {"isolate close ends the embeddings inside it", 0x2068, RLI RLE "x" PDI, FSI RLI RLE "x" PDF PDI PDI},
      {"embedding close cannot cross an isolate", 0x2068, RLE RLI "x" PDF, FSI RLE RLI "x" PDI PDF PDI},
      {"marks are ordinary characters", 0x2068, RLM "x", FSI RLM "x" PDI},
      {"ill-formed bytes replaced", 0x2068,
       "a\xFF"
       "b",
       FSI "a" FFFD "b" PDI},
  };
  for (const IsolateCase& c : cases)
    EXPECT_EQ(isolate_bidi(c.initiator, c.text), c.expected) << c.label;
}

// The first initiator must be closed by the very last character. LRI "a" PDI "b" fails because
// text follows the close. LRI RLE "a" PDI passes, because closing the isolate also ends the
// embedding inside it.
TEST(WholeIsolate, RecognisesExactlyOneIsolate) {
  const struct {
    std::string text;
    bool whole;
    std::string stripped;
  } cases[] = {
      {LRI "a" PDI, true, "a"},
      {LRI RLI "a" PDI PDI, true, RLI "a" PDI},
      {LRI RLE "a" PDI, true, RLE "a"},
      {LRI PDI, true, ""},
      {LRI "a" PDI "b", false, LRI "a" PDI "b"},
      {"b" LRI "a" PDI, false, "b" LRI "a" PDI},
      {LRI "a", false, LRI "a"},
      {LRI PDI PDI, false, LRI PDI PDI},
      {RLE "a" PDF, false, RLE "a" PDF},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_whole_isolate(c.text), c.whole) << c.text;
    // Text that is not one whole isolate comes back unchanged.
    EXPECT_EQ(strip_isolate(c.text), c.stripped) << c.text;
  }
}

} // namespace
} // namespace tov::i18n
