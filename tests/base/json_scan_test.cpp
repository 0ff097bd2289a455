// The quick tape pass against the general parser: the same tape, token for
// token, for every text it takes, and no text taken that the general parser
// refuses.

#include "base/json_scan.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/json_writer.hpp"

namespace tov::json {
namespace {

void expect_same_tape(const Tape& quick, const Tape& general, const std::string& text) {
  ASSERT_EQ(quick.tokens().size(), general.tokens().size()) << text;
  for (std::size_t i = 0; i < quick.tokens().size(); ++i) {
    const Token& a = quick.tokens()[i];
    const Token& b = general.tokens()[i];
    SCOPED_TRACE(testing::Message() << text << " token " << i);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.boolean, b.boolean);
    EXPECT_EQ(a.line, b.line);
    EXPECT_EQ(a.first_column, b.first_column);
    EXPECT_EQ(a.last_column, b.last_column);
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_EQ(a.ref, b.ref);
    EXPECT_EQ(a.size, b.size);
    if (a.kind == TokenKind::string || a.kind == TokenKind::key) {
      EXPECT_EQ(quick.text(a), general.text(b));
    }
  }
}

std::string deep(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonScan, GivesTheGeneralParsersTapeForEveryWellFormedText) {
  const std::vector<std::string> texts = {
      "{}",
      "[]",
      "  {\r\n  \"a\": 1,\n\t\"b\" :[true,false , null ],\"c\":{}}\n ",
      "{\n  \"version\": 2,\n  \"items\": [\n    {\n      \"id\": 1\n    }\n  ],\n  \"x\": []\n}",
      "0",
      "-0",
      "[0, -0, 1, -1, 42, 18446744073709551615, 18446744073709551616, -9223372036854775808]",
      "[-9223372036854775809, 1.5, -0.0, 1e5, 1E+5, -1.25e-3, 0.1, 1.7976931348623157e308]",
      "[123456789012345678901234567890, 2.2250738585072014e-308, 4.9406564584124654e-324]",
      "[1e-400, 0e-999, 0.000]",
      R"("plain")",
      R"(["\"\\\/\b\f\n\r\t", "\u0000\u001f\u00e9\u20ac\ud83d\ude00", "a\u0041b"])",
      "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d\", \"\xef\xbf\xbf\"]",
      R"({"a":{"b":{"c":[[[{"d":"e"}]]]}}})",
      R"({"dup": 1, "dup": 2})",
      deep(128),
  };
  for (const std::string& text : texts) {
    Tape quick;
    const bool taken = detail::scan_tape(text, quick);
    const Tape general = detail::parse_generally(text);
    ASSERT_NE(general.tokens().back().kind, TokenKind::broken) << text;
    if (!taken)
      continue; // left to the general parser (a number out of range)
    quick.finish();
    expect_same_tape(quick, general, text);
  }
  // Of these only the underflows and the text too deep may be left over.
  Tape plain;
  EXPECT_TRUE(detail::scan_tape(texts[6], plain));
  Tape limit;
  EXPECT_TRUE(detail::scan_tape(deep(128), limit));
}

TEST(JsonScan, TakesNoTextTheGeneralParserRefuses) {
  const std::vector<std::string> texts = {
      "",
      "   ",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\" 1}",
      "{1:2}",
      "{\"a\":}",
      "[1 2]",
      "1 2",
      "01",
      "[-]",
      "[1.]",
      "[.5]",
      "[1e]",
      "[+1]",
      "[tru]",
      "[nul]",
      "[True]",
      "\"open",
      "[\"a\tb\"]",
      "[\"\\x\"]",
      "[\"\\u12\"]",
      "[\"\\ud800\"]",
      "[\"\\udc00\"]",
      "[\"\\ud800\\u0041\"]",
      "[\"\xc0\x80\"]",
      "[\"\xed\xa0\x80\"]",
      "[\"\xf5\x80\x80\x80\"]",
      "[\"\xe2\x82\"]",
      "[\"\x80\"]",
      "[1e400]",
      "[-1e400]",
      deep(129),
      "[[]",
      "[]]",
      "{\"a\":[}",
      "\xef\xbb\xbf{}", // the byte-order mark is the caller's to take off
  };
  for (const std::string& text : texts) {
    Tape quick;
    EXPECT_FALSE(detail::scan_tape(text, quick)) << text;
    const Tape parsed = Tape::parse(text);
    const Tape general = detail::parse_generally(text);
    if (!text.starts_with("\xef\xbb\xbf")) {
      ASSERT_EQ(general.tokens().back().kind, TokenKind::broken) << text;
      expect_same_tape(parsed, general, text);
    }
  }
}

