#pragma once
// The status strip at the bottom of the classic and workspace looks: how
// many downloads the list shows (and how many are selected, from two on) on
// the left, the summary of the running transfers on the right.
//
// Threads: the UI thread, inside a frame of the main window's context.

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/app/app.hpp"
#include "app/winui/paint.hpp"

namespace tov::main_window {

struct StatusStripState {
  // Set by the main window each frame: the rows the list shows
  // (ListViewResult::shown of this frame's list).
  std::size_t shown = 0;
  // The transfer summary as last made, and when: made again when the list
  // changed or a quarter of a second went by (a long list is a pass over
  // every download).
  std::optional<std::string> summary;
  std::optional<std::uint64_t> summary_changes;
  double summary_at = 0;
};

// "{count}, {speed}" over the downloads whose work runs ("2 downloading,
// 1.50 MB/s"); none while nothing runs.
std::optional<std::string> transfer_summary(const app::App& app);

// The left text: "{n} downloads" shown, with "   {n} selected" added from
// two selected downloads on.
std::string strip_left_text(std::size_t shown, std::size_t selected);

// The strip's texts on the line 11 points above the bottom of `area`: the
// count from its left + 8, cut at its middle with the whole text as a
// tooltip; the summary ending 10 points before its right.
void draw_status_strip(app::App& app, StatusStripState& state, const winui::Rect& area);

} // namespace tov::main_window
