// The application object: what construction repairs, and a teardown that
// saves the list and never hangs on the saver.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <pthread.h>

#include <gtest/gtest.h>

#include "app/core/app/app.hpp"
#include "app/core/app/commands.hpp"
#include "app/settings/downloads_view.hpp"
#include "app/store/list_file.hpp"
#include "app_support.hpp"
#include "i18n/i18n.hpp"
#include "support/latch.hpp"
#include "support/thread_census.hpp"

namespace tov::app {
namespace {

using namespace std::chrono_literals;
using store::test::read_text;

using test::plain_item;
using AppCoreTest = test::AppTest;

// Builds applications from download lists made by hand, looks at what construction repaired or
// started, and ends each with app_teardown. The list goes in through make, or app_new where no
// data folder is wanted, and comes back by parsing the saved file. Saving runs on a thread of its
// own, so some tests count the process's threads and one blocks the writer to see that teardown
// still ends. app_teardown takes the application over, so whatever is checked on it must be
// checked before that call.
TEST_F(AppCoreTest, ConstructionRepairsQueuesItemsAndTheView) {
  store::DownloadList list;
  model::Item torrent = plain_item(1, model::Category{model::CategoryKind::video});
  torrent.torrent = model::TorrentSpec{};
  // Neither category can stand: a torrent belongs under torrents, not video, and no custom
  // category 4242 is defined in this list, so the second item falls back to the default one.
  list.items = {torrent, plain_item(2, model::Category::custom(4242))};
  list.settings.view = settings::DownloadsView::queue_at(5);
  // A hand-edited list without any queue.
  auto app = make(std::move(list));

  ASSERT_GE(app->queues.size(), 2u);
  EXPECT_EQ(app->queues[0].name, model::k_main_queue_name);
  EXPECT_EQ(app->queues[1].name, model::k_sync_queue_name);
  EXPECT_EQ(app->items[0].category.kind, model::CategoryKind::torrents);
  EXPECT_EQ(app->items[1].category, model::Category{});
  EXPECT_EQ(app->settings.view, settings::DownloadsView::all());
  app_teardown(std::move(app));
}

TEST_F(AppCoreTest, ViewsThatStillHoldAreKept) {
  struct Case {
    settings::DownloadsView view;
    settings::DownloadsView kept;
  };
  // The list brings no queues, so construction adds the two standard ones. Index 1 is therefore
  // the last queue a view may name, and index 2 falls back to the whole list, as does custom
  // category 999, which nobody defined.
  const Case cases[] = {
      {settings::DownloadsView::unfinished(), settings::DownloadsView::unfinished()},
      {settings::DownloadsView::queue_at(1), settings::DownloadsView::queue_at(1)},
      {settings::DownloadsView::queue_at(2), settings::DownloadsView::all()},
      {settings::DownloadsView::cat(model::Category::custom(999)), settings::DownloadsView::all()},
      {settings::DownloadsView::finished(model::Category{model::CategoryKind::music}),
       settings::DownloadsView::finished(model::Category{model::CategoryKind::music})},
  };
  for (const Case& c : cases) {
    store::DownloadList list;
    list.settings.view = c.view;
    auto app = make(std::move(list));
    EXPECT_EQ(app->settings.view, c.kept) << settings::text_form(c.view);
    app_teardown(std::move(app));
  }
}

// The names of this process's threads, as the system lists them.
std::vector<std::string> thread_names() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name = store::test::read_text(task.path() / "comm");
    // The system ends each name with a newline, which would keep it from comparing equal to "list
    // saver".
    if (!name.empty() && name.back() == '\n')
      name.pop_back();
    names.push_back(std::move(name));
  }
  return names;
}

TEST_F(AppCoreTest, TheListIsSavedOnAThreadNamedListSaver) {
  // Counted as a difference, because a saver thread of another test in the same process may still
  // be alive.
  const auto before = std::ranges::count(thread_names(), "list saver");
  auto app = make();
  // The thread names itself as it starts.
  EXPECT_TRUE(tov::test::wait_until(
      [&] { return std::ranges::count(thread_names(), "list saver") == before + 1; }, 10s));
  app_teardown(std::move(app));
}

TEST_F(AppCoreTest, QueuesMarkedForStartupAreToStart) {
  store::DownloadList list;
  list.queues = {model::queue_new("Main download queue", false),
                 model::queue_new("Synchronization queue", true), model::queue_new("night", false)};
  list.queues[2].schedule.start_on_startup = true;
  auto app = make(std::move(list));
  EXPECT_FALSE(app->queues[0].start_pending);
  EXPECT_TRUE(app->queues[2].start_pending);
  app_teardown(std::move(app));
}

