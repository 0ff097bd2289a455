#pragma once
// Small operations several windows and actions share: the off-screen test
// switch's window position and clipboard guard, the seconds of the local day,
// a download's files beside its target, and the side panel's node toggles.
//
// Threads: the UI thread, except delete_resume_files (background tasks too)
// and local_seconds_of_day (reads the clock only).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/model/item.hpp"

namespace tov::app {

struct App;

// Whether off-screen test runs are on: TOV_OFFSCREEN is exactly "1".
bool offscreen_on();

// Whether an off-screen run keeps its windows far off the screen, where no
// monitor's work area is: on, and no TOV_OFFSCREEN_AT placing them on it.
bool windows_off_the_screen();

// Where windows go in off-screen runs: TOV_OFFSCREEN_AT as "x,y", else
// (-20000, -20000).
std::pair<float, float> offscreen_position();

// The text unchanged with the switch off; with it on, logs it instead
// of handing it to the clipboard and gives nothing. Only its length is logged.
std::optional<std::string> offscreen_clipboard_guard(std::string text, bool switch_on);

// Hour × 3600 + minute × 60 + second of the local clock.
std::uint32_t local_seconds_of_day();

// Whether `candidate` is another download than `naming` whose target lies in
// `folder` (compared component by component).
bool is_in_folder(const model::Item& candidate, const model::Item& naming,
                  const std::filesystem::path& folder);

enum class AlsoTarget : bool { no, yes };

// Deletes the target's resume state and part file, and the target itself
// when asked; every error (a missing file included) is ignored.
void delete_resume_files(const std::filesystem::path& target, AlsoTarget also_target);

// 1 (and any unknown kind) all downloads, 2 unfinished, 3 finished, 4
// queues; 0 nothing.
void toggle_panel_node(App& app, std::uint32_t node);

} // namespace tov::app
