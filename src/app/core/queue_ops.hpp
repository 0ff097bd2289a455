#pragma once
// Starting and stopping a queue by hand (or by a channel client), and
// putting new downloads into the main queue.
//
// Threads: the application object's owner.

#include <cstdint>
#include <span>

#include "app/core/app.hpp"

namespace tov::app {

// `index` must be below the number of queues.
void start_queue(App& app, std::size_t index);
void stop_queue(App& app, std::size_t index);

// Appends the ids to the main queue.
void queue_ids(App& app, std::span<const std::uint64_t> ids);

} // namespace tov::app