TEST_F(AppCoreTest, FirstStartTakesTheEnvironmentsLanguage) {
  store::DownloadList list;
  // Together with the missing language this makes the list look like that of a first start.
  list.settings.language_asked = false;
  list.settings.language.reset();
  auto app = make(std::move(list));
  EXPECT_EQ(i18n::current_language_code(), i18n::default_language_code());
  // Once a window layer takes requests, the language window asks.
  ask_language_at_first_start(*app);
  EXPECT_TRUE(app->window_requests.empty()) << "no window layer yet";
  app->window_requests.set_window(true);
  ask_language_at_first_start(*app);
  ASSERT_EQ(app->window_requests.waiting().size(), 1u);
  ASSERT_TRUE(std::holds_alternative<LanguageWindow>(app->window_requests.waiting().front()));
  EXPECT_TRUE(std::get<LanguageWindow>(app->window_requests.waiting().front()).first_start);
  // Marking the question as asked and emptying the line come before the last call, so that an
  // empty line afterwards shows nothing was filed again.
  app->settings.language_asked = true;
  (void)app->window_requests.take();
  ask_language_at_first_start(*app);
  EXPECT_TRUE(app->window_requests.empty()) << "asked once: never again";
  app_teardown(std::move(app));
}

TEST_F(AppCoreTest, TeardownSavesTheList) {
  store::DownloadList list;
  list.items = {plain_item(7)};
  list.next_id = 8;
  auto app = make(std::move(list));
  // Changed after construction, so the saved file must come from the live list and not from the
  // one the application was given.
  app->items.push_back(plain_item(8));
  app->next_id = 9;
  app_teardown(std::move(app));
  auto saved = store::parse_list_file(read_text(list_path()));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 2u);
  EXPECT_EQ(saved->items[1].id, 8u);
  EXPECT_EQ(saved->next_id, 9u);
}

// The list saver runs on a thread of its own name, so that a look at the
// running program's threads tells it from the others.
TEST_F(AppCoreTest, TheListSaverRunsOnItsNamedThread) {
  const auto before = tov::test::thread_ids();
  auto app = make();
  EXPECT_EQ(tov::test::threads_named_since(before, "list saver").size(), 1u);
  app_teardown(std::move(app));
}

// A writer that never returns until the test lets it go.
struct StuckWriter {
  // Guards go; calls is atomic instead, so that the test can poll it without the lock.
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  std::atomic<int> calls{0};
};

TEST_F(AppCoreTest, TeardownDoesNotWaitForeverForAStuckSaver) {
  // Shared with the writer, since the stuck saver thread can outlive the teardown and still needs
  // the mutex and the condition.
  auto stuck = std::make_shared<StuckWriter>();
  auto writer = [stuck](const std::filesystem::path&,
                        std::string_view) -> std::expected<void, i18n::IoError> {
    // Counted before blocking, so a value above zero tells the test that the saver is inside the
    // writer.
    ++stuck->calls;
    std::unique_lock lock(stuck->mutex);
    stuck->released.wait(lock, [&] { return stuck->go; });
    return {};
  };
  store::DownloadList list;
  list.items = {plain_item(3)};
  auto app = make(std::move(list), writer);
  app->saver->place({list_path(), "{}"});
  while (stuck->calls == 0)
    std::this_thread::yield();

  auto begun = std::chrono::steady_clock::now();
  app_teardown(std::move(app), 200ms);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 3s);
  // The stuck writer never writes anything, even once released, so a list on disk with item 3 can
  // only have been written by the teardown itself.
  auto saved = store::parse_list_file(read_text(list_path()));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->items.size(), 1u);

  {
    // The flag is set under the lock so that the waiting thread can't miss the change between its
    // test of the flag and its sleep.
    std::lock_guard lock(stuck->mutex);
    stuck->go = true;
  }
  stuck->released.notify_all();
}

TEST_F(AppCoreTest, NoDataFolderWritesNothing) {
  // Apart from the list the start values stay at their defaults, which name no data folder.
  AppStart start;
  start.list.items = {plain_item(1)};
  auto app = app_new(std::move(start)).value();
  app_teardown(std::move(app));
  EXPECT_FALSE(std::filesystem::exists(list_path()));
}

} // namespace
} // namespace tov::app
