// The one queue of asks: each kind answered yes, no and closed; an answer
// after the list changed does nothing; a replaced ask is gone; notices from
// other threads are taken once, the newest replacing the one shown; without
// a window every ask is answered and reported.

#include "app/core/app/asks.hpp"

#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "action_support.hpp"
#include "app/core/actions/confirm.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/logic_step.hpp"
#include "app_support.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

// Holds an application with three stopped downloads, each with a partial file on disk, and one
// custom category. file() raises an ask and carried_out() tells from the application's state
// whether its action took place.
class AsksTest : public test::AppTest {
protected:
  // Some tests call this again for each case. That replaces app_ with a new application and writes
  // the partial files anew, so what one case deleted is back for the next.
  void SetUp() override {
    app_ = make();
    fs::create_directories(dir_ / "downloads");
    for (std::uint64_t id = 1; id <= 3; ++id) {
      auto item = test::plain_item(id);
      item.dest = dir_ / "downloads" / item.file_name;
      item.status = model::DownloadStatus::stopped;
      store::test::write_text(item.dest.string() + ".tov.part", "x");
      app_->items.push_back(item);
    }
    model::CustomCategory custom;
    // The id that file() uses to ask for the deletion of this category.
    custom.id = 5;
    custom.name = "Mine";
    app_->settings.custom_categories.push_back(custom);
  }
  // Files an ask of the kind about download 2, queue 2 or the custom category.
  AskId file(AskKind kind) {
    switch (kind) {
    case AskKind::remove:
      app_->selection.ids = {2};
      run_command(*app_, command::Remove{});
      break;
    case AskKind::redownload:
      app_->selection.ids = {2};
      run_command(*app_, command::Redownload{});
      break;
    case AskKind::delete_queue:
      run_command(*app_, command::DeleteQueue{2});
      break;
    case AskKind::delete_category:
      run_command(*app_, command::DeleteCategory{model::Category::custom(5)});
      break;
    case AskKind::notice:
      show_notice(*app_, Notice{"Delete", "f2 could not be deleted"});
      break;
    case AskKind::limit_notice:
      file_ask(*app_, LimitNotice{"reached", "resume"});
      break;
    case AskKind::duplicate:
      file_ask(*app_, DuplicateAsk{nullptr, 2, "f2"});
      break;
    }
    const Ask* ask = first_ask(*app_, kind);
    return ask ? ask->id : 0;
  }
  // Whether what the kind asks about was carried out.
  bool carried_out(AskKind kind) {
    switch (kind) {
    case AskKind::remove:
      return !app_->find(2);
    case AskKind::redownload:
      // Either sign is enough: a task that is running, or a log line left by a start.
      return app_->find(2)->runtime.task != nullptr || app_->find(2)->log.size() > 0;
    case AskKind::delete_queue:
      // The tests add one queue to the two of a new application, so two are left when it was
      // deleted.
      return app_->queues.size() == 2;
    case AskKind::delete_category:
      return app_->settings.custom_categories.empty();
    default:
      // The remaining kinds only tell something, so there is no action to look for.
      return false;
    }
  }
  std::unique_ptr<App> app_;
};

// The kinds whose yes changes the list, the queues or the categories.
constexpr AskKind k_questions[] = {AskKind::remove, AskKind::redownload, AskKind::delete_queue,
                                   AskKind::delete_category};

TEST_F(AsksTest, EachQuestionIsCarriedOutOnlyOnYes) {
  // No and closing the window must have the same outcome, declined.
  struct Case {
    Reply reply;
    AskOutcome outcome;
  } cases[] = {{Reply::yes, AskOutcome::done},
               {Reply::no, AskOutcome::declined},
               {Reply::closed, AskOutcome::declined}};
  for (AskKind kind : k_questions) {
    for (const Case& c : cases) {
      // Every pair of kind and reply starts afresh, because a yes removes the very thing that the
      // next round asks about.
      SetUp();
      app_->queues.push_back(model::queue_new("q2", false));
      const AskId id = file(kind);
      ASSERT_NE(id, 0u) << kind_name(kind);
      EXPECT_EQ(answer_ask(*app_, id, {.reply = c.reply}), c.outcome) << kind_name(kind);
      EXPECT_EQ(carried_out(kind), c.reply == Reply::yes) << kind_name(kind);
      EXPECT_FALSE(has_ask(*app_, kind)) << kind_name(kind);
      // An answer of any sort uses up the ask, so a late yes with the same id finds nothing, even
      // after a no.
      EXPECT_EQ(answer_ask(*app_, id, {.reply = Reply::yes}), AskOutcome::unknown) << "answered twice";
    }
  }
}

