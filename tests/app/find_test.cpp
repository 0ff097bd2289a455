// Finding the next download: the places and switches, wrapping after the
// focused download, falling back to every download, and the notice.

#include "app/core/actions/find.hpp"

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/core/actions/remove.hpp"
#include "app/core/app/commands.hpp"
#include "ipc/envelope.hpp"

namespace tov::list {
namespace {

using model::DownloadStatus;

// Holds four downloads, and their order is what the expected row numbers count from. Text is
// spread over name, description, address and referer so that a match tells which place was
// searched.
class FindNext : public app::test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    // Hands back the stored download, so that a line below can fill one more field in the same
    // statement.
    auto add = [&](std::uint64_t id, std::string name, DownloadStatus status) -> model::Item& {
      auto item = app::test::plain_item(id);
      item.file_name = std::move(name);
      item.status = status;
      app_->items.push_back(std::move(item));
      return app_->items.back();
    };
    add(1, "Report.pdf", DownloadStatus::complete).description = "Quarterly NUMBERS";
    add(2, "song.mp3", DownloadStatus::queued).url = "https://music.example.org/get?id=2";
    add(3, "report-draft.pdf", DownloadStatus::queued);
    // The referer belongs to the browser's request, not to the download, so a request has to be
    // attached for the site search to find it.
    auto request = std::make_shared<ipc::Envelope>();
    request->referer = "https://blog.example.net/post";
    add(4, "Ärger.txt", DownloadStatus::stopped).runtime.request = request;
  }

  // Searches the downloads in view first, in the order of the list, as the commands do.
  FindOutcome find(FindQuery query) { return find_next(*app_, query, app::ids_in_view); }

  std::unique_ptr<app::App> app_;
};

TEST_F(FindNext, PlacesAndSwitches) {
  struct Case {
    const char* name;
    // After the text the query's switches are name, description, site, match case and whole. The
    // name is on by default and the rest are off.
    FindQuery query;
    std::vector<std::uint64_t> matches;
  } cases[] = {
      {"name, any case", {"REPORT", true}, {1, 3}},
      {"name, match case", {"Report", true, false, false, true}, {1}},
      {"name, whole", {"report.pdf", true, false, false, false, true}, {1}},
      {"full Unicode case", {"ärger", true}, {4}},
      {"description", {"numbers", false, true}, {1}},
      {"site: address", {"get?id=2", false, false, true}, {2}},
      {"site: whole host", {"MUSIC.example.org", false, false, true, false, true}, {2}},
      {"site: referer", {"blog.example", false, false, true}, {4}},
      {"place switched off", {"numbers", true, false}, {}},
      {"trimmed text", {"  song ", true}, {2}},
      {"empty text", {"   ", true, true, true}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint64_t> found;
    // Asks find_matches about the downloads directly, so neither the view nor the focus has a part
    // in these results.
    for (const auto& item : app_->items)
      if (find_matches(item, c.query))
        found.push_back(item.id);
    EXPECT_EQ(found, c.matches) << c.name;
  }
}

// The outcome is the download's id and its row counted from 0. Both reports match: with 1 focused
// the search goes on at row 1 and stops at id 3 in row 2; from there it passes row 3 and wraps to
// id 1. A lone match is reached last, after the full round.
TEST_F(FindNext, WrapsAfterTheFocusedDownload) {
  FindQuery query{"report"};
  EXPECT_EQ(find(query), (FindOutcome{1, 0}));
  EXPECT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(find(query), (FindOutcome{3, 2}));
  EXPECT_EQ(find(query), (FindOutcome{1, 0})); // wrapped to the top
  // A single match is found again from itself.
  EXPECT_EQ(find({"song"}), (FindOutcome{2, 1}));
  EXPECT_EQ(find({"song"}), (FindOutcome{2, 1}));
  // A search that finds something leaves no notice, even after wrapping.
  EXPECT_FALSE(newest_notice(*app_));
}

TEST_F(FindNext, FallsBackToEveryDownloadThenTellsTheUser) {
  // The finished view holds just the completed Report.pdf, so the queued song can be found only by
  // leaving that view. The outcome's row then counts in the full list.
  app_->settings.view = settings::DownloadsView::finished();
  EXPECT_EQ(find({"song"}), (FindOutcome{2, 1}));
  EXPECT_EQ(app_->settings.view, settings::DownloadsView::all());

  app_->settings.view = settings::DownloadsView::finished();
  // Cleared so that the check below shows this search marked the list for rebuilding, not the one
  // before.
  app_->list_dirty = false;
  EXPECT_EQ(find({"  "}), FindOutcome{});
  EXPECT_EQ(app_->settings.view, settings::DownloadsView::all()); // switched first
  EXPECT_TRUE(app_->list_dirty);
  ASSERT_TRUE(newest_notice(*app_));
  EXPECT_EQ(newest_notice(*app_)->title, "Find file");
  // The notice quotes the trimmed text, so a search of spaces shows empty quotes.
  EXPECT_EQ(newest_notice(*app_)->message, "Cannot find \"\"");
  EXPECT_EQ(find({" nothing "}), FindOutcome{});
  EXPECT_EQ(newest_notice(*app_)->message, "Cannot find \"nothing\"");
}

// Find opens the window with the last search; Find Next repeats that search
// at once, and without one opens the window as Find does.
TEST_F(FindNext, TheCommandsRepeatTheLastSearchOrOpenTheWindow) {
  app_->window_requests.set_window(true);
  // The Find windows asked for since the last look.
  const auto asked = [&] {
    std::vector<app::FindWindow> finds;
    // take() empties the requests, so each look covers just what was asked since the one before.
    // Requests for other windows are dropped here.
    for (app::WindowRequest& request : app_->window_requests.take())
      if (auto* find = std::get_if<app::FindWindow>(&request))
        finds.push_back(std::move(*find));
    return finds;
  };
  app::run_command(*app_, app::command::FindNext{});
  auto finds = asked();
  ASSERT_EQ(finds.size(), 1u);
  EXPECT_EQ(finds[0].first.query, FindQuery{});
  EXPECT_TRUE(finds[0].raise_open) << "Find Next brings an open window forward, as Find does";

  // Sets the last search directly, without a window. The two Find Next commands then move from id
  // 1 to id 3, which shows that they go on from the focus and don't start over.
  app_->last_find = FindQuery{"report"};
  app::run_command(*app_, app::command::FindNext{});
  EXPECT_TRUE(asked().empty());
  EXPECT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{1}));
  app::run_command(*app_, app::command::FindNext{});
  EXPECT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{3}));

  app::run_command(*app_, app::command::Find{});
  finds = asked();
  ASSERT_EQ(finds.size(), 1u);
  EXPECT_EQ(finds[0].first.query.text, "report");
  EXPECT_FALSE(finds[0].first.focus_given);
  EXPECT_TRUE(finds[0].raise_open);
}

// A text of spaces counts as none, and at least one place must be on. In the last row the name is
// off but the site is on, which is enough.
TEST_F(FindNext, ASearchNeedsATextAndAPlace) {
  struct Case {
    FindQuery query;
    bool possible;
  } cases[] = {
      {{"report"}, true},
      {{"  "}, false},
      {{"report", false}, false},
      {{"report", false, false, true}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(can_find(c.query), c.possible) << c.query.text;
}

} // namespace
} // namespace tov::list
