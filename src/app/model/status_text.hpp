#pragma once
// How a download's state reads in logs and in the automation channel's list
// answer: the same names the list file uses.

#include <cstdint>
#include <string_view>

namespace tov::model {

// Declared with the download record: queued, downloading, stopped, complete,
// error, in this order.
enum class DownloadStatus : std::uint8_t;

// "Queued", "Downloading", "Stopped", "Complete" or "Error"; the empty text
// for a value outside the five.
std::string_view text_form(DownloadStatus status);

} // namespace tov::model
