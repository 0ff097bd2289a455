#pragma once
// The name of a new download queue: refused when empty or when a queue
// has it already (its stored or its translated name, letter case ignored).
//
// Threads: any.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/queue.hpp"

namespace tov::dialogs {

// Every queue's stored name and its translation.
std::vector<std::string> taken_queue_names(std::span<const model::Queue> queues);

// Why the name cannot be taken (English): "Type the queue's name" or
// "There is already a queue with this name"; none when it can.
std::optional<std::string_view> queue_name_error(std::string_view name, std::span<const std::string> taken);

} // namespace tov::dialogs
