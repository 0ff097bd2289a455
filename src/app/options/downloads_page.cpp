// The Downloads page: how a new download is taken in.
#include <algorithm>
#include <array>

#include "app/options/pages.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/button.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

void line(ImDrawList& painter, float x, float y) {
  winui::etched_line(painter, x, y, 381);
}

// A label against a button that never acts; `why` (English), when given, is
// the button's hover text.
void disabled_edit(ImDrawList& painter, float x, float y, float top, float gap, std::string_view english,
                   std::string_view why = {}) {
  const float w = std::clamp(winui::text_width("Edit...", 73), 73.0F, 160.0F);
  (void)winui::label_right(painter, x + 392 - w - gap, y + top + 15, i18n::tr(english),
                           winui::colour(theme::Role::text), x + 21);
  const winui::Response edit = winui::button(on_screen({x + 392 - w, y + top, x + 392, y + top + 21}),
                                             "Edit...", winui::ButtonKind::disabled, false);
  (void)winui::hover_text_if(edit, !why.empty(), why);
}

// The virus check hands each finished file to a Windows virus checker,
// which Linux has not.
constexpr std::string_view k_no_virus_checker = "Not on Linux: virus checking uses a Windows virus checker";

constexpr std::array<std::string_view, 4> k_duplicate_items{
    "Show a dialog and ask what to do.", "Add the duplicate with a numbered file name",
    "Add the duplicate and overwrite the existing file",
    "If existing file is complete, show download complete dialog; otherwise resume it."};

} // namespace

void downloads_page(OptionsState& state, const PageContext&, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  page_header(painter, x, y, page_of(PageId::downloads).icon, "Default download settings", true, 222, 58,
              398);
  disabled_edit(painter, x, y, 89, 13, "Customize \"Download progress\" dialog");
  (void)check(x + 24, y + 120, w.show_start_dialog, "Show start download dialog");
  (void)check(x + 50, y + 141, w.only_add_to_queue, "Do not start downloading, only add files to the queue",
              !w.show_start_dialog);
  (void)check(x + 24, y + 160, w.show_complete, "Show download complete dialog");
  caption(painter, x + 31, y + 186, "Note: These settings don't relate to queue processing");
  line(painter, x + 21, y + 193);
  // The rows below stand one after another, a label that takes two lines
  // moving the rows after it down, so that the lowest row stays above the
  // window's buttons; the labels break where the separators end.
  float d = y + 205;
  constexpr float gap = 6;
  const auto row = [&](bool& value, std::string_view english) {
    const winui::Rect column = on_screen({x + 21, d - 4, x + 402, d + 32});
    ImGui::PushClipRect(ImVec2(column.left, column.top), ImVec2(column.right, column.bottom), true);
    const winui::Response r = check_lines(x + 24, d, value, english);
    ImGui::PopClipRect();
    d += std::max(r.rect.height(), 13.0F) + gap;
  };
  row(w.start_immediately, "Start downloading immediately while displaying \"Download File Info\" dialog");
  row(w.queue_panel_later, "Show queue selection panel on pressing \"Download Later\" button");
  row(w.queue_panel_batch, "Show queue selection panel on closing batch download dialogs");
  row(w.ignore_mtime, "Ignore file modification time changes when resuming a download");
  d -= gap;
  line(painter, x + 21, d + 9);
  caption(painter, x + 21, d + 26, "If a duplicate download link is added:");
  if (auto picked = winui::combo_box(on_screen({x + 21, d + 32, x + 401, d + 53}), k_duplicate_items,
                                     w.duplicate_action, true, "opt-duplicate"))
    w.duplicate_action = static_cast<std::uint8_t>(*picked);
  line(painter, x + 21, d + 58);
  caption(painter, x + 21, d + 74, "User-Agent for manually added downloads:");
  (void)winui::text_field_opts(on_screen({x + 21, d + 83, x + 402, d + 106}), w.user_agent, true, false);
  line(painter, x + 21, d + 111);
  disabled_edit(painter, x, d, 118, 17, "Virus checking settings", k_no_virus_checker);
}

} // namespace tov::options
