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
  caption(painter, x + 31, y + 191, "Note: These settings don't relate to queue processing");
  line(painter, x + 21, y + 198);
  // A label that takes two lines moves the rows below it down by the second
  // (a one-line box is 13 high), except the first: its row has room below.
  float d = y;
  const auto two_lines = [&d](const winui::Response& row) { d += std::max(0.0F, row.rect.height() - 13); };
  (void)check_lines(x + 24, y + 212, w.start_immediately,
                    "Start downloading immediately while displaying \"Download File Info\" dialog");
  two_lines(check_lines(x + 24, d + 241, w.queue_panel_later,
                        "Show queue selection panel on pressing \"Download Later\" button"));
  two_lines(check_lines(x + 24, d + 266, w.queue_panel_batch,
                        "Show queue selection panel on closing batch download dialogs"));
  two_lines(check_lines(x + 24, d + 290, w.ignore_mtime,
                        "Ignore file modification time changes when resuming a download"));
  line(painter, x + 21, d + 314);
  caption(painter, x + 21, d + 334, "If a duplicate download link is added:");
  if (auto picked = winui::combo_box(on_screen({x + 21, d + 340, x + 401, d + 361}), k_duplicate_items,
                                     w.duplicate_action, true, "opt-duplicate"))
    w.duplicate_action = static_cast<std::uint8_t>(*picked);
  line(painter, x + 21, d + 367);
  caption(painter, x + 21, d + 388, "User-Agent for manually added downloads:");
  (void)winui::text_field_opts(on_screen({x + 21, d + 398, x + 402, d + 421}), w.user_agent, true, false);
  line(painter, x + 21, d + 426);
  disabled_edit(painter, x, d, 436, 17, "Virus checking settings", k_no_virus_checker);
}

} // namespace tov::options
