#pragma once
// The answer to the status query "list": every download, the total speed,
// the queues, the categories and the free space, as compact JSON.

#include <cstdint>
#include <functional>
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

// Hands each download's record in turn to `write`.
using DownloadSource = std::function<void(const std::function<void(const DownloadInfo&)>& write)>;
// The same text, its downloads taken from `downloads` one at a time in place
// of answer.downloads: the records of a long list are never all held.
std::string list_answer_text(const ListAnswer& answer, const DownloadSource& downloads);

} // namespace tov::answers
