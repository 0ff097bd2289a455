#pragma once
// The channel's doors to the asks: the query "asks" lists the pending ones
// (id, kind, the text shown), and the actions "yes" and "no" answer them by
// id; each id's outcome comes back, done or skipped with the reason.
//
// Threads: the application object's owner.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tov::app {

struct App;

std::string asks_answer(const App& app);
// `action` is "yes" or "no".
std::string answer_asks(App& app, std::string_view action, const std::vector<std::uint64_t>& ids);

} // namespace tov::app