// Each case files the ask, changes what it is about, and then says yes. The outcome must be stale,
// and nothing may be deleted.
TEST_F(AsksTest, AYesAfterTheListChangedDoesNothing) {
  struct Case {
    AskKind kind;
    const char* change;
    std::function<void(App&)> meanwhile;
  } cases[] = {
      {AskKind::remove, "the download started", [](App& a) { test::run_fake(*a.find(2)); }},
      {AskKind::remove, "the download went",
       [](App& a) { std::erase_if(a.items, [](auto& i) { return i.id == 2; }); }},
      {AskKind::redownload, "the download started", [](App& a) { test::run_fake(*a.find(2)); }},
      {AskKind::redownload, "it became a torrent", [](App& a) { a.find(2)->torrent = model::TorrentSpec{}; }},
      // Queue 2 went: the asked one ("q2") is now at 2's place no more.
      {AskKind::delete_queue, "the queue was deleted", [](App& a) { a.queues.erase(a.queues.begin() + 2); }},
      {AskKind::delete_category, "the category was deleted",
       [](App& a) { a.settings.custom_categories.clear(); }},
  };
  for (const Case& c : cases) {
    SetUp();
    app_->queues.push_back(model::queue_new("q2", false));
    // With q3 behind q2, deleting q2 moves q3 to place 2. An answer that went by place alone would
    // then delete q3, and the count would fall from 3 to 2.
    app_->queues.push_back(model::queue_new("q3", false));
    const AskId id = file(c.kind);
    ASSERT_NE(id, 0u) << c.change;
    c.meanwhile(*app_);
    // Counted after the change made in between, so a difference can come only from the answer.
    const auto queues_before = app_->queues.size();
    const auto items_before = app_->items.size();
    EXPECT_EQ(answer_ask(*app_, id, {.reply = Reply::yes}), AskOutcome::stale) << c.change;
    EXPECT_EQ(app_->queues.size(), queues_before) << c.change << ": another queue was deleted";
    EXPECT_EQ(app_->items.size(), items_before) << c.change;
    // In the case where the download went there is no item left to check; in the others its
    // partial file must still be on disk.
    if (auto* item = app_->find(2)) {
      EXPECT_TRUE(fs::exists(item->dest.string() + ".tov.part")) << c.change;
    }
  }
}

TEST_F(AsksTest, AQueueThatMovedDownIsStillTheOneDeleted) {
  app_->queues.push_back(model::queue_new("q2", false));
  app_->queues.push_back(model::queue_new("q3", false));
  // Place 3 is q3, behind the two queues of a new application and q2.
  run_command(*app_, command::DeleteQueue{3});
  const AskId id = first_ask(*app_, AskKind::delete_queue)->id;
  // The asked queue still exists and has only moved, so yes is carried out and not stale: three
  // queues remain here, and two after the answer.
  app_->queues.erase(app_->queues.begin() + 2); // "q3" is now at 2
  EXPECT_EQ(answer_ask(*app_, id, {.reply = Reply::yes}), AskOutcome::done);
  ASSERT_EQ(app_->queues.size(), 2u);
}

TEST_F(AsksTest, ANewerQuestionOfAKindReplacesTheOlder) {
  // These cover questions as well as notices; filing the same kind twice must leave one ask
  // waiting, under a new id.
  for (AskKind kind : {AskKind::remove, AskKind::redownload, AskKind::notice, AskKind::limit_notice}) {
    SetUp();
    const AskId first = file(kind);
    const AskId second = file(kind);
    EXPECT_NE(first, second);
    // The older id is refused, so a click meant for the replaced question cannot answer the newer
    // one.
    EXPECT_EQ(answer_ask(*app_, first, {.reply = Reply::yes}), AskOutcome::unknown) << kind_name(kind);
    EXPECT_EQ(app_->asks.pending.size(), 1u) << kind_name(kind);
  }
}

