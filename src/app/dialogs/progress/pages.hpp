#pragma once
// The pages of the progress window, drawn by its body (progress.cpp): the
// status page, the connection map, and the speed limiter and completion
// tabs. Positions are from the body's origin (x, y).
//
// Threads: the UI thread, inside the dialog's frame.

#include <string_view>

#include "app/dialogs/progress/model.hpp"
#include "app/dialogs/progress/torrent_view.hpp"

namespace tov::dialogs::progress {

// The design-system looks draw the body this much taller.
inline constexpr float k_design_extra = 54;

// `status`: the status line's text (status_text, or what a torrent waits
// on).
void status_page(const model::Item& item, std::string_view status, float x, float y);
// The thin meter of the design-system look at (x+33, y) .. (x+514, y+8).
void status_meter(const model::Item& item, float x, float y);
// `top` is the body's y (59 lower in the design-system looks).
void connection_map(const model::Item& item, float x, float top);
// Both tabs edit only the state; `p` is the page's top.
void limiter_tab(ProgressState& state, const model::Item& item, float x, float p);
void completion_tab(ProgressState& state, const model::Item& item, float x, float p);
// The torrent tabs at the details' origin (x, y); none: no view (the
// torrent is not in a session yet). May set torrent_tab and pending_files.
void torrent_tabs(ProgressState& state, const TorrentView* view, const model::Item& item, float x, float y);
// "Hide tab" with its right edge at x+497 (its left edge follows the
// translated label); true when clicked.
float hide_tab_left(float x);
bool hide_tab_button(float x, float y);

} // namespace tov::dialogs::progress
