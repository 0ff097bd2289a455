// The windows' answers carried out without a window: each answer changes the
// model as the window's host did when it acted itself, and an answer for a
// queue or a download that went away meanwhile is refused with its result,
// never carried out on another one.

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/core/actions/address_intake.hpp"
#include "app/core/actions/new_download.hpp"
#include "app/core/actions/queue_choice.hpp"
#include "app/core/app/answers.hpp"
#include "app/core/schedule/scheduler_apply.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app_support.hpp"
#include "support/env_guard.hpp"

namespace tov::app::test {
namespace {

namespace fs = std::filesystem;

class AnswersApplied : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    answers_ = {};
    app_ = make();
    app_->window_requests.set_window(true);
    app_->queues.push_back(model::queue_new("Night", false));
    app_->queues.push_back(model::queue_new("Weekend", false));
    app_->running_queues.assign(app_->queues.size(), false);
    for (std::uint64_t id : {1, 2, 3})
      app_->items.push_back(plain_item(id));
    app_->next_id = 4;
    app_->list_dirty = false;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& queue : app_->queues)
      out.push_back(queue.name);
    return out;
  }
  std::vector<std::string> running() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < app_->queues.size(); ++i)
      if (app_->queue_running(i))
        out.push_back(app_->queues[i].name);
    return out;
  }
  model::Queue* queue(std::string_view name) {
    auto it = std::ranges::find(app_->queues, name, &model::Queue::name);
    return it == app_->queues.end() ? nullptr : &*it;
  }

  std::unique_ptr<App> app_;
  app::WindowAnswers answers_;
};

// ---- The scheduler's answer ----

