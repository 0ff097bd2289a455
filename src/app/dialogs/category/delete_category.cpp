/*
 * Asks what to do with a category's downloads before it is deleted, and passes the reply to the
 * asks. show_delete_category shows the first waiting ask of this kind and draws nothing when there
 * is none. The radio buttons work on the flag inside the ask's own request, so the choice lasts
 * from frame to frame. The body notes how many lines the question took, and the window's height is
 * worked out from that.
 */
#include "app/dialogs/category/delete_category.hpp"

#include <algorithm>
#include <array>

#include <imgui.h>

#include "app/core/actions/confirm.hpp"
#include "app/core/app/asks.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/check.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/wrap.hpp"
#include "base/log.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

// Also the step by which the controls move down, so a long question does not run into them.
constexpr float k_message_line = 13;

} // namespace

DeleteCategoryAnswer delete_category_ui(float width, std::string_view message, bool& remove, float x,
                                        float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const int lines = winui::paragraph(painter, x + 11, y + 22, message, winui::colour(theme::Role::text),
                                     x + 489, k_message_line);
  // The max keeps a negative count from becoming a huge unsigned one.
  set_extra_lines(k_delete_category_name, static_cast<std::uint64_t>(std::max(lines, 0)), 2);
  // Two lines fit the plain layout. Four give 2 * 13 = 26, which moves the first choice from y +
  // 52 to y + 78.
  const float e = lines > 2 ? float(lines - 2) * k_message_line : 0.0F;
  const std::array choices{
      winui::radio_button(x + 14, y + 52 + e, !remove, i18n::tr("Move its downloads to General"), true),
      winui::radio_button(x + 14, y + 75 + e, remove,
                          i18n::tr("Remove its downloads from the list (running ones move to General)"),
                          true),
  };
  if (choices[0].clicked)
    remove = false;
  if (choices[1].clicked)
    remove = true;
  // The index follows the order of the array above, where 1 is the removal; reordering the choices
  // would swap their meaning.
  if (auto moved = winui::radio_group_arrows(choices))
    remove = *moved == 1;
  const winui::ButtonEntry entries[] = {{"Delete", 73}, {"Cancel", 73}};
  const winui::ButtonPlaces places = winui::buttons_right(488, 8, entries, 140);
  // The index is that of entries, so 0 must stay Delete and 1 Cancel.
  const auto at = [&](std::size_t i) {
    return on_screen({x + places[i].first, y + 118 + e, x + places[i].first + places[i].second, y + 139 + e});
  };
  const winui::Response del = winui::button(at(0), "Delete", winui::ButtonKind::default_, true);
  const winui::Response cancel = winui::button(at(1), "Cancel", winui::ButtonKind::normal, false);
  if (cancel.clicked)
    return {.kind = DeleteCategoryAnswer::Kind::cancel};
  if (del.clicked)
    return {.kind = DeleteCategoryAnswer::Kind::delete_, .remove_downloads = remove};
  return {};
}

void show_delete_category(app::App& app, DialogWindows& windows) {
  app::Ask* ask = app::first_ask(app, app::AskKind::delete_category);
  if (!ask)
    return;
  // The reply is addressed by this id. The request below is a reference into the ask, so the
  // ticked choice is written straight into it.
  const app::AskId id = ask->id;
  auto& request = std::get<app::DeleteCategoryRequest>(ask->data);
  const std::string message = app::category_question(request);
  // The height is read before the body runs, so a changed line count resizes the window on the
  // next call.
  const DialogWindowSpec spec{.name = k_delete_category_name,
                              .title = "Delete category",
                              .size = {500, 150 + extra_height(k_delete_category_name)},
                              .escape = EscapeKey::close,
                              .enter = EnterKey::default_button};
  const DeleteCategoryAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return delete_category_ui(width, message, request.remove_downloads, x, y);
  });
  if (answer.is_none())
    return;
  // Cancel is sent as a "no" too: an ask left unanswered would be found again and the window would
  // come straight back.
  const bool yes = answer.kind == DeleteCategoryAnswer::Kind::delete_;
  const app::AskOutcome outcome = app::answer_ask(
      app, id,
      {.reply = yes ? app::Reply::yes : app::Reply::no, .remove_downloads = answer.remove_downloads});
  log::logger("tolvane::app")->info("delete category: {}", app::outcome_text(outcome));
}

} // namespace tov::dialogs
