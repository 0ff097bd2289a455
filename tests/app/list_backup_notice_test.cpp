// A backup of the list that cannot be made is told to the user, not only
// logged: the saver's answer reaches the application, which shows one
// notice per reason for the run (a full disk would otherwise say it at
// every save), while the list itself is saved.
#include <gtest/gtest.h>

#include "app/core/app/asks.hpp"
#include "app/core/app/finished_work.hpp"
#include "app/store/write.hpp"
#include "app_support.hpp"
#include "support/small_fs.hpp"

namespace tov::app::test {
namespace {

namespace fs = std::filesystem;
using store::test::read_text;
using store::test::write_text;

std::vector<Notice> notices(const App& app) {
  std::vector<Notice> out;
  for (const auto& ask : app.asks.pending)
    if (const auto* notice = std::get_if<Notice>(&ask.data))
      out.push_back(*notice);
  return out;
}

class BackupNotice : public AppTest {
protected:
  // One save as the logic step makes it: the list handed off, written, and
  // the saver's answer taken.
  void save(App& app) {
    app.list_dirty = true;
    app.last_handoff = std::chrono::steady_clock::time_point{};
    hand_off_list(app);
    app.saver->wait_idle();
    hand_off_list(app);
  }
};

// On a real small disk with room for the short list the user now keeps but
// not for a copy of the long one the file holds: the list is saved, the
// backup is not made, and the user is told why.
TEST_F(BackupNotice, ABackupThatDoesNotFitIsToldOnce) {
  std::string why;
  auto disk = tov::test::SmallFs::mount(1 << 20, why);
  if (!disk)
    GTEST_SKIP() << why;
  const fs::path list = *disk / "data" / "downloads.json";
  fs::create_directories(list.parent_path());
  std::vector<model::Item> long_list;
  for (std::uint64_t id = 1; id <= 400; ++id)
    long_list.push_back(plain_item(id));
  const settings::Settings settings = settings::defaults();
  const std::vector<model::Queue> queues;
  const std::optional<model::Layout> none;
  auto bytes = store::serialize_list(list, {401, long_list, none, none, settings, queues});
  ASSERT_TRUE(bytes);
  ASSERT_GT(bytes->size(), 64u << 10);
  write_text(list, *bytes);
  // Room for a few pages only.
  const std::size_t filled = disk->fill("filler");
  ASSERT_GT(filled, 16u << 10);
  fs::resize_file(*disk / "filler", filled - (16 << 10));

  AppStart start;
  start.list.items = {plain_item(1), plain_item(2)};
  start.list.settings = settings::defaults();
  start.list.next_id = 402;
  start.list_path = list;
  start.rss_path = *disk / "data" / "rss.json";
  auto app = app_new(std::move(start)).value();

  save(*app);
  auto saved = store::parse_list_file(read_text(list));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->items.size(), 2u) << "the list itself is saved";
  EXPECT_FALSE(fs::exists(store::backup_path(list, 0)));
  EXPECT_FALSE(app->last_save_error);
  const auto told = notices(*app);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].title, "Kestrun Download Manager");
  EXPECT_EQ(told[0].message, "A backup of the download list could not be made (No space left on device): " +
                                 store::backup_path(list, 0).string() + ", " +
                                 store::backup_path(list, 1).string() +
                                 ". The list itself is saved, and the older backups are kept as they were.");
  ASSERT_EQ(app->backup_notes.size(), 1u) << "what headless mode prints";
  EXPECT_EQ(app->backup_notes[0], told[0].message);
  for (const auto& entry : fs::directory_iterator(list.parent_path()))
    EXPECT_FALSE(entry.path().string().ends_with(".new")) << "left beside the list: " << entry.path();
}

// A writer that misses a backup at every save, for a reason the test sets.
TEST_F(BackupNotice, EachReasonIsToldOnceForTheRun) {
  std::string reason = "No space left on device";
  const fs::path backup = store::backup_path(list_path(), 0);
  store::ListSaveSlot::TellingWriter writer =
      [&](const fs::path& path, std::string_view bytes) -> std::expected<store::ListWritten, i18n::IoError> {
    write_text(path, std::string(bytes));
    return store::ListWritten{{{backup, reason}}};
  };
  auto app = make();
  app->saver = std::make_shared<store::ListSaveSlot>(writer);
  std::jthread saver([slot = app->saver](std::stop_token stop) { slot->run(stop); });

  struct Step {
    const char* what;
    std::string reason;
    bool told;         // a notice comes with it
    std::size_t notes; // what headless mode has to print, after it
  };
  const Step steps[] = {
      {"the first miss", "No space left on device", true, 1},
      {"the same reason again", "No space left on device", false, 1},
      {"and again", "No space left on device", false, 1},
      {"another reason", "Permission denied", true, 2},
      {"the first reason once more", "No space left on device", false, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    reason = step.reason;
    save(*app);
    const auto told = newest_notice(*app);
    EXPECT_EQ(told.has_value(), step.told);
    if (told) {
      EXPECT_NE(told->message.find("(" + step.reason + "): " + backup.string()), std::string::npos)
          << told->message;
    }
    drop_notices(*app); // the user closed it
    EXPECT_EQ(app->backup_notes.size(), step.notes);
  }
  saver.request_stop();
}

} // namespace
} // namespace tov::app::test
