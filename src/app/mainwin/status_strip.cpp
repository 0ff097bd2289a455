/*
 * Draws the strip's two texts each frame, rebuilding the count on the left every time but keeping
 * the transfer summary in StatusStripState between refreshes.
 */
#include "app/mainwin/status_strip.hpp"

#include "app/core/desktop/tray_summary.hpp"
#include "app/winui/fit.hpp"
#include "i18n/i18n.hpp"

namespace tov::main_window {

std::optional<std::string> transfer_summary(const app::App& app) {
  // The notification area's summary, word for word.
  return tray::tooltip_text(app.items);
}

std::string strip_left_text(std::size_t shown, std::size_t selected) {
  std::string left = i18n::tr_plural(shown, "{n} download", "{n} downloads");
  // A single selected download adds nothing to the text.
  if (selected >= 2)
    left += "   " + i18n::tr_plural(selected, "{n} selected", "{n} selected");
  return left;
}

void draw_status_strip(app::App& app, StatusStripState& state, const winui::Rect& area) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const bool rtl = i18n::is_rtl() || winui::mirror_axis().has_value();
  auto mirror = winui::push_mirror(rtl, area.left, area.right);
  const float y = area.bottom - 11;
  const theme::Color muted = winui::colour(theme::Role::text_muted);
  const std::string left = strip_left_text(state.shown, app.selection.ids.size());
  (void)winui::label_fit_tip(painter, area.left + 8, y, left, muted, area.left + 0.5F * area.width(),
                             "strip-left");
  const double now = ImGui::GetTime();
  // The empty `summary_changes` of a new state differs from any count, so the first frame makes
  // the summary. The last test covers a clock that went back, which would otherwise keep the old
  // text until it caught up.
  if (state.summary_changes != app.list_dirty.count() || now - state.summary_at >= 0.25 ||
      now < state.summary_at) {
    state.summary = transfer_summary(app);
    state.summary_changes = app.list_dirty.count();
    state.summary_at = now;
  }
  // With nothing running there is no summary, and the right side stays empty.
  if (state.summary)
    (void)winui::label_right(painter, area.left + area.width() - 10, y, *state.summary, muted, area.left + 6);
}

} // namespace tov::main_window
