/*
 * Draws a row of tab headers on top of a framed page and reports which tab the user asks for, by
 * click or key, without storing the choice. Each frame the page goes down first, then header
 * positions are settled, then the headers are handled and painted, the current one last.
 * Untranslated labels keep the positions given in the tab specs; once one label is translated, all
 * widths are measured and shared out instead. Positions stay relative to the caller's x origin and
 * are mirrored only when a header is placed.
 */
#include "app/winui/tab_strip.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <imgui_internal.h>

#include "app/theme/theme.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

using theme::Role;

// Height of the header row; the page's top line sits right below it, at T + 20, written out as a
// number in the drawing code.
constexpr float k_row = 20;

// The x values are offsets from the strip's origin, not screen positions; `shown` may be shortened
// to fit, `full` never is.
struct Placement {
  float selected_x0, selected_x1, normal_x0, normal_x1, label_x;
  std::string shown;
  std::string full;
};

std::vector<Placement> placements(Rect control, std::span<const TabSpec> tabs) {
  std::vector<Placement> out;
  bool translated = false;
  std::vector<std::string> labels;
  for (const TabSpec& tab : tabs) {
    labels.emplace_back(i18n::tr(tab.label));
    translated = translated || labels.back() != tab.label;
  }
  // The fixed positions fit only the labels they were made for, so one changed label moves the
  // whole row to measured widths. The empty case must leave here too, since `tabs[0]` is read
  // below.
  if (!translated || tabs.empty()) {
    for (std::size_t i = 0; i < tabs.size(); ++i)
      out.push_back({tabs[i].selected_x0, tabs[i].selected_x1, tabs[i].normal_x0, tabs[i].normal_x1,
                     tabs[i].selected_x0 + 8, labels[i], labels[i]});
    return out;
  }
  const float gap = theme::is_oressa_family() ? 6 : 2;
  const auto headers =
      layout_tab_headers(labels, tabs[0].normal_x0, control.width() + tabs[0].selected_x0 - 5, gap);
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const TabHeader& h = headers[i];
    const float width = layout_text(dialog_font(), h.label);
    // The current header is 2 wider on each side than its normal place, and the label is centred
    // on the normal one, floored to a whole offset, so it does not shift sideways when its tab is
    // selected.
    out.push_back(
        {h.x0 - 2, h.x1 + 2, h.x0, h.x1, h.x0 + std::floor((h.x1 - h.x0 - width) / 2), h.label, labels[i]});
  }
  return out;
}

void page_frame(ImDrawList& painter, Rect c) {
  const float L = c.left, T = c.top, R = c.right, B = c.bottom;
  if (theme::is_oressa_family()) {
    painter.AddRectFilled(ImVec2(L, T + 25), ImVec2(R, B - 2), to_imgui(colour(Role::tab_page)), 12);
    painter.AddRect(ImVec2(L + 0.5F, T + 25.5F), ImVec2(R - 0.5F, B - 2.5F),
                    to_imgui(colour(Role::list_frame)), 12);
    return;
  }
  fill_rect(painter, {L, T + 20, R - 2, B - 1}, colour(Role::tab_page));
  const theme::Color line = colour(Role::header_line);
  fill_rect(painter, {L, T + 20, R - 2, T + 21}, line);
  fill_rect(painter, {L, B - 2, R - 2, B - 1}, line);
  fill_rect(painter, {L, T + 20, L + 1, B - 1}, line);
  fill_rect(painter, {R - 3, T + 20, R - 2, B - 1}, line);
  // The page stops 2 short of the right edge and 1 short of the bottom; these two strips fill the
  // remainder of the control with the tab colour.
  fill_rect(painter, {R - 2, T + 20, R, B}, colour(Role::tab));
  fill_rect(painter, {L, B - 1, R, B}, colour(Role::tab));
}

// Depends on the control's rectangle and the tab's index alone, so the focus code can name a
// header other than the one being handled.
ImGuiID header_id(Rect control, std::size_t index) {
  const auto i = static_cast<std::uint64_t>(index);
  return ImHashData(&i, sizeof i, widget_id_at("tab", control));
}

} // namespace

