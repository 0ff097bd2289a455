/*
 * Provides the process-wide Clock over std::chrono::steady_clock, built on the first call to
 * steady().
 */
#include "engine/core/clock.hpp"

namespace tov::clock {
namespace {

class SteadyClock final : public Clock {
public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace

const Clock& steady() {
  static const SteadyClock clock;
  return clock;
}

} // namespace tov::clock
