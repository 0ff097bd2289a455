// What a start leaves in the data folder about its renderer: the failure
// record read back as the next start reads it, the start marker, and a lost
// device that counts as a second loss only within 10 minutes of the last.
#include <gtest/gtest.h>

#include "app/core/health/renderer_records.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::renderer {
namespace {

namespace fs = std::filesystem;

// The first line is matched against the known kinds after trimming but with case kept, and what
// follows becomes the trimmed reason. When the first line is no known kind, no text is thrown
// away: "No-First-Frame\nx" becomes other with both lines as its reason, while "other\nit could
// not" keeps just the second line.
TEST(RendererRecords, TheFailureRecordNamesItsKindOnItsFirstLine) {
  struct Case {
    const char* text;
    RecordedFailure expected;
  };
  const Case cases[] = {
      {"no-first-frame\nOpenGL drew no first frame within 10 s (12 s after start)",
       {RendererFailure::no_first_frame, "OpenGL drew no first frame within 10 s (12 s after start)"}},
      {"  lost-twice \n  the card was lost  \n", {RendererFailure::lost_twice, "the card was lost"}},
      {"ended-early", {RendererFailure::ended_early, ""}},
      {"no-adapter\n", {RendererFailure::no_adapter, ""}},
      {"other\nit could not", {RendererFailure::other, "it could not"}},
      {"No-First-Frame\nx", {RendererFailure::other, "No-First-Frame\nx"}},
      {"something else happened", {RendererFailure::other, "something else happened"}},
      {"", {RendererFailure::other, ""}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_failure_record(c.text), c.expected) << c.text;
}

// The steps build on one another in a single folder: nothing is there at first, then the marker
// and the record are written, then one call clears them.
TEST(RendererRecords, RecordsLiveInTheDataFolderAndAreForgottenTogether) {
  tov::test::TempDir dir;
  const DataDir data = dir.path();
  EXPECT_FALSE(read_failure(data));
  EXPECT_FALSE(start_marker_exists(data));

  write_start_marker(data);
  EXPECT_TRUE(start_marker_exists(data));
  // The marker carries no content; that the file exists is the whole message.
  EXPECT_EQ(tov::test::read_file(dir.path() / "direct3d-starting"), "");
  record_failure(data, RendererFailure::no_first_frame, "first");
  // A second record replaces the first instead of adding to it, so the next start reads the latest
  // failure.
  record_failure(data, RendererFailure::ended_early, "second");
  EXPECT_EQ(tov::test::read_file(dir.path() / "direct3d-failed.txt"), "ended-early\nsecond");
  EXPECT_EQ(read_failure(data), (RecordedFailure{RendererFailure::ended_early, "second"}));

  // The last failure is held apart from the folder, as neither its setter nor its getter takes
  // one. forget_failure has to clear it along with the record and the marker, or the run would go
  // on reporting a failure that is no longer on disk.
  set_last_failure(RendererFailure::ended_early);
  forget_failure(data);
  EXPECT_FALSE(last_failure());
  EXPECT_FALSE(read_failure(data));
  EXPECT_FALSE(start_marker_exists(data));

  // Without a data folder nothing is written or read.
  record_failure(std::nullopt, RendererFailure::other, "x");
  write_start_marker(std::nullopt);
  EXPECT_FALSE(read_failure(std::nullopt));
  EXPECT_FALSE(start_marker_exists(std::nullopt));
  EXPECT_FALSE(data_file_path(std::nullopt, "lost"));
  // The short name gets the prefix "direct3d-" and no ending, so "lost" gives the marker file that
  // the loss tests below read and write.
  EXPECT_EQ(data_file_path(data, "lost"), dir.path() / "direct3d-lost");
}

// The largest 64-bit value is accepted and the next number up yields nothing instead of wrapping
// round to 0. A sign needs digits after it, and a minus is refused outright.
TEST(RendererRecords, NumbersAreDigitsWithOneOptionalPlus) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {"250", 250},
      {"  250\t", 250},
      {"+250", 250},
      {"1700000000\n", 1700000000},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"-5", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"2.5", std::nullopt},
      {"abc", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_unsigned(c.text), c.value) << '"' << c.text << '"';
}

TEST(RendererRecords, ASecondLossWithinTenMinutesRecordsLostTwice) {
  // The time is handed in, not taken from the clock, so the rows can sit exactly on the limit: a
  // difference of 599 s is a second loss, 600 s is a new first one. A marker later than now counts
  // as recent.
  constexpr std::uint64_t now = 1'800'000'000;
  struct Case {
    const char* name;
    std::optional<std::string> marker; // direct3d-lost before
    bool lost_twice;
  };
  const Case cases[] = {
      {"no marker", std::nullopt, false},
      {"599 s ago", std::to_string(now - 599), true},
      {"600 s ago", std::to_string(now - 600), false},
      {"a time after now", std::to_string(now + 50), true},
      {"digits and a line end", std::to_string(now - 10) + "\n", true},
      {"not a number", "soon", false},
      {"a negative number", "-5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each row keeps the marker and the failure record of one row from turning
    // the next into a second loss.
    tov::test::TempDir dir;
    const fs::path marker = dir.path() / "direct3d-lost";
    if (c.marker)
      tov::test::write_file(marker, *c.marker);
    auto verdict = note_device_loss(dir.path(), LossReason::unknown, false, "device hung", now);
    // The verdict is dereferenced below, so the test has to stop here if there is none.
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->reason, "the graphics card was lost (Unknown: device hung)");
    EXPECT_EQ(verdict->lost_twice, c.lost_twice);
    if (c.lost_twice) {
      // The marker must stay byte for byte as it was, including the line end that one row puts
      // after the digits. The words about 10 minutes go into the record alone; the verdict's
      // reason is the same for a first and a second loss.
      EXPECT_EQ(tov::test::read_file(marker), *c.marker) << "a second loss leaves the marker";
      EXPECT_EQ(
          read_failure(dir.path()),
          (RecordedFailure{RendererFailure::lost_twice,
                           "the graphics card was lost (Unknown: device hung), twice within 10 minutes"}));
    } else {
      // A first loss overwrites whatever the marker held, so "soon" is replaced by 1800000000 and
      // the next loss has a time to compare with.
      EXPECT_EQ(tov::test::read_file(marker), std::to_string(now));
      EXPECT_FALSE(read_failure(dir.path()));
    }
  }
}

// The flag after the reason decides whether a destroyed device counts. The unflagged call must
// leave no marker, because the flagged call comes at the same time, 100, and would otherwise find
// a loss 0 s earlier.
TEST(RendererRecords, ADeviceTheProgramDestroyedItselfIsNoLoss) {
  tov::test::TempDir dir;
  EXPECT_FALSE(note_device_loss(dir.path(), LossReason::destroyed, false, "dropped", 100));
  EXPECT_FALSE(fs::exists(dir.path() / "direct3d-lost"));
  auto verdict = note_device_loss(dir.path(), LossReason::destroyed, true, "for a test", 100);
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->reason, "the graphics card was lost (Destroyed: for a test)");
  EXPECT_EQ(tov::test::read_file(dir.path() / "direct3d-lost"), "100");
}

} // namespace
} // namespace tov::renderer
