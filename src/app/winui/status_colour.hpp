#pragma once
// The colour of a download's progress bar by its status name, wherever a
// bar or meter shows a download's progress: the list, the details, a
// download's own window.
//
// Threads: the UI thread (reads the theme in effect).

#include <string_view>

#include "app/theme/theme.hpp"

namespace tov::winui {

// "Error" error, "Complete" success, "Waiting" muted text, "Stopped"
// warning under the design-system theme and muted text otherwise, any
// other ("Downloading") the progress bar's.
theme::Color status_colour(std::string_view status_name);

} // namespace tov::winui
