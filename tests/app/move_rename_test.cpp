// Move and rename through the application object: pickers answered by fake
// dialogs, moves run on workers and reach the list through the logic step.

#include "app/core/actions/move_rename.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "app/core/actions/start.hpp"
#include "app/core/app/asks.hpp"
#include "app/core/app/logic_step.hpp"
#include "app_support.hpp"
#include "engine/download/naming.hpp"
#include "engine/download/state.hpp"
#include "ipc/datadir.hpp"
#include "support/env_guard.hpp"
#include "worker_support.hpp"

namespace tov::app::test {
namespace {

namespace fs = std::filesystem;

// Drives moves and renames through an App from make(), with real files under dir_ and FakeDialogs
// in place of the system's pickers. A move begins either at a picker (move_rename_dialog,
// move_or_rename) or directly with start_move. The picker's answer and the result of a file move
// both come from workers and enter the list when app_logic_step runs, so a test calls settle
// before it looks at the outcome. Checks made without settle cover what happens at once, such as a
// refusal or a download with no file yet.
class MoveRenameTest : public AppTest {
protected:
  model::Item finished(std::uint64_t id, const fs::path& dest, const std::string& bytes = "data") {
    model::Item item = plain_item(id);
    item.dest = dest;
    item.file_name = dest.filename().string();
    item.status = model::DownloadStatus::complete;
    // emplace returns the new size, so size and downloaded get the same number (4 for "data"), as
    // befits a complete download.
    item.downloaded = item.size.emplace(bytes.size());
    write_file(dest, bytes);
    return item;
  }
  // Runs passes until the workers' answers are in the list.
  void settle(App& app) {
    // Two rounds are needed when a picker is involved: the first join ends the dialog's worker and
    // the step after it starts the move on a worker; the second join waits for that move and the
    // second step writes its result into the list. With one round the item would still have its
    // old path. A move begun by start_move has its result after the first round.
    app.workers.join_all();
    app_logic_step(app);
    app.workers.join_all();
    app_logic_step(app);
  }
};

TEST_F(MoveRenameTest, SingleMoveReachesTheListOnlyAfterTheFileMoved) {
  auto app = make();
  app->items.push_back(finished(1, dir_ / "in" / "a.zip", "zip bytes"));
  // The held dialog stays open until release(), which gives the test a moment where the picker is
  // up but not answered.
  auto dialogs = std::make_shared<FakeDialogs>(dir_ / "out" / "b.zip", /*hold=*/true);
  fs::create_directories(dir_ / "out");
  app->file_dialogs = dialogs;

  move_rename_dialog(*app, 1);
  move_rename_dialog(*app, 1); // a second click while the dialog is open
  // The dialog is shown from a worker, so the test waits for it; otherwise the step below could
  // run before there was any dialog.
  dialogs->wait_shown(1);
  app_logic_step(*app);
  EXPECT_EQ(app->items[0].dest, dir_ / "in" / "a.zip");
  dialogs->release();
  settle(*app);

  // Two clicks, one dialog: the second call found a pick still pending and opened nothing.
  ASSERT_EQ(dialogs->shown().size(), 1u);
  auto request = dialogs->shown()[0];
  EXPECT_EQ(request.kind, platform::DialogKind::save_file);
  EXPECT_EQ(request.start_folder, dir_ / "in");
  EXPECT_EQ(request.file_name, "a.zip");
  EXPECT_EQ(app->items[0].dest, dir_ / "out" / "b.zip");
  EXPECT_EQ(app->items[0].file_name, "b.zip");
  EXPECT_EQ(read_file(dir_ / "out" / "b.zip"), "zip bytes");
  EXPECT_FALSE(fs::exists(dir_ / "in" / "a.zip"));
  EXPECT_TRUE(app->list_dirty);
  // A successful move adds no log line of its own, so the line written at its start is still the
  // last one.
  EXPECT_EQ(app->items[0].log.back().text, "Moving the file...");
  EXPECT_TRUE(app->moves.running.empty());
  EXPECT_FALSE(app->moves.picked);
}

TEST_F(MoveRenameTest, FailedMoveKeepsThePathAndTellsWhy) {
  auto app = make();
  app->items.push_back(finished(1, dir_ / "a.zip", "mine"));
  write_file(dir_ / "taken.zip", "someone else's");
  // The target exists already. The move has to fail rather than replace it, so both files must
  // keep their own bytes.
  start_move(*app, 1, dir_ / "taken.zip");
  settle(*app);
  EXPECT_EQ(app->items[0].dest, dir_ / "a.zip");
  EXPECT_EQ(read_file(dir_ / "taken.zip"), "someone else's");
  EXPECT_EQ(read_file(dir_ / "a.zip"), "mine");
  // The log gets the bare sentence, while the notice goes on with a colon and the reason.
  EXPECT_EQ(app->items[0].log.back().text, "The file could not be moved");
  ASSERT_TRUE(newest_notice(*app));
  EXPECT_EQ(newest_notice(*app)->title, "Move/Rename");
  EXPECT_TRUE(newest_notice(*app)->message.starts_with("The file could not be moved: "))
      << newest_notice(*app)->message;
}

// A move that ends after its download left the list: a failure is still
// told, a success still counts as a change of the list.
TEST_F(MoveRenameTest, AMoveOfARemovedDownloadIsStillTold) {
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails);
    auto app = make();
    // Both rounds use the same folder, so what the failing round left there is cleared before the
    // next one.
    fs::remove_all(dir_ / "m");
    app->items.push_back(finished(1, dir_ / "m" / "a.zip", "mine"));
    const fs::path target = dir_ / "m" / (fails ? "taken.zip" : "free.zip");
    if (fails)
      write_file(target, "someone else's");
    start_move(*app, 1, target);
    // The worker may have finished by now, but its result waits for a logic step, and the first
    // one runs in settle. The result therefore always meets a list without download 1.
    app->items.clear();
    app->list_dirty = false;
    settle(*app);
    EXPECT_TRUE(app->moves.running.empty());
    if (fails) {
      ASSERT_TRUE(newest_notice(*app));
      EXPECT_EQ(newest_notice(*app)->title, "Move/Rename");
      EXPECT_TRUE(newest_notice(*app)->message.starts_with("The file could not be moved: "));
      EXPECT_EQ(read_file(target), "someone else's");
    } else {
      // Success is silent here; the moved bytes at the target are the sign that the move ran to
      // its end.
      EXPECT_FALSE(newest_notice(*app));
      EXPECT_EQ(read_file(target), "mine");
    }
  }
}

