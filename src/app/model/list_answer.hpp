#pragma once
// The answer to the status query "list": every download, the total speed,
// the queues, the categories and the free space, as compact JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/answer_records.hpp"

namespace tov::answers {

// The records live with the channel, whose clients read them too.
using ipc::CategoryInfo;
using ipc::DownloadInfo;
using ipc::ListAnswer;
using ipc::QueueInfo;

// Bytes per second as a whole number: negative or not a number gives 0, too
// large the largest value.
std::uint64_t saturated_speed(double speed);

// The empty text when it cannot be written.
std::string list_answer_text(const ListAnswer& answer);

} // namespace tov::answers
