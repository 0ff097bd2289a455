// The link grabber's rules without a window: packages by split archive,
// page and the rest; repeated links; hidden web pages; which checks may
// start; what an outcome changes; what a package hands over.
#include "app/dialogs/grabber/model.hpp"

#include <map>

#include <gtest/gtest.h>

namespace tov::dialogs::grabber {
namespace {

// Only the address and the referer vary in these tests. Leaving the referer out gives a link that
// came from no page, so it can't be grouped by page.
LinkEntry link(std::string url, std::optional<std::string> referer = std::nullopt) {
  return {.url = std::move(url), .referer = std::move(referer), .cookies = {}, .user_agent = {}};
}

// Keeps the order of state.packages, so a position in the result is also the index to use in
// state.packages. Names may repeat, since two packages can share one.
std::vector<std::string> package_names(const GrabberState& state) {
  std::vector<std::string> out;
  for (const GrabberPackage& package : state.packages)
    out.push_back(package.name);
  return out;
}

// Eight links make six rows: the repeat that differs only in its fragment and the text that is not
// an address are dropped without an error.
TEST(GrabberRules, LinksGoIntoTheirPackages) {
  GrabberState state;
  state.folders.base = "/dl";
  const std::vector<LinkEntry> links{
      link("https://a.example/holiday.part1.rar"),
      link("https://a.example/holiday.part2.rar"),
      link("https://a.example/holiday.part2.rar#again"), // the same address
      link("https://b.example/holiday.part1.rar"),       // another host: another set
      link("https://c.example/doc.pdf", "https://Page.example/list/"),
      link("https://c.example/film.mkv", "https://page.example/list"),
      link("https://c.example/other.zip"),
      link("not an address"),
  };
  add_links(state, links, "Pasted", nullptr);
  // The two "holiday" packages show that a name does not identify a package, since the host is
  // part of what separates split archives. The two referers differ in host case and a trailing
  // slash, yet give one page package.
  EXPECT_EQ(package_names(state),
            (std::vector<std::string>{"holiday", "holiday", "page.example/list", "Various files"}));
  // Two parts from a.example, one from b.example, two from the page and one in "Various files": 2
  // + 1 + 2 + 1 = 6.
  EXPECT_EQ(state.rows.size(), 6u);
  EXPECT_TRUE(state.packages[0].extract) << "archives are extracted";
  EXPECT_FALSE(state.packages[2].extract);
  EXPECT_EQ(state.packages[2].folder, "") << "a PDF and a video go to their own folders";
  EXPECT_EQ(state.source, "Pasted");
  // A batch without links still records its source. "Pasted" was there already and is not
  // repeated; a new source is appended after a comma.
  add_links(state, {}, "Pasted", nullptr);
  add_links(state, {}, "Links from the browser", nullptr);
  EXPECT_EQ(state.source, "Pasted, Links from the browser");
}

TEST(GrabberRules, ALinkAlreadyInTheListStaysUncheckedAndIsNeverChecked) {
  GrabberState state;
  // Stands in for the download list: add_links asks it about an address, and a yes gives a row
  // that starts unchecked in a package of its own. The other tests pass nullptr, so nothing counts
  // as known.
  const InList in_list = [](std::string_view address) { return address == "https://a.example/have.zip"; };
  add_links(state,
            std::vector<LinkEntry>{link("https://a.example/have.zip"), link("https://a.example/new.zip")},
            "Links from the browser", in_list);
  ASSERT_EQ(state.rows.size(), 2u);
  EXPECT_FALSE(state.rows[0].checked);
  EXPECT_TRUE(state.rows[0].already_in_list);
  EXPECT_EQ(state.packages[state.rows[0].package].name, "Already in the list");
  // start_checks returns the indices of the rows it started, here only the new link at index 1.
  EXPECT_EQ(start_checks(state), (std::vector<std::size_t>{1})) << "never checked online";
}

TEST(GrabberRules, HiddenWebPagesTakePartInNothing) {
  GrabberState state;
  // Set before the links are added. The pages include an upper-case .PHP, so the extension is
  // matched whatever its case.
  state.hide_web_pages = true;
  add_links(state,
            std::vector<LinkEntry>{link("https://a.example/index.html"), link("https://a.example/x.PHP"),
                                   link("https://a.example/file.zip"), link("https://b.example/only.htm")},
            "", nullptr);
  EXPECT_EQ(counts(state), (std::pair<std::size_t, std::size_t>{1, 1}));
  const auto rows = display_rows(state);
  EXPECT_EQ(rows.size(), 2u) << "one package row and its one link; the page-only package is gone";
  const auto jobs = package_jobs(state);
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0].files.size(), 1u);
  EXPECT_EQ(jobs[0].files[0].file_name, "file.zip");
  // Hidden rows are kept in the state and merely left out: clearing the flag brings all four back
  // into the counts. check_all then makes both numbers of the pair equal.
  state.hide_web_pages = false;
  check_all(state, true);
  EXPECT_EQ(counts(state), (std::pair<std::size_t, std::size_t>{4, 4}));
}

