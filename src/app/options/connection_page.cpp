// The Connection page: the default number of connections and the servers
// with their own, the download quota, and the DNS choice.
#include <algorithm>
#include <array>

#include "app/options/connection_rules.hpp"
#include "app/options/dns_window.hpp"
#include "app/options/model.hpp"
#include "app/options/pages.hpp"
#include "app/options/row_list.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "engine/dns/dns.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

// Lists the servers that have their own connection count, then recent hosts without one. Delete
// changes the working settings at once, while New and Edit only open a window.
void exceptions(OptionsState& state, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  winui::caption(painter, x + 33, y + 180, i18n::tr("Exceptions:"), winui::colour(theme::Role::text));
  const std::array<std::string_view, 3> labels{"New", "Delete", "Edit"};
  float button_w = 73;
  // The three buttons share the width of the widest label, held between 73 and 92, and the list
  // takes the rest: at 80 the buttons start at x + 312 and the list ends at x + 304.
  for (std::string_view label : labels)
    button_w = std::max(button_w, winui::text_width(label, 73));
  button_w = std::min(button_w, 92.0F);
  const float button_x = x + 392 - button_w;
  const std::vector<Row> rows = exception_rows(w.conn_exceptions, state.recent_hosts);
  const RowListColumn columns[] = {{"Server", 241}, {"Number", 291}};
  const RowListEvents events = row_list(x, {x + 30, y + 184, button_x - 8, y + 284}, columns, rows,
                                        state.exceptions_list, true, "opt-exceptions");
  // The exceptions come first in the rows, so an index below their number is an exception: with
  // two of them, rows 0 and 1 can be edited and deleted, and row 2 is a recent host that cannot.
  const bool on_exception =
      state.exceptions_list.selected && *state.exceptions_list.selected < w.conn_exceptions.size();
  const auto button = [&](float top, std::string_view label, bool enabled) {
    return winui::button(on_screen({button_x, y + top, button_x + button_w, y + top + 21}), label,
                         enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
        .clicked;
  };
  const bool add = button(195, "New", true);
  const bool remove = button(224, "Delete", on_exception) && on_exception;
  const bool edit = button(254, "Edit", on_exception) && on_exception;
  if (add)
    state.sub_window = ExceptionWindow{.index = std::nullopt, .site = "", .connections = "1"};
  if (on_exception && (remove || events.delete_requested)) {
    w.conn_exceptions.erase(w.conn_exceptions.begin() + std::ptrdiff_t(*state.exceptions_list.selected));
    // Without this the index would now point at the row after the erased one, and a second Delete
    // would remove that.
    state.exceptions_list.selected.reset();
  } else if (on_exception && (edit || events.activated)) {
    const std::size_t at = *state.exceptions_list.selected;
    // index tells the window which entry it edits, and is empty for a new one; was keeps the entry
    // as it is now.
    state.sub_window = ExceptionWindow{.index = at,
                                       .site = w.conn_exceptions[at].site,
                                       .connections = std::to_string(w.conn_exceptions[at].connections),
                                       .was = w.conn_exceptions[at]};
  }
}

void limits(OptionsState& state, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const std::string_view label = i18n::tr("Download limits");
  // The frame's top line breaks around the check box and its label. The English label has a fixed
  // gap end; another text is measured, so one 100 wide ends the gap at x + 171.
  const float gap_end = label == "Download limits"
                            ? x + 132
                            : x + 37 + 16 + winui::layout_text(winui::dialog_font(), label) + 18;
  const winui::Rect frame = on_screen({x + 21, y + 315, x + 401, y + 397});
  winui::group_frame(painter, frame, std::pair{x + 37, gap_end});
  (void)check(x + 37, y + 310, w.limits_on, "Download limits", true);
  const theme::Color ink = winui::colour(w.limits_on ? theme::Role::text : theme::Role::text_disabled);
  // "Download no more than {mb} MBytes" / "every {hours} hours": two lines
  // of texts and fields, wherever the language puts the fields.
  constexpr std::string_view k_fields[] = {"mb", "hours"};
  std::vector<std::vector<winui::TextPiece>> lines =
      winui::placeholder_lines(i18n::tr("Download no more than {mb} MBytes\nevery {hours} hours"), k_fields);
  // k_places has two entries, so a translation with more lines has its surplus joined to the
  // second; this keeps the index l in range.
  while (lines.size() > 2) {
    lines[1].insert(lines[1].end(), lines[2].begin(), lines[2].end());
    lines.erase(lines.begin() + 2);
  }
  // Texts stay 6 points inside the section's frame.
  const float left_limit = x + 27, right_limit = x + 395;
  const winui::Font font = winui::dialog_font();
  struct Place {
    // Offsets of one line from y, for the texts' baseline and the fields' top, and the space
    // between neighbouring pieces.
    float baseline, field_top, gap;
  };
  constexpr Place k_places[] = {{343, 330, 8}, {364, 351, 11}};
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Place at = k_places[l];
    float end = x + 170; // where the text before the first field ends
    bool field_seen = false;
    for (std::size_t k = 0; k < lines[l].size(); ++k) {
      const winui::TextPiece& piece = lines[l][k];
      if (piece.kind == winui::TextPiece::Kind::placeholder) {
        // The first field stands at x + 178 so that both lines align, unless its text runs too
        // far: a text 120 wide ends at x + 170 and the field stays, while one 160 wide starts at x
        // + 27, ends at x + 187 and pushes the field to x + 190. Later pieces follow at the line's
        // gap.
        const float left = field_seen ? end + at.gap : std::max(x + 178, k == 0 ? x + 178 : end + 3);
        // The name, not the position, picks the value, so a translation may put the fields in
        // either order.
        std::string& value = piece.text == "mb" ? state.limits_mb_text : state.limits_hours_text;
        const std::uint64_t most = piece.text == "mb" ? 999999 : 999;
        // Wide enough for its largest value: the text after it follows.
        const float right = left + winui::number_field_width(most, 36);
        (void)winui::number_field(on_screen({left, y + at.field_top, right, y + at.field_top + 20}), value, 1,
                                  most, w.limits_on);
        end = right;
        field_seen = true;
        continue;
      }
      const float width = winui::layout_text(font, piece.text);
      const float left = k == 0 && !field_seen ? std::max(left_limit, x + 170 - width) : end + at.gap;
      const std::string shown = winui::elide_to_width(font, piece.text, std::max(right_limit - left, 0.0F));
      const winui::Rect painted = winui::caption(painter, left, y + at.baseline, shown, ink);
      if (shown != piece.text)
        winui::full_text_tip_b(painted, {"limits", l * 8 + k}, piece.text);
      end = left + winui::layout_text(font, shown);
    }
  }
  (void)check(x + 37, y + 376, w.limits_warn, "Show warning before stopping downloads", w.limits_on);
}

