// The File types page: the types taken from the browser, the sites and
// addresses left to it, and the smallest size taken.
#include <algorithm>

#include "app/options/pages.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"
#include "ipc/browsers.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += (text.empty() ? "" : "\n") + line;
  return text;
}

} // namespace

void file_types_page(OptionsState& state, const PageContext&, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  page_header(painter, x, y, page_of(PageId::file_types).icon, "Downloaded file types", true, 254, 63, 405);
  caption(painter, x + 21, y + 103, "Automatically start downloading the following file types:");
  text_area({x + 22, y + 110, x + 402, y + 169}, w.auto_types, "auto-types", true);
  const float types_w = std::clamp(winui::text_width("Default", 73), 73.0F, 200.0F);
  if (winui::button(on_screen({x + 389 - types_w, y + 175, x + 389, y + 196}), "Default",
                    winui::ButtonKind::normal, false)
          .clicked)
    w.auto_types = std::string(tov::browsers::DEFAULT_TYPES);
  caption(painter, x + 21, y + 222, "Don't start downloading automatically from the following sites:");
  text_area({x + 22, y + 229, x + 402, y + 278}, w.excluded_sites, "excluded-sites", true);
  caption(painter, x + 21, y + 293, "(separate names by spaces)");
  // Placed again for the labels of the language: it keeps its right end
  // and grows left, not over the caption before it.
  const float after =
      x + 21 + winui::layout_text(winui::dialog_font(), i18n::tr("(separate names by spaces)")) + 8;
  const winui::RowEntry sites_default[] = {{"Default", x + 316, 73}};
  const auto [sites_x, sites_w] = winui::layout_labels(sites_default, 8, after, 200).front();
  if (winui::button(on_screen({sites_x, y + 284, sites_x + sites_w, y + 305}), "Default",
                    winui::ButtonKind::normal, false)
          .clicked)
    w.excluded_sites = std::string(tov::browsers::DEFAULT_EXCLUDED_SITES);
  // The caption wraps to the page's width; what is below it moves down.
  const int lines =
      winui::paragraph(painter, x + 21, y + 327,
                       i18n::tr("Don't start downloading automatically from the following addresses:"),
                       winui::colour(theme::Role::text), x + 402, 13);
  const float d = y + 13.0F * float(std::max(lines - 1, 0));
  // It keeps its left end and grows right, not past the field's end.
  const winui::RowEntry edit_list[] = {{"Edit list ...", x + 22, 90}};
  const auto [edit_x, edit_w] = winui::layout_labels_rev(edit_list, 8, x + 389, 260).front();
  if (winui::button(on_screen({edit_x, d + 334, edit_x + edit_w, d + 355}), "Edit list ...",
                    winui::ButtonKind::normal, false)
          .clicked)
    state.sub_window = AddressesWindow{joined_lines(w.excluded_addresses)};
  (void)winui::label_fit_tip(painter, x + 21, d + 383,
                             i18n::tr("Don't take files smaller than (KB, 0 = any size):"),
                             winui::colour(theme::Role::text), x + 311, "types-min");
  (void)winui::number_field(on_screen({x + 316, d + 370, x + 389, d + 391}), state.capture_min_kb_text, 0,
                            10000000, true);
}

} // namespace tov::options
