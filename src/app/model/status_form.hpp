#pragma once
// How a download's state reads in logs and in the automation channel's list
// answer: the same names the list file uses.

#include <string_view>

#include "app/model/item.hpp"

namespace tov::model {

// "Queued", "Downloading", "Stopped", "Complete" or "Error"; the empty text
// for a value outside the five.
std::string_view text_form(DownloadStatus status);

} // namespace tov::model
