// What the application's file pickers ask the desktop's dialogs for: the
// folders that start a dialog only when they are there, the folder pickers
// whose window explains them without a title, and the theme file dialog
// opening where pywal keeps its colours.

#include "app/core/actions/pickers.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "app/core/app/answers.hpp"
#include "app_support.hpp"
#include "worker_support.hpp"

namespace tov::app::test {
namespace {

namespace fs = std::filesystem;
using platform::DialogKind;

class PickerRequests : public AppTest {};

TEST_F(PickerRequests, AnExistingFolderOnlyStartsTheDialogWhenAsked) {
  fs::create_directories(dir_ / "there");
  write_file(dir_ / "a-file", "x");
  struct Case {
    const char* name;
    std::string folder;
    StartFolder start;
    std::optional<fs::path> shown;
  } cases[] = {
      {"an existing folder", (dir_ / "there").string(), StartFolder::only_existing, dir_ / "there"},
      {"a folder not made yet", (dir_ / "not-yet").string(), StartFolder::only_existing, std::nullopt},
      {"a file, not a folder", (dir_ / "a-file").string(), StartFolder::only_existing, std::nullopt},
      {"an empty text", "  ", StartFolder::only_existing, std::nullopt},
      {"not there, taken as given", (dir_ / "not-yet").string(), StartFolder::as_given, dir_ / "not-yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::DialogRequest request = folder_request("Category folder", c.folder);
    EXPECT_EQ(shown_request(request, c.start).start_folder, c.shown);
    EXPECT_EQ(shown_request(request, c.start).title, "Category folder");
  }
}

// The picker's worker looks at the folder: the dialog gets the request
// without a folder that is not there, through the windows' answer too.
TEST_F(PickerRequests, TheWorkerDropsAStartFolderThatIsNotThere) {
  auto app = make();
  auto dialogs = std::make_shared<FakeDialogs>(std::nullopt);
  app->file_dialogs = dialogs;
  fs::create_directories(dir_ / "there");
  start_picker(*app, "category-folder", folder_request("Category folder", (dir_ / "gone").string()),
               StartFolder::only_existing);
  WindowAnswers answers;
  answers.queue.push(
      StartPicker{"file-info-folder",
                  {.kind = DialogKind::folder, .title = "Select a folder", .start_folder = dir_ / "there"},
                  StartFolder::only_existing});
  (void)apply_answers(*app, answers);
  dialogs->wait_shown(2);
  app->workers.join_all();
  std::vector<platform::DialogRequest> shown = dialogs->shown();
  std::ranges::sort(shown, {}, [](const platform::DialogRequest& r) { return r.title; });
  EXPECT_EQ(shown[0].title, "Category folder");
  EXPECT_EQ(shown[0].start_folder, std::nullopt);
  EXPECT_EQ(shown[1].title, "Select a folder");
  EXPECT_EQ(shown[1].start_folder, dir_ / "there");
}

TEST_F(PickerRequests, TheSaveToFoldersHaveNoTitle) {
  const platform::DialogRequest request = untitled_folder_request("  /srv/torrents ");
  EXPECT_EQ(request.kind, DialogKind::folder);
  EXPECT_EQ(request.title, std::nullopt);
  EXPECT_EQ(request.start_folder, fs::path("/srv/torrents"));
  EXPECT_TRUE(request.filters.empty());
  EXPECT_EQ(untitled_folder_request("").start_folder, std::nullopt);
}

TEST_F(PickerRequests, TheThemeFileDialogStartsWherePywalKeepsItsColours) {
  const platform::DialogRequest none = theme_file_request({(dir_ / "wal").string(), {}, {}});
  EXPECT_EQ(none.start_folder, std::nullopt) << "no colours file yet";
  EXPECT_EQ(none.title, "Add a theme file");
  ASSERT_EQ(none.filters.size(), 2u);
  EXPECT_EQ(none.filters[0].name, "Themes and colour schemes");
  EXPECT_EQ(none.filters[0].extensions, (std::vector<std::string>{"toml", "json", "yaml", "yml"}));
  EXPECT_EQ(none.filters[1].extensions, std::vector<std::string>{"*"});

  write_file(dir_ / "wal" / "colors.json", "{}");
  EXPECT_EQ(theme_file_request({(dir_ / "wal").string(), {}, {}}).start_folder, dir_ / "wal");
  // By the same rule the theme layer reads the file with.
  write_file(dir_ / "home" / ".cache" / "wal" / "colors.json", "{}");
  EXPECT_EQ(theme_file_request({{}, {}, (dir_ / "home").string()}).start_folder,
            dir_ / "home" / ".cache" / "wal");
}

} // namespace
} // namespace tov::app::test