// The elements of the array handed out come each on a tape of their own with
// the whole text's places; the tape holds the array empty, and the rest as
// the general parser reads it.
TEST(JsonScan, HandsOutTheElementsOfTheNamedTopLevelArray) {
  const std::string text =
      "{\n  \"version\": 2,\n  \"items\": [\n    {\"id\": 1, \"items\": [7], \"name\": \"a\\u00e9\"},\n"
      "    5,\n    [],\n    {\"log\": [[1, \"x\"]]}\n  ],\n  \"after\": {\"items\": [1, 2]}\n}";
  std::vector<Tape> elements;
  Tape tape;
  ASSERT_TRUE(detail::scan_tape_handing_out(text, tape, "items", [&](const Tape& element) {
    elements.push_back(element);
  }));
  tape.finish();
  const Tape general = detail::parse_generally(text);
  ASSERT_EQ(elements.size(), 4u);

  // In the general tape the array runs from token 4 to its end token.
  const auto& all = general.tokens();
  ASSERT_EQ(all[4].kind, TokenKind::begin_array);
  const std::uint32_t array_end = all[4].ref;
  std::uint32_t at = 5;
  for (const Tape& element : elements) {
    const auto& tokens = element.tokens();
    ASSERT_EQ(tokens.back().kind, TokenKind::end);
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i, ++at) {
      SCOPED_TRACE(testing::Message() << "token " << at);
      const Token& a = tokens[i];
      const Token& b = all[at];
      EXPECT_EQ(a.kind, b.kind);
      EXPECT_EQ(a.line, b.line);
      EXPECT_EQ(a.first_column, b.first_column);
      EXPECT_EQ(a.last_column, b.last_column);
      if (a.kind == TokenKind::begin_array || a.kind == TokenKind::begin_object)
        EXPECT_EQ(a.ref + (at - i), b.ref);
      else if (a.kind == TokenKind::string || a.kind == TokenKind::key)
        EXPECT_EQ(element.text(a), general.text(b));
      else
        EXPECT_EQ(a.bits, b.bits);
    }
  }
  EXPECT_EQ(at, array_end);

  // The tape: the general one without the array's elements.
  const auto& frame = tape.tokens();
  ASSERT_EQ(frame.size(), all.size() - (array_end - 5));
  EXPECT_EQ(frame[4].kind, TokenKind::begin_array);
  EXPECT_EQ(frame[4].ref, 5u);
  EXPECT_EQ(frame[5].kind, TokenKind::end_array);
  EXPECT_EQ(frame[5].line, all[array_end].line);
  EXPECT_EQ(frame[5].first_column, all[array_end].first_column);
  for (std::size_t i = 6; i < frame.size(); ++i) {
    EXPECT_EQ(frame[i].kind, all[i + array_end - 5].kind) << i;
    EXPECT_EQ(frame[i].line, all[i + array_end - 5].line) << i;
  }
}

// Nothing is handed out from a nested array of that name or from a text
// without it; a text that does not scan says so.
TEST(JsonScan, HandsOutNothingElse) {
  for (const std::string text : {"{\"a\": {\"items\": [1]}}", "[{\"items\": [1]}]", "{\"items\": []}",
                                 "{\"items\": 4}", "{\"other\": [1, 2]}"}) {
    int handed = 0;
    Tape tape;
    EXPECT_TRUE(detail::scan_tape_handing_out(text, tape, "items", [&](const Tape&) { ++handed; })) << text;
    EXPECT_EQ(handed, 0) << text;
    tape.finish();
    expect_same_tape(tape, detail::parse_generally(text), text);
  }
  Tape broken;
  EXPECT_FALSE(detail::scan_tape_handing_out("{\"items\": [1, 2,]}", broken, "items", [](const Tape&) {}));
}

// A long pretty text of the writer's, as the list file is: the same tape.
TEST(JsonScan, ReadsTheWritersLongTextsAsTheGeneralParserDoes) {
  Writer writer(Style::pretty);
  writer.begin_object();
  writer.key("items");
  writer.begin_array();
  for (int i = 0; i < 500; ++i) {
    writer.begin_object();
    writer.key("id");
    writer.integer(i);
    writer.key("name");
    writer.string(std::string("file \"") + std::to_string(i) + "\"\n\xd7\xa9 \x01 \\ end");
    writer.key("size");
    if (i % 3 == 0)
      writer.null();
    else
      writer.integer(std::uint64_t{1} << (i % 64));
    writer.key("ratio");
    writer.number(i / 7.0);
    writer.key("on");
    writer.boolean(i % 2 == 0);
    writer.key("log");
    writer.begin_array();
    writer.end_array();
    writer.end_object();
  }
  writer.end_array();
  writer.end_object();
  auto text = std::move(writer).finish();
  ASSERT_TRUE(text);
  Tape quick;
  ASSERT_TRUE(detail::scan_tape(*text, quick));
  quick.finish();
  expect_same_tape(quick, detail::parse_generally(*text), "the writer's text");
}

} // namespace