TEST(MovedPath, TheNameFollowsThePathWhenItHasOne) {
  struct Case {
    fs::path path;
    std::string name;
    bool name_from_url;
  } cases[] = {
      {"/d/new.zip", "new.zip", false},
      {"/d/old.zip", "old.zip", true}, // the same name: still the server's to give
      {"/d/", "old.zip", true},        // no last component: the path alone changes
      {"/d/bad\xff.zip", "bad\uFFFD.zip", false},
  };
  // Calls apply_moved_path on a bare item, with no App and no files. Each item starts as old.zip
  // with name_from_url true, so the flag turns false just in the rows where the name changes. In
  // the last row the byte 0xff is not valid UTF-8: the path keeps it as it is, while the name,
  // which is text, gets U+FFFD in its place.
  for (const Case& c : cases) {
    model::Item item = plain_item(1);
    item.file_name = "old.zip";
    item.dest = "/e/old.zip";
    item.name_from_url = true;
    apply_moved_path(item, c.path);
    EXPECT_EQ(item.dest, c.path);
    EXPECT_EQ(item.file_name, c.name) << c.path;
    EXPECT_EQ(item.name_from_url, c.name_from_url) << c.path;
  }
}

TEST_F(MoveRenameTest, WhatMayMove) {
  struct Case {
    const char* name;
    model::DownloadStatus status;
    std::uint64_t downloaded;
    bool running;
    bool movable;
  } cases[] = {
      {"finished", model::DownloadStatus::complete, 10, false, true},
      {"not started", model::DownloadStatus::queued, 0, false, true},
      {"stopped with data", model::DownloadStatus::stopped, 10, false, false},
      {"running", model::DownloadStatus::downloading, 0, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = make();
    model::Item item = plain_item(1);
    item.dest = dir_ / "f1";
    item.status = c.status;
    item.downloaded = c.downloaded;
    // An empty task object is enough to make the item count as running; no transfer is started.
    if (c.running)
      item.runtime.task = std::make_shared<RunningTask>();
    app->items.push_back(std::move(item));
    // The picker answers with nothing, as if cancelled, so no row goes on to a real move.
    app->file_dialogs = std::make_shared<FakeDialogs>(std::nullopt);
    move_rename_dialog(*app, 1);
    // picked is set when the picker opens and cleared once a logic step takes the answer. No step
    // has run here, so it still tells whether the request was accepted.
    EXPECT_EQ(app->moves.picked.has_value(), c.movable);
    // Compares two truths: the newest notice is the refusal exactly when the row may not move. A
    // movable row must not show it.
    EXPECT_EQ(newest_notice(*app) == move_refusal_text(), !c.movable);
    app->workers.join_all();
  }
}

TEST_F(MoveRenameTest, NotStartedDownloadOnlyChangesItsPath) {
  auto app = make();
  model::Item item = plain_item(1);
  item.dest = dir_ / "never" / "f1";
  item.name_from_url = true;
  app->items.push_back(std::move(item));
  // With nothing fetched there is no file to move, so the item changes within this call. That is
  // why the checks follow without settle, and why the folder "elsewhere" is not created.
  start_move(*app, 1, dir_ / "elsewhere" / "g1");
  EXPECT_EQ(app->items[0].dest, dir_ / "elsewhere" / "g1");
  EXPECT_EQ(app->items[0].file_name, "g1");
  EXPECT_FALSE(app->items[0].name_from_url);
  EXPECT_TRUE(app->list_dirty);
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));
  EXPECT_TRUE(app->moves.running.empty());
}

