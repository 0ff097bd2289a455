#include "app/model/holds_name.hpp"

#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "app/model/task.hpp"
#include "support/temp_dir.hpp"

namespace tov::model {
namespace {

struct IdleTask final : Task {
  IdleTask() : Task(TaskKind::engine_job) {}
  void stop() override {}
  void set_limit(SpeedLimit) override {}
  std::shared_ptr<const download::JobSnapshot> poll() override { return nullptr; }
};

class HoldsName : public testing::Test {
protected:
  tov::test::TempDir dir;

  Item queued(std::string url = "https://example.com/file.zip") {
    Item item;
    item.url = std::move(url);
    item.dest = dir / "file.zip";
    item.file_name = "file.zip";
    return item;
  }
  void write_state(const std::string& text) { tov::test::write_file(dir / "file.zip.tov.json", text); }
};

TEST_F(HoldsName, QueuedDownloadHoldsItsNameOnlyWithItsOwnResumeState) {
  const struct {
    const char* name;
    std::optional<std::string> state_file;
    const char* item_url;
    bool holds;
  } cases[] = {
      {"no state file", std::nullopt, "https://example.com/file.zip", false},
      {"its own address", R"({"version": 1, "url": "https://example.com/file.zip", "size": 5})",
       "https://example.com/file.zip", true},
      {"another address", R"({"url": "https://example.com/other.zip"})", "https://example.com/file.zip",
       false},
      // The state file never stores a password: the item's own is left out.
      {"signed-in address", R"({"url": "https://user@example.com/file.zip"})",
       "https://user:secret@example.com/file.zip", true},
      {"not JSON", "garbage", "https://example.com/file.zip", false},
      {"no address", R"({"version": 1})", "https://example.com/file.zip", false},
      {"array form", R"(["https://example.com/file.zip"])", "https://example.com/file.zip", false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir / "file.zip.tov.json");
    if (c.state_file)
      write_state(*c.state_file);
    const Item item = queued(c.item_url);
    EXPECT_EQ(item_holds_name(item), c.holds) << c.name;
    EXPECT_EQ(resume_state_matches(item), c.holds) << c.name;
  }
}

TEST_F(HoldsName, RunningOrStartedDownloadsHoldTheirNames) {
  Item running = queued();
  running.runtime.task = std::make_shared<IdleTask>();
  EXPECT_TRUE(item_holds_name(running));

  Item started = queued();
  started.status = DownloadStatus::stopped;
  started.downloaded = 1;
  EXPECT_TRUE(item_holds_name(started));

  Item complete = queued();
  complete.status = DownloadStatus::complete;
  complete.downloaded = 5;
  EXPECT_FALSE(item_holds_name(complete)); // its file is gone
  tov::test::write_file(complete.dest, "hello");
  EXPECT_TRUE(item_holds_name(complete));
}

TEST_F(HoldsName, MissingCompleteFile) {
  const auto present = dir / "here.bin";
  tov::test::write_file(present, "x");
  const struct {
    const char* name;
    DownloadStatus status;
    std::filesystem::path target;
    bool missing;
  } cases[] = {
      {"present", DownloadStatus::complete, present, false},
      {"deleted, folder exists", DownloadStatus::complete, dir / "gone.bin", true},
      {"folder gone too", DownloadStatus::complete, dir / "nowhere" / "gone.bin", false},
      {"not complete", DownloadStatus::stopped, dir / "gone.bin", false},
      {"parent is a file", DownloadStatus::complete, present / "gone.bin", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(complete_file_missing(c.status, c.target), c.missing) << c.name;
}

} // namespace
} // namespace tov::model
