#include "app/dialogs/about/about.hpp"

#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "base/version.hpp"

namespace tov::dialogs {

bool open_about(app::App&, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::About>())
    return false;
  open_or_raise(openers, about_window().name, AboutState{});
  return true;
}

void show_about(DialogWindows& windows, DialogStates& states) {
  const std::string_view name = about_window().name;
  if (!states.find<AboutState>(name))
    return;
  if (!no_answer_yet(show_dialog_window(windows, about_window(), about_ui)))
    states.close(name);
}

DialogAnswer about_ui(float, float x, float y) {
  winui::caption(*ImGui::GetWindowDrawList(), x + 16, y + 28, version::k_named,
                 winui::colour(theme::Role::text));
  auto ok = winui::push_button(winui::Rect{x + 270, y + 112, x + 345, y + 135}, "OK",
                               winui::ButtonKind::normal, true);
  if (ok.clicked || winui::escape_pressed() || (winui::enter_pressed() && !ok.took_enter))
    return DialogAnswer::done;
  return DialogAnswer::none;
}

} // namespace tov::dialogs
