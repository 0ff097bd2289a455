/*
 * Paints the downloads page as cards in the current ImGui window: a greeting with a row of chips,
 * the list card's header with the view picker and status tabs, and, in a wide area, a side column
 * of cards. draw_shell_cards splits the area, calls the card painters from top to bottom and
 * returns the rectangle left for the list. Everything is computed again on each call from the App
 * and ShellCardsState. Apart from a tab click, which writes the chosen tab into the state, clicks
 * on the cards' controls are appended as numbered actions for the caller to carry out.
 */
#include "app/mainwin/shell_cards.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include <imgui_internal.h>

#include "app/core/health/free_space.hpp"
#include "app/mainwin/details_pane.hpp"
#include "app/mainwin/frame_layout.hpp"
#include "app/mainwin/overflow_menu.hpp"
#include "app/mainwin/shell_widgets.hpp"
#include "app/mainwin/status_badge.hpp"
#include "app/model/amount_text.hpp"
#include "app/model/queue.hpp"
#include "app/winui/access.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/fit_allowed.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::main_window {
namespace {

using oressa::colors;
using oressa::OressaColors;
using winui::Font;
using winui::Rect;

// Stands in for the total speed while nothing runs, and for the free space while it is not known.
constexpr std::string_view k_card_dash = "\u2014";
const Font k_regular12{"tahoma", 12};
const Font k_bold12{"tahoma-bold", 12};

// Removes every "&", a doubled one too: "&Open" gives "Open" and "A && B" gives "A  B".
std::string without_ampersands(std::string_view text) {
  std::string out(text);
  std::erase(out, '&');
  return out;
}

// A pill that senses clicks and takes the keyboard focus.
winui::Response pill_control(Rect rect, ImGuiID id, bool enabled, winui::AccessRole role,
                             std::string_view label, std::optional<bool> selected = std::nullopt) {
  // The control gets the on-screen rectangle, while callers hand the same unconverted rectangle to
  // oressa::pill. Focus rings and direct fills need on_screen as well, so keep the two kinds of
  // coordinates apart when adding a widget.
  const winui::Response r = oressa::control(winui::on_screen(rect), id, enabled);
  winui::widget_info(r, role, label, enabled, selected);
  return r;
}

// Hashes the key with the kind's ID as the seed, so the same key under "ors-chip" and "ors-tab"
// gives different IDs. The key must not be empty: ImHashStr takes a length of 0 to mean "read up
// to the terminating zero".
ImGuiID keyed(std::string_view kind, std::string_view key) {
  const ImGuiID base = ImGui::GetID(kind.data(), kind.data() + kind.size());
  return ImHashStr(key.data(), key.size(), base);
}

// The "»" chip's width.
constexpr float k_more_chip = 40;

void hero_card(app::App& app, float L, float CT, float CR, bool wide, float R,
               std::vector<ShellCardAction>& out) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const OressaColors c = colors();
  oressa::card(painter, {L + 16, CT + 76, CR, CT + 216});
  // The button ends 22 points inside the card in both layouts: the card's right edge is R - 304
  // when wide and R - 16 otherwise.
  const float BR = wide ? R - 326 : R - 38;
  const std::string add = std::string(i18n::tr_in("downloads workspace", "Add new download"));
  const Font bold14{"tahoma-bold", 14};
  const float BW = winui::layout_text(bold14, add) + 68;
  // The text runs from L + 38 to 18 points before the button. With L = 0, BR = 674 and a button
  // 188 wide, that leaves 674 - 188 - 18 - 38 = 430 points.
  const float TW = (BR - BW) - 18 - (L + 38);
  // The greeting and the line under it have the room left of the button,
  // which the window's width sets: cut to it, each is whole under the pointer.
  const winui::CutsAt cut_to_window(winui::CutPlace::window_sized);
  const Font title_font{"tahoma-bold", 19};
  const Font sub_font{"tahoma", 12.5F};
  const std::string_view title = i18n::tr("Hello! What shall we download?");
  const std::string_view sub = i18n::tr(
      "Paste a link or send it from your browser: the file comes in parts, and picks up where it stopped.");
  // A greeting wider than its room breaks in two, and the line under it then
  // keeps one line; a greeting on one line leaves it two. The lines go up to
  // make way; only a last line still too wide is cut, and shows whole under
  // the pointer.
  const auto in_lines = [TW](const Font& font, std::string_view text, std::size_t most) {
    std::vector<std::string> lines =
        winui::wrap_words_by([&](std::string_view t) { return winui::layout_text(font, t); }, text, TW);
    if (lines.size() > most) {
      std::string rest = lines[most - 1];
      for (std::size_t i = most; i < lines.size(); ++i)
        rest += " " + lines[i];
      lines.resize(most);
      lines[most - 1] = std::move(rest);
    }
    return lines;
  };
  const std::vector<std::string> title_lines = in_lines(title_font, title, 2);
  const bool title_two = title_lines.size() == 2;
  const std::vector<std::string> sub_lines = in_lines(sub_font, sub, title_two ? 1 : 2);
  // True when the greeting and the line under it take three lines together. They never take four,
  // because a greeting in two lines limits the other text to one.
  const bool two = title_two || sub_lines.size() == 2;
  const auto paint_lines = [&](const Font& font, const std::vector<std::string>& lines, float first,
                               float step, theme::Color ink, bool& cut) {
    Rect all{};
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // `cut` is only ever raised here, never cleared, so the caller starts it at false. The
      // comparison with the uncut line is what tells whether a tooltip with the whole text is
      // needed.
      const std::string shown = winui::elide_to_width(font, lines[i], TW);
      cut = cut || shown != lines[i];
      const Rect line =
          winui::paint_text(painter, font, L + 38, first + step * static_cast<float>(i), shown, ink);
      // The box grows to cover all the lines, so the tooltip answers over the whole paragraph and
      // not just over the line that was cut.
      all = i == 0
                ? line
                : Rect{std::min(all.left, line.left), all.top, std::max(all.right, line.right), line.bottom};
    }
    return all;
  };
  bool title_cut = false;
  // First-line offsets from CT, chosen together with sub_at below. Greeting in two lines: 104 and
  // 126, then 148. One line over two: 112, then 134 and 150. One over one: 120, then 144. Changing
  // one of the two tables alone makes the texts collide or drift apart.
  const float title_at = title_two ? 104 : two ? 112 : 120;
  const Rect title_rect = paint_lines(title_font, title_lines, CT + title_at, 22, c.text, title_cut);
  if (title_cut)
    winui::full_text_tip_d(title_rect, "ors-hero", "title", title);
  bool sub_cut = false;
  const float sub_at = title_two ? 148 : two ? 134 : 144;
  const Rect sub_rect = paint_lines(sub_font, sub_lines, CT + sub_at, 16, c.muted, sub_cut);
  if (sub_cut)
    winui::full_text_tip_d(sub_rect, "ors-hero", "sub", sub);
  if (oressa::button({BR - BW, CT + 98, BR, CT + 144}, add, true, "plus", "add", ""))
    out.push_back({0});

  const auto chips = hero_chips(app);
  std::array<std::string, k_hero_chips> labels;
  std::array<float, k_hero_chips> widths{};
  for (std::size_t i = 0; i < k_hero_chips; ++i) {
    const HeroChip& chip = chips[i];
    labels[i] = std::string(chip.context ? i18n::tr_in(chip.context, chip.label) : i18n::tr(chip.label));
    // 35 points before the label for the icon and its margins, and 13 after it. The label is
    // painted at x + 35 below, so the two numbers go together.
    widths[i] = winui::layout_text(k_bold12, labels[i]) + 48;
  }
  // Every chip that fits is drawn and the first that does not ends the
  // row; the "»" chip after them lists the others where it has room too.
  const std::size_t fit = leading_that_fit(widths, 8, L + 38, BR);
  float x = L + 38;
  for (std::size_t i = 0; i < fit; ++i) {
    const HeroChip& chip = chips[i];
    const std::string& label = labels[i];
    const float w = widths[i];
    const Rect rect{x, CT + 162, x + w, CT + 194};
    // The ID comes from the chip's position, not its label, so a chip that turns from "Start
    // Queue" to "Stop Queue" remains the same control and keeps the keyboard focus.
    std::string key = "q";
    key += std::to_string(i);
    const winui::Response r =
        pill_control(rect, keyed("ors-chip", key), chip.enabled, winui::AccessRole::button, label);
    const bool hot = chip.enabled && r.hovered;
    const theme::Color ink = hot ? c.highlight_text : chip.enabled ? c.muted : c.disabled;
    oressa::pill(painter, rect, 16, hot ? c.highlight : c.surface_hover, hot ? c.accent : c.surface_edge);
    // The pill's middle line. The icon's top is rounded to a whole point and its bottom is that
    // plus 15, so the height stays exact: cy = 238 gives 231 to 246.
    const float cy = CT + 178;
    oressa::icon(painter, chip.icon, {x + 13, std::round(cy - 7.5F), x + 28, std::round(cy - 7.5F) + 15},
                 ink);
    (void)winui::paint_text(painter, k_bold12, x + 35, CT + 181, label, ink);
    if (r.focused)
      winui::focus_ring(painter, winui::on_screen(rect), 16);
    if (r.clicked && chip.enabled)
      out.push_back({chip.action});
    // After the loop x is where the next chip would start, which is the place the "»" chip takes.
    x += w + 8;
  }
  if (fit < k_hero_chips && x + k_more_chip <= BR) {
    const Rect rect{x, CT + 162, x + k_more_chip, CT + 194};
    const std::string_view more = i18n::tr("More buttons");
    const winui::Response r =
        pill_control(rect, keyed("ors-chip", "more"), true, winui::AccessRole::button, more);
    oressa::pill(painter, rect, 16, r.hovered ? c.highlight : c.surface_hover,
                 r.hovered ? c.accent : c.surface_edge);
    const Font big{"tahoma-bold", 15};
    const float w = winui::layout_text(big, k_overflow_label);
    (void)winui::paint_text(painter, big, x + std::floor((k_more_chip - w) / 2), CT + 183, k_overflow_label,
                            r.hovered ? c.highlight_text : c.muted);
    if (r.hovered)
      winui::text_tooltip(more);
    if (r.focused)
      winui::focus_ring(painter, winui::on_screen(rect), 16);
    if (r.clicked) {
      // The menu opens 2 points under the chip. In a mirrored layout the position is reflected
      // about the axis, which turns the chip's left edge into its right edge on screen. The last
      // field carries `fit`, the index of the first chip not drawn; for the chosen download's
      // buttons that same field holds an item's id.
      const auto axis = winui::mirror_axis();
      out.push_back({16, axis ? *axis - x : x, CT + 196, fit});
    }
  }
}

