/*
 * Paints the status tab, its progress meter and the connection map straight into the current ImGui
 * window's draw list, so every entry point has to run between that window's Begin and End.
 * status_page picks one of two layouts by the theme family; both take their values from the item,
 * and both end with the shared server row. Positions are offsets from the caller's corner, and
 * on_screen converts them just before a shape reaches ImGui. The only state kept between frames
 * here is the connection list's first row, held in the window's ImGui storage.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/dialogs/progress/pages.hpp"
#include "app/dialogs/routine/util/server_line.hpp"
#include "app/host/fonts.hpp"
#include "app/model/amount_text.hpp"
#include "app/model/status_text.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/scroll_bar.hpp"
#include "app/winui/status_colour.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::progress {
namespace {

using theme::Role;
using winui::on_screen;
using winui::Rect;

// Takes r in the page's own coordinates and converts it here, so a caller must not pass a
// rectangle that has already been through on_screen.
void filled(ImDrawList& painter, Rect r, Role role, float rounding = 0) {
  const Rect s = on_screen(r);
  painter.AddRectFilled({s.left, s.top}, {s.right, s.bottom}, winui::to_imgui(winui::colour(role)), rounding);
}

// A value cut at `right`, copyable under `key`.
void copyable(ImDrawList& painter, float x, float y, std::string_view text, theme::Color ink, float right,
              std::string_view key) {
  // The label may be shortened to fit, but both copy helpers get the whole text, along with the
  // rectangle really painted and whether it was cut.
  const winui::LabelRect laid = winui::label_fit(painter, x, y, text, ink, right);
  winui::copy_context_menu(winui::copyable_text(laid.rect, key, text, laid.cut), text);
}

// Gates the server row: a torrent, video or gallery download gets none.
bool ordinary(const model::Item& item) {
  return !item.torrent && !item.video && !item.gallery;
}

// The "Server" row: its caption and the server's location line (the
// place, how far it answers, the address when hovered). The download's
// server record follows the engine's report while it runs.
void server_row(ImDrawList& painter, float x, float y, float value_x, float right, theme::Color label,
                const model::Item& item) {
  // Leaving before anything is painted means that no caption is left without a value; the row is
  // the last on either page, so no gap shows.
  if (!ordinary(item))
    return;
  const std::string caption(i18n::tr("Server"));
  winui::caption(painter, x, y, caption, label);
  // A long translated caption pushes the value right instead of running into it. From the design
  // page value_x is 94 past x, so a caption up to 88 wide keeps the column, and one 120 wide
  // starts the value at x + 126.
  const float start = std::max(value_x, x + std::ceil(winui::layout_text(winui::dialog_font(), caption)) + 6);
  whereis::server_location_section(painter, start, y, right, item.server,
                                   fmt::format("progress-{}", item.id));
}

// The dense layout: one caption and one value per line at fixed heights, with the two value
// columns widened by measuring the translated captions.
void classic_page(ImDrawList& painter, const model::Item& item, std::string_view status, float x, float y) {
  const theme::Color ink = winui::colour(Role::text);
  // The isolate marks keep the address reading left to right, with its slashes and dots in place,
  // inside right-to-left text.
  const std::string address = i18n::isolate_bidi(i18n::left_to_right_isolate, item.url);
  copyable(painter, x + 33, y + 44, address, ink, x + 520, "url");

  const std::string status_label(i18n::tr("Status"));
  // 39 is the caption's indent of 33 plus a gap of 6. A caption 70 wide puts the value at 109; one
  // of 63 or less leaves it at 102.
  const float status_column =
      std::max(102.0F, std::ceil(winui::layout_text(winui::dialog_font(), status_label)) + 39);
  winui::caption(painter, x + 33, y + 61, status_label, ink);
  copyable(painter, x + status_column, y + 61, status, winui::colour(Role::progress_status), x + 520,
           "Status");

  // These stay in English because each also serves as the key of its copyable value; translation
  // happens only where they are measured and painted. The order must match the values and k_rows
  // below, since one index runs through all three.
  static constexpr std::array<std::string_view, 5> k_labels{"File size", "Downloaded", "Transfer rate",
                                                            "Time left", "Resume capability"};
  float widest = 0;
  for (std::string_view label : k_labels)
    widest = std::max(widest, winui::layout_text(winui::dialog_font(), i18n::tr(label)));
  // All five values share the column that the widest caption needs: 110 wide gives 33 + 110 + 6 =
  // 149, while 96 or less stays at 135.
  const float column = std::max(135.0F, 33 + std::ceil(widest) + 6);
  // An unknown size becomes an empty string, so the optional is never read while it holds nothing.
  const std::array<std::string, 5> values{item.size ? format_size_kb(*item.size) : std::string(),
                                          downloaded_text(item), speed_text(item), model::time_left(item),
                                          resumable_text(item.resumable)};
  // Heights step by 16, but by 17 before the last; the server row follows at 161, another 16 on.
  static constexpr std::array<float, 5> k_rows{80, 96, 112, 128, 145};
  for (std::size_t i = 0; i < k_labels.size(); ++i) {
    winui::caption(painter, x + 33, y + k_rows[i], i18n::tr(k_labels[i]), ink);
    copyable(painter, x + column, y + k_rows[i], values[i], ink, x + 520, k_labels[i]);
  }
  server_row(painter, x + 33, y + 161, x + column, x + 520, ink, item);
}

// The roomier layout: name and status chip, percentage and amount above the meter, three cells,
// then the address and server. Content keeps between 33 and 514 from the left, the same 481 that
// the meter spans.
void design_page(ImDrawList& painter, const model::Item& item, std::string_view status, float x, float y) {
  const theme::Color ink = winui::colour(Role::text);
  const theme::Color muted = winui::colour(Role::text_muted);
  // The file name in the bold heading face, shortened to 310 points; the
  // copy takes it whole.
  const winui::Font heading{"tahoma-bold", winui::size(theme::Size::font_heading)};
  // A file name can be in any script, so its direction follows its first strongly directional
  // character and does not disturb the text around it.
  const std::string name = i18n::isolate_bidi(i18n::first_strong_isolate, item.file_name);
  // Comparing the shortened text with the full one is how copyable_text learns that something was
  // cut.
  const std::string shown_name = winui::elide_to_width(heading, name, 310);
  const Rect named = winui::paint_text(painter, heading, x + 33, y + 60, shown_name, ink);
  winui::copy_context_menu(winui::copyable_text(named, "progress-name", name, shown_name != name), name);

  // The status chip.
  const float chip_w =
      std::clamp(std::ceil(winui::layout_text(winui::dialog_font(), status)) + 22, 66.0F, 148.0F);
  // The chip grows leftwards from a fixed right edge. Text 40 wide asks for 62 and gets the
  // minimum 66, 100 gives 122, and 200 is held at 148. The text keeps 10 clear on the left and 8
  // on the right, so at most 130 remains for it.
  filled(painter, {x + 514 - chip_w, y + 43, x + 514, y + 68}, Role::chip_web, 12);
  (void)winui::label_fit_tip(
      painter, x + 514 - chip_w + 10, y + 60, status,
      winui::colour(item.status == model::DownloadStatus::error ? Role::error : Role::chip_text), x + 506,
      "progress-state");

  // The dash stays when the size is unknown or zero. Completion is tested first, so a finished
  // download reads 100% even without a size.
  std::string percent = "\u2014";
  if (item.status == model::DownloadStatus::complete)
    percent = "100%";
  else if (item.size && *item.size > 0)
    percent = i18n::format_percent(fraction(item), 0);
  (void)winui::paint_text(painter, winui::Font{"tahoma-bold", winui::size(theme::Size::font_dialog_bold)},
                          x + 33, y + 88, percent, ink);
  // Named placeholders let a translation put the two amounts in either order. Without a total only
  // the received amount is shown.
  const std::string amount = item.size
                                 ? i18n::format_named(i18n::tr("{received} of {total}"),
                                                      {{"received", model::format_size(item.downloaded)},
                                                       {"total", model::format_size(*item.size)}})
                                 : model::format_size(item.downloaded);
  (void)winui::label_right(painter, x + 514, y + 88, amount, muted, x + 200);
  status_meter(item, x, y + 99);

  static constexpr std::array<std::string_view, 3> k_cells{"Transfer rate", "Time left", "Resume capability"};
  const std::array<std::string, 3> values{speed_text(item), model::time_left(item),
                                          resumable_text(item.resumable)};
  // Three cells and two gaps of 8 fill the 481: each cell is 155 wide, and they start at 33, 196
  // and 359, the last ending at 514.
  const float w = (481.0F - 16) / 3;
  for (std::size_t k = 0; k < k_cells.size(); ++k) {
    const float left = x + 33 + static_cast<float>(k) * (w + 8);
    filled(painter, {left, y + 120, left + w, y + 173}, Role::field, 8);
    (void)winui::label_fit_tip_hashed(painter, left + 10, y + 140, i18n::tr(k_cells[k]), muted, left + w - 8,
                                      {"progress-label", k});
    (void)winui::label_fit_tip_hashed(painter, left + 10, y + 159, values[k].empty() ? "\u2014" : values[k],
                                      ink, left + w - 8, {"progress-value", k});
  }
  const std::string caption(i18n::tr("URL"));
  winui::caption(painter, x + 33, y + 197, caption, muted);
  // The address starts at 127, in line with the server's value below, until the caption is wider
  // than 84 and pushes it right.
  const float at = x + 33 + std::max(94.0F, winui::layout_text(winui::dialog_font(), caption) + 10);
  copyable(painter, at, y + 197, i18n::isolate_bidi(i18n::left_to_right_isolate, item.url), ink, x + 514,
           "progress-url");
  server_row(painter, x + 33, y + 219, x + 127, x + 514, muted, item);
}

// The 13 lines of a ramp from x0 to x1 (inclusive), rows top .. top + 12.
void ramp_lines(ImDrawList& painter, const theme::RampColors& ramp, float x0, float x1, float top) {
  // Both ends are inclusive while rectangles exclude their right edge, hence the + 1. With x0
  // equal to x1 this paints a single column, which is how the map draws its start marks.
  for (std::size_t j = 0; j < ramp.size(); ++j)
    winui::fill_rect(painter,
                     on_screen({x0, top + static_cast<float>(j), x1 + 1, top + static_cast<float>(j) + 1}),
                     ramp[j]);
}

} // namespace

void status_page(const model::Item& item, std::string_view status, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (theme::is_oressa_family())
    design_page(painter, item, status, x, y);
  else
    classic_page(painter, item, status, x, y);
}

void status_meter(const model::Item& item, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Completion counts as full whatever the sizes say, matching the percentage on the design page.
  const double done = item.status == model::DownloadStatus::complete ? 1.0 : fraction(item);
  // The track goes down first, as the bar is painted over it; with nothing done the track alone
  // remains.
  filled(painter, {x + 33, y, x + 514, y + 8}, Role::meter_track, 4);
  if (done <= 0)
    return;
  // The bar's length is the done share of 481: a quarter gives 120.25, ending at x + 153.25.
  const Rect bar = on_screen({x + 33, y, x + 33 + static_cast<float>(481 * done), y + 8});
  painter.AddRectFilled({bar.left, bar.top}, {bar.right, bar.bottom},
                        winui::to_imgui(winui::status_colour(status_colour_name(item.status))), 4);
}

// Heights count from top, not from the map itself, whose caption sits 242 below it. The strip is
// painted in layers, background, finished parts, start marks, and the scrolling list comes after.
void connection_map(const model::Item& item, float x, float top) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const bool design = theme::is_oressa_family();
  const theme::Palette& palette = winui::theme_palette();
  const theme::Color ink = winui::colour(Role::text);
  const float Y = top;
  (void)winui::label_fit_tip(painter, x + (design ? 20 : 137), Y + 242,
                             i18n::tr("Start positions and download progress by connections"), ink, x + 530,
                             "connections-caption");
  // The segment strip.
  if (design) {
    filled(painter, {x + 17, Y + 249, x + 530, Y + 264}, Role::progress_track, 5);
  } else {
    // Four one-point strips make the frame. They leave 511 columns, 18 to 528, and 13 rows, 250 to
    // 262, which is just what ramp_lines fills.
    winui::fill_rect(painter, on_screen({x + 17, Y + 249, x + 530, Y + 250}),
                     winui::colour(Role::segments_border));
    winui::fill_rect(painter, on_screen({x + 17, Y + 263, x + 530, Y + 264}),
                     winui::colour(Role::segments_border));
    winui::fill_rect(painter, on_screen({x + 17, Y + 249, x + 18, Y + 264}),
                     winui::colour(Role::segments_border));
    winui::fill_rect(painter, on_screen({x + 529, Y + 249, x + 530, Y + 264}),
                     winui::colour(Role::segments_border));
    // The frame's corners are softer than its sides.
    for (const float cx : {x + 17, x + 529})
      for (const float cy : {Y + 249, Y + 263})
        winui::fill_rect(painter, on_screen({cx, cy, cx + 1, cy + 1}), winui::colour(Role::segments_corner));
    ramp_lines(painter, palette[theme::Ramp::segments_missing], x + 18, x + 528, Y + 250);
  }
  // Borrowed from the item for this call. It is passed on untested, so segment_places and
  // connection_rows must both accept null.
  const download::JobSnapshot* job = item.runtime.progress.get();
  for (const SegmentPlace& place : segment_places(item, job)) {
    const float x0 = x + 18 + static_cast<float>(place.x0);
    // A place's first column is its start mark, so a width of 1 or less has no bar. With x0 100
    // and width 50 the mark is at x + 118 and the classic bar covers x + 119 to x + 167.
    if (place.width > 1) {
      // Keeps a bar inside the frame: x0 500 with width 20 would reach x + 537 and is stopped at x
      // + 528.
      const float x1 = std::min(x + 528, x0 + static_cast<float>(place.width) - 1);
      if (design)
        filled(painter, {x0 + 1, Y + 252, x1, Y + 261}, Role::progress_bar, 2);
      else
        ramp_lines(painter, palette[theme::Ramp::segments_done], x0 + 1, x1, Y + 250);
    }
    if (design)
      filled(painter, {x0, Y + 252, x0 + 1, Y + 261}, Role::segments_corner);
    else
      ramp_lines(painter, palette[theme::Ramp::segments_start], x0, x0, Y + 250);
  }

  // The connections' list.
  if (design) {
    filled(painter, {x + 17, Y + 273, x + 530, Y + 401}, Role::list, 10);
    const Rect s = on_screen({x + 17, Y + 273, x + 530, Y + 401});
    painter.AddRect({s.left, s.top}, {s.right, s.bottom}, winui::to_imgui(winui::colour(Role::list_frame)),
                    10);
    filled(painter, {x + 20, Y + 276, x + 527, Y + 298}, Role::header, 6);
  } else {
    // The frame is a filled box with the list painted over it, so the order matters: 1 shows at
    // the left and top, 2 at the right and bottom. The header stops at 510 to leave room for the
    // scroll bar.
    winui::fill_rect(painter, on_screen({x + 17, Y + 273, x + 530, Y + 401}),
                     winui::colour(Role::list_frame));
    winui::fill_rect(painter, on_screen({x + 18, Y + 274, x + 528, Y + 399}), winui::colour(Role::list));
    winui::fill_rect(painter, on_screen({x + 19, Y + 275, x + 510, Y + 298}), winui::colour(Role::header));
    for (float sep : {48.0F, 148.0F, 498.0F})
      winui::fill_rect(painter, on_screen({x + sep, Y + 275, x + sep + 1, Y + 298}),
                       winui::colour(Role::header_sep));
  }
  const std::string number_head(i18n::tr("N."));
  // The heading must end by 46. Starting at 25 leaves 21 for it; a wider translation starts at 21
  // and gains 4.
  const float number_x = winui::layout_text(winui::dialog_font(), number_head) > 21 ? 21 : 25;
  (void)winui::label_fit_tip_hashed(painter, x + number_x, Y + 290, number_head, ink, x + 46,
                                    {"connections-head", 25});
  (void)winui::label_fit_tip_hashed(painter, x + 55, Y + 290, i18n::tr("Downloaded"), ink, x + 146,
                                    {"connections-head", 55});
  (void)winui::label_fit_tip_hashed(painter, x + 155, Y + 290, i18n::tr("Info"), ink, x + 496,
                                    {"connections-head", 155});

  const std::vector<download::ConnectionEntry> rows = connection_rows(job);
  ImGuiStorage& memory = *ImGui::GetStateStorage();
  const ImGuiID scroll_id = ImGui::GetID("conn-scroll");
  const Rect wheel_area = on_screen({x + 19, Y + 299, x + 511, Y + 399});
  // Counted in rows and signed, because a wheel turn upwards at the top can take it below zero
  // before it is clamped.
  long long offset = memory.GetInt(scroll_id, 0);
  // By the desktop's lines per notch, as every list scrolls; a part notch
  // waits for the rest.
  if (ImGui::IsMouseHoveringRect({wheel_area.left, wheel_area.top}, {wheel_area.right, wheel_area.bottom}))
    offset += winui::wheel_steps(scroll_id, 17, static_cast<float>(k_map_page));
  if (rows.size() > k_map_page) {
    float bar = static_cast<float>(offset);
    (void)winui::scrollbar(ImGui::GetID("bar"), on_screen({x + 511, Y + 275, x + 528, Y + 399}), true,
                           static_cast<float>(rows.size()), static_cast<float>(k_map_page), 1, bar);
    offset = std::llround(bar);
  }
  // Clamping follows both the wheel and the bar and comes before any row is indexed. It also
  // corrects a stored place left over from a longer list, and the corrected value is what gets
  // stored.
  const std::size_t first = clamp_offset(offset, rows.size(), k_map_page);
  memory.SetInt(scroll_id, static_cast<int>(first));
  // The seventh row shows in part, cut by the list's frame.
  const Rect rows_area = on_screen({x + 18, Y + 299, x + 511, Y + 399});
  // Must be matched by PopClipRect below, or the clip would apply to whatever the window draws
  // next.
  painter.PushClipRect({rows_area.left, rows_area.top}, {rows_area.right, rows_area.bottom}, true);
  for (std::size_t r = 0; r < 7 && first + r < rows.size(); ++r) {
    // Ids count from zero and are shown from one. The tip's key uses the connection's id, not its
    // line on screen, so it stays with the connection while the list scrolls.
    const download::ConnectionEntry& row = rows[first + r];
    // The text's baseline, 12 into a 17 high row: the third row's is 299 + 34 + 12 = 345.
    const float ry = Y + 299 + 17 * static_cast<float>(r) + 12;
    (void)winui::label_right(painter, x + 33, ry, std::to_string(row.id + 1), ink, x + 25);
    (void)winui::label_fit(painter, x + 56, ry, format_size_kb(row.downloaded), ink, x + 146);
    (void)winui::label_fit_tip_hashed(painter, x + 155, ry, connection_info(row.state, transfer_of(item)),
                                      ink, x + 507, {"connection", row.id});
  }
  painter.PopClipRect();
}

} // namespace tov::dialogs::progress
