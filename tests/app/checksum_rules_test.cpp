// A download's checksum window, without a window: what the status line
// says, the check of a finished file on a worker, and storing an expected
// checksum only when asked.
#include "app/dialogs/checksum/model.hpp"

#include <gtest/gtest.h>

#include "app_support.hpp"
#include "support/sha256.hpp"
#include "worker_support.hpp"

namespace tov::dialogs::checksum {
namespace {

namespace fs = std::filesystem;

// The finished file is written from these bytes and hex_ is computed from them, so hex_ is the
// right SHA-256 for item 1's file.
const std::string k_bytes = "the finished file's bytes";

// Each test gets two items: items[0] has id 1, is complete and has a real file on disk, while
// items[1] has id 2 and is stopped. The tests index the vector from 0, but window_name and
// store_checksum are given the id.
class ChecksumRules : public app::test::AppTest {
protected:
  void SetUp() override {
    app_ = make();
    model::Item done = app::test::plain_item(1);
    done.dest = dir_ / "done.bin";
    done.status = model::DownloadStatus::complete;
    app::test::write_file(done.dest, k_bytes);
    app_->items.push_back(done);
    model::Item half = app::test::plain_item(2);
    half.status = model::DownloadStatus::stopped;
    app_->items.push_back(half);
  }
  // Checks the file against `typed` on a worker; the state once answered.
  ChecksumState checked(std::string typed) {
    ChecksumState s = first_state(app_->items[0]);
    s.text = std::move(typed);
    EXPECT_TRUE(start_check(*app_, s));
    // start_check leaves the work to a worker, so the worker has to be done before take_answer
    // looks for its result; without the join the state could still be unanswered.
    app_->workers.join_all();
    take_answer(s);
    return s;
  }
  std::unique_ptr<app::App> app_;
  const std::string hex_ = tov::test::sha256_hex(k_bytes);
};

TEST_F(ChecksumRules, TheStatusLineSaysWhatTheTextAndTheCheckAmountTo) {
  // Has the 64 digits of a SHA-256, so it reads as one, but it isn't the file's.
  const std::string other(64, 'a');
  struct Case {
    std::string text;
    bool finished;
    bool check; // checked against the file first
    std::string status;
  } cases[] = {
      {"", false, false, ""},
      {"   ", true, false, ""},
      {"xyz", false, false, "Not a checksum this can read"},
      {"sha256:" + hex_, false, false, "SHA-256: checked when the download finishes"},
      {"SHA-256=" + hex_, true, false, "SHA-256 checksum"},
      {hex_, true, true, "The file matches (SHA-256)"},
      {"sha256:" + hex_, true, true, "The file matches (SHA-256)"},
      {other, true, true, "The file does NOT match (SHA-256)"},
      {"d41d8cd98f00b204e9800998ecf8427e", true, false, "MD5 checksum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // checked() works on items[0] whatever the row says, so a row with check set must also have
    // finished set.
    ChecksumState s = c.check ? checked(c.text) : first_state(app_->items[c.finished ? 0 : 1]);
    // Typed in after first_state, which fills the text from the item's stored checksum; checked()
    // has already done this for its rows.
    if (!c.check)
      s.text = c.text;
    EXPECT_EQ(status_line(s).text, c.status);
  }
}

TEST_F(ChecksumRules, AMismatchShowsTheFilesOwnChecksumAndAnEditForgetsTheCheck) {
  ChecksumState s = checked(std::string(64, 'a'));
  auto own = file_checksum(s);
  ASSERT_TRUE(own);
  EXPECT_EQ(verify::hash_text(*own), "sha256:" + hex_);
  // The new text would match the file, yet the status names only the kind of checksum: the old
  // answer is dropped and nothing was checked again.
  s.text = hex_;
  forget_check(s);
  EXPECT_EQ(status_line(s).text, "SHA-256 checksum");
  EXPECT_FALSE(file_checksum(s));
}

TEST_F(ChecksumRules, AFileThatCannotBeReadSaysSo) {
  // The item still counts as complete, so start_check accepts it and the failure arrives as the
  // worker's answer.
  fs::remove(app_->items[0].dest);
  ChecksumState s = checked(hex_);
  EXPECT_TRUE(status_line(s).text.starts_with("Cannot read the file: ")) << status_line(s).text;
}

TEST_F(ChecksumRules, TheWindowStartsWithTheStoredChecksumAndStoresOnlyWhenAsked) {
  // Stored from bare digits, shown with its kind in front: 64 hex digits are read as SHA-256.
  app_->items[0].checksum = verify::parse_checksum(hex_);
  const ChecksumState done = first_state(app_->items[0]);
  EXPECT_EQ(done.text, "sha256:" + hex_);
  EXPECT_EQ(done.finished_file, app_->items[0].dest);
  EXPECT_EQ(first_state(app_->items[1]).finished_file, std::nullopt);
  EXPECT_EQ(window_name(2), "checksum-2");

  store_checksum(*app_, 2, *verify::parse_checksum("crc32:1234abcd"));
  // Checksums compare by value: the separator and the case of the name and digits make no
  // difference.
  EXPECT_EQ(app_->items[1].checksum, verify::parse_checksum("CRC32=1234ABCD"));
  ASSERT_FALSE(app_->items[1].log.empty());
  EXPECT_EQ(app_->items[1].log.back().text, "Expected checksum set (CRC32)");
  store_checksum(*app_, 99, *verify::parse_checksum(hex_)); // gone: nothing
}

} // namespace
} // namespace tov::dialogs::checksum
