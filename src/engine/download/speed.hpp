#pragma once
// The transfer rate of a running job, as every caller shows it (the list,
// its channel and remote answers, the assistant, the progress window, the
// console). A rate counts only the bytes that came in during its interval:
// the bytes a resumed job finds on disk are never new, and an interval too
// short to measure gives no new figure.
//
// Threads: one owner per meter.

#include <chrono>
#include <cstdint>
#include <optional>

namespace tov::download {

// Declared here only: the list's records hold a meter and read no
// networking header (job.hpp).
struct JobSnapshot;

// The bytes of a job that its current run brought, from its snapshots in
// turn: its downloaded count less what was on disk when its plan was made
// (a resumed part file), which is the count then less what its connections
// had written. The connections' own counts lag a buffer behind, so they
// only fix that baseline. A snapshot without connections (a torrent, a
// helper program's run) counts from its first figure.
class RunBytes {
public:
  std::uint64_t of(const JobSnapshot& snapshot);
  friend bool operator==(const RunBytes&, const RunBytes&) = default;

private:
  std::optional<std::uint64_t> on_disk_;
};

// The bytes this run's connections received and wrote.
std::uint64_t received_this_run(const JobSnapshot& snapshot);

// How often a new figure may be taken, and how far the smoothed rate
// follows it.
inline constexpr std::chrono::milliseconds k_rate_interval{500};
inline constexpr double k_rate_weight = 0.4;

class SpeedMeter {
public:
  using Clock = std::chrono::steady_clock;

  // Takes the job's snapshot seen at `now`. The first only sets the
  // baseline; a later one at least k_rate_interval after the last figure
  // gives a new one (fewer bytes than then count as none); an earlier one
  // changes nothing. True when a new figure was taken.
  bool take(const JobSnapshot& snapshot, Clock::time_point now);
  // Bytes per second, smoothed; 0 until the first interval is measured.
  double speed() const { return speed_; }

  friend bool operator==(const SpeedMeter&, const SpeedMeter&) = default;

private:
  struct Sample {
    Clock::time_point at;
    std::uint64_t bytes = 0;
    friend bool operator==(const Sample&, const Sample&) = default;
  };
  RunBytes run_;
  std::optional<Sample> last_;
  double speed_ = 0.0;
};

} // namespace tov::download