// A stopped download that fetched part of its file: the part file and the
// resume state move, the state naming the new target, so a start goes on
// from there; a state that cannot be read, or a part file already at the
// new place, leaves both files where they were and says why.
TEST_F(MoveRenameTest, AStoppedPartialDownloadTakesItsPartAndStateAlong) {
  struct Case {
    const char* name;
    bool state_readable;
    bool taken; // a part file is already at the new place
    bool moves;
  } cases[] = {
      {"moves", true, false, true},
      {"state unreadable", false, false, false},
      {"new place taken", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "in");
    fs::remove_all(dir_ / "out");
    fs::create_directories(dir_ / "in");
    fs::create_directories(dir_ / "out");
    const fs::path old_target = dir_ / "in" / "big.iso";
    const fs::path new_target = dir_ / "out" / "big.iso";
    auto app = make();
    model::Item item = plain_item(1);
    item.dest = old_target;
    item.file_name = "big.iso";
    item.status = model::DownloadStatus::stopped;
    item.size = 100;
    item.downloaded = 40;
    app->items.push_back(item);
    // The 40 bytes agree with downloaded = 40 and with the segment's cursor at 40 of 100, so part
    // file, item and state tell the same story.
    write_file(naming::part_path(old_target), std::string(40, 'p'));
    const url::Url address = *url::Url::parse(item.url);
    const state::ResumeState stored{.url = address,
                                    .final_url = address,
                                    .dest = old_target,
                                    .size = 100,
                                    .segments = {{.start = 0, .cursor = 40, .end = 100}}};
    if (c.state_readable)
      ASSERT_TRUE(state::save_resume_state(stored, state::state_path(old_target)));
    else
      write_file(state::state_path(old_target), "{ not a state");
    if (c.taken)
      write_file(naming::part_path(new_target), "someone's");

    start_move(*app, 1, new_target);
    // Holds for the failing rows too: start_move accepts them, and the failure comes back later
    // from the worker.
    EXPECT_EQ(app->moves.running.size(), 1u);
    settle(*app);
    EXPECT_TRUE(app->moves.running.empty());
    if (c.moves) {
      EXPECT_EQ(app->items[0].dest, new_target);
      EXPECT_EQ(app->items[0].downloaded, 40u);
      EXPECT_EQ(read_file(naming::part_path(new_target)), std::string(40, 'p'));
      auto moved = state::read_resume_state(state::state_path(new_target));
      ASSERT_TRUE(moved);
      // dest is the one field that has to change inside the state. The segments stay equal, so the
      // cursor is still 40 and a later start goes on from byte 40.
      EXPECT_EQ(moved->dest, new_target);
      EXPECT_EQ(moved->segments, stored.segments);
      EXPECT_FALSE(fs::exists(naming::part_path(old_target)));
      EXPECT_FALSE(fs::exists(state::state_path(old_target)));
      EXPECT_FALSE(newest_notice(*app));
    } else {
      EXPECT_EQ(app->items[0].dest, old_target);
      // A failed move must not leave the pair split: part and state are both still at the old
      // place, and no state has appeared at the new one.
      EXPECT_EQ(read_file(naming::part_path(old_target)), std::string(40, 'p'));
      EXPECT_TRUE(fs::exists(state::state_path(old_target)));
      EXPECT_FALSE(fs::exists(state::state_path(new_target)));
      if (c.taken) {
        EXPECT_EQ(read_file(naming::part_path(new_target)), "someone's");
      }
      ASSERT_TRUE(newest_notice(*app));
      EXPECT_TRUE(newest_notice(*app)->message.starts_with("The file could not be moved: "))
          << newest_notice(*app)->message;
    }
  }
}