TEST_F(AnswersApplied, SchedulerAnswersChangeTheQueuesAsTheWindowChose) {
  using scheduler::StepResult;
  struct Case {
    const char* name;
    std::vector<scheduler::SchedulerAction> (*answer)(const App&);
    std::vector<StepResult> results;
    std::vector<std::string> queues;         // after
    std::vector<std::string> running;        // after
    std::optional<std::uint64_t> view_queue; // the list's queue view after; none: all downloads
  };
  // Before each case: Night runs and the list shows Weekend (position 3).
  const Case cases[] = {
      {"apply keeps a running queue running and follows the shown queue",
       [](const App& app) {
         scheduler::SchedulerChanges out{app.queues, 321, 4, true, true};
         std::erase_if(out.queues, [](const model::Queue& q) { return q.name == "Night"; });
         out.queues.insert(out.queues.begin() + 2, model::queue_new("Night", false));
         out.queues.insert(out.queues.begin() + 2, model::queue_new("Early", false));
         return std::vector<scheduler::SchedulerAction>{scheduler::ApplyAction{out}};
       },
       {StepResult::applied},
       {std::string(model::k_main_queue_name), std::string(model::k_sync_queue_name), "Early", "Night",
        "Weekend"},
       {"Night"},
       4},
      {"apply without a running queue stops it; the shown queue deleted shows all",
       [](const App& app) {
         scheduler::SchedulerChanges out{app.queues, 321, 4, true, true};
         out.queues.resize(2);
         return std::vector<scheduler::SchedulerAction>{scheduler::ApplyAction{out}};
       },
       {StepResult::applied},
       {std::string(model::k_main_queue_name), std::string(model::k_sync_queue_name)},
       {},
       std::nullopt},
      {"start and stop act on the queue of that name",
       [](const App&) {
         return std::vector<scheduler::SchedulerAction>{scheduler::StartAction{"Weekend"},
                                                        scheduler::StopAction{"Night"}};
       },
       {StepResult::started, StepResult::stopped},
       {std::string(model::k_main_queue_name), std::string(model::k_sync_queue_name), "Night", "Weekend"},
       {"Weekend"},
       3},
      {"start or stop of a queue that went away is refused and starts no other",
       [](const App&) {
         return std::vector<scheduler::SchedulerAction>{scheduler::StartAction{"Gone"},
                                                        scheduler::StopAction{"Gone too"}};
       },
       {StepResult::queue_gone, StepResult::queue_gone},
       {std::string(model::k_main_queue_name), std::string(model::k_sync_queue_name), "Night", "Weekend"},
       {"Night"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // A started queue with nothing to fetch would end at once.
    queue("Weekend")->items = {2};
    app_->set_queue_running(2, true);
    app_->settings.view = settings::DownloadsView::queue_at(3);
    const scheduler::SchedulerAnswer answer{c.answer(*app_)};
    const bool applies = std::ranges::any_of(
        answer.actions, [](const auto& a) { return std::holds_alternative<scheduler::ApplyAction>(a); });
    EXPECT_EQ(scheduler::apply_scheduler_answer(*app_, answer), c.results);
    EXPECT_EQ(names(), c.queues);
    EXPECT_EQ(running(), c.running);
    ASSERT_TRUE(app_->settings.view);
    if (c.view_queue) {
      EXPECT_EQ(app_->settings.view->kind, settings::DownloadsView::Kind::queue);
      EXPECT_EQ(app_->settings.view->queue, *c.view_queue);
    } else {
      EXPECT_EQ(app_->settings.view->kind, settings::DownloadsView::Kind::all);
    }
    EXPECT_EQ(app_->settings.limits_mb, applies ? 321u : settings::Settings{}.limits_mb);
    EXPECT_EQ(app_->list_dirty, applies);
  }
}

// ---- The queue choice ("Download later") ----

TEST_F(AnswersApplied, TheQueueChoiceGoesIntoTheQueueOfItsNameOnly) {
  struct Case {
    const char* name;
    std::optional<std::string> queue;
    bool start_now;
    bool delete_night_first; // the queue list changed while the window was open
    QueueChoiceResult result;
    std::vector<std::uint64_t> night, weekend;
    bool night_runs;
  };
  const Case cases[] = {
      {"into the chosen queue", "Night", false, false, QueueChoiceResult::queued, {1, 3}, {}, false},
      {"and that queue starts", "Night", true, false, QueueChoiceResult::queued, {1, 3}, {}, true},
      {"cancel leaves them unqueued", std::nullopt, true, false, QueueChoiceResult::cancelled, {}, {}, false},
      // The window listed Night third; Weekend is third now.
      {"a queue deleted meanwhile moves them nowhere",
       "Night",
       true,
       true,
       QueueChoiceResult::queue_gone,
       {},
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::vector<std::uint64_t> ids{1, 3};
    if (c.delete_night_first) {
      app_->queues.erase(app_->queues.begin() + 2);
      app_->running_queues.assign(app_->queues.size(), false);
    }
    EXPECT_EQ(apply_queue_choice(*app_, {ids, c.queue, c.start_now}), c.result);
    if (model::Queue* night = queue("Night")) {
      EXPECT_EQ(night->items, c.night);
      EXPECT_EQ(app_->queue_running(static_cast<std::size_t>(night - app_->queues.data())), c.night_runs);
    }
    EXPECT_EQ(queue("Weekend")->items, c.weekend);
    EXPECT_TRUE(queue(model::k_main_queue_name)->items.empty());
    EXPECT_EQ(running().empty(), !c.night_runs);
  }
}

TEST_F(AnswersApplied, TheQueueChoiceSkipsDownloadsThatWentAway) {
  std::erase_if(app_->items, [](const model::Item& item) { return item.id == 2; });
  EXPECT_EQ(apply_queue_choice(*app_, {{1, 2}, "Weekend", false}), QueueChoiceResult::queued);
  EXPECT_EQ(queue("Weekend")->items, std::vector<std::uint64_t>{1});
}

// ---- The new-download window's answers ----

class NewDownloadAnswers : public AnswersApplied {
protected:
  NewDownloadChoice choice(std::string address = "http://127.0.0.1/new.zip") const {
    NewDownloadChoice out{.address = url::Url::parse(address).value()};
    out.dest = dir_ / "picked" / "new.zip";
    out.category = model::category_for_file("new.zip");
    out.description = "the new one";
    out.size = 42;
    return out;
  }
  // The download the window started at once, as the automatic start left it.
  std::uint64_t started() {
    NewDownloadAnswer at_once{.kind = NewDownloadAnswer::Kind::start_at_once, .choice = choice()};
    EXPECT_EQ(apply_new_download(*app_, answers_.leaving, at_once), NewDownloadResult::started);
    // The window holds it from its next frame.
    const std::vector<StartedAtOnce> held = waiting<StartedAtOnce>(*app_);
    EXPECT_EQ(held.size(), 1u);
    (void)app_->window_requests.take();
    return held.empty() ? 0 : held.front().id;
  }
  const model::Item* with_url(std::string_view address) const {
    auto it = std::ranges::find(app_->items, address, &model::Item::url);
    return it == app_->items.end() ? nullptr : &*it;
  }
};

TEST_F(NewDownloadAnswers, EachAnswerChangesTheListAsTheWindowDid) {
  using Kind = NewDownloadAnswer::Kind;
  struct Case {
    const char* name;
    Kind kind;
    bool start_first;    // the automatic start ran before
    const char* address; // the address when answered
    bool ask_queue;      // queue_panel_later
    NewDownloadResult result;
    std::size_t items; // in the list after (three to begin with)
    bool new_in_list;  // a download of the window's address
    bool in_main_queue;
    bool asked; // the queue choice opened
  };
  const char* same = "http://127.0.0.1/new.zip";
  const char* other = "http://127.0.0.1/other.zip";
  const Case cases[] = {
      {"start adds the download", Kind::start, false, same, false, NewDownloadResult::started, 4, true, false,
       false},
      {"later adds it to the first queue", Kind::later, false, same, false, NewDownloadResult::queued, 4,
       true, true, false},
      {"later asks for the queue", Kind::later, false, same, true, NewDownloadResult::queued, 4, true, false,
       true},
      {"cancel adds nothing", Kind::cancel, false, same, false, NewDownloadResult::cancelled, 3, false, false,
       false},
      {"start keeps the one started at once", Kind::start, true, same, false, NewDownloadResult::started, 4,
       true, false, false},
      {"cancel takes the one started at once out", Kind::cancel, true, same, false,
       NewDownloadResult::cancelled, 3, false, false, false},
      {"a changed address replaces the one started at once", Kind::start, true, other, false,
       NewDownloadResult::started, 4, false, false, false},
      {"giving up takes the one started at once out", Kind::give_up_started, true, same, false,
       NewDownloadResult::given_up, 3, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    app_->settings.queue_panel_later = c.ask_queue;
    const std::optional<std::uint64_t> held = c.start_first ? std::optional(started()) : std::nullopt;
    NewDownloadAnswer answer{.kind = c.kind, .choice = choice(c.address), .started = held};
    EXPECT_EQ(apply_new_download(*app_, answers_.leaving, answer), c.result);
    EXPECT_EQ(app_->items.size(), c.items);
    EXPECT_EQ(with_url(same) != nullptr, c.new_in_list);
    EXPECT_TRUE(answers_.leaving.empty()) << "nothing runs here: a download leaves at once";
    const model::Item* added = with_url(c.kind == Kind::cancel || c.kind == Kind::give_up_started ? ""
                                        : c.new_in_list                                           ? same
                                                                                                  : other);
    if (added) {
      EXPECT_EQ(added->dest, dir_ / "picked" / "new.zip");
      EXPECT_EQ(added->description, "the new one");
      EXPECT_EQ(added->size, 42u);
      EXPECT_EQ(app_->selection.ids, (std::vector<std::uint64_t>{added->id})) << "the new one is selected";
      const auto& main = app_->queues.front().items;
      EXPECT_EQ(std::ranges::find(main, added->id) != main.end(), c.in_main_queue);
      // The folder is remembered for the category, and first in the history.
      EXPECT_EQ(app_->settings.folder_history.front(), (dir_ / "picked").string());
      EXPECT_EQ(model::category_folder(added->category, app_->downloads_dir, app_->settings.category_dirs),
                dir_ / "picked");
    }
    EXPECT_EQ(waiting<QueueChoiceWindow>(*app_).size(), c.asked ? 1u : 0u);
  }
}

// "Remember this path" keeps the folder as Save As showed it: under the
// home folder relative to it, so the category follows the home folder.
TEST_F(NewDownloadAnswers, TheRememberedFolderIsKeptAsSaveAsShowedIt) {
  const fs::path home = dir_ / "home";
  const struct {
    const char* name;
    fs::path folder;
    bool remember;
    std::optional<std::string> stored; // the category's folder text; none: not set
  } cases[] = {
      {"under the home folder", home / "Downloads" / "sub", true, "Downloads/sub"},
      {"the home folder itself", home, true, ""},
      {"outside the home folder", dir_ / "elsewhere", true, (dir_ / "elsewhere").string()},
      {"the box unticked", home / "Downloads" / "sub", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    tov::test::EnvGuard home_variable("HOME", home.string());
    NewDownloadAnswer answer{.kind = NewDownloadAnswer::Kind::later, .choice = choice()};
    answer.choice.dest = c.folder / "new.zip";
    answer.choice.remember_folder = c.remember;
    ASSERT_EQ(apply_new_download(*app_, answers_.leaving, answer), NewDownloadResult::queued);
    const std::string key = model::category_key(answer.choice.category);
    std::optional<std::string> stored;
    for (const auto& [dir_key, folder] : app_->settings.category_dirs)
      if (dir_key == key)
        stored = folder;
    EXPECT_EQ(stored, c.stored);
    if (c.remember) { // read back as the same folder
      EXPECT_EQ(
          model::category_folder(answer.choice.category, app_->downloads_dir, app_->settings.category_dirs)
              .lexically_relative(c.folder),
          ".");
    }
  }
}

TEST_F(NewDownloadAnswers, AnAnswerForADownloadThatWentAwayIsRefused) {
  using Kind = NewDownloadAnswer::Kind;
  for (Kind kind : {Kind::start, Kind::later, Kind::cancel, Kind::give_up_started}) {
    SCOPED_TRACE(static_cast<int>(kind));
    SetUp();
    const std::uint64_t held = started();
    // Removed from the list while the window was open, and the list moved on.
    std::erase_if(app_->items, [held](const model::Item& item) { return item.id == held; });
    const std::vector<std::string> history = app_->settings.folder_history;
    NewDownloadAnswer answer{.kind = kind, .choice = choice(), .started = held};
    EXPECT_EQ(apply_new_download(*app_, answers_.leaving, answer), NewDownloadResult::download_gone);
    EXPECT_EQ(app_->items.size(), 3u) << "nothing added in its place";
    EXPECT_FALSE(with_url("http://127.0.0.1/new.zip"));
    EXPECT_EQ(app_->settings.folder_history, history);
    EXPECT_TRUE(app_->selection.ids.empty());
    EXPECT_TRUE(answers_.leaving.empty());
  }
}

TEST_F(NewDownloadAnswers, ADownloadStartedAtOnceIsStartedOnlyOnce) {
  const std::uint64_t first = started();
  // Asked again by a window that holds it: nothing more is added.
  NewDownloadAnswer again{
      .kind = NewDownloadAnswer::Kind::start_at_once, .choice = choice(), .started = first};
  EXPECT_EQ(apply_new_download(*app_, answers_.leaving, again), NewDownloadResult::started);
  EXPECT_TRUE(app_->window_requests.empty());
  EXPECT_EQ(app_->items.size(), 4u);
}

// ---- The add-address window's answer ----

TEST_F(AnswersApplied, AnAcceptedAddressIsRememberedAndRouted) {
  struct Case {
    const char* typed;
    const char* history; // the entry the history gets
    int next;            // AddressNext's alternative: 1 typed, 2 video page, 3 gallery page
  };
  const Case cases[] = {
      {"http://127.0.0.1/file.zip", "http://127.0.0.1/file.zip", 1},
      {"ftp://ann:s3cret@127.0.0.1/file.zip", "ftp://ann@127.0.0.1/file.zip", 1},
      {"https://www.youtube.com/watch?v=abc", "https://www.youtube.com/watch?v=abc", 2},
      {"https://imgur.com/gallery/abc", "https://imgur.com/gallery/abc", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    SetUp();
    app_->settings.url_history = {"http://127.0.0.1/old"};
    const AddressNext next =
        take_added_address(*app_, {url::Url::parse(c.typed).value(), Login{"bob", "pw"}});
    EXPECT_EQ(app_->settings.url_history, (std::vector<std::string>{c.history, "http://127.0.0.1/old"}));
    EXPECT_TRUE(app_->list_dirty);
    ASSERT_EQ(static_cast<int>(next.index()), c.next);
    if (const auto* typed = std::get_if<TypedAddress>(&next)) {
      EXPECT_EQ(typed->address.serialize(), url::Url::parse(c.typed).value().serialize());
      ASSERT_TRUE(typed->login);
      EXPECT_EQ(typed->login->user, "bob");
    }
    EXPECT_EQ(app_->items.size(), 3u) << "the new-download window adds it, not the intake";
  }
}

TEST_F(AnswersApplied, AMagnetLinkNeedsNoWindow) {
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  const AddressNext next = take_added_address(*app_, {url::Url::parse(magnet).value(), std::nullopt});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(next));
  EXPECT_EQ(waiting<TorrentWindow>(*app_).size(), 1u);
  EXPECT_EQ(app_->settings.url_history.front(), magnet);
}

// ---- The queue of answers ----

TEST_F(AnswersApplied, TheFrameAppliesEveryAnswerInTheOrderPushed) {
  answers_.queue.push(scheduler::SchedulerAnswer{{scheduler::StartAction{"Weekend"}}});
  answers_.queue.push(AddAddressAnswer{url::Url::parse("http://127.0.0.1/a.zip").value(), std::nullopt});
  answers_.queue.push(scheduler::SchedulerAnswer{{scheduler::StopAction{"Weekend"}}});
  answers_.queue.push(AddAddressAnswer{url::Url::parse("http://127.0.0.1/b.zip").value(), std::nullopt});
  const std::vector<AddressNext> next = apply_answers(*app_, answers_);
  EXPECT_TRUE(answers_.queue.empty());
  EXPECT_TRUE(running().empty()) << "started, then stopped";
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(std::get<TypedAddress>(next[0]).address.serialize(), "http://127.0.0.1/a.zip");
  EXPECT_EQ(std::get<TypedAddress>(next[1]).address.serialize(), "http://127.0.0.1/b.zip");
  EXPECT_EQ(app_->settings.url_history,
            (std::vector<std::string>{"http://127.0.0.1/b.zip", "http://127.0.0.1/a.zip"}));
}

} // namespace
} // namespace tov::app::test