TEST_F(AsksTest, TheAnswerCanSetTheRemovalBoxes) {
  const AskId id = file(AskKind::remove);
  // The boxes travel with the answer: delete_files removes the partial file now and is kept as the
  // setting for later removals, while dont_ask turns the confirmation off.
  EXPECT_EQ(answer_ask(*app_, id, {.reply = Reply::yes, .delete_files = true, .dont_ask = true}),
            AskOutcome::done);
  EXPECT_FALSE(fs::exists(dir_ / "downloads" / "f2.tov.part"));
  EXPECT_FALSE(app_->settings.confirm_delete);
  EXPECT_TRUE(app_->settings.delete_files_too);
}

// A notice that comes while another is shown replaces it: one OK closes
// what is on screen.
TEST_F(AsksTest, NoticesFromOtherThreadsAreTakenOnceAndTheNewestIsShown) {
  show_notice(*app_, Notice{"Find file", "first"});
  std::latch queued(1);
  // The thread takes only the notice queue and not the application, whose state is left to the
  // test's own thread.
  std::jthread worker([notices = app_->queued_notices, &queued] {
    notices->queue_notice(Notice{"Verify checksum", "second"});
    notices->queue_notice(Notice{"Turn off computer", "third"});
    queued.count_down();
  });
  // Both notices must be queued before the first pass; otherwise it might take only one of them,
  // or none.
  queued.wait();
  (void)app_logic_step(*app_);
  (void)app_logic_step(*app_); // a second pass takes nothing twice
  std::vector<std::string> shown;
  // Closing each notice makes the next one, if any, the first, so the loop collects all that were
  // waiting. A closed notice counts as done, not declined, as it has nothing to refuse.
  while (const Ask* ask = first_ask(*app_, AskKind::notice)) {
    shown.push_back(std::get<Notice>(ask->data).message);
    EXPECT_EQ(answer_ask(*app_, ask->id, {.reply = Reply::closed}), AskOutcome::done);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"third"}));
}

TEST_F(AsksTest, WithoutAWindowEachAskIsAnsweredAndReported) {
  app_->queues.push_back(model::queue_new("q2", false));
  // The reports come back in the order of filing, which the checks by index below rely on.
  for (AskKind kind : {AskKind::notice, AskKind::remove, AskKind::delete_queue, AskKind::limit_notice})
    file(kind);
  auto reports = answer_all_without_window(*app_);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[0].kind, AskKind::notice);
  EXPECT_EQ(reports[0].text, "f2 could not be deleted");
  EXPECT_EQ(reports[1].kind, AskKind::remove);
  // With no window to ask in, the question is taken as yes: download 2 is gone afterwards, and the
  // queues fall from three to two.
  EXPECT_EQ(reports[1].outcome, AskOutcome::done);
  // Download 2 is stopped and not complete, so the report has the wording for an unfinished
  // download.
  EXPECT_EQ(reports[1].text,
            "The selected download is not complete. Are you sure you want to delete\nit from "
            "Kestrun Download Manager list of downloads?");
  EXPECT_EQ(reports[2].outcome, AskOutcome::done);
  EXPECT_FALSE(app_->find(2));
  EXPECT_EQ(app_->queues.size(), 2u);
  EXPECT_TRUE(app_->asks.pending.empty());
}

TEST_F(AsksTest, RemovalQuestionsReadAsTheWindowShowsThem) {
  // Covers the three wordings: one unfinished download, one finished download given by name, and
  // several given by number.
  struct Case {
    std::size_t count;
    bool unfinished;
    std::string question;
    std::string box;
  } cases[] = {
      {1, true,
       "The selected download is not complete. Are you sure you want to delete\nit from Kestrun Download "
       "Manager "
       "list of downloads?",
       "Also delete the file from disk"},
      {1, false,
       "Are you sure you want to delete \"a.zip\" from Kestrun Download Manager list of "
       "downloads?",
       "Also delete the file from disk"},
      {3, false,
       "Are you sure you want to delete these 3 downloads from Kestrun Download Manager list of downloads?",
       "Also delete the 3 files from disk"},
  };
  for (const Case& c : cases) {
    RemoveRequest request;
    request.count = c.count;
    request.single_unfinished = c.unfinished;
    // Set in every case, though only the single finished download shows it; the other two
    // questions must leave it out.
    request.name = "a.zip";
    EXPECT_EQ(removal_question(request), c.question);
    EXPECT_EQ(removal_files_label(request), c.box);
  }
}

} // namespace
} // namespace tov::app