// A source handing out `text` at most `piece` bytes at a time.
detail::TextSource pieces_of(const std::string& text, std::size_t piece) {
  return [&text, piece, at = std::size_t{0}](std::span<char> room) mutable {
    const std::size_t n = std::min({piece, room.size(), text.size() - at});
    std::copy_n(text.data() + at, n, room.data());
    at += n;
    return n;
  };
}

// A list of `count` items over many lines, with escapes and text past ASCII,
// each with a text of `pad` bytes.
std::string long_list(std::size_t count, std::size_t pad = 0) {
  std::string text = "{\n  \"version\": 2,\n  \"items\": [";
  for (std::size_t i = 0; i < count; ++i)
    text += std::string(i == 0 ? "" : ",") + "\n    {\n      \"id\": " + std::to_string(i) +
            ",\n      \"name\": \"a\\\"b \xc3\xa9 " + std::to_string(i * 7) + "\",\n      \"size\": " +
            (i % 3 == 0 ? "null" : std::to_string(i * 1000)) + ",\n      \"log\": [[1, \"x\\u00e9\"]],\n      \"pad\": \"" + std::string(pad, 'p') + "\"\n    }";
  return text + "\n  ],\n  \"after\": {\"items\": [1, 2]}\n}\n";
}

// Read a piece at a time, across the refills of the window, a text gives the
// tapes the whole text gives: the same elements and frame, with the same
// places.
TEST(JsonScan, AStreamedTextGivesTheTapesOfTheWholeText) {
  const std::vector<std::pair<std::string, std::vector<std::size_t>>> cases = {
      {long_list(3), {1, 2, 7, 1 << 20}},
      {"{\"items\": [], \"x\": \"\\u00e9\"}", {1, 5}},
      {"{\"x\": 1}", {1}},
      {long_list(4'000, 1'200), {4093, std::size_t{1} << 22}}, // past the window: it moves
  };
  for (const auto& [text, piece_sizes] : cases) {
    std::vector<Tape> whole_elements;
    Tape whole;
    ASSERT_TRUE(detail::scan_tape_handing_out(text, whole, "items",
                                              [&](const Tape& element) { whole_elements.push_back(element); }));
    whole.finish();
    for (std::size_t piece : piece_sizes) {
      SCOPED_TRACE(testing::Message() << text.size() << " bytes in pieces of " << piece);
      std::size_t handed = 0;
      Tape streamed;
      ASSERT_TRUE(detail::scan_stream_handing_out(pieces_of(text, piece), streamed, "items", [&](Tape& element) {
        ASSERT_LT(handed, whole_elements.size());
        expect_same_tape(element, whole_elements[handed++], "element");
        Tape taken; // the sink may keep what the tape holds
        std::swap(taken, element);
      }));
      EXPECT_EQ(handed, whole_elements.size());
      streamed.finish();
      expect_same_tape(streamed, whole, "frame");
    }
  }
}

// Checked without a tape, the elements leave the frame the handing out
// leaves; a fault inside one is still found.
TEST(JsonScan, CheckedElementsLeaveTheSameFrame) {
  for (const std::string& text : {long_list(40), std::string("{\"items\": [], \"a\": [1]}"),
                                  std::string("{\"a\": 1}")}) {
    Tape handed;
    ASSERT_TRUE(detail::scan_tape_handing_out(text, handed, "items", [](const Tape&) {}));
    handed.finish();
    Tape checked;
    ASSERT_TRUE(detail::scan_tape_checking(text, checked, "items"));
    checked.finish();
    expect_same_tape(checked, handed, text.substr(0, 30));
  }
  for (const std::string& text : {std::string("{\"items\": [{\"a\": tru}]}"), std::string("{\"items\": [\"\\x\"]}"),
                                  std::string("{\"items\": [[1}]}")}) {
    Tape tape;
    EXPECT_FALSE(detail::scan_tape_checking(text, tape, "items")) << text;
  }
}

// A text with a fault, and one with a token longer than the window holds,
// do not scan: they are read whole instead.
TEST(JsonScan, AStreamedTextThatDoesNotScanSaysSo) {
  const std::string long_string = "{\"items\": [\"" + std::string(std::size_t{5} << 20, 'a') + "\"]}";
  for (const std::string& text : {std::string("{\"items\": [1, 2,]}"), std::string("{\"items\": [1, 2]"),
                                  std::string("{\"items\": [1]} x"), long_string}) {
    Tape tape;
    EXPECT_FALSE(detail::scan_stream_handing_out(pieces_of(text, 4096), tape, "items", [](Tape&) {}))
        << text.substr(0, 40);
  }
}

