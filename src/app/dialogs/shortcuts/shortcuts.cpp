#include "app/dialogs/shortcuts/shortcuts.hpp"

#include <cmath>

#include <algorithm>

#include "app/dialogs/routine/util/info_answer.hpp"
#include "app/dialogs/shortcuts/model.hpp"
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

namespace {

// The columns as designed (keys from 16 to 174, what they do from 184 to
// 504), each as wide as its widest text: the second starts after the
// widest keys, and the window grows by what the rows need.
struct ShortcutColumns {
  float what = 184; // where the second column starts
  float extra = 0;  // points added to the window's width
};

ShortcutColumns shortcut_columns() {
  const winui::Font font = winui::dialog_font();
  float keys = 0, what = 0;
  for (const auto& row : info::shortcuts()) {
    keys = std::max(keys, winui::layout_text(font, i18n::tr_in("key", row.keys)));
    what = std::max(what, winui::layout_text(font, i18n::tr(row.what)));
  }
  ShortcutColumns columns;
  columns.what = std::max(184.0F, std::ceil(16 + keys + 10));
  columns.extra = std::max(0.0F, std::ceil(columns.what + what - 504));
  return columns;
}

} // namespace

ImVec2 shortcuts_size() {
  return {k_shortcuts_size.x + shortcut_columns().extra, k_shortcuts_size.y};
}

DialogAnswer shortcuts_ui(std::size_t rows, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const auto table = info::shortcuts();
  const theme::Color text = winui::colour(theme::Role::text);
  const ShortcutColumns columns = shortcut_columns();
  const float dx = columns.extra;
  rows = std::min(rows, table.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const float row_y = y + 24 + 18.0F * float(i);
    (void)winui::label_fit_tip_hashed(painter, x + 16, row_y, i18n::tr_in("key", table[i].keys), text,
                                      x + columns.what - 10, {"keys", i});
    (void)winui::label_fit_tip_hashed(painter, x + columns.what, row_y, i18n::tr(table[i].what), text,
                                      x + 504 + dx, {"what", i});
  }
  const float ok_y = y + 24 + 18.0F * float(rows) + 6;
  const auto ok = info::button_at(winui::Rect{x + 436 + dx, ok_y, x + 509 + dx, ok_y + 21}, "OK",
                                  winui::ButtonKind::default_, true);
  // Enter with any modifier: the table has no other use for it.
  const ImGuiIO& io = ImGui::GetIO();
  if (ok.clicked || ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Enter], true) ||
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
  if (!no_answer_yet(show_dialog_window(windows, shortcuts_window(), body)))
    states.close(k_shortcuts_name);
}

} // namespace tov::dialogs
