#pragma once
// The log-line form of what the downloads list shows.

#include <string>

#include "app/settings/fields.hpp"

namespace tov::settings {

// "All", "Cat(Music)", "Unfinished(None)", "Finished(Some(Custom(3)))",
// "Queue(1)".
std::string text_form(const DownloadsView& view);

} // namespace tov::settings