void dns(OptionsState& state, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  winui::caption(painter, x + 21, y + 421, i18n::tr("DNS:"), winui::colour(theme::Role::text));
  // The order is the numbering that dns_item and choose_dns_item use: 0 for the system, 1 onwards
  // for the providers, and the custom entry last.
  std::vector<std::string_view> items{"The system's DNS"};
  for (const dns::DnsProvider& provider : dns::providers())
    items.push_back(provider.name);
  items.push_back("Another DNS...");
  // choose_dns_item writes the choice first, so the window opens with the new provider; it returns
  // false for the system's DNS, which opens no window.
  if (auto chosen = winui::combo_box(on_screen({x + 70, y + 406, x + 281, y + 427}), items, dns_item(w), true,
                                     "opt-dns"))
    if (choose_dns_item(w, *chosen))
      state.sub_window = DnsWindow{dns_window_state(w)};
  if (winui::button(on_screen({x + 289, y + 406, x + 392, y + 427}), "Settings...",
                    w.dns_mode != 0 ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
          .clicked &&
      w.dns_mode != 0)
    state.sub_window = DnsWindow{dns_window_state(w)};
}

} // namespace

void connection_page(OptionsState& state, const PageContext&, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  page_header(painter, x, y, page_of(PageId::connection).icon, "Connections and Limits", true, 245, 63, 399);
  group_box(painter, x, y, 21, 102, 380, 195, "Max. connections number");
  // Ends before the number field; starts further left when the text needs it.
  const winui::LabelRect conns =
      winui::caption_fitted(painter, x + 130, y + 126, i18n::tr("Default max. conn. number"),
                            winui::colour(theme::Role::text), x + 268, x + 30);
  if (conns.cut)
    winui::full_text_tip(conns.rect, "max-conns", i18n::tr("Default max. conn. number"));
  // Taken before the check box below can change the setting, so the frame that clears the box has
  // still used the higher limit; many_connections_off then brings the text down.
  const std::uint32_t limit = connections_limit(w.many_connections);
  (void)winui::spin_box(on_screen({x + 268, y + 112, x + 369, y + 133}), state.connections_text, 1, limit,
                        true, "opt-conns");
  const bool was_many = w.many_connections;
  (void)winui::check_box(
      x + 33, y + 142, w.many_connections,
      i18n::format_named(i18n::tr("Allow more than {n} connections"), {{"n", i18n::format_count(32)}}), true);
  // Acts only on the change from on to off, and before exceptions draws its rows, so that the list
  // shows the lowered numbers in the same frame.
  if (was_many && !w.many_connections)
    many_connections_off(state.connections_text, w.conn_exceptions);
  winui::etched_line(painter, x + 30, y + 163, 359);
  exceptions(state, x, y);
  limits(state, x, y);
  dns(state, x, y);
}

} // namespace tov::options