TEST_F(MoveRenameTest, MovingToTheSamePathDoesNothing) {
  auto app = make();
  app->items.push_back(finished(1, dir_ / "a.zip"));
  start_move(*app, 1, fs::path(dir_.path().string() + "/a.zip"));
  EXPECT_TRUE(app->moves.running.empty());
  // A move that begins logs "Moving the file...", so an empty log shows that none was begun.
  EXPECT_TRUE(app->items[0].log.empty());
}

// Several downloads into one folder: names that clash with each other or
// with a file already there get a number; nothing there is replaced.
TEST_F(MoveRenameTest, SeveralIntoOneFolderAvoidClashes) {
  auto app = make();
  fs::path into = dir_ / "into";
  write_file(into / "b.zip", "already there");
  app->items.push_back(finished(1, dir_ / "x" / "a.zip", "first"));
  app->items.push_back(finished(2, dir_ / "y" / "a.zip", "second"));
  app->items.push_back(finished(3, dir_ / "z" / "b.zip", "third"));
  app->items.push_back(finished(4, into / "c.zip", "in place"));
  model::Item stopped = plain_item(5);
  stopped.status = model::DownloadStatus::stopped;
  stopped.downloaded = 3;
  app->items.push_back(stopped);
  app->file_dialogs = std::make_shared<FakeDialogs>(into);

  // The stopped download comes first, so its refusal must not keep the others from moving.
  std::vector<std::uint64_t> ids{5, 1, 2, 3, 4};
  move_or_rename(*app, ids);
  settle(*app);

  // Items 1 and 2 both want a.zip: the first gets it, the second becomes "a (1).zip". Item 3 meets
  // the b.zip on disk and becomes "b (1).zip". Item 4 is already in the folder and must not be
  // numbered against its own file.
  EXPECT_EQ(app->items[0].dest, into / "a.zip");
  EXPECT_EQ(app->items[1].dest, into / "a (1).zip");
  EXPECT_EQ(app->items[2].dest, into / "b (1).zip");
  EXPECT_EQ(app->items[3].dest, into / "c.zip");
  EXPECT_EQ(read_file(into / "a.zip"), "first");
  EXPECT_EQ(read_file(into / "a (1).zip"), "second");
  EXPECT_EQ(read_file(into / "b.zip"), "already there");
  EXPECT_EQ(read_file(into / "b (1).zip"), "third");
  EXPECT_EQ(newest_notice(*app), move_refusal_text()); // the stopped one
  EXPECT_TRUE(app->moves.picked_many.empty());
}

