// The program's own picker, without a window: what a folder lists, what OK
// may answer, and a picker's worker waiting for the window's answer where
// no desktop dialog can be shown.
#include "app/dialogs/file_picker/model.hpp"
#include "app/dialogs/file_picker/own_dialogs.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "app_support.hpp"
#include "support/latch.hpp"
#include "worker_support.hpp"

namespace tov::dialogs::file_picker {
namespace {

namespace fs = std::filesystem;
using platform::DialogKind;

// Each test gets the same small tree: two folders and two files, made in the reverse of name
// order, so the expected listings can't come from the order of creation.
class OwnPicker : public app::test::AppTest {
protected:
  void SetUp() override {
    fs::create_directories(dir_ / "pick" / "b-folder");
    fs::create_directories(dir_ / "pick" / "a-folder");
    app::test::write_file(dir_ / "pick" / "c.txt", "c");
    app::test::write_file(dir_ / "pick" / "0.txt", "0");
  }
  // Only the name is replaced; the folder still comes from first_state, which is what a relative
  // name is resolved against. No listing is started, so the tests that use this state judge typed
  // text alone.
  PickerState state(DialogKind kind, std::string name) {
    PickerState s = first_state(1, {.kind = kind, .title = {}, .start_folder = dir_ / "pick"});
    s.name = std::move(name);
    return s;
  }
};

// The name "0.txt" sorts before "a-folder", so a plain sort by name would put a file at the top.
// Comparing whole vectors checks the order as well as the contents.
TEST_F(OwnPicker, AFolderListsItsFoldersFirstAndOnlyFoldersForAFolderQuestion) {
  using E = Entry;
  struct Case {
    DialogKind kind;
    std::vector<Entry> want;
  } cases[] = {
      {DialogKind::folder, {E{"a-folder", true}, E{"b-folder", true}}},
      {DialogKind::open_file,
       {E{"a-folder", true}, E{"b-folder", true}, E{"0.txt", false}, E{"c.txt", false}}},
  };
  for (const Case& c : cases) {
    auto listing = list_folder(dir_ / "pick", c.kind);
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(*listing, c.want);
  }
  // A folder that can't be read is an error, not an empty listing.
  EXPECT_FALSE(list_folder(dir_ / "nowhere", DialogKind::folder));
}

// A full path is taken as it stands, while a bare name is joined to the open folder: "b-folder"
// gives pick/b-folder. The same name can pass for one kind and fail for another: "c.txt" is good
// for opening, but no folder, and already taken for saving.
TEST_F(OwnPicker, OkAnswersOnlyWhatTheQuestionCanTake) {
  struct Case {
    DialogKind kind;
    std::string typed;
    std::optional<fs::path> want; // none: refused
  } cases[] = {
      {DialogKind::folder, (dir_ / "pick" / "a-folder").string(), dir_ / "pick" / "a-folder"},
      {DialogKind::folder, "b-folder", dir_ / "pick" / "b-folder"},
      {DialogKind::folder, "c.txt", std::nullopt},
      {DialogKind::folder, "  ", std::nullopt},
      {DialogKind::open_file, "c.txt", dir_ / "pick" / "c.txt"},
      {DialogKind::open_file, "missing.txt", std::nullopt},
      {DialogKind::open_file, "a-folder", std::nullopt},
      {DialogKind::save_file, "new.txt", dir_ / "pick" / "new.txt"},
      {DialogKind::save_file, "no-such-folder/new.txt", std::nullopt},
      {DialogKind::save_file, "c.txt", std::nullopt}, // taken: nothing is replaced
      {DialogKind::save_file, "a-folder", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto got = chosen(state(c.kind, c.typed));
    // A refusal is reduced to nullopt for the comparison, so the wording of the error isn't pinned
    // here; it only shows up when a case fails.
    EXPECT_EQ(got ? std::optional(*got) : std::nullopt, c.want) << (got ? "" : got.error());
  }
}

// A save question's taken name: the first free name beside it is offered
// in its place, and taken by the next OK.
TEST_F(OwnPicker, ATakenNameIsReplacedByTheFirstFreeOne) {
  // With "c (1).txt" taken too, the search for "c.txt" has to go on to 2, while "0.txt" stops at
  // 1.
  app::test::write_file(dir_ / "pick" / "c (1).txt", "c1");
  struct Case {
    std::string typed;
    std::string offered;
  } cases[] = {
      {"c.txt", "c (2).txt"},
      {"0.txt", "0 (1).txt"},
      {(dir_ / "pick" / "c.txt").string(), (dir_ / "pick" / "c (2).txt").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    PickerState s = state(DialogKind::save_file, c.typed);
    // The first OK gives no answer but changes the state: the free name goes into s.name and the
    // reason into s.error. The second OK below works on that same state.
    EXPECT_EQ(confirm(s), std::nullopt);
    EXPECT_EQ(s.name, c.offered);
    ASSERT_TRUE(s.error);
    // The message must hold the offered file name without its folder, also when a full path was
    // typed.
    EXPECT_NE(s.error->find(fs::path(c.offered).filename().string()), std::string::npos) << *s.error;
    EXPECT_EQ(confirm(s), dir_ / "pick" / fs::path(c.offered).filename());
  }
}

TEST_F(OwnPicker, MovingThroughFoldersFollowsTheListing) {
  auto app = make();
  PickerState s = first_state(1, {.kind = DialogKind::folder, .title = {}, .start_folder = dir_ / "pick"});
  EXPECT_EQ(s.name, (dir_ / "pick").string());
  start_listing(*app, s);
  // The listing is made on a worker, so it must have ended before take_listing can be relied on to
  // find it.
  app->workers.join_all();
  take_listing(s);
  // Two checks in one: a listing has arrived, and it is not an error.
  ASSERT_TRUE(s.listing && *s.listing);
  // Index 1 is the second row, after "a-folder". Picking changes the name only; it takes enter to
  // change the folder.
  pick(s, 1);
  EXPECT_EQ(s.name, (dir_ / "pick" / "b-folder").string());
  enter(*app, s, "b-folder");
  // The folder has changed as soon as enter returns, as the check comes before any join.
  EXPECT_EQ(s.folder, dir_ / "pick" / "b-folder");
  up(*app, s);
  EXPECT_EQ(s.folder, dir_ / "pick");
  app->workers.join_all();
}

// The desktop's answer, a cancel included, is the answer; only where no
// dialog can be shown does the question go to the program's own window.
TEST_F(OwnPicker, WithoutADesktopDialogAWorkerWaitsForTheWindowsAnswer) {
  struct Case {
    std::shared_ptr<platform::FileDialogs> desktop;
    bool asks_window;
  } cases[] = {
      {nullptr, true},
      {platform::no_file_dialogs(), false}, // answers as cancelled: a desktop's answer
      {std::make_shared<app::test::FakeDialogs>(dir_ / "from-desktop"), false},
  };
  for (const Case& c : cases) {
    tov::test::Latch woken;
    OwnPickerDialogs own(c.desktop, [&] { woken.release(); });
    std::optional<fs::path> got;
    // show blocks until there is an answer, so it needs its own thread. The result is read only
    // after the join, which makes that read free of a race.
    std::thread worker([&] { got = own.show({.kind = DialogKind::folder, .title = {}}); });
    // In the other cases nobody answers, so the worker must return by itself or the join below
    // would hang.
    if (c.asks_window) {
      ASSERT_TRUE(woken.wait());
      auto questions = own.take_questions();
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_EQ(questions[0].request.kind, DialogKind::folder);
      own.answer(questions[0].number, dir_ / "from-window");
    }
    worker.join();
    EXPECT_EQ(got, c.asks_window                   ? std::optional(dir_ / "from-window")
                   : c.desktop == cases[2].desktop ? std::optional(dir_ / "from-desktop")
                                                   : std::nullopt);
  }
}

TEST_F(OwnPicker, ClosingAnswersEveryWaitingQuestionAsCancelled) {
  tov::test::Latch woken;
  OwnPickerDialogs own(nullptr, [&] { woken.release(); });
  // Starts with a value, so that nullopt at the end can only have come from show.
  std::optional<fs::path> got = fs::path("unanswered");
  std::thread worker([&] { got = own.show({.kind = DialogKind::open_file, .title = {}}); });
  // Without this wait, close could run before the question is asked, and the test would cover the
  // later-question case instead.
  ASSERT_TRUE(woken.wait());
  own.close();
  worker.join();
  EXPECT_EQ(got, std::nullopt);
  EXPECT_EQ(own.show({}), std::nullopt) << "a later question answers at once";
}

} // namespace
} // namespace tov::dialogs::file_picker
