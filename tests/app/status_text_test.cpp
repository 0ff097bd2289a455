/*
 * Pins the exact words shown for a download: the status cell, the bare status name, the torrent
 * check, the debrid activity and the time left. The tests build an Item in memory, hang a task, a
 * progress copy or a check record on its runtime where a case needs one, and compare the returned
 * text. Nothing is downloaded, since the tasks are inert and the snapshots are filled by hand. An
 * empty optional means that a source has nothing to say, which differs from an empty cell.
 */
#include "app/model/status_text.hpp"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/language_support.hpp"
#include "app/model/task_debrid.hpp"

namespace tov::model {
namespace {

using test::english;
using test::german;

// A running task of no particular kind: the texts only ask whether one runs.
struct IdleTask final : Task {
  IdleTask() : Task(TaskKind::engine_job) {}
  void stop() override {}
  void set_limit(SpeedLimit) override {}
  // No snapshot comes from the task itself, so a case that needs progress sets runtime.progress
  // directly.
  std::shared_ptr<const download::JobSnapshot> poll() override { return nullptr; }
};

// Builds on new_snapshot so that fields the tests don't care about have their usual values; the
// address is just a valid one to parse. The fields must be set before the wrap, as the shared
// snapshot is const.
std::shared_ptr<const download::JobSnapshot> progress(std::uint8_t status, std::optional<std::uint64_t> size,
                                                      std::uint64_t done) {
  download::JobSnapshot copy = new_snapshot(*url::Url::parse("https://example.com/f"));
  copy.status = status;
  copy.size = size;
  copy.downloaded = done;
  return std::make_shared<const download::JobSnapshot>(std::move(copy));
}

// The runtime part stays at its defaults, so a test adds a task, progress or check itself. An
// empty size means unknown.
Item item(DownloadStatus status, std::optional<std::uint64_t> size, std::uint64_t downloaded) {
  Item out;
  out.status = status;
  out.size = size;
  out.downloaded = downloaded;
  return out;
}

TEST(StatusTexts, StatusColumnByStateAndAmounts) {
  using S = DownloadStatus;
  // A percentage needs a size above 0: 250 of 1000 gives 25.00%. Without one, downloading falls
  // back to the amount, 1536 / 1024 = 1.50 KB, or to nothing at 0 bytes, while queued and stopped
  // fall back to their names. The percentage is not capped, so 150 of 100 reads 150.00%. Complete
  // and error show their names even when both amounts are known.
  const struct {
    const char* name;
    Item item;
    const char* expected;
  } cases[] = {
      {"queued, nothing yet", item(S::queued, 1000, 0), "Waiting"},
      {"queued with bytes and a size", item(S::queued, 1000, 250), "25.00%"},
      {"queued with bytes, no size", item(S::queued, std::nullopt, 250), "Waiting"},
      {"downloading with a size", item(S::downloading, 3, 1), "33.33%"},
      {"downloading without a size", item(S::downloading, std::nullopt, 1536), "1.50 KB"},
      {"downloading before the first byte", item(S::downloading, std::nullopt, 0), ""},
      {"size 0 counts as unknown", item(S::downloading, 0, 10), "10 Bytes"},
      {"more bytes than the size", item(S::downloading, 100, 150), "150.00%"},
      {"stopped with a size", item(S::stopped, 200, 100), "50.00%"},
      {"stopped without a size", item(S::stopped, std::nullopt, 100), "Stopped"},
      {"complete", item(S::complete, 100, 100), "Complete"},
      {"error with bytes", item(S::error, 100, 50), "Error"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(status_cell_text(c.item, english()), c.expected) << c.name;
}

TEST(StatusTexts, StatusNamesAreTranslated) {
  // The name ignores amounts: 5 of 10 bytes is still "Downloading" here, where the cell would give
  // a percentage.
  EXPECT_EQ(status_name(item(DownloadStatus::queued, std::nullopt, 0), english()), "Waiting");
  EXPECT_EQ(status_name(item(DownloadStatus::downloading, 10, 5), english()), "Downloading");
  EXPECT_EQ(status_name(item(DownloadStatus::stopped, 10, 5), german()), "Angehalten");
  EXPECT_EQ(status_cell_text(item(DownloadStatus::queued, 10, 0), german()), "Wartet");
  // 1 of 4 bytes is 25 percent. German puts a decimal comma in the number and a no-break space
  // before the sign, so an ordinary space in the expected text would not match.
  EXPECT_EQ(status_cell_text(item(DownloadStatus::stopped, 4, 1), german()),
            "25,00\u00A0%"); // the language's own percent pattern
}

TEST(StatusTexts, ChecksumPhaseShowsVerifying) {
  Item plain = item(DownloadStatus::downloading, 100, 100);
  // The item's own status stays downloading; the phase in the progress copy is what changes both
  // texts, and its 40 of 100 is not shown.
  plain.runtime.progress = progress(download::k_verifying, 100, 40);
  EXPECT_EQ(status_cell_text(plain, english()), "Verifying...");
  EXPECT_EQ(status_name(plain, english()), "Verifying...");
  // The finishing phase has no words of its own, so the name falls back to the item's status.
  plain.runtime.progress = progress(download::k_finishing, 100, 100);
  EXPECT_EQ(status_name(plain, english()), "Downloading");
}

TEST(StatusTexts, TorrentChecks) {
  // The check record holds a flag, the amount done and the total: 50 of 200 is 25%. Going past the
  // total stops at 100%, and a total of 0 gives 0% instead of a division by zero. Percentages are
  // rounded, not cut: 999 of 1000 is 99.9 and reads 100%.
  const struct {
    const char* name;
    bool task;
    std::optional<TorrentCheck> check;
    std::shared_ptr<const download::JobSnapshot> progress;
    std::optional<std::string> expected;
  } cases[] = {
      {"session checking, no task", false, TorrentCheck{true, 50, 200}, nullptr, "Checking 25%"},
      {"never above 100", false, TorrentCheck{true, 300, 200}, nullptr, "Checking 100%"},
      {"total 0", false, TorrentCheck{true, 5, 0}, nullptr, "Checking 0%"},
      {"not checking", false, TorrentCheck{false, 50, 200}, nullptr, std::nullopt},
      {"nothing known", false, std::nullopt, nullptr, std::nullopt},
      // With a task the progress copy decides, not the maintenance's record.
      {"task in its check phase", true, std::nullopt, progress(download::k_verifying, 1000, 999),
       "Checking 100%"},
      {"task, size unknown", true, std::nullopt, progress(download::k_verifying, std::nullopt, 5),
       "Checking 0%"},
      {"task downloading", true, TorrentCheck{true, 50, 200}, progress(download::k_downloading, 100, 5),
       std::nullopt},
      {"task, no copy yet", true, TorrentCheck{true, 50, 200}, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    Item torrent = item(DownloadStatus::downloading, 1000, 0);
    // Having a TorrentSpec at all, even a blank one, makes the item count as a torrent; the plain
    // item after the loop has none.
    torrent.torrent = TorrentSpec{};
    if (c.task)
      torrent.runtime.task = std::make_shared<IdleTask>();
    // Record and progress copy are both set as the row says, so two rows can disagree on purpose:
    // with a task present, a record claiming 50 of 200 must not bring up any text.
    torrent.runtime.torrent_check = c.check;
    torrent.runtime.progress = c.progress;
    EXPECT_EQ(torrent_check_text(torrent, english()), c.expected) << c.name;
  }
  // A plain download is never "Checking", whatever its record says.
  Item plain = item(DownloadStatus::downloading, 1000, 0);
  plain.runtime.torrent_check = TorrentCheck{true, 50, 200};
  EXPECT_EQ(torrent_check_text(plain, english()), std::nullopt);
}

TEST(StatusTexts, DebridTransfers) {
  // The fraction runs from 0 to 1, so 0.25 reads 25.00%. It counts in phase 1 alone: phase 0 shows
  // dots despite the same 0.25, phase 2 gives no text, and the finished flag silences even phase
  // 1.
  const struct {
    const char* name;
    std::uint8_t phase;
    float fraction;
    bool finished;
    std::optional<std::string> expected;
  } cases[] = {
      {"progress known", 1, 0.25f, false, "25.00% at Real-Debrid"},
      {"progress unknown", 0, 0.25f, false, "... at Real-Debrid"},
      {"handing over", 2, 0.5f, false, std::nullopt},
      {"finished", 1, 1.0f, true, std::nullopt},
  };
  for (const auto& c : cases) {
    // The task is built on this same object, so what is set here is what the texts see. A fresh
    // one per row keeps phases from carrying over.
    auto shared = std::make_shared<DebridShared>();
    shared->phase = c.phase;
    shared->progress = c.fraction;
    shared->finished = c.finished;
    shared->service = "Real-Debrid";
    Item remote = item(DownloadStatus::downloading, std::nullopt, 0);
    remote.runtime.task = std::make_shared<DebridTask>(shared, CancelToken());
    EXPECT_EQ(debrid_activity_text(remote, english()), c.expected) << c.name;
    // When debrid has no text, the cell goes on to the ordinary rules, and downloading with no
    // size and 0 bytes is empty.
    EXPECT_EQ(status_cell_text(remote, english()), c.expected.value_or("")) << c.name;
  }
  // Phase and fraction keep their defaults, which read as progress unknown; the debrid text also
  // replaces the plain status name.
  auto shared = std::make_shared<DebridShared>();
  shared->service = "AllDebrid";
  Item remote = item(DownloadStatus::downloading, std::nullopt, 0);
  remote.runtime.task = std::make_shared<DebridTask>(shared, CancelToken());
  EXPECT_EQ(status_name(remote, german()), "... bei AllDebrid");
}

TEST(StatusTexts, TimeLeft) {
  // Rows have 10 MB already downloaded, so a 20 MB size at 1 MB/s leaves 10 seconds, and 7200
  // bytes at 2 bytes per second leave 3600 seconds, one hour. A speed of exactly 1.0 is too slow
  // to give a time. With a 5 MB size the remainder must stop at 0, because an unsigned subtraction
  // would wrap to a huge number.
  const std::uint64_t mb = 1048576;
  const struct {
    const char* name;
    DownloadStatus status;
    std::optional<std::uint64_t> size;
    bool task;
    double speed;
    const char* expected;
  } cases[] = {
      {"10 MB left at 1 MB/s", DownloadStatus::downloading, 20 * mb, true, double(mb), "10 sec"},
      {"stopped", DownloadStatus::stopped, 20 * mb, true, double(mb), ""},
      {"no size", DownloadStatus::downloading, std::nullopt, true, double(mb), ""},
      {"no task", DownloadStatus::downloading, 20 * mb, false, double(mb), ""},
      {"1 byte per second", DownloadStatus::downloading, 20 * mb, true, 1.0, ""},
      {"just above 1 byte per second", DownloadStatus::downloading, 10 * mb + 7200, true, 2.0,
       "1 hour(s) 0 min"},
      {"past the size", DownloadStatus::downloading, 5 * mb, true, double(mb), "0 sec"},
  };
  for (const auto& c : cases) {
    Item running = item(c.status, c.size, 10 * mb);
    if (c.task)
      running.runtime.task = std::make_shared<IdleTask>();
    running.runtime.speed = c.speed;
    EXPECT_EQ(time_left(running, english()), c.expected) << c.name;
  }
}

} // namespace
} // namespace tov::model