// Finds the width at which the widest entries must be cut so that the total fits, leaving narrower
// ones whole. Going up the sorted widths, it tests whether all the remaining entries could be as
// wide as this one. With 30, 50, 100 and 150 available: 90 fits, 130 fits, 180 does not, so the
// cap is 150 - 80 = 70. When everything fits the cap is infinite and the caller's `min` changes
// nothing.
float shared_width_cap(std::span<const float> widths, float available) {
  std::vector<float> sorted(widths.begin(), widths.end());
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  float sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto rest = static_cast<float>(n - i);
    if (available < sorted[i] * rest + sum)
      return std::floor((available - sum) / rest);
    sum += sorted[i];
  }
  return std::numeric_limits<float>::infinity();
}

std::vector<TabHeader> layout_tab_headers(std::span<const std::string> labels, float x_start, float x_end,
                                          float gap) {
  const Font font = dialog_font();
  std::vector<float> wanted;
  for (const std::string& label : labels)
    wanted.push_back(std::ceil(layout_text(font, label)) + 16);
  // The guard keeps `size() - 1` from wrapping round on an empty list.
  const float gaps = labels.empty() ? 0 : gap * static_cast<float>(labels.size() - 1);
  const float cap = shared_width_cap(wanted, x_end - x_start - gaps);
  std::vector<TabHeader> out;
  float x = x_start;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const float w = std::min(cap, wanted[i]);
    // The 16 added to each wanted width is padding, so it comes off again before the label is
    // shortened.
    out.push_back({x, x + w, elide_to_width(font, labels[i], w - 16)});
    x += w + gap;
  }
  return out;
}

