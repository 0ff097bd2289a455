/*
 * Shows the notice that 7-Zip is missing for as long as the extraction queue holds a name in
 * seven_zip_prompt. The body reports two separate things, a press of "Get 7-Zip" and an answer
 * that closes the notice, and show_needs_7zip handles them one after the other. Resetting the
 * prompt is what ends the notice.
 */
#include "app/dialogs/archive/needs_7zip.hpp"

#include <array>

#include <imgui.h>

#include "app/core/desktop/launch.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {

SevenZipAnswer extract_info_ui(float width, std::string_view name, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Mirrors for a right-to-left language, or when a mirror is already in force, across x to x +
  // width; the positions below are therefore written for left-to-right only.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  (void)winui::paragraph(
      painter, x + 11, y + 21,
      i18n::format_named(
          i18n::tr("{name} is a 7z or RAR archive. TOV extracts those with 7-Zip, which isn't installed."),
          {{"name", i18n::isolate_bidi(i18n::first_strong_isolate, name)}}),
      winui::colour(theme::Role::text), x + 389, 14);
  (void)winui::paragraph(painter, x + 11, y + 56,
                         i18n::tr("Install 7-Zip (free), then right-click the download and choose Extract."),
                         winui::colour(theme::Role::text_muted), x + 389, 14);
  const std::array buttons{winui::RowButton{"Get 7-Zip", winui::ButtonKind::normal},
                           winui::RowButton{"OK", winui::ButtonKind::default_}};
  const std::vector<winui::Response> pressed = winui::button_row(x, y, 389, 86, buttons);
  SevenZipAnswer answer;
  // The responses come in the order of the buttons array: 0 is "Get 7-Zip", 1 is OK. Reordering
  // the array means changing these indexes too.
  answer.get = pressed[0].clicked;
  if (pressed[1].clicked)
    answer.answer = DialogAnswer::done;
  return answer;
}

void show_needs_7zip(app::App& app, DialogWindows& windows) {
  auto& queue = app.extraction_queue;
  if (!queue.seven_zip_prompt)
    return;
  const std::string name = *queue.seven_zip_prompt;
  // Enter closes it whichever button has the focus (the page opens too when
  // "Get 7-Zip" had it).
  const DialogWindowSpec spec{.name = k_needs_7zip_name,
                              .title = "7-Zip needed",
                              .size = {400, 118},
                              .by_itself = !queue.seven_zip_asked,
                              .escape = EscapeKey::close,
                              .enter = EnterKey::close};
  const SevenZipAnswer answer = show_dialog_window(
      windows, spec, [&](float width, float x, float y) { return extract_info_ui(width, name, x, y); });
  // Not tied to the answer: "Get 7-Zip" alone leaves it at none, so the page opens and the notice
  // stays. The hook, when set, replaces the real launch.
  if (answer.get) {
    if (app.hooks.open_path)
      app.hooks.open_path(std::string(k_7zip_home_page));
    else
      launch::open_detached(k_7zip_home_page);
  }
  if (!answer.is_none())
    queue.seven_zip_prompt.reset();
}

} // namespace tov::dialogs
