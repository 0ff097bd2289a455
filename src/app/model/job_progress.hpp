#pragma once
// The engine job's progress copy (download::JobSnapshot), which the list
// shows for every kind of running work.

#include "engine/download/job.hpp"

#include <utility>

namespace tov::model {

// A progress copy of `address` with every other member empty: starting, no
// size, nothing done. (The address has no default, so the copy cannot be
// value-initialised.)
inline download::JobSnapshot new_snapshot(url::Url address) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
  return download::JobSnapshot{.status = download::k_starting, .address = std::move(address)};
#pragma GCC diagnostic pop
}

} // namespace tov::model