namespace {

// A text cut into runs of `run_size` bytes, each run's text kept with its
// place; false when the text was not cut.
struct Runs {
  bool cut = false;
  std::vector<std::pair<std::string, detail::TextPlace>> runs;
  Tape frame;
};
Runs cut_into_runs(const std::string& text, std::size_t run_size, std::size_t piece) {
  Runs out;
  out.cut = detail::scan_stream_cutting(pieces_of(text, piece), out.frame, "items", run_size,
                                        [&](std::string_view elements, const detail::TextPlace& place) {
                                          out.runs.emplace_back(std::string(elements), place);
                                          return true;
                                        });
  out.frame.finish();
  return out;
}

// Cut into runs of elements and each run scanned alone, a text laid out as
// the writer lays out lists gives the elements and the frame the one scan
// gives, with the same places, however the runs and the window's refills
// fall.
TEST(JsonScan, RunsOfElementsScannedApartGiveTheTapesOfTheOneScan) {
  struct Case {
    std::string text;
    std::size_t run_size;
    std::size_t piece;
    std::size_t least_runs;
  };
  const Case cases[] = {
      {long_list(3), 1, 7, 3},                                  // a run per element
      {long_list(200), 2048, 1 << 20, 10},                      // several elements a run
      {long_list(200), std::size_t{1} << 30, 1 << 20, 1},       // one run of them all
      {long_list(4'000, 1'200), 65'536, 4093, 70},              // past the window: it moves
      // A closing line inside an element, deeper than the elements'.
      {"{\n  \"items\": [\n    {\n      \"a\": [\n      {\n        \"b\": 1\n      }\n      ]\n    }\n  ]\n}",
       1, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text.size() << " bytes in runs of " << c.run_size);
    std::vector<Tape> whole_elements;
    Tape whole;
    ASSERT_TRUE(detail::scan_tape_handing_out(
        c.text, whole, "items", [&](const Tape& element) { whole_elements.push_back(element); }));
    whole.finish();
    const Runs runs = cut_into_runs(c.text, c.run_size, c.piece);
    ASSERT_TRUE(runs.cut);
    EXPECT_GE(runs.runs.size(), c.least_runs);
    expect_same_tape(runs.frame, whole, "frame");
    std::size_t handed = 0;
    for (const auto& [elements, place] : runs.runs) {
      EXPECT_TRUE(elements.starts_with('{') && elements.ends_with('}')) << elements.substr(0, 20);
      ASSERT_TRUE(detail::scan_elements(elements, place, [&](Tape& element) {
        ASSERT_LT(handed, whole_elements.size());
        expect_same_tape(element, whole_elements[handed++], "element");
      }));
    }
    EXPECT_EQ(handed, whole_elements.size());
  }
}

// Where the text is not laid out so, it is not cut, or a run it is cut into
// does not scan: it is then read the one way. A fault in a run, and nesting
// deeper than the one scan takes, fail the run as they fail that scan.
TEST(JsonScan, RunsAreCutOnlyWhereElementsEndAndScanOnlyWhatTheOneScanTakes) {
  auto refused = [](const std::string& text) {
    const Runs runs = cut_into_runs(text, 1, 1 << 20);
    if (!runs.cut)
      return true;
    for (const auto& [elements, place] : runs.runs)
      if (!detail::scan_elements(elements, place, [](Tape&) {}))
        return true;
    return false;
  };
  std::string inner_closing = long_list(3);
  // A closing line of four spaces inside an element: a cut there leaves the
  // element open.
  inner_closing.replace(inner_closing.find("\"log\""), 5, "\"in\": {\n    },\n      \"log\"");
  const std::pair<std::string, bool> cases[] = {
      // text, whether the one scan takes it
      {"{\"items\": [{\"a\": 1}, {\"b\": 2}]}", true}, // on one line
      {"{\n  \"items\": [\n   {\n   },\n   {\n   }\n  ]\n}", true}, // indented otherwise
      {inner_closing, true},
      {"{\n  \"items\": [\n    {\n      \"a\": tru\n    }\n  ]\n}", false},
      {"{\n  \"items\": [\n    {\n      \"a\": 1\n    },\n  ]\n}", false},
      {"{\n  \"items\": [\n    {\n      \"a\": " + deep(126) + "\n    }\n  ]\n}", false},
  };
  for (const auto& [text, taken] : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    Tape tape;
    ASSERT_EQ(detail::scan_tape_handing_out(text, tape, "items", [](const Tape&) {}), taken);
    EXPECT_TRUE(refused(text));
  }
  // The deepest element the one scan takes is taken from a run too.
  const std::string deepest = "{\n  \"items\": [\n    {\n      \"a\": " + deep(125) + "\n    }\n  ]\n}";
  Tape tape;
  ASSERT_TRUE(detail::scan_tape_handing_out(deepest, tape, "items", [](const Tape&) {}));
  EXPECT_FALSE(refused(deepest));
}

} // namespace

} // namespace tov::json
