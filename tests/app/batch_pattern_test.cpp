// The batch download window's rules without a window: the series one
// address with a "*" stands for, the problem that stops it, the preview's
// names, the letter fields' edits and the state the window opens with.
#include "app/dialogs/batch/model.hpp"

#include <gtest/gtest.h>

namespace tov::dialogs::batch {
namespace {

// Flattens a series to plain text so that a mismatch prints readable addresses. The outcome must
// hold a series: the caller deals with a problem before it comes here.
std::vector<std::string> texts(const BatchOutcome& outcome) {
  std::vector<std::string> out;
  for (const url::Url& address : addresses_of(outcome))
    out.push_back(address.serialize());
  return out;
}

// Where a pattern has several faults the first check decides: two stars with the range 5 to 4
// report the stars, not the range. The range from 0 to 18446744073709551615 holds 2^64 numbers, a
// count that wraps to 0 in 64 bits, so the limit has to hold without relying on To - From + 1.
TEST(BatchPattern, ExpandsIntoTheSeriesOrTheFirstProblem) {
  // Marks a problem in the same list type as the addresses, so that one field can hold either and
  // a problem's text can't pass for an address.
  const std::string problem_prefix = "problem: ";
  struct Case {
    const char* name;
    const char* address;
    BatchKind kind;
    const char* from;
    const char* to;
    const char* size;
    // An empty list stands for the one series too long to write out. The loop checks it against
    // fixed numbers, so another case with an empty list would be held to those same numbers.
    std::vector<std::string> want; // addresses, or one "problem: ..." entry
  } cases[] = {
      {"padded to the width",
       "http://h.example/img*.jpg",
       BatchKind::numbers,
       "1",
       "3",
       "3",
       {"http://h.example/img001.jpg", "http://h.example/img002.jpg", "http://h.example/img003.jpg"}},
      {"longer numbers are not cut",
       "http://h.example/*",
       BatchKind::numbers,
       "8",
       "12",
       "1",
       {"http://h.example/8", "http://h.example/9", "http://h.example/10", "http://h.example/11",
        "http://h.example/12"}},
      {"width 0 counts as 1",
       "http://h.example/*",
       BatchKind::numbers,
       "7",
       "7",
       "0",
       {"http://h.example/7"}},
      {"an empty width counts as 1",
       "http://h.example/*",
       BatchKind::numbers,
       "7",
       "7",
       "",
       {"http://h.example/7"}},
      {"a word as width counts as 1",
       "http://h.example/*",
       BatchKind::numbers,
       "7",
       "7",
       "abc",
       {"http://h.example/7"}},
      {"width 25 counts as 10",
       "http://h.example/*",
       BatchKind::numbers,
       "7",
       "7",
       "25",
       {"http://h.example/0000000007"}},
      {"a plus sign is read",
       "http://h.example/*",
       BatchKind::numbers,
       "+5",
       "5",
       "1",
       {"http://h.example/5"}},
      {"white space around the address goes",
       "  http://h.example/*  ",
       BatchKind::numbers,
       "1",
       "1",
       "1",
       {"http://h.example/1"}},
      {"no scheme but a dotted host takes https",
       "h.example/f*.zip",
       BatchKind::numbers,
       "1",
       "1",
       "1",
       {"https://h.example/f1.zip"}},
      {"letters take the case of From",
       "http://h.example/*.txt",
       BatchKind::letters,
       "c",
       "E",
       "1",
       {"http://h.example/c.txt", "http://h.example/d.txt", "http://h.example/e.txt"}},
      {"letters read the first character only",
       "http://h.example/*",
       BatchKind::letters,
       "yes",
       "zoo",
       "5",
       {"http://h.example/y", "http://h.example/z"}},
      {"100,000 numbers are allowed", "http://h.example/*", BatchKind::numbers, "0", "99999", "1", {}},
      {"no star",
       "http://h.example/a.jpg",
       BatchKind::numbers,
       "1",
       "3",
       "1",
       {problem_prefix + "Put a * in the address where the numbers or letters go"}},
      {"two stars before a wrong range",
       "http://h.example/*/*",
       BatchKind::numbers,
       "5",
       "4",
       "1",
       {problem_prefix + "Use one * only"}},
      {"To before From",
       "http://h.example/*",
       BatchKind::numbers,
       "5",
       "4",
       "1",
       {problem_prefix + "From must come before To"}},
      {"a blank before the number",
       "http://h.example/*",
       BatchKind::numbers,
       " 5",
       "6",
       "1",
       {problem_prefix + "Type a number in From and in To"}},
      {"a number past 64 bits",
       "http://h.example/*",
       BatchKind::numbers,
       "1",
       "18446744073709551616",
       "1",
       {problem_prefix + "Type a number in From and in To"}},
      {"100,001 numbers",
       "http://h.example/*",
       BatchKind::numbers,
       "0",
       "100000",
       "1",
       {problem_prefix + "That is more than 100,000 files: make the range smaller"}},
      {"the whole 64-bit range",
       "http://h.example/*",
       BatchKind::numbers,
       "0",
       "18446744073709551615",
       "1",
       {problem_prefix + "That is more than 100,000 files: make the range smaller"}},
      {"upper case letters backwards",
       "http://h.example/*",
       BatchKind::letters,
       "X",
       "b",
       "1",
       {problem_prefix + "From must come before To"}},
      {"a digit as letter",
       "http://h.example/*",
       BatchKind::letters,
       "1",
       "z",
       "1",
       {problem_prefix + "Type a letter in From and in To"}},
      {"an empty letter",
       "http://h.example/*",
       BatchKind::letters,
       "a",
       "",
       "1",
       {problem_prefix + "Type a letter in From and in To"}},
      {"no address the engine takes",
       "mailto:*@h.example",
       BatchKind::numbers,
       "1",
       "2",
       "1",
       {problem_prefix + "The address must start with http://, https:// or ftp://"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BatchOutcome outcome = expand_pattern(c.address, c.kind, c.from, c.to, c.size);
    // A problem is looked for before the addresses are read, as the outcome holds one or the
    // other. An unexpected problem fails here too, even for the case with an empty list, because
    // one entry never equals none.
    if (const auto* problem = std::get_if<std::string>(&outcome)) {
      EXPECT_EQ(std::vector<std::string>{problem_prefix + *problem}, c.want);
      continue;
    }
    // From 0 to 99999 with both ends counted is exactly 100,000 addresses, the most allowed. Width
    // 1 adds no zeros, so the last one ends in plain 99999.
    if (c.want.empty()) {
      EXPECT_EQ(addresses_of(outcome).size(), 100'000u);
      EXPECT_EQ(addresses_of(outcome).back().serialize(), "http://h.example/99999");
      continue;
    }
    EXPECT_EQ(texts(outcome), c.want);
  }
}

// No address longer than the bound every door keeps comes out of a pattern:
// neither a long pattern nor one the numbers take past it.
TEST(BatchPattern, AnAddressPastTheBoundIsRefused) {
  const std::string too_long = "The address is longer than 8,192 bytes: make it shorter";
  // These 18 bytes include the star, which the number replaces. One digit therefore leaves the
  // length as it was, and three digits add two bytes.
  const std::string head = "http://h.example/*";
  const struct {
    std::string address;
    const char* size;
    bool refused;
  } cases[] = {
      {head + std::string(8192, 'a'), "1", true},
      {head + std::string(8192 - head.size(), 'a'), "3", true},  // "001" makes it 8,194 bytes
      {head + std::string(8192 - head.size(), 'a'), "1", false}, // exactly 8,192 bytes
  };
  for (const auto& c : cases) {
    // The range stops at 9 so that at width 1 each number takes one byte; a To of 10 would
    // lengthen the last address by one and take the exact fit past the bound.
    const BatchOutcome outcome = expand_pattern(c.address, BatchKind::numbers, "1", "9", c.size);
    const auto* problem = std::get_if<std::string>(&outcome);
    // The pointer is null for a series, so it is tested before the text. A row marked as refused
    // holds only with this very message. A failure prints the pattern's length in place of its 8
    // KB of text.
    EXPECT_EQ(problem && *problem == too_long, c.refused) << c.address.size() << " " << c.size;
  }
}

// A name is the part after the last slash. A series of one fills the first name and leaves the
// last one empty instead of showing the same name twice.
TEST(BatchPattern, PreviewShowsFirstSecondAndLastNames) {
  struct Case {
    // From stays at 1, so To alone sets the outcome: 3 gives three names, 1 gives one and 0 gives
    // a problem.
    const char* to;
    Preview want;
  } cases[] = {
      {"3", {"img001.jpg", "img002.jpg", "img003.jpg"}},
      {"1", {"img001.jpg", "", ""}},
      {"0", {"", "", ""}}, // From after To: a problem, nothing shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    // The outcome goes in unchecked: a problem is valid input here and yields three empty names.
    const Preview shown =
        preview(expand_pattern("http://h.example/img*.jpg", BatchKind::numbers, "1", c.to, "3"));
    EXPECT_EQ(shown.first, c.want.first);
    EXPECT_EQ(shown.second, c.want.second);
    EXPECT_EQ(shown.last, c.want.last);
  }
}

// The expansion is kept in the state and handed out by reference, so a window can ask for it at
// each frame without building up to 100,000 addresses again.
TEST(BatchPattern, TheExpansionIsMadeAgainOnlyWhenAnInputChanged) {
  BatchState state;
  state.address = "http://h.example/*";
  // Kept to see that a later call hands out the same object. It is not used once To has changed,
  // since the new expansion may replace what it points to.
  const BatchOutcome* first = &refresh_expansion(state);
  // The range a fresh state starts with, 0 to 10, counts both ends: 11 addresses.
  EXPECT_EQ(addresses_of(*first).size(), 11u);
  state.login = "someone"; // not an input of the series
  EXPECT_EQ(&refresh_expansion(state), first);
  EXPECT_EQ(addresses_of(refresh_expansion(state)).size(), 11u);
  state.to = "20";
  EXPECT_EQ(addresses_of(refresh_expansion(state)).size(), 21u);
}

// An edit keeps the first letter found anywhere, so "1k2" becomes "k". The expansion is stricter
// and reads only the first character, where a leading digit is a problem.
TEST(BatchPattern, LetterFieldsKeepOneLetterAndStepWithinTheirCase) {
  struct Case {
    const char* text;
    int step; // 0: an edit
    const char* want;
  } cases[] = {
      {"1k2", 0, "k"}, {"123", 0, ""}, {"", 1, "b"},  {"", -1, "a"},
      {"Z", 1, "Z"},   {"a", -1, "a"}, {"m", 1, "n"}, {"M", -1, "L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.step));
    // An empty field steps as if it held "a": up gives "b", down stays at "a". At the ends the
    // letter stays put, since one past "Z" is no letter.
    EXPECT_EQ(c.step == 0 ? first_letter_only(c.text) : step_letter(c.text, c.step), c.want);
  }
}

TEST(BatchPattern, SwitchingTheKindResetsTheRange) {
  BatchState state;
  state.from = "5";
  state.to = "7";
  // The old 5 and 7 would only give a problem as letters, so both fields go to the full range of
  // the new kind.
  choose_kind(state, BatchKind::letters);
  EXPECT_EQ(state.from + state.to, "az");
  // Differs from the default "a", so that a reset by the next call would show.
  state.from = "q";
  choose_kind(state, BatchKind::letters); // already so: nothing changes
  EXPECT_EQ(state.from, "q");
  // Going back gives the defaults 0 and 10, not the 5 and 7 typed earlier: a kind's former range
  // is not remembered.
  choose_kind(state, BatchKind::numbers);
  EXPECT_EQ(state.from + "-" + state.to, "0-10");
}

// The clipboard is read more strictly than the address field: "h.example/a*.zip" is refused here
// for want of a scheme, while the expansion gives such an address https.
TEST(BatchPattern, OpensWithTheClipboardAddressOnlyWhenTheEngineTakesIt) {
  struct Case {
    // No value means there is no clipboard text; the window then opens just as it does with text
    // it can't use.
    std::optional<std::string_view> clipboard;
    const char* want;
  } cases[] = {
      {std::nullopt, ""},
      {"  https://h.example/a*.zip \n", "https://h.example/a*.zip"},
      {"ftp://h.example/x", "ftp://h.example/x"},
      {"mailto:someone@h.example", ""},
      {"just words", ""},
      // Several addresses copied together are no pattern of one.
      {"https://h.example/a*.zip https://h.example/b*.zip", ""},
      // The address as it stood, capitals kept; every scheme the engine takes.
      {"HTTP://H.Example/A*.ZIP", "HTTP://H.Example/A*.ZIP"},
      {"ftpes://h.example/f*", "ftpes://h.example/f*"},
      {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", ""},
      {"file:///tmp/a*.zip", ""},
      // Text that only begins with a host name is no whole address.
      {"h.example/a*.zip", ""},
      {"example.com/pics/img*.jpg", ""},
      {"localhost/a*.zip", ""},
      {" \t\r\n ", ""},
      // Unicode white space around it goes too.
      {"\u00a0\u3000https://h.example/u*\u2003\n", "https://h.example/u*"},
  };
  for (const Case& c : cases) {
    const BatchState state = new_state(c.clipboard);
    EXPECT_EQ(state.address, c.want);
    // The range and width are the same whatever the clipboard held, so a refused text leaves
    // nothing behind.
    EXPECT_EQ(state.from + "-" + state.to + "-" + state.size, "0-10-1");
    // No expansion exists yet: the first refresh makes it.
    EXPECT_FALSE(state.use_auth || state.focus_given || state.expansion);
  }
}

// The login belongs to the narrowest place that covers both the first and the last address: their
// common folder, or else the whole server.
TEST(BatchPattern, TheLoginCoversTheSeriesFolderOnItsServer) {
  // The results are unwrapped without a check, so both addresses must be ones that parse.
  const auto site = [](const char* first, const char* last, std::string_view user) {
    return login_site(url::Url::parse(first).value(), url::Url::parse(last).value(), user);
  };
  // Both files lie in /pics, so only the file name is cut off, and no slash is left at the end.
  EXPECT_EQ(site("http://h.example:8080/pics/img1.jpg", "http://h.example:8080/pics/img9.jpg", "ann"),
            "http://ann@h.example:8080/pics");
  // The folders d1 and d2 differ, so the path goes altogether. The port is written out even where
  // it is the scheme's default.
  EXPECT_EQ(site("https://h.example/d1/f.zip", "https://h.example/d2/f.zip", "ann"),
            "https://ann@h.example:443");
  // Without a user name there is no login to keep, hence no site, not a site with an empty user.
  EXPECT_EQ(site("https://h.example/d1/f.zip", "https://h.example/d2/f.zip", ""), std::nullopt);
}

} // namespace
} // namespace tov::dialogs::batch
