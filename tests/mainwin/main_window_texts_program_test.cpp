// The main window's own texts whole at the size it opens at, the real
// program driven as a user drives it (a click on a row, the pointer over the
// list's header) with the text-fit audit on: in the classic look the list's
// header titles at their default widths and the dates in the date columns
// in each regional format, and the categories panel's built-in rows with
// counts of one to three digits and the built-in queues; in the design look
// the greeting card's line under the greeting; with the design theme and the
// workspace off (the classic list and panel in its larger font), the same
// titles, dates and rows, and the Source chips inside their cells. Each
// picture is kept as test output beside the audit's lines.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"

namespace {

namespace fs = std::filesystem;
using tov::test::Look;
using tov::test::MainWindowProgram;

struct TextsCase {
  const char* name;
  Look look;
  bool custom_dates; // the computer's "2027-09-28 22:58:58" rather than English "Sep 28 ..."
  // An audit line that reports one of these texts shortened is a fault.
  std::vector<std::string> never_cut;
  // Any audit line that names one of these (cut, clipped or overlapped).
  std::vector<std::string> never_named;
  // Downloads added to the fixture's, half of them finished, so that the
  // panel's counts have more digits.
  std::uint64_t more = 0;
  // Every branch of the panel open: the categories three times and the queues.
  bool branches_open = false;
};

void PrintTo(const TextsCase& c, std::ostream* out) {
  *out << c.name;
}

class MainWindowTexts : public MainWindowProgram, public testing::WithParamInterface<TextsCase> {};

TEST_P(MainWindowTexts, TextsShowWholeAtTheOpeningSize) {
  const TextsCase& c = GetParam();
  tov::store::ListFile fixture = fixture_list(c.look);
  // A ninth download, so that the tree's count has the digit.
  fixture.items.push_back(
      tov::test::fixture_item(9, "notes.txt", tov::model::DownloadStatus::complete, 2048, 2048));
  fixture.next_id = 10;
  for (std::uint64_t i = 0; i < c.more; ++i) {
    const bool done = i % 2 == 0;
    fixture.items.push_back(tov::test::fixture_item(fixture.next_id++, fmt::format("more-{}.bin", i),
                                                    done ? tov::model::DownloadStatus::complete
                                                         : tov::model::DownloadStatus::stopped,
                                                    4096, done ? 4096 : 1024));
  }
  if (c.branches_open)
    fixture.settings.branches = {true, true, true, true};
  for (tov::model::Item& item : fixture.items) {
    item.last_try = "Sep 28 22:58:58 2027";
    item.added = "Sep 28 12:58:58 2027";
  }
  if (c.custom_dates)
    fixture.settings.regional = {
        .custom = true, .clock24 = true, .order = tov::regional::DateOrder::year_month_day, .week_start = 1};
  write_list(fixture);
  const fs::path audit = dir_.path() / "fit-audit.txt";
  auto program = start({{"TOV_FIT_AUDIT", audit.string()}});
  auto id = wait_for_main();
  ASSERT_TRUE(id) << program.err_so_far() << log();
  // A user picks the second row and rests the pointer over the header.
  const bool classic = c.look.theme == "classic";
  click(*id, classic ? 400 : 300, classic ? 142 : 380);
  xdotool(fmt::format("mousemove --window {} {} {}", *id, classic ? 640 : 300, classic ? 104 : 298));
  const std::string name = std::string("main_window_texts_") + c.name;
  keep(settled(*id), name);
  if (!c.look.workspace) {
    // The wheel sideways over the rows shows the columns past the window's
    // right edge.
    xdotool(fmt::format("mousemove --window {} 640 200 click --repeat 40 --delay 20 7", *id));
    keep(settled(*id), name + "_scrolled");
  }
  std::string lines;
  {
    std::ifstream in(audit);
    std::ostringstream all;
    all << in.rdbuf();
    lines = all.str();
  }
  std::ofstream(fs::path(TOV_BUILD_DIR) / "test-output" / (name + "_audit.txt")) << lines;
  std::istringstream each(lines);
  std::string line, faults;
  while (std::getline(each, line)) {
    // A column's title or cell at the list's edge is clipped there until
    // scrolled into view: only a shortened one is cut.
    const bool shortened = line.find("\tshortened\t") != std::string::npos;
    bool fault = line.find("\tchip ") != std::string::npos;
    for (const std::string& text : c.never_cut)
      fault = fault || (shortened && line.find(text) != std::string::npos);
    for (const std::string& text : c.never_named)
      fault = fault || line.find(text) != std::string::npos;
    if (fault)
      faults += line + "\n";
  }
  EXPECT_EQ(faults, "") << "see " << name << "_audit.txt";
  ASSERT_TRUE(close(program, *id));
}

const std::vector<std::string> k_classic_texts{"\tSource",    "\tTransfer rate", "\tLast Try Date",
                                               "\tTime left", "\tShare ratio",   "\tDescription",
                                               "\tAdded",     "\tPeers",         "2027"};

// The panel's built-in rows and their counts, clipped or cut.
const std::vector<std::string> k_tree_texts{
    "\tAll Downloads",         "\tUnfinished", "\tFinished",  "\tQueues",   "\tMain download queue",
    "\tSynchronization queue", "\tCompressed", "\tDocuments", "\tPrograms", "\t("};

std::vector<std::string> with_paste(std::vector<std::string> texts) {
  texts.emplace_back("Paste a link");
  return texts;
}

const TextsCase k_texts_cases[] = {
    {"classic_english_dates",
     {"classic_light", "classic", false, false},
     false,
     k_classic_texts,
     k_tree_texts},
    {"classic_regional_dates",
     {"classic_light", "classic", false, false},
     true,
     k_classic_texts,
     k_tree_texts},
    {"classic_counts_and_queues",
     {"classic_light", "classic", false, false},
     false,
     k_classic_texts,
     k_tree_texts,
     120,
     true},
    {"shell_as_it_opens", {"shell_light", "oressa", true, false}, false, {"Paste a link"}, {}},
    {"design_plain_list",
     {"design_plain", "oressa", false, false},
     false,
     with_paste(k_classic_texts),
     k_tree_texts},
    {"design_plain_counts_and_queues",
     {"design_plain", "oressa", false, false},
     true,
     with_paste(k_classic_texts),
     k_tree_texts,
     120,
     true},
};

INSTANTIATE_TEST_SUITE_P(Looks, MainWindowTexts, testing::ValuesIn(k_texts_cases),
                         [](const testing::TestParamInfo<TextsCase>& info) { return info.param.name; });

} // namespace