// Returns true only when a click moved to another tab, which draw_shell_cards passes on as
// reset_scroll. The picker is laid out before the tabs because its left edge limits how far they
// may run.
bool list_card_header(float L, float CT, float CR, float B, ShellCardsState& state,
                      std::vector<ShellCardAction>& out) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const OressaColors c = colors();
  oressa::card(painter, {L + 16, CT + 230, CR, B - 16});
  winui::fill_rect(painter, winui::on_screen({L + 16, CT + 283, CR, CT + 284}), c.surface_edge);
  const Font title_font{"tahoma-bold", 14.5F};
  const std::string title = std::string(i18n::tr("My downloads"));
  (void)winui::paint_text(painter, title_font, L + 34, CT + 263, title, c.text);

  // The view picker.
  const std::string picker =
      without_ampersands(state.view_title ? i18n::tr(*state.view_title) : i18n::tr("Categories and queues"));
  // NOTE: the label starts 34 points into the pill and the chevron takes
  // the last 22, so a pill 60 points wider than its label holds it whole
  // (48 wider would cut every label); a third of the card at most, where
  // the label is cut and shows whole under the pointer.
  const float P = std::min(winui::layout_text(k_bold12, picker) + 60, 0.32F * (CR - L - 16));
  const Rect pick{CR - 16 - P, CT + 242, CR - 16, CT + 272};
  {
    const winui::Response r =
        pill_control(pick, keyed("ors-view", "picker"), true, winui::AccessRole::button, picker);
    const theme::Color ink = r.hovered ? c.highlight_text : c.muted;
    oressa::pill(painter, pick, 15, r.hovered ? c.highlight : c.surface,
                 r.hovered ? c.accent : c.surface_edge);
    oressa::icon(painter, "layers", {pick.left + 12, CT + 249.5F, pick.left + 27, CT + 264.5F}, ink);
    const winui::CutsAt cut_to_window(winui::CutPlace::window_sized);
    // On a card narrower than 187.5 points the pill is under 60 wide, and the room would come out
    // negative without the lower bound of 0.
    const std::string shown = winui::elide_to_width(k_bold12, picker, std::max(P - 60, 0.0F));
    (void)winui::paint_text(painter, k_bold12, pick.left + 34, CT + 260, shown, ink);
    if (shown != picker && r.hovered)
      winui::text_tooltip(picker);
    oressa::icon(painter, "chev-down", {pick.right - 22, CT + 251, pick.right - 10, CT + 263}, ink);
    if (r.focused)
      winui::focus_ring(painter, winui::on_screen(pick), 15);
    if (r.clicked) {
      // The menu hangs from the edge where reading starts: the pill's right edge on screen when
      // mirrored, its left edge otherwise.
      const Rect at = winui::on_screen(pick);
      out.push_back({10, winui::mirror_axis() ? at.right : at.left, CT + 274});
    }
  }

  // The status tabs.
  static constexpr std::string_view k_tabs[] = {"All", "Downloading", "Stopped or queued", "Finished"};
  bool changed = false;
  float x = L + 34 + winui::layout_text(title_font, title) + 18;
  // The index is at once the tab's place in k_tabs, its entry in state.counts and the value kept
  // in status_filter, in the order StatusTab numbers them. Reordering one of these means
  // reordering all.
  for (std::size_t i = 0; i < std::size(k_tabs); ++i) {
    const std::string label = fmt::format("{}  {}", i18n::tr(k_tabs[i]), i18n::format_count(state.counts[i]));
    const float w = winui::layout_text(k_bold12, label) + 22;
    // Tabs stop 12 points short of the picker. The first that does not fit ends the row, even if a
    // later, shorter one would fit.
    if (x + w > pick.left - 12)
      break;
    const Rect rect{x, CT + 243, x + w, CT + 271};
    const bool selected = state.status_filter == i;
    // The ID is made from the index because the label holds a count: hashing the label would
    // change the control's identity, and lose its focus, whenever the count changed.
    const winui::Response r = pill_control(rect, keyed("ors-tab", std::to_string(i)), true,
                                           winui::AccessRole::tab, label, selected);
    theme::Color ink = c.disabled;
    if (selected) {
      oressa::pill(painter, rect, 14, c.highlight);
      ink = c.highlight_text;
    } else if (r.hovered) {
      oressa::pill(painter, rect, 14, c.surface_hover);
      ink = c.text;
    }
    (void)winui::paint_text(painter, k_bold12, x + 11, CT + 260, label, ink);
    if (r.focused)
      winui::focus_ring(painter, winui::on_screen(rect), 14);
    // A click on the tab already chosen changes nothing and so leaves the list's scroll position
    // alone.
    if (r.clicked && !selected) {
      state.status_filter = static_cast<std::uint8_t>(i);
      changed = true;
    }
    x += w + 4;
  }
  return changed;
}

