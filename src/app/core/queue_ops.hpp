#pragma once
// Starting and stopping a queue, putting new downloads into the main queue,
// and the scheduler's tick that starts a running queue's downloads as its
// room allows.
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

// Queues asked to start begin running; each running queue starts its
// waiting downloads (not those the user paused) up to its files at once.
void scheduler_tick(App& app);

} // namespace tov::app
