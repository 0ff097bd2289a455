#pragma once
// Starting and stopping a queue by hand (or by a channel client), and
// putting new downloads into a queue: the first one, or the one the user
// picks.
//
// Threads: the application object's owner.

#include <cstdint>
#include <span>

#include "app/core/app/app.hpp"

namespace tov::app {

// `index` must be below the number of queues.
void start_queue(App& app, std::size_t index);
void stop_queue(App& app, std::size_t index);

// Callers pass the setting `queue_panel_later` as `ask`: with it on and no
// choice pending, the queue choice opens for the ids; otherwise they go to
// the end of the first queue. Nothing for no ids.
void queue_or_ask(App& app, std::span<const std::uint64_t> ids, bool ask);

} // namespace tov::app
