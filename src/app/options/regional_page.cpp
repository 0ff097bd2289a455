// The Regional page (how dates and times are written, with an example) and
// the Archives page (extraction of finished archives, the link grabber).
#include <array>
#include <chrono>
#include <ctime>

#include "app/dialogs/routine/util/utilities.hpp"
#include "app/options/pages.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "i18n/regional.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

// One labelled drop-down row of the Regional page.
std::optional<std::size_t> regional_row(ImDrawList& painter, bool custom, float x, float y, float row_y,
                                        std::string_view label, std::span<const std::string_view> items,
                                        std::size_t selected, std::string_view id) {
  // The label ends just left of the drop-down and may reach back to x + 48; a translation too long
  // for that room is cut, and the tooltip below then gives it whole.
  const winui::LabelRect shown =
      winui::label_right(painter, x + 186, y + row_y + 15, i18n::tr(label),
                         winui::colour(custom ? theme::Role::text : theme::Role::text_disabled), x + 48);
  // The row's y offset tells the tooltips apart (168, 198 and 228 on this page), so two rows must
  // not share one.
  if (shown.cut)
    winui::full_text_tip_b(shown.rect, {"regional-label", std::uint64_t(row_y)}, i18n::tr(label));
  // The row stays visible but disabled while the system's format is chosen. The result is empty in
  // a frame where nothing was picked.
  return winui::combo_box(on_screen({x + 192, y + row_y, x + 392, y + row_y + 21}), items, selected, custom,
                          id);
}

// Writes the present moment in the format being edited. It is called anew for each frame, so the
// example follows both the clock and the choices before OK is clicked.
std::string example_now(const regional::Regional& choice) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The edited choice is resolved here instead of asking for the current format, which would not
  // show edits still waiting in the working copy.
  const regional::Regional format = regional::resolve(choice);
  // Seconds since local midnight: 21:41:00 gives 21 * 3600 + 41 * 60 = 78060. Below, tm counts
  // years from 1900 and months from 0, hence the two additions.
  const std::uint32_t seconds = std::uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
  // The isolate keeps the date's parts in their order when the surrounding text runs right to
  // left.
  return i18n::isolate_bidi(i18n::left_to_right_isolate,
                            regional::format_date_time(format,
                                                       {local.tm_year + 1900, std::uint32_t(local.tm_mon + 1),
                                                        std::uint32_t(local.tm_mday)},
                                                       seconds));
}

} // namespace

void regional_page(OptionsState& state, const PageContext&, float x, float y) {
  // A reference into the working copy: each control below writes its edit straight there.
  regional::Regional& r = state.working.regional;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  page_header(painter, x, y, page_of(PageId::regional).icon, "Dates and times", true, 302, 61, 406);
  group_box(painter, x, y, 16, 92, 392, 250, "Write dates and times");
  // Both buttons are drawn from the value the frame began with. A click changes it afterwards, so
  // the drop-downs below follow in this frame and the buttons themselves in the next.
  std::array<winui::Response, 2> ways{
      winui::radio_button(x + 30, y + 112, !r.custom, i18n::tr("As the system's region writes them"), true),
      winui::radio_button(x + 30, y + 140, r.custom, i18n::tr("My own way:"), true)};
  if (ways[0].clicked)
    r.custom = false;
  if (ways[1].clicked)
    r.custom = true;
  // The arrow keys move between the two as between any radio buttons.
  if (const auto moved = winui::radio_group_arrows(ways))
    r.custom = *moved == 1;
  // The positions are the numeric values of regional::DateOrder, which is cast to an index and
  // back below; reordering the texts alone would store the wrong order.
  static constexpr std::array<std::string_view, 3> orders{"Day, month, year", "Month, day, year",
                                                          "Year, month, day"};
  if (auto picked = regional_row(painter, r.custom, x, y, 168, "Date order:", orders, std::size_t(r.order),
                                 "regional-order"))
    r.order = static_cast<regional::DateOrder>(*picked);
  static constexpr std::array<std::string_view, 2> clocks{"12-hour (9:41 PM)", "24-hour (21:41)"};
  if (auto picked =
          regional_row(painter, r.custom, x, y, 198, "Clock:", clocks, r.clock24 ? 1 : 0, "regional-clock"))
    r.clock24 = *picked == 1;
  static constexpr std::array<std::string_view, 3> days{"Sunday", "Monday", "Saturday"};
  // The list's positions are not the stored day numbers: Sunday is 0 in both, Monday 1 in both,
  // but Saturday is stored as 6 and listed at 2. Another stored number shows as Sunday and stays
  // as it is until the user picks a day.
  const std::size_t day = r.week_start == 1 ? 1 : r.week_start == 6 ? 2 : 0;
  if (auto picked =
          regional_row(painter, r.custom, x, y, 228, "First day of the week:", days, day, "regional-week"))
    r.week_start = *picked == 1 ? 1 : *picked == 2 ? 6 : 0;
  const std::string_view example = i18n::tr("Example:");
  // The example starts 8 points after this caption's measured width, so a longer translation
  // pushes it to the right instead of running into it.
  shown_caption(painter, x + 48, y + 290, example, theme::Role::text);
  (void)winui::label_fit_window(painter, x + 48 + winui::layout_text(winui::dialog_font(), example) + 8,
                                y + 290, example_now(r), winui::colour(theme::Role::text));
  (void)winui::label_fit_window(painter, x + 30, y + 320,
                                i18n::tr("Used by the list of downloads and the Scheduler."),
                                winui::colour(theme::Role::text_disabled));
}

