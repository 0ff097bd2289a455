/*
 * Turns the one selected download into display values and paints them with a single button. The
 * values are worked out first, without any drawing, so that the text, the badge and the button all
 * describe the same state. The painter then picks a wide arrangement, with the button at the
 * right, or a stacked one that gains rows as the height allows. A click is only reported in the
 * result, with the download's id; the pane runs no command and leaves the application unchanged.
 */
#include "app/mainwin/details_pane.hpp"

#include <algorithm>

#include "app/mainwin/row_texts.hpp"
#include "app/mainwin/rows.hpp"
#include "app/mainwin/status_badge.hpp"
#include "app/model/amount_text.hpp"
#include "app/model/status_text.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"
#include "i18n/number.hpp"
#include "i18n/placeholder.hpp"

namespace tov::main_window {
namespace {

using theme::Role;
using winui::colour;

constexpr std::string_view k_dash = "\u2014";

winui::Font bold_font() {
  return {"tahoma-bold", winui::size(theme::Size::font_dialog_bold)};
}

// A text cut at `right`, its whole text as a tooltip when cut.
void fitted(ImDrawList& painter, float x, float y, std::string_view text, Role role, float right,
            std::string_view key) {
  (void)winui::label_fit_tip(painter, x, y, text, colour(role), right, key);
}

} // namespace

// Null when none or several are selected, and also when the selected id is no longer found, so
// callers must test the result.
const model::Item* chosen_download(const app::App& app) {
  if (app.selection.ids.size() != 1)
    return nullptr;
  return app.find(app.selection.ids.front());
}

DetailValues detail_values(const model::Item& item) {
  using model::DownloadStatus;
  const auto& language = model::UiLanguage::current();
  DetailValues v;
  v.id = item.id;
  v.running = item.runtime.task != nullptr;
  v.complete = item.status == DownloadStatus::complete;
  v.gallery = item.gallery.has_value();
  // A running task wins over the status, so the button offers Stop whatever the status says. An
  // idle gallery that is complete gets Resume, because it can be run again; other finished
  // downloads get Open folder.
  if (v.running)
    v.button = DetailButton::stop;
  else if (item.status == DownloadStatus::queued || item.status == DownloadStatus::stopped ||
           item.status == DownloadStatus::error || (v.complete && v.gallery))
    v.button = DetailButton::resume;
  else
    v.button = DetailButton::open_folder;
  v.status = model::status_name(item, language);
  v.status_key = list::status_palette_name(item.status);
  v.rate = v.running ? model::format_speed(item.runtime.speed, language) : std::string(k_dash);
  v.time_left = model::time_left(item, language);
  // Shown as a dash rather than left blank, so the summary line never has an empty place between
  // two separators.
  if (v.time_left.empty())
    v.time_left = k_dash;
  // Complete is tested first, so a finished download shows a full bar even when its size is
  // unknown or zero.
  if (v.complete)
    v.fraction = 1.0F;
  else if (item.size && *item.size != 0)
    v.fraction = static_cast<float>(static_cast<double>(std::min(item.downloaded, *item.size)) /
                                    static_cast<double>(*item.size));
  v.percent = v.fraction ? i18n::format_percent(*v.fraction, 0) : std::string(k_dash);
  // The sizes as written everywhere ("0 Bytes"); only the list's column
  // spaces its units apart.
  const std::string received = model::format_size(item.downloaded, language);
  // Here a known size of zero still shows a total, although it gives no fraction above.
  v.bytes =
      item.size
          ? i18n::format_named(i18n::tr("{received} of {total}"),
                               {{"received", received}, {"total", model::format_size(*item.size, language)}})
          : received;
  // Isolated as left-to-right so that the path's separators and parts keep their order inside
  // right-to-left text. The name below takes its direction from its own first strong letter
  // instead.
  v.folder = i18n::isolate_bidi(i18n::left_to_right_isolate, item.dest.parent_path().string());
  v.name = i18n::isolate_bidi(i18n::first_strong_isolate, item.file_name);
  return v;
}

// The text is the untranslated key; the pane passes it through tr before showing it.
std::string_view button_label(DetailButton button) {
  switch (button) {
  case DetailButton::stop:
    return "Stop";
  case DetailButton::resume:
    return "Resume";
  case DetailButton::open_folder:
    return "Open folder";
  }
  // Reached only for a value outside the enumeration. button_command falls back to Resume too, so
  // label and command still agree.
  return "Resume";
}

app::UiCommand button_command(DetailButton button) {
  switch (button) {
  case DetailButton::stop:
    return app::command::Stop{};
  case DetailButton::resume:
    return app::command::Resume{};
  case DetailButton::open_folder:
    return app::command::OpenFolder{};
  }
  return app::command::Resume{};
}

// Both arrangements only choose the button's rectangle; the button itself is drawn once at the
// end, for either of them.
DetailsPaneResult draw_details_pane(app::App& app, DetailsPaneState&, const winui::Rect& area) {
  DetailsPaneResult result;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const winui::Rect pane = winui::on_screen(area);
  painter.AddRectFilled(ImVec2(pane.left, pane.top), ImVec2(pane.right, pane.bottom),
                        winui::to_imgui(colour(Role::list)), 7);
  painter.AddRect(ImVec2(pane.left + 0.5F, pane.top + 0.5F), ImVec2(pane.right - 0.5F, pane.bottom - 0.5F),
                  winui::to_imgui(colour(Role::list_frame)), 7, 0, 1);
  // Keeps text and badge inside the pane. Each way out of the function has to pop this again,
  // including the early return for no download, or the clip would stay on the window's draw list.
  painter.PushClipRect(ImVec2(pane.left, pane.top), ImVec2(pane.right, pane.bottom), true);
  // These stay in the area's own coordinates; only the background, the clip and the button's
  // rectangle are converted with on_screen here.
  const float PL = area.left, PT = area.top, PR = area.right, PB = area.bottom;
  const float IL = PL + 12, IR = PR - 12, IW = IR - IL;
  const model::Item* item = chosen_download(app);
  if (!item) {
    (void)winui::paint_text(painter, bold_font(), IL, PT + 23, i18n::tr("Download details"),
                            colour(Role::text));
    fitted(painter, IL, PT + 45, i18n::tr("Select a download to see its details."), Role::text_muted, IR,
           "downloads-detail-empty");
    painter.PopClipRect();
    return result;
  }
  const DetailValues v = detail_values(*item);
  const std::string_view label = i18n::tr(button_label(v.button));
  winui::Rect button;
  // A pane exactly 400 wide still takes the stacked arrangement.
  if (PR - PL > 400) {
    const float BW = winui::button_width(button_label(v.button), 98, 0.31F * IW);
    button = {IR - BW, PT + 12, IR, PT + 42};
    // Name, summary, badge and folder all end here, 15 points before the button, so a long name is
    // cut instead of running beneath it.
    const float cut = IR - BW - 15;
    fitted(painter, IL, PT + 19, v.name, Role::text, cut, "downloads-detail-file");
    const std::string sep = "  \u00b7  ";
    const std::string summary = v.status + sep + v.percent + sep + v.rate + sep + v.time_left;
    fitted(painter, IL, PT + 37, summary, Role::text_muted, cut, "downloads-short-detail");
    if (v.fraction)
      list::paint_status_badge(painter, {IL, PT + 45, cut, PT + 51}, *v.fraction, v.status_key);
    fitted(painter, IL, PT + 65, v.folder, Role::text_muted, cut, "downloads-detail-path");
  } else {
    (void)winui::paint_text(painter, bold_font(), IL, PT + 22, i18n::tr("Download details"),
                            colour(Role::text));
    fitted(painter, IL, PT + 41, v.name, Role::text_muted, IR, "downloads-detail-file");
    // The percentage is measured first because it is right-aligned at IR and the status must end
    // before it. At least 35 points are reserved, so the status keeps the same cut while the
    // number is narrow: a width of 20 still ends the status at IR - 42.
    const float percent_w = winui::layout_text(winui::dialog_font(), v.percent);
    fitted(painter, IL, PT + 63, v.status, Role::text, IR - std::max(percent_w, 35.0F) - 7,
           "downloads-detail-status");
    (void)winui::paint_text(painter, winui::dialog_font(), IR - percent_w, PT + 63, v.percent,
                            colour(Role::accent));
    if (v.fraction)
      list::paint_status_badge(painter, {IL, PT + 73, IR, PT + 79}, *v.fraction, v.status_key);
    const float half = IL + IW / 2;
    // At 166 points the button starts at PT + 128, just below the values at PT + 118. A shorter
    // pane drops these rows.
    if (PB - PT >= 166) {
      fitted(painter, IL, PT + 100, i18n::tr("Transfer rate"), Role::text_muted, half - 3,
             "downloads-rate-label");
      fitted(painter, half, PT + 100, i18n::tr("Time left"), Role::text_muted, IR, "downloads-eta-label");
      fitted(painter, IL, PT + 118, v.rate, Role::text, half - 3, "downloads-rate");
      fitted(painter, half, PT + 118, v.time_left, Role::text, IR, "downloads-eta");
    }
    // Without the folder rows the button keeps to the bottom edge, from PB - 38 to PB - 9.
    float row = PB - 38;
    // With them it follows the folder instead and ends at PT + 223, which a height of 227 just
    // holds. In a taller pane the spare room is left below the button.
    if (PB - PT >= 227) {
      fitted(painter, IL, PT + 141, v.bytes, Role::text_muted, IR, "downloads-detail-bytes");
      (void)winui::caption(painter, IL, PT + 165, i18n::tr("Save folder"), colour(Role::text));
      fitted(painter, IL, PT + 183, v.folder, Role::text_muted, IR, "downloads-detail-path");
      row = PT + 194;
    }
    button = {IL, row, IR, row + 29};
  }
  // Drawn before the clip is popped, so the button is cut at the pane's edge like the rest.
  const winui::Response pressed =
      winui::push_button(winui::on_screen(button), label, winui::ButtonKind::normal, false);
  painter.PopClipRect();
  if (pressed.clicked)
    result.command = ChosenCommand{button_command(v.button), true, v.id};
  // Carries the id the values were taken from, so the command applies to the download shown when
  // the button was pressed.
  return result;
}

} // namespace tov::main_window