// A value cut to its room, its whole text as a tooltip under ("ors-detail", key).
void detail_value(ImDrawList& painter, float right, float y, float room, const std::string& value,
                  bool middle, std::string_view key, theme::Color ink) {
  const std::string shown =
      middle ? winui::elide_middle(k_bold12, value, room) : winui::elide_to_width(k_bold12, value, room);
  // Right-aligned by the width of the text as shown, not of the whole value, so a cut value still
  // ends exactly at `right`.
  const Rect r =
      winui::paint_text(painter, k_bold12, right - winui::layout_text(k_bold12, shown), y, shown, ink);
  if (shown != value)
    winui::full_text_tip_d(r, "ors-detail", key, value);
}

// The height is 262 with or without a chosen download, so the cards below do not jump as the
// selection changes. side_cards_shown and draw_side_cards repeat that number and must change with
// it.
void chosen_card(app::App& app, float CL, float CR, float top, std::vector<ShellCardAction>& out) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const OressaColors c = colors();
  const float IL = CL + 16, IR = CR - 16;
  oressa::card(painter, {CL, top, CR, top + 262});
  const model::Item* item = chosen_download(app);
  if (!item) {
    oressa::card_title(painter, CL, top, i18n::tr("Chosen download"), IR);
    const float mid = (CL + CR) / 2;
    oressa::pill(painter, {mid - 30, top + 82, mid + 30, top + 142}, 18, c.surface_hover);
    oressa::icon(painter, "download", {mid - 12, top + 100, mid + 12, top + 124}, c.disabled);
    const Font font = k_regular12;
    const auto lines = winui::wrap_words_by([&](std::string_view t) { return winui::layout_text(font, t); },
                                            i18n::tr("Select a download to see its details."), IR - IL);
    for (std::size_t i = 0; i < lines.size(); ++i)
      (void)winui::paint_text(painter, font, std::round(mid - winui::layout_text(font, lines[i]) / 2),
                              top + 168 + 18 * static_cast<float>(i), lines[i], c.muted);
    return;
  }
  const DetailValues v = detail_values(*item);
  // The status pill stands beside the card's title when both fit; a longer
  // status (a check's or a debrid service's progress) goes down beside the
  // file's name, which is cut to the room left: the title shows whole.
  const std::string_view title = i18n::tr("Chosen download");
  const float pill_w = oressa::status_pill_width(v.status);
  // The pill is measured before anything is painted, since its width decides the layout. With 240
  // points inside and a title of 120, a pill of 90 leaves 240 - 90 - 8 = 142 and stays beside it;
  // a pill of 150 leaves 82 and moves down to the name's row.
  const bool beside = IL + winui::layout_text({"tahoma-bold", 13.5F}, title) <= IR - pill_w - 8;
  const float badge = oressa::status_pill(painter, IR, beside ? top + 12 : top + 44, v.status, v.status_key);
  oressa::card_title(painter, CL, top, title, beside ? IR - badge - 8 : IR);
  const Font name_font{"tahoma-bold", 13};
  std::string name;
  {
    const winui::CutsAt file_name(winui::CutPlace::file_name_field);
    // Elided in the middle, so both the start of the name and its extension stay readable. The
    // pill's width is taken off only when the pill shares this row.
    name = winui::elide_middle(name_font, v.name, beside ? IR - IL : IR - IL - badge - 8);
  }
  const Rect name_rect = winui::paint_text(painter, name_font, IL, top + 60, name, c.text);
  if (name != v.name)
    winui::full_text_tip_d(name_rect, "ors-detail", "name", v.name);
  const float percent_w = winui::layout_text(k_bold12, v.percent);
  (void)winui::paint_text(painter, k_bold12, IR - percent_w, top + 86, v.percent, c.highlight_text);
  // Without a known fraction no bar is painted. With one, it ends 10 points before the percentage,
  // whose measured width varies with its text.
  if (v.fraction)
    list::paint_status_badge(painter, {IL, top + 79, IR - percent_w - 10, top + 87}, *v.fraction,
                             v.status_key);
  const std::string_view labels[] = {"Transfer rate", "Time left", "Size", "Save folder"};
  const std::string values[] = {v.rate, v.time_left, v.bytes, v.folder};
  for (std::size_t i = 0; i < 4; ++i) {
    const float y = top + 116 + 22 * static_cast<float>(i);
    const std::string label = std::string(i18n::tr(labels[i]));
    (void)winui::paint_text(painter, k_regular12, IL, y, label, c.muted);
    const float room = IR - IL - 12 - winui::layout_text(k_regular12, label);
    // Only the folder, row 3, is cut in the middle, which keeps the drive and the last folder in
    // sight; the other values lose their end.
    detail_value(painter, IR, y, room, values[i], i == 3, std::to_string(i), c.text);
  }
  // Two equal halves with a gap of 8: 240 points inside give buttons of 116, the second starting
  // at IL + 124.
  const float split = IL + (IR - IL - 8) / 2;
  struct Button {
    std::string_view label;
    const char* icon;
    std::int32_t action;
  };
  // Running is tested first, so a download in progress offers "Stop" whatever v.button says. The
  // button's ID, "detail-main", is the same for all three labels.
  const Button left = v.running                          ? Button{"Stop", "stop", 11}
                      : v.button == DetailButton::resume ? Button{"Resume", "play", 12}
                                                         : Button{"Open file", "external", 13};
  const Button right = v.complete ? Button{"Open folder", "folder", 14} : Button{"Properties", "info", 15};
  const std::string right_label =
      std::string(right.action == 15 ? i18n::tr_in("menu", right.label) : i18n::tr(right.label));
  // The action carries the id of the download these values were read from, so whoever handles it
  // need not ask again which one is chosen.
  if (oressa::button({IL, top + 210, split, top + 246}, i18n::tr(left.label), false, left.icon, "detail-main",
                     ""))
    out.push_back({left.action, 0, 0, v.id});
  if (oressa::button({split + 8, top + 210, IR, top + 246}, right_label, false, right.icon, "detail-other",
                     ""))
    out.push_back({right.action, 0, 0, v.id});
}

