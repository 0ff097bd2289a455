/*
 * Draws the table of keyboard shortcuts in two columns with an OK button below, and keeps the
 * window open until it is answered. The open command adds a ShortcutsState under the window's
 * name; show_shortcuts runs the body for as long as that state exists. An answer removes the
 * state, so the window is not shown on later passes.
 */
#include "app/dialogs/info/shortcuts.hpp"

#include <algorithm>

#include "app/dialogs/info/answer.hpp"
#include "app/dialogs/info/model.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {

bool open_shortcuts(app::App&, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::Shortcuts>())
    return false;
  open_or_raise(openers, k_shortcuts_name, ShortcutsState{});
  return true;
}

DialogAnswer shortcuts_ui(std::size_t rows, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const auto table = info::shortcuts();
  const theme::Color text = winui::colour(theme::Role::text);
  // A caller may ask for fewer rows than the table holds; asking for more is cut to the table's
  // size, so the index stays in range.
  rows = std::min(rows, table.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const float row_y = y + 24 + 18.0F * float(i);
    (void)winui::label_fit_tip_hashed(painter, x + 16, row_y, i18n::tr_in("key", table[i].keys), text,
                                      x + 174, {"keys", i});
    (void)winui::label_fit_tip_hashed(painter, x + 184, row_y, i18n::tr(table[i].what), text, x + 504,
                                      {"what", i});
  }
  // The button follows the rows shown: 10 rows put its top at y + 24 + 180 + 6 = y + 210.
  const float ok_y = y + 24 + 18.0F * float(rows) + 6;
  const auto ok =
      info::button_at(winui::Rect{x + 436, ok_y, x + 509, ok_y + 21}, "OK", winui::ButtonKind::normal, true);
  // Enter with any modifier: the table has no other use for it.
  const ImGuiIO& io = ImGui::GetIO();
  if (ok.clicked || winui::escape_pressed() || ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Enter], true) ||
      ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_KeyPadEnter], true))
    return DialogAnswer::done;
  return DialogAnswer::none;
}

void show_shortcuts(DialogWindows& windows, DialogStates& states) {
  if (!states.find<ShortcutsState>(k_shortcuts_name))
    return;
  const auto body = [](float width, float x, float y) {
    return shortcuts_ui(info::shortcuts().size(), width, x, y);
  };
  // Any answer, not just done, ends the window by dropping its state.
  if (!no_answer_yet(show_dialog_window(windows, shortcuts_window(), body)))
    states.close(k_shortcuts_name);
}

} // namespace tov::dialogs
