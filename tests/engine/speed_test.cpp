// The one transfer-rate meter every caller shows: only the bytes that came
// in an interval count, never those a resumed job found on disk, and an
// interval too short to measure gives no new figure.
#include <chrono>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/download/job.hpp"
#include "engine/download/speed.hpp"

namespace {

using namespace std::chrono_literals;
using tov::download::ConnectionEntry;
using tov::download::JobSnapshot;
using tov::download::RunBytes;
using tov::download::SpeedMeter;

// A snapshot of a job whose connections wrote `written` in all, planned
// over ranges when `planned`.
JobSnapshot snapshot_of(std::uint64_t downloaded, bool planned, std::optional<std::uint64_t> written) {
  JobSnapshot snapshot{tov::download::k_downloading,
                       *tov::url::Url::parse("http://127.0.0.1/f.bin"),
                       32'000'000,
                       {},
                       {},
                       {},
                       {},
                       {},
                       tov::download::k_resumable,
                       0,
                       {},
                       {}};
  snapshot.downloaded = downloaded;
  if (written) {
    ConnectionEntry connection;
    connection.downloaded = *written;
    snapshot.connections.push_back(connection);
  }
  if (planned)
    snapshot.segments.emplace_back(0, downloaded, 32'000'000);
  return snapshot;
}

TEST(SpeedMeter, TheBytesOfARunLeaveOutWhatWasOnDisk) {
  struct Sample {
    std::uint64_t downloaded;
    bool planned;                         // the job has its segments
    std::optional<std::uint64_t> written; // by this run's connections; none: no connection entries
    std::uint64_t brought;
  };
  struct Case {
    const char* name;
    std::vector<Sample> samples;
  };
  const Case cases[] = {
      {"a resume",
       {{0, false, std::nullopt, 0},
        {30'000'000, true, std::nullopt, 0},
        {30'500'000, true, 0, 500'000},
        {31'000'000, true, 1'000'000, 1'000'000}}},
      {"a resume whose connections had written before the first look",
       {{30'200'000, true, 200'000, 200'000}, {30'700'000, true, 600'000, 700'000}}},
      {"a new download over ranges",
       {{0, false, 0, 0}, {200'000, true, 100'000, 100'000}, {1'000'000, true, 900'000, 900'000}}},
      {"one stream", {{0, false, std::nullopt, 0}, {0, false, 0, 0}, {500'000, false, 500'000, 500'000}}},
      {"a torrent: its first count is what it had",
       {{0, false, std::nullopt, 0},
        {8'000'000, false, std::nullopt, 0},
        {8'300'000, false, std::nullopt, 300'000}}},
      {"a helper program's run: its first count is what it had",
       {{0, false, std::nullopt, 0},
        {5'000'000, true, std::nullopt, 0},
        {5'100'000, true, std::nullopt, 100'000}}},
  };
  for (const Case& c : cases) {
    RunBytes run;
    for (const Sample& sample : c.samples)
      EXPECT_EQ(run.of(snapshot_of(sample.downloaded, sample.planned, sample.written)), sample.brought)
          << c.name << " at " << sample.downloaded;
  }
}

TEST(SpeedMeter, FiguresComeFromMeasuredIntervalsOnly) {
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  struct Look {
    std::chrono::milliseconds at;
    std::uint64_t downloaded;
    bool planned;
    std::optional<std::uint64_t> written;
    bool new_figure;
    double speed;
  };
  struct Case {
    const char* name;
    std::vector<Look> looks;
  };
  const Case cases[] = {
      {"a new download",
       {{0ms, 0, false, std::nullopt, false, 0.0},
        {500ms, 1'000, false, 1'000, true, 2'000.0},
        {1500ms, 3'000, false, 3'000, true, 0.4 * 2'000 + 0.6 * 2'000},
        {2500ms, 5'000, false, 5'000, true, 2'000.0}}},
      // The job says nothing while it reads its state, then the bytes on
      // disk at once: they are not speed.
      {"a resume",
       {{0ms, 0, false, std::nullopt, false, 0.0},
        {500ms, 20'000'000, true, std::nullopt, true, 0.0},
        {1000ms, 20'001'000, true, 1'000, true, 2'000.0},
        {1500ms, 20'002'000, true, 2'000, true, 2'000.0}}},
      // A look a few milliseconds after the last one (the console's last
      // line as it pauses) changes nothing.
      {"a pause just after a figure",
       {{0ms, 0, false, 0, false, 0.0},
        {500ms, 1'000, false, 1'000, true, 2'000.0},
        {503ms, 30'000, false, 30'000, false, 2'000.0}}},
      {"a pause at once", {{0ms, 0, false, std::nullopt, false, 0.0}, {20ms, 0, false, 0, false, 0.0}}},
      {"fewer bytes count as none",
       {{0ms, 0, false, 0, false, 0.0},
        {1000ms, 2'000, false, 2'000, true, 2'000.0},
        {2000ms, 1'000, false, 1'000, true, 0.6 * 2'000}}},
  };
  for (const Case& c : cases) {
    SpeedMeter meter;
    for (const Look& look : c.looks) {
      EXPECT_EQ(meter.take(snapshot_of(look.downloaded, look.planned, look.written), t0 + look.at),
                look.new_figure)
          << c.name << " at " << look.at.count();
      EXPECT_DOUBLE_EQ(meter.speed(), look.speed) << c.name << " at " << look.at.count();
    }
  }
}

} // namespace