// Returns the height used, 60 points more when the warning shows, for the caller to place the next
// card. side_cards_shown holds the same two heights.
float transfers_card(app::App& app, float CL, float CR, float top, std::optional<std::uint64_t> free) {
  const bool low = low_disk(free);
  const float height = low ? 212 : 152;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const OressaColors c = colors();
  const float IR = CR - 16;
  oressa::card(painter, {CL, top, CR, top + height});
  const Font small{"tahoma", 11};
  const std::string now = std::string(i18n::tr("right now"));
  const float now_w = winui::layout_text(small, now);
  (void)winui::paint_text(painter, small, IR - now_w, top + 27, now, c.disabled);
  oressa::card_title(painter, CL, top, i18n::tr("Transfers"), IR - now_w - 8);
  std::uint64_t running = 0, waiting = 0;
  double speed = 0;
  // The two counts are independent: running goes by the presence of a task, waiting by the status.
  // Speeds are summed over items with a task only, so a speed left on an idle item does not count.
  for (const auto& item : app.items) {
    if (item.runtime.task) {
      ++running;
      speed += item.runtime.speed;
    }
    if (item.status == model::DownloadStatus::queued)
      ++waiting;
  }
  const theme::Color live = running > 0 ? c.accent : c.disabled;
  oressa::stat_row(painter, CL, CR, top + 58, live, i18n::tr("Downloading"), i18n::format_count(running));
  oressa::stat_row(painter, CL, CR, top + 82, c.disabled, i18n::tr("Waiting in queues"),
                   i18n::format_count(waiting));
  oressa::stat_row(painter, CL, CR, top + 106, live, i18n::tr("Total speed"),
                   running > 0 ? model::format_speed(speed) : std::string(k_card_dash));
  oressa::stat_row(painter, CL, CR, top + 130, low ? c.warning : c.accent, i18n::tr("Free space"),
                   free ? model::format_size(*free) : std::string(k_card_dash));
  if (low) {
    oressa::pill(painter, {CL + 14, top + 146, CR - 14, top + 200}, 10, c.warning_tint);
    const Font font{"tahoma", 11.5F};
    // The width allows for the tinted box's inset of 14 and the text's inset of 10, on both sides.
    auto lines = winui::wrap_words_by(
        [&](std::string_view t) { return winui::layout_text(font, t); },
        i18n::tr("The downloads' drive is almost full: new downloads may stop."), CR - CL - 28 - 20);
    // The box is 54 points high and takes three lines, at 163, 179 and 195; in a longer
    // translation the lines after the third are not painted.
    for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), 3); ++i)
      (void)winui::paint_text(painter, font, CL + 24, top + 163 + 16 * static_cast<float>(i), lines[i],
                              c.warning);
  }
  return height;
}