TEST(GrabberRules, ChecksStartAtMostFourAHostAndEightInAll) {
  GrabberState state;
  std::vector<LinkEntry> links;
  for (int i = 0; i < 20; ++i)
    links.push_back(link("http://one.example/f" + std::to_string(i) + ".bin"));
  // With these, the hosts alone would allow 4 + 3 + 3 = 10 checks at once, so the limit of eight
  // in all is put to the test as well.
  for (int i = 0; i < 3; ++i)
    for (const char* host : {"two.example", "three.example"})
      links.push_back(link(std::string("http://") + host + "/g" + std::to_string(i) + ".bin"));
  add_links(state, links, "", nullptr);
  std::size_t finished = 0;
  while (true) {
    (void)start_checks(state);
    // Counted afresh from the rows in each round, so the limits are tested against the state
    // itself and not against what start_checks returned.
    std::map<std::string, std::size_t> running;
    std::size_t all = 0;
    for (const GrabberRow& row : state.rows)
      if (row.check.kind == RowCheck::Kind::checking) {
        ++running[std::string(*row.address.host_str())];
        ++all;
      }
    // Nothing runs even after a new start, so either all rows are done or the rest are stuck; the
    // final count tells the two apart.
    if (all == 0)
      break;
    EXPECT_LE(all, 8u);
    for (const auto& [host, n] : running)
      EXPECT_LE(n, 4u) << host;
    // The first running check ends.
    for (std::size_t i = 0; i < state.rows.size(); ++i)
      if (state.rows[i].check.kind == RowCheck::Kind::checking) {
        take_outcome(state, i, {.kind = app::LinkCheck::Kind::answer, .size = 10});
        // The test gives the slot back itself, after the outcome is taken and before the next
        // start_checks.
        state.rows[i].check_slot.reset();
        ++finished;
        break;
      }
  }
  // 20 + 3 × 2 links. A smaller number would mean that the loop ended with rows still waiting.
  EXPECT_EQ(finished, 26u);
}

// From row 7 with rows 5 to 14 in view, down goes to 14; from 14 it goes on by ten to 24. Up from
// 5 would be -5 and stops at 0, just as down from 29 stays on the last row. Without a focus, the
// key goes to the edge of the view.
TEST(GrabberRules, PageKeysGoToTheViewsEdgeThenAViewFurther) {
  struct Case {
    std::optional<std::size_t> focused;
    std::size_t first;
    bool down;
    std::size_t to;
  } cases[] = {
      // 30 rows, 10 in view from row 5 (rows 5 to 14).
      {std::nullopt, 5, true, 14}, {7, 5, true, 14}, {14, 5, true, 24}, {28, 20, true, 29},
      {29, 20, true, 29},          {7, 5, false, 5}, {5, 5, false, 0},  {std::nullopt, 5, false, 5},
      {12, 12, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.focused ? int(*c.focused) : -1) << " from " << c.first
                                    << (c.down ? " down" : " up"));
    EXPECT_EQ(page_step(c.focused, c.first, 10, 30, c.down), c.to);
  }
  // The view's edge would be row 9, but the last of three rows is 2.
  EXPECT_EQ(page_step(std::nullopt, 0, 10, 3, true), 2u) << "fewer rows than the view";
}

TEST(GrabberRules, TypingFocusesTheRowWhoseNameStartsWithIt) {
  GrabberState state;
  add_links(state,
            std::vector<LinkEntry>{
                link("https://a.example/holiday.part1.rar"), link("https://a.example/holiday.part2.rar"),
                link("https://c.example/Report.pdf"), link("https://c.example/readme.txt")},
            "Pasted", nullptr);
  const auto rows = display_rows(state);
  // holiday (package), holiday.part1.rar, holiday.part2.rar, Various files
  // (package), Report.pdf, readme.txt.
  ASSERT_EQ(rows.size(), 6u);
  // Positions count display rows, package rows included. From row 2, "h" finds nothing in rows 3
  // to 5 and wraps to 0. "holiday.p" passes over the package "holiday", which is too short to
  // match.
  struct Case {
    std::optional<std::size_t> focused;
    const char* typed;
    std::optional<std::size_t> to;
  } cases[] = {
      {std::nullopt, "h", 0}, // the package first
      {0, "h", 1},            // one letter again: the next that starts with it
      {2, "h", 0},            // wrapping round
      {0, "holiday.p", 1},    // a longer text from the focus on
      {0, "re", 4},           // names are matched in lower case
      {4, "rr", 5},           // one letter repeated cycles
      {std::nullopt, "x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // typed_row reads the focus from the state and returns its target, so each case sets its own
    // starting point.
    state.view.focused = c.focused;
    EXPECT_EQ(typed_row(state, rows, c.typed), c.to);
  }
}

TEST(GrabberRules, AnOutcomeChangesItsRow) {
  using Kind = app::LinkCheck::Kind;
  // Of these outcomes only "gone" unchecks the row; busy, login and error leave it checked. A name
  // from the server replaces the one from the address, with ":" turned into "_", unless it is
  // empty.
  struct Case {
    const char* name;
    app::LinkCheck outcome;
    std::string text;
    bool checked;
    std::string file_name;
  } cases[] = {
      {"online, renamed",
       {.kind = Kind::answer, .size = 5, .name = "real:name.zip"},
       "Online",
       true,
       "real_name.zip"},
      {"online, an empty name keeps it",
       {.kind = Kind::answer, .size = 5, .name = ""},
       "Online",
       true,
       "a.zip"},
      {"gone", {.kind = Kind::gone, .status = 404}, "Offline (404)", false, "a.zip"},
      {"busy", {.kind = Kind::busy}, "Busy, try later", true, "a.zip"},
      {"login", {.kind = Kind::needs_login}, "Needs a login", true, "a.zip"},
      {"failed", {.kind = Kind::error, .sentence = "The server closed"}, "The server closed", true, "a.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each case, so that no name or check mark carries over from the one before.
    GrabberState state;
    add_links(state, std::vector<LinkEntry>{link("https://a.example/a.zip")}, "", nullptr);
    take_outcome(state, 0, c.outcome);
    EXPECT_EQ(check_text(state.rows[0].check), c.text);
    EXPECT_EQ(state.rows[0].checked, c.checked);
    EXPECT_EQ(state.rows[0].file_name, c.file_name);
  }
}

} // namespace
} // namespace tov::dialogs::grabber
