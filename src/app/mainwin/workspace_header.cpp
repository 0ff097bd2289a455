/*
 * Lays out two rows: title, search field and add button above, status chips and view button below.
 * In each row the right-hand button is measured first, and the field or the chips are sized from
 * what remains. Search text and chosen chip are edited in the caller's state, while commands, the
 * menu request and the scroll reset go back in the output.
 */
#include "app/mainwin/workspace_header.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/field_frame.hpp"
#include "app/winui/fit_allowed.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"

namespace tov::main_window {
namespace {

using winui::on_screen;

using theme::Role;

// The index is the value of status_filter and the place in counts, so the three share one order.
constexpr std::array<std::string_view, 4> k_chips = {"All", "Downloading", "Stopped or queued", "Finished"};
// The shares add up to 1, so chips at their full share use up the room left for them.
constexpr std::array<float, 4> k_chip_share = {0.2F, 0.24F, 0.32F, 0.24F};

} // namespace

std::string view_button_label(const std::optional<std::string>& view_title) {
  const std::string title(view_title ? i18n::tr(*view_title) : i18n::tr("Categories and queues"));
  std::string out;
  // Going byte by byte is enough: in UTF-8 the byte of "&" is never part of a longer character.
  // "R&D" becomes "R&&D".
  for (char c : title) {
    out.push_back(c);
    if (c == '&')
      out.push_back('&');
  }
  return out + " \u25BE";
}

WorkspaceHeaderOutput draw_workspace_header(app::App&, WorkspaceHeaderState& state, const winui::Rect& area) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float L = area.left, R = area.right, CT = state.content_top;
  // The usable width, with a margin of 12 on each side.
  const float A = (R - L) - 24;
  WorkspaceHeaderOutput out;

  winui::paint_text(painter, {"tahoma-bold", winui::size(theme::Size::font_title)}, L + 14, CT + 48,
                    i18n::tr_in("downloads workspace", "Downloads"), winui::colour(Role::text));

  const std::string add_label(i18n::tr_in("downloads workspace", "Add new download"));
  const float b1 = winui::button_width(add_label, 110, 0.29F * A);
  const auto add = winui::push_button(on_screen({R - 12 - b1, CT + 27, R - 12, CT + 57}), add_label,
                                      winui::ButtonKind::accent, false);
  if (add.clicked)
    out.command = app::command::AddUrl{};

  // For A = 600 the field is 186 wide; A = 400 gives 124, raised to 140, and A = 1000 gives 310,
  // lowered to 248.
  const float s = std::clamp(0.31F * A, 140.0F, 248.0F);
  // Works out to R - 12 - b1 - 9, which leaves a gap of 9 before the add button.
  const float search_right = L + 12 + (A - b1) - 9;
  const winui::Rect field{search_right - s, CT + 27, search_right, CT + 57};
  winui::draw_field_frame(painter, on_screen(field), winui::FieldLook::normal);
  const winui::Rect inner{field.left + 4, field.top + 4, field.right - 4, field.bottom - 4};
  const winui::Font ui{"tahoma", winui::size(theme::Size::font_ui)};
  // Tests the text as it was before this frame's typing, since line_edit runs after it.
  if (state.search_text.empty())
    winui::paint_text(painter, ui, inner.left + 2, inner.top + 15, i18n::tr("Search file names"),
                      winui::colour(Role::text_muted));
  // Typed text in the hint's face and size: what is typed takes the hint's
  // place, not a smaller line of its own.
  const auto edit = winui::line_edit(on_screen(inner), state.search_text, true, false, 2,
                                     winui::colour(Role::text), winui::TextAlign::left, ui);
  // Named by its hint: no caption stands before it.
  winui::set_access_label(edit.id, std::string(i18n::tr("Search file names")));
  if (edit.has_focus)
    winui::draw_focus_line(painter, on_screen(field));
  if (edit.changed)
    out.reset_scroll = true;

  const std::string view_label = view_button_label(state.view_title);
  const float b2 = winui::button_width(view_label, 104, 0.3F * A);
  const auto view = winui::push_button(on_screen({R - 12 - b2, CT + 65, R - 12, CT + 90}), view_label,
                                       winui::ButtonKind::normal, false);
  if (view.clicked) {
    out.view_menu = true;
    const auto axis = winui::mirror_axis();
    // The menu opens at the button's lower leading corner, turned into a screen position when the
    // layout is mirrored.
    out.x = axis ? *axis - (R - 12 - b2) : R - 12 - b2;
    out.y = CT + 90;
  }

  const winui::Font chip_font = winui::dialog_font();
  float x = L + 12;
  for (std::size_t i = 0; i < k_chips.size(); ++i) {
    const std::string label =
        fmt::format("{}  {}", i18n::tr(k_chips[i]), i18n::format_count(state.counts[i]));
    const float t = winui::layout_text(chip_font, label);
    // With A = 700 and b2 = 150 there are 525 to share, so the first chip gets at most 105: a
    // label of 60 makes it 79, one of 120 is held at 105. Below 40 no chip shrinks.
    const float w = std::max(40.0F, std::min(t + 19, (A - b2 - 25) * k_chip_share[i]));
    const bool current = state.status_filter == i;
    // The chips share the header's width: a label cut to its chip is whole
    // under the pointer.
    const winui::CutsAt shrunk(winui::CutPlace::shrunk_button);
    const auto chip =
        winui::push_button(on_screen({x, CT + 65, x + w, CT + 90}), label,
                           current ? winui::ButtonKind::accent : winui::ButtonKind::normal, false);
    // Clicking the chip already chosen changes nothing and keeps the scroll position. A new choice
    // takes the accent look in the next frame, as current was read before the click.
    if (chip.clicked && !current) {
      state.status_filter = std::uint8_t(i);
      out.reset_scroll = true;
    }
    x += w + 5;
  }
  return out;
}

} // namespace tov::main_window