// A folder that already holds numbered names: the downloads moved in take the
// next numbers, never a second number on a numbered name.
TEST_F(MoveRenameTest, SeveralIntoAFolderOfNumberedNamesTakeTheNextNumbers) {
  auto app = make();
  fs::path into = dir_ / "into";
  write_file(into / "a.zip", "older");
  write_file(into / "a (1).zip", "older");
  app->items.push_back(finished(1, dir_ / "x" / "a.zip", "first"));
  app->items.push_back(finished(2, dir_ / "y" / "a.zip", "second"));
  app->file_dialogs = std::make_shared<FakeDialogs>(into);

  std::vector<std::uint64_t> ids{1, 2};
  move_or_rename(*app, ids);
  settle(*app);

  // a.zip and "a (1).zip" are taken, so the first download gets 2. The second must also count the
  // name given to the first, or both would end up as "a (2).zip".
  EXPECT_EQ(app->items[0].dest, into / "a (2).zip");
  EXPECT_EQ(app->items[1].dest, into / "a (3).zip");
  EXPECT_EQ(read_file(into / "a (2).zip"), "first");
  EXPECT_EQ(read_file(into / "a (3).zip"), "second");
  EXPECT_EQ(read_file(into / "a (1).zip"), "older");
}

TEST_F(MoveRenameTest, TestHookAnswersTheFolderPickerWithoutADialog) {
  auto app = make();
  app->items.push_back(finished(1, dir_ / "x" / "a.zip"));
  auto dialogs = std::make_shared<FakeDialogs>(std::nullopt);
  app->file_dialogs = dialogs;
  fs::create_directories(dir_ / "hooked");
  {
    // The variable is set just for this block. settle runs after it, so the folder has to be read
    // during the move_or_rename call itself.
    const tov::test::EnvGuard move_to("TOV_TEST_MOVE_TO", (dir_ / "hooked").string());
    std::vector<std::uint64_t> ids{1};
    move_or_rename(*app, ids);
  }
  settle(*app);
  EXPECT_EQ(app->items[0].dest, dir_ / "hooked" / "a.zip");
  // The fake would have answered with a cancel; it was never asked.
  EXPECT_TRUE(dialogs->shown().empty());
}

TEST_F(MoveRenameTest, CancelledPickerClearsThePendingMoveAndOpensAgain) {
  auto app = make();
  app->items.push_back(finished(1, dir_ / "a.zip"));
  auto dialogs = std::make_shared<FakeDialogs>(std::nullopt);
  app->file_dialogs = dialogs;
  move_rename_dialog(*app, 1);
  settle(*app);
  // Both the pending pick and the count of open pickers have to be reset, as a leftover of either
  // could block the next dialog.
  EXPECT_FALSE(app->moves.picked);
  EXPECT_EQ(app->pickers.open(), 0u);
  move_rename_dialog(*app, 1);
  app->workers.join_all();
  EXPECT_EQ(dialogs->shown().size(), 2u);
}

// The program's own folder and its data folder (the list, the sign-ins, the
// record of what an update made) take no download's file, whoever asks.
TEST_F(MoveRenameTest, NothingIsMovedOrDownloadedIntoTheDataFolder) {
  const auto data = ipc::data_dir();
  ASSERT_TRUE(data);
  auto app = make();
  const fs::path kept = dir_ / "downloads" / "a.bin";
  app->items.push_back(finished(1, kept));
  // start_move goes past the picker, so the refusal does not depend on which folder a dialog would
  // offer.
  start_move(*app, 1, *data / "update_leftovers.json");
  settle(*app);
  EXPECT_EQ(app->items[0].dest, kept);
  EXPECT_EQ(read_file(kept), "data");
  EXPECT_FALSE(fs::exists(*data / "update_leftovers.json"));
  auto notice = newest_notice(*app);
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->message.find("the program's data folder"), std::string::npos) << notice->message;

  model::Item waiting = plain_item(2);
  // The path leads through "sub/.." back to the data folder. Its parent as written is not the data
  // folder, so a plain comparison of the text would let it pass.
  waiting.dest = *data / "sub" / ".." / "downloads.json";
  waiting.status = model::DownloadStatus::stopped;
  app->items.push_back(waiting);
  start_download(*app, 2);
  // The refusal is immediate: the item is in error before any worker is joined, and no task was
  // made for it.
  EXPECT_EQ(app->items[1].status, model::DownloadStatus::error);
  ASSERT_TRUE(app->items[1].error);
  EXPECT_NE(app->items[1].error->find("the program's data folder"), std::string::npos);
  EXPECT_FALSE(app->items[1].runtime.task);
}

} // namespace
} // namespace tov::app::test