// Shows the first queue only. With no queues the card keeps its size and shows an empty name,
// "Stopped" and a count of 0; `has` must be tested before each use of queues[0].
void queue_card(app::App& app, float CL, float CR, float top, std::vector<ShellCardAction>& out) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const OressaColors c = colors();
  const float IL = CL + 16, IR = CR - 16;
  const bool has = !app.queues.empty();
  const bool running = has && app.queue_running(0);
  const std::uint64_t count = has ? app.queues[0].items.size() : 0;
  oressa::card(painter, {CL, top, CR, top + 122});
  const std::string_view status = running ? i18n::tr("Running") : i18n::tr("Stopped");
  const std::string_view name = has ? i18n::tr(app.queues[0].name) : std::string_view();
  // The pill stands beside the name when both fit; else it goes down beside
  // the count, and the name has the card's width: a built-in queue's name
  // shows whole.
  const float pill_w = oressa::status_pill_width(status);
  const bool beside = CL + 16 + winui::layout_text({"tahoma-bold", 13.5F}, name) <= IR - pill_w - 8;
  const float badge = oressa::status_pill(painter, IR, beside ? top + 12 : top + 39, status,
                                          running ? "Downloading" : "Waiting");
  {
    // A name the user gave is cut to the card's room and shows whole under
    // the pointer; a built-in one is never cut.
    const bool built_in = has && (app.queues[0].name == model::k_main_queue_name ||
                                  app.queues[0].name == model::k_sync_queue_name);
    const winui::CutsAt user_name(built_in ? winui::CutPlace::anywhere : winui::CutPlace::user_name);
    const oressa::CardTitle title = oressa::card_title(painter, CL, top, name, beside ? IR - badge - 8 : IR);
    if (title.cut)
      winui::full_text_tip_d(title.rect, "ors-queue", "title", name);
  }
  const std::string line =
      i18n::format_named(i18n::tr_plural(count, "{n} download in this queue", "{n} downloads in this queue"),
                         {{"n", i18n::format_count(count)}});
  (void)winui::paint_text(painter, k_regular12, IL, top + 56, line, c.muted);
  const float split = IL + (IR - IL - 8) / 2;
  const std::string main = std::string(i18n::tr_in("toolbar", running ? "Stop Queue" : "Start Queue"));
  // Actions 3 (start), 4 (stop) and 7 (scheduler) are the ones hero_chips uses, so a button here
  // and its chip lead to the same handling.
  if (oressa::button({IL, top + 76, split, top + 108}, main, false, running ? "pause" : "play", "queue-main",
                     ""))
    out.push_back({running ? 4 : 3});
  if (oressa::button({split + 8, top + 76, IR, top + 108}, i18n::tr("Scheduler"), false, "clock",
                     "queue-sched", ""))
    out.push_back({7});
}

