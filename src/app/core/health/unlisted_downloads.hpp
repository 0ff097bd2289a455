#pragma once
// At start: the downloads that an end before a save left out of the list
// (store/unlisted.hpp), each told in the log; the notice for the user, none
// when there are none. UI thread, before the first step; it lists a few
// folders, as the list's load does.

#include <optional>
#include <string>

namespace tov::app {

struct App;

std::optional<std::string> unlisted_downloads_notice(const App& app);

} // namespace tov::app
