// The list's backups on a disk that fills up, on a real small file system:
// a backup copy that does not fit never takes the place of a whole one, the
// older copies move only once the new one is whole, and nothing half-made is
// left beside them.
#include <gtest/gtest.h>

#include "app/store/write.hpp"
#include "store_support.hpp"
#include "support/small_fs.hpp"

namespace tov::store::test {
namespace {

std::vector<model::Item> room_items(std::size_t count, std::string_view tag) {
  std::vector<model::Item> items(count);
  for (std::size_t i = 0; i < count; ++i) {
    items[i].id = i + 1;
    items[i].url = fmt::format("http://127.0.0.1:8080/{}/{}.bin", tag, i + 1);
    items[i].file_name = fmt::format("{}.bin", i + 1);
    items[i].dest = fs::path("/downloads") / items[i].file_name;
    items[i].status = model::DownloadStatus::stopped;
  }
  return items;
}

class BackupRoom : public StoreTest {
protected:
  std::string bytes_of(const fs::path& list, const std::vector<model::Item>& items) {
    const settings::Settings settings = settings::defaults();
    const std::vector<model::Queue> queues;
    const std::optional<model::Layout> none;
    return *serialize_list(list, {items.size() + 1, items, none, none, settings, queues});
  }
};

TEST_F(BackupRoom, ACopyThatDoesNotFitLeavesEveryBackupWhole) {
  std::string why;
  auto disk = tov::test::SmallFs::mount(1 << 20, why);
  if (!disk)
    GTEST_SKIP() << why;
  const fs::path list = *disk / "data" / "downloads.json";
  fs::create_directories(list.parent_path());
  auto now = fs::file_time_type::clock::now();
  WriteEnv env = WriteEnv::system();
  env.now = [&] { return now; };

  // Three saves far enough apart: ".bak", ".1.bak" and ".2.bak" all whole.
  std::vector<std::string> saved;
  // The last list is much longer than the backups: emptying one first frees
  // less room than its new copy needs.
  for (const auto& [tag, count] : {std::pair{"first", 10}, {"second", 10}, {"third", 10}, {"fourth", 120}}) {
    now += k_rotation_age + std::chrono::seconds(5);
    saved.push_back(bytes_of(list, room_items(count, tag)));
    ASSERT_TRUE(write_list_file(env, list, saved.back()));
  }
  const std::string latest = read_text(backup_path(list, 0));
  const std::string first = read_text(backup_path(list, 1));
  const std::string second = read_text(backup_path(list, 2));
  ASSERT_EQ(latest, saved[2]);
  ASSERT_EQ(first, saved[2]);
  ASSERT_EQ(second, saved[1]);

  // The disk full, a rotation due: no copy fits, and the save fails.
  disk->fill("filler");
  now += k_rotation_age + std::chrono::seconds(5);
  EXPECT_FALSE(write_list_file(env, list, bytes_of(list, room_items(120, "fifth"))));

  EXPECT_EQ(read_text(list), saved[3]) << "the list as last saved";
  EXPECT_EQ(read_text(backup_path(list, 0)), latest);
  EXPECT_EQ(read_text(backup_path(list, 1)), first) << "not moved before its successor was whole";
  EXPECT_EQ(read_text(backup_path(list, 2)), second) << "not overwritten by a copy that failed";
  for (const auto& entry : fs::directory_iterator(list.parent_path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "downloads.json" || name.ends_with(".bak")) << "left beside the list: " << name;
  }

  // Room again: the next save makes whole backups as before.
  fs::remove(*disk / "filler");
  auto written = write_list_file(env, list, bytes_of(list, room_items(120, "sixth")));
  ASSERT_TRUE(written) << written.error().message();
  EXPECT_EQ(read_text(backup_path(list, 0)), saved[3]);
  EXPECT_EQ(read_text(backup_path(list, 1)), saved[3]);
  EXPECT_EQ(read_text(backup_path(list, 2)), first);
}

} // namespace
} // namespace tov::store::test