// Returns a tab only when it differs from `current`; the caller must pass it back as `current` in
// a later frame for the change to show. A `current` past the end leaves no header selected and no
// focus stop.
std::optional<std::size_t> tab_strip(float x_origin, Rect control, std::span<const TabSpec> tabs,
                                     std::size_t current) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const float T = control.top;
  page_frame(painter, control);
  const std::vector<Placement> places = placements(control, tabs);
  const bool family = theme::is_oressa_family();
  const bool oressa = theme::is_oressa();
  const auto axis = mirror_axis();
  std::optional<std::size_t> result;

  // The current header goes last so that its wider shape covers its neighbours' edges.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < places.size(); ++i)
    if (i != current)
      order.push_back(i);
  if (current < places.size())
    order.push_back(current);

  // One tab list holds the tabs in their order (the current one is drawn
  // last), so a screen reader counts them as they stand.
  const ImGuiID list_id = ImHashStr("tab-list", 0, header_id(control, 0));
  add_access_node(
      {.id = list_id, .role = AccessRole::tablist, .rect = {control.left, T, control.right, T + k_row}});
  AccessParent in_list(list_id);
  for (std::size_t i = 0; i < places.size(); ++i)
    add_access_node({.id = header_id(control, i), .role = AccessRole::tab, .label = places[i].full});
  for (std::size_t i : order) {
    const Placement& p = places[i];
    const bool selected = i == current;
    float a = x_origin + (selected ? p.selected_x0 : p.normal_x0);
    float b = x_origin + (selected ? p.selected_x1 : p.normal_x1);
    // Mirroring swaps the ends, hence the min and max below; both ends count as covered, hence the
    // + 1. With an axis of 400, 10 and 60 become 389 and 339, giving a header from 339 to 390, 51
    // wide as before.
    if (axis) {
      a = *axis - 1 - a;
      b = *axis - 1 - b;
    }
    const float top = selected || family ? T : T + 2;
    const Rect header{std::min(a, b), top, std::max(a, b) + 1, T + k_row};
    const ImGuiID id = header_id(control, i);
    // Every header takes clicks; only the current one is a focus stop.
    Response response = interact(header, id, true, selected ? TabStop::yes : TabStop::no);
    // (A header being pressed keeps the focus: it is the current one next.)
    if (!selected && g.NavId == id && !response.held && !response.clicked)
      g.NavId = 0;
    response = ignore_enter_click(response);
    if (response.clicked && !selected)
      result = i;
    if (selected)
      keep_keys(g, response, true, false, false);
    if (selected && response.focused && !tabs.empty()) {
      const ImGuiIO& io = g.IO;
      // Arrows follow what is seen: in a mirrored strip the next tab lies to the left, so Right
      // goes to the lower index.
      const int forward = axis ? -1 : 1;
      std::optional<long> target;
      if (key_pressed(io.KeyMap[ImGuiKey_RightArrow]))
        target = static_cast<long>(i) + forward;
      else if (key_pressed(io.KeyMap[ImGuiKey_LeftArrow]))
        target = static_cast<long>(i) - forward;
      else if (key_pressed(io.KeyMap[ImGuiKey_Home]))
        target = 0;
      else if (key_pressed(io.KeyMap[ImGuiKey_End]))
        target = static_cast<long>(tabs.size()) - 1;
      if (target) {
        // Movement stops at the ends instead of wrapping: Right on the last of three tabs asks for
        // 3, is clamped to 2, and nothing changes. The signed type lets a step below 0 exist until
        // then.
        const auto to =
            static_cast<std::size_t>(std::clamp<long>(*target, 0, static_cast<long>(tabs.size()) - 1));
        if (to != i) {
          result = to;
          // The current header is handled last, so the new one has already passed the
          // focus-clearing test above this frame; it keeps the focus in the next frame only if the
          // caller has made it current.
          ImGui::SetFocusID(header_id(control, to), ImGui::GetCurrentWindow());
        }
      }
    }

    if (oressa) {
      if (selected || response.hovered)
        painter.AddRectFilled(ImVec2(header.left, T + 2), ImVec2(header.right, T + 18),
                              to_imgui(colour(selected ? Role::selection : Role::subtle_hot)), 8);
    } else if (family) {
      const Role fill = selected || response.hovered ? Role::selection : Role::tab_page;
      painter.AddRectFilled(ImVec2(header.left, header.top), ImVec2(header.right, header.bottom),
                            to_imgui(colour(fill)), 9);
      painter.AddRect(ImVec2(header.left + 0.5F, header.top + 0.5F),
                      ImVec2(header.right - 0.5F, header.bottom - 0.5F), to_imgui(colour(Role::list_frame)),
                      9);
    } else {
      const Role fill = selected ? Role::tab_page : response.hovered ? Role::tab_hot : Role::tab;
      // Reaches one row past the header, over the page's top line, which is then settled below:
      // erased under the current tab so that it opens into the page, redrawn under the others.
      fill_rect(painter, {header.left, header.top, header.right, T + 21}, colour(fill));
      const theme::Color line = colour(Role::header_line);
      fill_rect(painter, {header.left + 1, header.top, header.right - 1, header.top + 1}, line);
      fill_rect(painter, {header.left, header.top + 1, header.left + 1, T + 21}, line);
      fill_rect(painter, {header.right - 1, header.top + 1, header.right, T + 21}, line);
      if (selected)
        fill_rect(painter, {header.left + 1, T + 20, header.right - 1, T + 21}, colour(Role::tab_page));
      else
        fill_rect(painter, {header.left, T + 20, header.right, T + 21}, line);
    }
    const float y = family ? T + 13 : selected ? T + 13 : T + 15;
    const theme::Color ink = colour(family && selected ? Role::link : Role::text);
    // `caption` mirrors the label inside a right-to-left region.
    caption(painter, x_origin + p.label_x, y, p.shown, ink);
    if (response.focused)
      focus_ring(painter, {header.left + 2, header.top + 2, header.right - 2, T + 18},
                 size(theme::Size::radius));
    widget_info(response, AccessRole::tab, p.full, true, selected);
    // The two differ only when the label was shortened, so a label shown whole gets no tip.
    if (p.shown != p.full)
      full_text_tip_c(header, {"tab-light-label", i}, p.full);
  }
  return result;
}

} // namespace tov::winui
