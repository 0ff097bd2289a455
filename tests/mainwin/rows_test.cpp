// The rows in view computed from scratch: each cell's text, the extension,
// progress, the workspace's tab and search, and the column filters.

#include "app/mainwin/rows.hpp"

#include <gtest/gtest.h>

#include "app/action_support.hpp"
#include "app/app_support.hpp"
#include "app/language_support.hpp"
#include "app/mainwin/row_texts.hpp"
#include "app/model/datetext.hpp"

namespace tov::list {
namespace {

using model::DownloadStatus;
using model::Item;
using model::test::english;

// The default status, queued, is the one shown as "Waiting" in the tests below. No size is set
// here; a test that needs one sets it on the result.
Item item(std::uint64_t id, std::string name, DownloadStatus status = DownloadStatus::queued) {
  auto out = app::test::plain_item(id);
  out.file_name = std::move(name);
  out.status = status;
  return out;
}

ViewQuery all_rows_visible() {
  ViewQuery query;
  query.visible.fill(true);
  return query;
}

// Without queues no item counts as queued. The language is fixed to English because status filters
// are matched against names such as "Waiting", which must not depend on the current language.
std::vector<std::uint64_t> ids_of(const std::vector<Item>& items, const ViewQuery& query,
                                  std::span<const model::Queue> queues = {}) {
  auto language = english();
  return view_rows({items, queues}, query, &language).ids;
}

TEST(ListRows, CellTexts) {
  auto language = english();
  // The numbers give the expected cells: 300 uploaded over 200 downloaded is 1.50, 200 of 400 is
  // 50%, and a speed of 2048 over 1024 is 2.000 KB/sec.
  auto torrent = item(1, "ubuntu.iso", DownloadStatus::downloading);
  torrent.torrent.emplace();
  torrent.torrent->uploaded = 300;
  torrent.downloaded = 200;
  torrent.size = 400;
  app::test::run_fake(torrent);
  torrent.runtime.speed = 2048;
  auto failed = item(2, "\u05e9\u05dc\u05d5\u05dd.TXT", DownloadStatus::error);
  failed.description = "notes";
  failed.error = "Server said 404";
  // Divided by 2^30 this is 2^32, hence 4294967296.00 GB: GB is the largest unit used, even for
  // sizes far beyond it.
  failed.size = std::uint64_t{1} << 62; // 4 EiB
  failed.last_try = "not a date";
  // No size is set, and a queued item without one shows a dash for its progress. Being complete is
  // enough for the 100% expected below.
  auto finished = item(3, "archive.tar.", DownloadStatus::complete);

  // The cases point at the items above, so these must be filled in before the loop and outlive the
  // table.
  struct Case {
    const Item* item;
    std::uint64_t column;
    std::string text;
  } cases[] = {
      {&torrent, 0, "ubuntu.iso"},
      {&torrent, 1, ""},
      {&torrent, 2, "400  Bytes"},
      {&torrent, 5, "2.000 KB/sec"},
      {&torrent, 9, "Torrent"},
      {&torrent, 10, "0"},
      {&torrent, 11, "1.50"},
      {&torrent, 12, "50%"},
      {&failed, 2, "4294967296.00  GB"},
      {&failed, 3, "Error"},
      {&failed, 5, ""},                // not running
      {&failed, 6, "not a date"},      // kept as stored
      {&failed, 7, "Server said 404"}, // the error, not the description
      {&failed, 8, ""},
      {&failed, 9, "Web"},
      {&failed, 10, ""},
      {&failed, 11, ""},
      {&failed, 12, "0%"},
      {&finished, 3, "Complete"},
      {&finished, 12, "100%"},
  };
  for (const auto& c : cases) {
    RowContext context{false, false, false, &language, {}};
    EXPECT_EQ(cell_text(*c.item, c.column, context), c.text) << c.item->file_name << " column " << c.column;
  }
  // With the first two flags set, the status cell of a complete download gives way to the
  // extraction. The dash further down means that progress is not known, unlike the 0% of the
  // failed item, whose size is known.
  RowContext extracting{true, true, false, &language, {}};
  EXPECT_EQ(cell_text(finished, 3, extracting), "Extracting...");
  auto unknown = item(4, "x");
  EXPECT_EQ(cell_text(unknown, 2, extracting), "");
  EXPECT_EQ(cell_text(unknown, 12, extracting), "\u2014");
}

TEST(ListRows, ExtensionProgressAndCategoryLine) {
  auto language = english();
  // The extension is what follows the last dot, in lower case, so "a.tar.GZ" gives "gz". A leading
  // dot counts as well: ".hidden" gives "hidden", where std::filesystem::path::extension would
  // give nothing.
  struct Case {
    std::string name;
    std::string extension;
  } cases[] = {
      {"movie.MKV", "mkv"}, {"trailing.", ""}, {"none", ""}, {"a.tar.GZ", "gz"}, {".hidden", "hidden"}};
  for (const auto& c : cases)
    EXPECT_EQ(make_row(item(1, c.name), {false, false, false, &language, {}}).extension, c.extension)
        << c.name;

  auto half = item(1, "a");
  half.size = 10;
  half.downloaded = 15; // more than the size: held at 1
  // 15 of 10 would be 1.5, which would draw past the end of a progress bar. The category is filled
  // in for these flags and left empty when all three are false, as the last check shows.
  auto row = make_row(half, {true, false, true, &language, {}});
  EXPECT_TRUE(row.progress_known);
  EXPECT_EQ(row.progress, 1.0F);
  EXPECT_EQ(row.status, "Waiting");
  EXPECT_TRUE(row.in_queue);
  EXPECT_EQ(row.category, "General");
  EXPECT_FALSE(make_row(half, {false, false, false, &language, {}}).category);
}

// The label takes the name, the status and then the size, so cell 3 is read out before cell 2. The
// second argument adds cell 12 at the end. An empty cell is left out together with its separator.
TEST(ListRows, AccessibilityLabel) {
  ListRow row;
  row.cells[0] = "a.zip";
  row.cells[3] = "Waiting";
  row.cells[12] = "\u2014";
  EXPECT_EQ(row_label(row, false), "a.zip, Waiting"); // no size: one separator
  EXPECT_EQ(row_label(row, true), "a.zip, Waiting, \u2014");
  row.cells[2] = "1.50  KB";
  EXPECT_EQ(row_label(row, false), "a.zip, Waiting, 1.50  KB");
}

TEST(ListRows, DatesFollowTheRegionalFormat) {
  auto at = model::parse_date_text("Mar 05 14:03:09 2026");
  ASSERT_TRUE(at);
  // The qualified call is needed: the new variable hides the function of the same name from its
  // own initializer onwards.
  auto english = model::test::english();
  auto german = model::test::german();
  using regional::DateOrder;
  // With custom false, English keeps the stored form and only the clock changes: 14:03:09 becomes
  // 2:03:09 PM, and the order field has no effect. The all-number dates are wrapped in U+2066 and
  // U+2069, a left-to-right isolate, so that their parts keep their order inside right-to-left
  // text.
  struct Case {
    regional::Regional format;
    const model::UiLanguage* language;
    std::string text;
  } cases[] = {
      {{.custom = false, .clock24 = true, .order = DateOrder::day_month_year, .week_start = 1},
       &english,
       "Mar 05 14:03:09 2026"},
      {{.custom = false, .clock24 = false, .order = DateOrder::day_month_year, .week_start = 1},
       &english,
       "Mar 05 2:03:09 PM 2026"},
      {{.custom = true, .clock24 = true, .order = DateOrder::year_month_day, .week_start = 1},
       &english,
       "\u20662026-03-05 14:03:09\u2069"},
      {{.custom = true, .clock24 = false, .order = DateOrder::month_day_year, .week_start = 1},
       &english,
       "\u206603/05/2026 2:03:09 PM\u2069"},
      {{.custom = false, .clock24 = true, .order = DateOrder::day_month_year, .week_start = 1},
       &german,
       "\u206605/03/2026 14:03:09\u2069"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_row_date(*at, c.format, *c.language), c.text);
  // Hour 0 is the edge of the 12-hour clock: it must read 12 AM and not 0 AM.
  auto midnight = model::parse_date_text("Jan 01 00:00:05 2026");
  EXPECT_EQ(format_row_date(
                *midnight,
                {.custom = false, .clock24 = false, .order = DateOrder::day_month_year, .week_start = 1},
                english),
            "Jan 01 12:00:05 AM 2026");
  // A row shows the query's format; an unreadable stored time as stored.
  auto download = item(1, "a");
  download.added = "Mar 05 14:03:09 2026";
  RowContext context{false,
                     false,
                     false,
                     &english,
                     {.custom = true, .clock24 = true, .order = DateOrder::year_month_day, .week_start = 1}};
  // Column 8 is the time the download was added. The format comes in through the last field of the
  // context, so this also checks that cell_text passes it on.
  EXPECT_EQ(cell_text(download, 8, context), "\u20662026-03-05 14:03:09\u2069");
}

TEST(ListRows, WorkspaceTabAndSearch) {
  // One item for each status, and "alpha" at the start of two names and at the end of a third, in
  // differing letter case.
  std::vector<Item> items{
      item(1, "Alpha.zip", DownloadStatus::queued), item(2, "beta.zip", DownloadStatus::stopped),
      item(3, "gamma.ALPHA", DownloadStatus::error), item(4, "delta", DownloadStatus::downloading),
      item(5, "alphabet", DownloadStatus::complete)};
  // The search is trimmed, the wide space U+3000 included, and then looked for anywhere in the
  // name. Tab and search must both pass: {1, 2} and {1, 3, 5} leave {1}. In the last case the same
  // rule would leave {5}, but without the workspace all five rows stay.
  struct Case {
    const char* name;
    bool workspace;
    StatusTab tab;
    std::string search;
    std::vector<std::uint64_t> ids;
  } cases[] = {
      {"all", true, StatusTab::all, "", {1, 2, 3, 4, 5}},
      {"spaces only filter nothing", true, StatusTab::all, " \t\u3000", {1, 2, 3, 4, 5}},
      {"downloading", true, StatusTab::downloading, "", {4}},
      {"stopped or queued, not failed", true, StatusTab::stopped_or_queued, "", {1, 2}},
      {"finished", true, StatusTab::finished, "", {5}},
      {"search any case", true, StatusTab::all, "  ALPHA ", {1, 3, 5}},
      {"tab and search", true, StatusTab::stopped_or_queued, "alpha", {1}},
      {"no workspace: neither applies", false, StatusTab::finished, "alpha", {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    auto query = all_rows_visible();
    query.workspace = c.workspace;
    query.tab = c.tab;
    query.search = c.search;
    EXPECT_EQ(ids_of(items, query), c.ids) << c.name;
  }
}

TEST(ListRows, ColumnFilters) {
  std::vector<Item> items{item(1, "report.pdf", DownloadStatus::queued), item(2, "Report-2.PDF"),
                          item(3, "song.mp3", DownloadStatus::error),
                          item(4, "x.bin", DownloadStatus::complete)};
  items[1].size = 100;
  items[1].downloaded = 50; // shows a percentage, status name still "Waiting"
  // The item has failed but has no error text, so column 7 shows this description. The word
  // "REPORT" in it must not let the item through the filter on the name in column 0.
  items[2].description = "REPORT copy";
  std::vector<model::Queue> queues{model::queue_new("main", false)};
  // Queued as 3 then 1, yet the expected ids are {1, 3}: a filter keeps the order of the item
  // list.
  queues[0].items = {3, 1};
  struct Case {
    const char* name;
    std::uint64_t column;
    ColumnFilter filter;
    bool hidden;
    std::vector<std::uint64_t> ids;
  } cases[] = {
      {"text, letter case ignored", 0, TextFilter{"REPORT"}, false, {1, 2}},
      {"text on a hidden column keeps all", 0, TextFilter{"REPORT"}, true, {1, 2, 3, 4}},
      {"status by name, not cell", 3, ChoicesFilter{{"Waiting"}}, false, {1, 2}},
      {"status two choices", 3, ChoicesFilter{{"Error", "Complete"}}, false, {3, 4}},
      {"queue mark", 1, ChoicesFilter{{std::string(k_in_queue)}}, false, {1, 3}},
      {"not in a queue", 1, ChoicesFilter{{std::string(k_not_in_queue)}}, false, {2, 4}},
      {"cell value exactly", 9, ChoicesFilter{{"Web"}}, false, {1, 2, 3, 4}},
      {"no choice keeps none", 9, ChoicesFilter{}, false, {}},
      {"description text", 7, TextFilter{"copy"}, false, {3}},
  };
  for (const auto& c : cases) {
    auto query = all_rows_visible();
    // A filter that is set but has no choices lets nothing through, which differs from a column
    // with no filter.
    query.filters[c.column] = c.filter;
    query.visible[c.column] = !c.hidden;
    EXPECT_EQ(ids_of(items, query, queues), c.ids) << c.name;
  }
  // Filters of several columns must all pass.
  auto query = all_rows_visible();
  // The name and the status each leave {1, 2} and the queue leaves {1, 3}, so only id 1 passes the
  // three.
  query.filters[0] = TextFilter{"report"};
  query.filters[3] = ChoicesFilter{{"Waiting"}};
  query.filters[1] = ChoicesFilter{{std::string(k_in_queue)}};
  EXPECT_EQ(ids_of(items, query, queues), (std::vector<std::uint64_t>{1}));
}

} // namespace
} // namespace tov::list
