/*
 * Draws the prompt for one frame and turns its clicks into an answer. The text field edits the
 * name in the caller's state first, then queue_name_error judges it against the names held in the
 * same state, and the result decides the message, the OK button and whether a click on OK counts.
 * The state has to last between frames, since it holds the text and the focus flag.
 */
#include "app/dialogs/queue_name/queue_name.hpp"

#include <imgui.h>

#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {

using winui::on_screen;

DialogAnswer new_queue_ui(float width, NewQueueState& state, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  // The sentence's two lines, broken anew over the field's width when one
  // of them is wider.
  (void)winui::paragraph(painter, x + 11, y + 20,
                         std::string(i18n::tr("Enter a name for the new queue that will be")) + "\n" +
                             std::string(i18n::tr("displayed in the list of queues")),
                         ink, x + 269, 13);
  const winui::EditResponse field =
      winui::text_field(on_screen({x + 11, y + 46, x + 269, y + 69}), state.name, true, false);
  // Focus is asked for once per state; asking each frame would keep pulling it back from the
  // buttons.
  if (!state.focus_given) {
    winui::focus_editor(field.id);
    state.focus_given = true;
  }
  const std::optional<std::string_view> error = queue_name_error(state.name, state.taken);
  // An empty or all-blank name is an error too, but gets no message line: it only disables OK,
  // with the reason on hover.
  const bool taken = error && !text::trim(state.name).empty();
  if (taken)
    (void)winui::label_fit_tip(painter, x + 11, y + 80, i18n::tr(*error), winui::colour(theme::Role::error),
                               x + 269, "queue-name-taken");
  const winui::Response ok =
      winui::button(on_screen({x + 55, y + 87, x + 128, y + 108}), "OK",
                    error ? winui::ButtonKind::disabled : winui::ButtonKind::default_, !error);
  if (error)
    winui::hover_text_over(ok.rect, *error);
  const winui::Response cancel = winui::button(on_screen({x + 148, y + 87, x + 221, y + 108}), "Cancel",
                                               winui::ButtonKind::normal, false);
  if (cancel.clicked)
    return DialogAnswer::dismissed;
  if (!error && ok.clicked)
    return DialogAnswer::done;
  return DialogAnswer::none;
}

} // namespace tov::dialogs
