#pragma once
// Which downloads a menu action applies to, and the shortcut text printed
// beside a menu entry.
//
// Threads: the application object's owner.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/core/app/app.hpp"
#include "app/core/app/ui_command.hpp"

namespace tov::app {

// The clicked id alone when `use_clicked` and it is not selected; otherwise
// every selected id, in selection order.
std::vector<std::uint64_t> target_ids(const Selection& selection, bool use_clicked, std::uint64_t clicked_id);

// The records of target_ids still in the list, in that order.
std::vector<model::Item*> selected_items(App& app, bool use_clicked, std::uint64_t clicked_id);

std::optional<std::string_view> command_shortcut(const UiCommand& command);

} // namespace tov::app