void archives_page(OptionsState& state, const PageContext&, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Measured in the bold title font so that the title can start at 406 less its width and end at
  // the page's right edge.
  const float title_w = winui::layout_text(winui::Font{"tahoma-bold", winui::size(theme::Size::font_dialog)},
                                           "Archives and Link grabber");
  page_header(painter, x, y, page_of(PageId::archives).icon, "Archives and Link grabber", true, 406 - title_w,
              61, 406);
  // Each paragraph has the lines of its place; a longer one moves what is
  // below it down and makes its frame taller.
  (void)check(x + 30, y + 110, w.extract_auto, "Extract archives when their download completes");
  (void)check(x + 30, y + 134, w.extract_delete, "Then move the archives to the Recycle Bin");
  shown_caption(painter, x + 30, y + 174, i18n::tr("What an archive holds goes:"), theme::Role::text);
  static constexpr std::array<std::string_view, 3> into{
      "Into a folder named after it, when it holds several things", "Always into a folder named after it",
      "Straight into the archive's folder"};
  // A stored value above 2 shows as the last choice, which keeps the index inside the three texts;
  // the setting itself changes only on a pick.
  if (auto picked = winui::combo_box(on_screen({x + 30, y + 181, x + 394, y + 202}), into,
                                     std::min<std::size_t>(w.extract_subfolder, 2), true, "opt-extract-into"))
    w.extract_subfolder = static_cast<std::uint8_t>(*picked);
  // Drawing the paragraph also gives its number of lines, which the positions below depend on, so
  // it has to come before them.
  const int archive_lines = winui::paragraph(
      painter, x + 30, y + 226,
      i18n::tr("ZIP, 7Z, RAR, TAR, GZ and XZ; a split archive (.part1.rar, .7z.001) once\nevery "
               "volume is in. A file there already is kept: the new one is numbered."),
      winui::colour(theme::Role::text), x + 400, 13);
  // Three lines fit without moving anything. A translation of five lines gives (5 - 3) * 13 = 26
  // points; one of two lines gives 0, never a move upwards.
  const float down = 13.0F * float(std::max(archive_lines - 3, 0));
  // The path found for 7-Zip decides between naming the tool and saying, in the error colour, that
  // it is missing. Both texts share one place and one tooltip id, as only one of them is drawn in
  // a frame.
  if (state.seven_zip)
    (void)winui::label_fit_tip(
        painter, x + 30, y + 272 + down,
        i18n::format_named(i18n::tr("7z and RAR archives are extracted by 7-Zip ({path})."),
                           {{"path", dialogs::path_line(state.seven_zip->string())}}),
        winui::colour(theme::Role::text), x + 400, "opt-rar-tool");
  else
    (void)winui::label_fit_tip(painter, x + 30, y + 272 + down,
                               i18n::tr("7z and RAR archives need 7-Zip (7-zip.org), which isn't installed."),
                               winui::colour(theme::Role::error), x + 400, "opt-rar-tool");
  // The frame comes after its contents because its height, 196 points plus the shift, is known
  // only once the paragraph is laid out.
  group_box(painter, x, y, 16, 92, 392, 196 + down, "Archives");
  const float g = y + down; // the link grabber's frame and what is in it
  (void)check(x + 30, g + 318, w.grabber_check, "Look links up when they arrive (name, size, online)");
  (void)check(x + 30, g + 342, w.grabber_hide_pages, "Hide web pages");
  const int grabber_lines = winui::paragraph(
      painter, x + 30, g + 380,
      i18n::tr("Tasks \u2192 Link grabber, or the browser's \"Download all links\": a split\narchive's "
               "volumes are one package, the other links of a page another."),
      winui::colour(theme::Role::text_disabled), x + 400, 13);
  // Here two lines are the designed room: three lines make the frame 113 points high instead of
  // 100. It is placed from g, so it has already moved down with the archives' frame.
  group_box(painter, x, g, 16, 300, 392, 100 + 13.0F * float(std::max(grabber_lines - 2, 0)), "Link grabber");
}

} // namespace tov::options
