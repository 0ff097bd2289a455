// What the details pane and the shell's chosen-download card show of one
// download: the button by state, the percentage and the bar's fraction,
// the dashes for what is unknown, and which download is the chosen one.

#include <gtest/gtest.h>

#include "app/action_support.hpp"
#include "app/app_support.hpp"
#include "app/mainwin/details_pane.hpp"

namespace tov::main_window {
namespace {

using model::DownloadStatus;

// Checks the values computed for display, with no window drawn: each test fills an App's list
// through add and compares what detail_values or chosen_download returns.
class DetailValuesTest : public app::test::AppTest {
protected:
  void SetUp() override { app_ = make(); }
  // Returns the item inside the App's list, not the moved-from local, so what a test then changes,
  // such as adding a gallery, is changed in the list itself.
  model::Item& add(std::uint64_t id, DownloadStatus status, std::optional<std::uint64_t> size,
                   std::uint64_t done) {
    auto item = app::test::plain_item(id);
    // The id is part of both the name and the path: id 201 gives "f201" in "/tmp/d", which the
    // folder and name checks further down rely on.
    item.file_name = "f" + std::to_string(id);
    item.dest = "/tmp/d/f" + std::to_string(id);
    item.status = status;
    item.size = size;
    item.downloaded = done;
    app_->items.push_back(std::move(item));
    return app_->items.back();
  }
  std::unique_ptr<app::App> app_;
};

TEST_F(DetailValuesTest, ButtonFollowsTheState) {
  // A running job decides before the status does: a stopped item with a job still gets the stop
  // button, while a downloading item without one gets open_folder. A complete item gets
  // open_folder unless it is a gallery, which can be resumed.
  struct Case {
    const char* name;
    DownloadStatus status;
    bool running;
    bool gallery;
    DetailButton button;
  } cases[] = {
      {"waiting", DownloadStatus::queued, false, false, DetailButton::resume},
      {"stopped", DownloadStatus::stopped, false, false, DetailButton::resume},
      {"error", DownloadStatus::error, false, false, DetailButton::resume},
      {"complete", DownloadStatus::complete, false, false, DetailButton::open_folder},
      {"complete gallery", DownloadStatus::complete, false, true, DetailButton::resume},
      {"downloading, no job", DownloadStatus::downloading, false, false, DetailButton::open_folder},
      {"running though stopped", DownloadStatus::stopped, true, false, DetailButton::stop},
      {"running", DownloadStatus::downloading, true, false, DetailButton::stop},
  };
  // Holds every fake task until the test ends, so none is released while its item is being
  // checked.
  std::vector<std::shared_ptr<app::test::FakeTask>> tasks;
  std::uint64_t id = 0;
  for (const auto& c : cases) {
    auto& item = add(++id, c.status, 100, 10);
    if (c.gallery)
      item.gallery.emplace();
    if (c.running)
      tasks.push_back(app::test::run_fake(item));
    EXPECT_EQ(detail_values(item).button, c.button) << c.name;
  }
  EXPECT_EQ(button_command(DetailButton::stop), app::UiCommand(app::command::Stop{}));
  EXPECT_EQ(button_command(DetailButton::open_folder), app::UiCommand(app::command::OpenFolder{}));
}

TEST_F(DetailValuesTest, FractionPercentAndDashes) {
  // An unknown or zero size gives no fraction and a dash, so nothing is divided by zero. Complete
  // counts as 1.0 even without a size, and 150 of 100 bytes is capped at 1.0.
  struct Case {
    const char* name;
    DownloadStatus status;
    std::optional<std::uint64_t> size;
    std::uint64_t done;
    std::optional<float> fraction;
    std::string percent;
  } cases[] = {
      {"unknown size", DownloadStatus::downloading, std::nullopt, 500, std::nullopt, "\u2014"},
      {"zero size", DownloadStatus::stopped, 0, 0, std::nullopt, "\u2014"},
      {"complete, size unknown", DownloadStatus::complete, std::nullopt, 5, 1.0F, "100%"},
      {"half", DownloadStatus::stopped, 200, 100, 0.5F, "50%"},
      {"more than the size", DownloadStatus::error, 100, 150, 1.0F, "100%"},
  };
  // The loop uses ids 101 to 105, clear of 200 and 201 below.
  std::uint64_t id = 100;
  for (const auto& c : cases) {
    const DetailValues v = detail_values(add(++id, c.status, c.size, c.done));
    EXPECT_EQ(v.fraction, c.fraction) << c.name;
    EXPECT_EQ(v.percent, c.percent) << c.name;
    EXPECT_EQ(v.rate, "\u2014") << c.name; // no job runs
  }
  // A KB is 1024 bytes here, so 2048 reads as 2.00 KB; without a size only the downloaded part is
  // shown.
  const DetailValues sized = detail_values(add(200, DownloadStatus::stopped, 2048, 1024));
  EXPECT_EQ(sized.bytes, "1.00 KB of 2.00 KB");
  const DetailValues unsized = detail_values(add(201, DownloadStatus::stopped, std::nullopt, 1024));
  EXPECT_EQ(unsized.bytes, "1.00 KB");
  // The folder sits in a left-to-right isolate (U+2066), the name in a first-strong one (U+2068)
  // that takes its direction from its own text; U+2069 closes both.
  EXPECT_EQ(unsized.folder, "\u2066/tmp/d\u2069");
  EXPECT_EQ(unsized.name, "\u2068f201\u2069");
}

TEST_F(DetailValuesTest, ChosenOnlyWithExactlyOneSelected) {
  add(1, DownloadStatus::stopped, 10, 1);
  add(2, DownloadStatus::stopped, 10, 1);
  EXPECT_EQ(chosen_download(*app_), nullptr);
  // The second item is selected, so an answer that merely took the first in the list would fail.
  app_->selection.ids = {2};
  ASSERT_NE(chosen_download(*app_), nullptr);
  EXPECT_EQ(chosen_download(*app_)->id, 2U);
  app_->selection.ids = {1, 2};
  EXPECT_EQ(chosen_download(*app_), nullptr);
  // One id is selected, yet no item matches it, so the result is null here too.
  app_->selection.ids = {99}; // gone from the list
  EXPECT_EQ(chosen_download(*app_), nullptr);
}

} // namespace
} // namespace tov::main_window
