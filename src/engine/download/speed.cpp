#include "engine/download/speed.hpp"

#include <algorithm>

#include "engine/download/job.hpp"

namespace tov::download {

std::uint64_t received_this_run(const JobSnapshot& snapshot) {
  std::uint64_t received = 0;
  for (const ConnectionEntry& entry : snapshot.connections)
    received += entry.downloaded;
  return received;
}

std::uint64_t RunBytes::of(const JobSnapshot& snapshot) {
  if (!snapshot.segments.empty()) {
    if (!on_disk_)
      on_disk_ = snapshot.downloaded - std::min(snapshot.downloaded, received_this_run(snapshot));
  } else if (!snapshot.connections.empty()) {
    // One stream: it always starts from the first byte (a job that gave up
    // its ranges starts over).
    return snapshot.downloaded;
  } else if (!on_disk_) {
    // No plan and no connection: an engine job before either, whose count
    // is 0, or work that publishes only its count (a torrent), whose first
    // figure is its baseline.
    if (snapshot.downloaded == 0)
      return 0;
    on_disk_ = snapshot.downloaded;
  }
  return snapshot.downloaded - std::min(snapshot.downloaded, *on_disk_);
}

bool SpeedMeter::take(const JobSnapshot& snapshot, Clock::time_point now) {
  std::uint64_t bytes = run_.of(snapshot);
  if (!last_) {
    last_ = Sample{now, bytes};
    return false;
  }
  if (now - last_->at < k_rate_interval)
    return false;
  double seconds = std::chrono::duration<double>(now - last_->at).count();
  double rate = bytes >= last_->bytes ? static_cast<double>(bytes - last_->bytes) / seconds : 0.0;
  speed_ = speed_ == 0.0 ? rate : k_rate_weight * rate + (1 - k_rate_weight) * speed_;
  last_ = Sample{now, bytes};
  return true;
}

} // namespace tov::download