// The phone number is wrapped in a left-to-right isolate, so its digit groups and signs keep their
// order inside right-to-left text.
void support_card(float CL, float CR, float top, std::string_view phone) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const OressaColors c = colors();
  const float IL = CL + 16, IR = CR - 16;
  oressa::card(painter, {CL, top, CR, top + 96});
  (void)winui::paint_text(
      painter, k_regular12, IL, top + 30,
      winui::elide_to_width(k_regular12, i18n::tr("Stuck with a download? Call Kestrun support:"), IR - IL),
      c.muted);
  oressa::pill(painter, {IL, top + 48, IL + 30, top + 78}, 9, c.highlight);
  oressa::icon(painter, "phone", {IL + 7, top + 55, IL + 23, top + 71}, c.highlight_text);
  (void)winui::paint_text(painter, {"tahoma-bold", 16}, IL + 40, top + 69,
                          i18n::isolate_bidi(i18n::left_to_right_isolate, phone), c.text);
}

} // namespace

// Builds the chips in display order from the App's present state. Their order is also their
// priority: when the card is narrow, the ones at the end leave the row first.
std::array<HeroChip, k_hero_chips> hero_chips(const app::App& app) {
  const bool queue_running = app.queue_running(0);
  const bool any_task =
      std::ranges::any_of(app.items, [](const model::Item& item) { return item.runtime.task != nullptr; });
  const bool any_complete = std::ranges::any_of(
      app.items, [](const model::Item& item) { return item.status == model::DownloadStatus::complete; });
  // Each entry gives the icon, the label, the translation context or none, whether it can be
  // clicked, and the action. "Stop All" needs an item with a task and "Delete Completed" a
  // complete one; the others are always enabled.
  return {{
      {"magnet", "Add torrent", nullptr, true, 1},
      {"external", "Add magnet link", nullptr, true, 2},
      {queue_running ? "pause" : "play", queue_running ? "Stop Queue" : "Start Queue", "toolbar", true,
       queue_running ? 4 : 3},
      {"stop", "Stop All", "toolbar", any_task, 5},
      {"trash", "Delete Completed", "toolbar", any_complete, 6},
      {"clock", "Scheduler", nullptr, true, 7},
  }};
}

