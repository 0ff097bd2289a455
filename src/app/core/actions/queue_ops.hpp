#pragma once
// Starting and stopping a queue by hand (or by a channel client), and
// putting new downloads into a queue: the first one, or the one the user
// picks.
//
// Threads: the application object's owner.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/core/app/app.hpp"

namespace tov::app {

// The place of the queue named `name`; none when no queue has that name
// (answers name their queue, so that one deleted meanwhile is not mistaken
// for the next).
std::optional<std::size_t> queue_index_named(const App& app, std::string_view name);

// `index` must be below the number of queues.
void start_queue(App& app, std::size_t index);
void stop_queue(App& app, std::size_t index);

// Callers pass the setting `queue_panel_later` as `ask`: with it on, the
// queue choice is asked for the ids (a window request; one asked while
// another is open puts them in the first queue); otherwise, and without a
// window to ask in, they go to the end of the first queue. Nothing for no
// ids.
void queue_or_ask(App& app, std::span<const std::uint64_t> ids, bool ask);

} // namespace tov::app