// An unknown amount is not low, so no warning shows before the first measurement; exactly
// k_low_disk bytes is not low either.
bool low_disk(std::optional<std::uint64_t> free_bytes) {
  return free_bytes && *free_bytes < k_low_disk;
}

// Counts the cards that fit whole, 12 points apart. From top = 100 with all four cards they end at
// 362, 526, 660 and 768, so bottom = 700 shows three. With the drive low they end at 362, 586 and
// 720, and only two show.
std::size_t side_cards_shown(float top, float bottom, bool low, std::string_view support_phone) {
  const float heights[] = {262, low ? 212.0F : 152.0F, 122, 96};
  const std::size_t cards = support_phone.empty() ? 3 : 4;
  // Half a point of slack, so that a card ending a fraction below the column through rounding is
  // not dropped.
  const float edge = bottom + 0.5F;
  std::size_t shown = 0;
  for (float h : std::span(heights, cards)) {
    if (top + h > edge)
      break;
    ++shown;
    top += h + 12;
  }
  return shown;
}

void draw_side_cards(app::App& app, const winui::Rect& column, std::vector<ShellCardAction>& actions) {
  // Read while the column shows: the read has a worker measure the drive
  // again every few seconds, and a new value wakes the window.
  const std::optional<std::uint64_t> free = app::cached_free_space(app);
  const bool low = low_disk(free);
  // A card shows whole or not at all, and the first that does not fit
  // ends the column.
  const std::size_t shown = side_cards_shown(column.top, column.bottom, low);
  const float CL = column.left, CR = column.right;
  float top = column.top;
  // A lambda so that the chain can stop at the first card that does not show. The order and the
  // heights added to `top` must match the table in side_cards_shown, or a card could be painted
  // past the column's end.
  [&] {
    if (shown < 1)
      return;
    chosen_card(app, CL, CR, top, actions);
    top += 262 + 12;
    if (shown < 2)
      return;
    top += transfers_card(app, CL, CR, top, free) + 12;
    if (shown < 3)
      return;
    queue_card(app, CL, CR, top, actions);
    top += 122 + 12;
    if (shown < 4)
      return;
    support_card(CL, CR, top, k_support_phone);
  }();
}

ShellCardsResult draw_shell_cards(app::App& app, ShellCardsState& state, const winui::Rect& area) {
  ShellCardsResult result;
  const float L = area.left, CT = area.top, R = area.right, B = area.bottom;
  // The side column is 272 wide with 16 points on either side of it. At exactly 860 the list card
  // still gets 540 points, from L + 16 to L + 556.
  const bool wide = R - L >= 860;
  const float CR = wide ? R - 304 : R - 16;
  // A draw list paints in call order, so the page colour has to go down before any card or it
  // would cover them.
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Under the header, which the frame draws.
  winui::fill_rect(painter, winui::on_screen({L, CT + 60, R, B}), colors().page);
  // Without the hero card the list card and all it holds move up into its
  // place.
  const float lift = state.hero ? 0 : k_shell_hero_lift;
  if (state.hero)
    hero_card(app, L, CT, CR, wide, R, result.actions);
  result.reset_scroll = list_card_header(L, CT - lift, CR, B, state, result.actions);
  // One point inside the card's sides, right under the header's dividing line, and 10 points above
  // the card's bottom edge.
  result.list = {L + 17, CT + 284 - lift, CR - 1, B - 26};
  if (wide) {
    // Set only in a wide area; in a narrow one no side card is drawn, and the free space is not
    // read either.
    result.column = winui::Rect{R - 288, CT + 76, R - 16, B - 16};
    draw_side_cards(app, *result.column, result.actions);
  }
  return result;
}

} // namespace tov::main_window
