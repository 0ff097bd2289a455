/*
 * Shows what the two helpers do, asks whether to download them, and then follows the install job
 * in the same window. Each frame show_helpers_offer reads the job's state, sizes the window from
 * the heights kept under ids, and calls helpers_offer_ui, which lays everything out from the top
 * down and returns what was pressed; only then is a job started or the offer closed. A status text
 * that needs more lines stores its wish during the drawing, so the window grows in a later frame.
 */
#include "app/dialogs/helpers/offer.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/core/video/helpers_offer.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/host/frame_request.hpp"
#include "app/winui/button.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/icon.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/meter.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::dialogs {
namespace {

using winui::on_screen;

constexpr std::string_view k_banner_id = "helpers-banner";
// The points the wrapped status asks for beyond its first line.
constexpr std::string_view k_offer_status_id = "helpers-status";
// The step between a paragraph's lines, and the lines a row holds in its
// place; the status sentence wraps to the same step within its width.
constexpr float k_offer_line = 14;
constexpr int k_offer_row_lines = 2;
// Left and right edges of the rows' paragraphs, counted from the window's left edge. Their
// difference, 434 points, is the width the lines are counted with, so painting and counting have
// to share these two values.
constexpr float k_offer_text_left = 68;
constexpr float k_offer_text_right = 502;
constexpr float k_offer_status_width = 480;

// The icon names a file type whose large icon is painted; caption and paragraph are source texts,
// translated when they are drawn or measured.
struct Row {
  std::string_view icon;
  std::string_view caption;
  std::string_view paragraph;
};

constexpr std::array<Row, 3> k_offer_rows{{
    {"mp4", "yt-dlp: finds the video",
     "Reads a page and lists every quality the site offers, up to 4K, from YouTube, Vimeo and over a "
     "thousand "
     "other sites."},
    {"mkv", "ffmpeg: joins picture and sound",
     "Sites send their best quality as separate video and audio. ffmpeg puts them together into one file "
     "that "
     "plays anywhere."},
    {"exe", "Free, official and checked",
     "Both are open source. TOV gets them from their official releases with its own downloader and checks "
     "each "
     "file's signature before it runs. About 100 MB, once."},
}};

// The lines row `row`'s paragraph takes, as `winui::paragraph` paints it.
int offer_paragraph_lines(const Row& row) {
  return int(winui::wrap_words(i18n::tr(row.paragraph), k_offer_text_right - k_offer_text_left).size());
}

// The points the rows need beyond their places: a paragraph longer than its
// row's two lines moves everything below it down.
float offer_rows_extra_height() {
  // Four lines in one row give (4 - 2) * 14 = 28 points; a row with one line gives 0, not -14, so
  // a short row never makes up for a long one.
  float extra = 0;
  for (const Row& row : k_offer_rows)
    extra += float(std::max(offer_paragraph_lines(row) - k_offer_row_lines, 0)) * k_offer_line;
  return extra;
}

} // namespace

OfferAnswer helpers_offer_ui(const helpers::HelpersOffer& offer, bool running, bool failed, float width,
                             float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);
  const float h =
      winui::banner(painter, x, y, k_banner_id, i18n::tr("Download videos from YouTube and 1,000+ sites"),
                    i18n::tr("Two free helpers make it work. Get them now, and saving a video is one "
                             "click away when you find one."));
  const winui::Font bold{"tahoma-bold", winui::size(theme::Size::font_dialog_bold)};
  // A row whose paragraph takes more than its two lines moves what follows down.
  float below = 0;
  for (std::size_t i = 0; i < k_offer_rows.size(); ++i) {
    // What earlier rows added is in below: with none, the tops lie 100, 172 and 244 points under
    // the banner; 28 extra points in the first row move the other two to 200 and 272.
    const float top = y + h + 100 + 72.0F * float(i) + below;
    winui::icon(painter, winui::FileTypeLarge{std::string(k_offer_rows[i].icon)}, x + 22, top + 2);
    // Logical x: the painter mirrors it right to left.
    winui::paint_text(painter, bold, x + k_offer_text_left, top + 23, i18n::tr(k_offer_rows[i].caption), ink);
    (void)winui::paragraph(painter, x + k_offer_text_left, top + 41, i18n::tr(k_offer_rows[i].paragraph), ink,
                           x + k_offer_text_right, k_offer_line);
    // The same sum as in offer_rows_extra_height, which sizes the window. The two have to change
    // together, or the buttons and the window's lower edge drift apart.
    below += float(std::max(offer_paragraph_lines(k_offer_rows[i]) - k_offer_row_lines, 0)) * k_offer_line;
  }
  const bool job = offer.job.has_value();
  // The status (which carries a failure's reason) is read whole: it wraps,
  // and the window grows by its lines once asked; it is painted once its
  // room is there.
  float grown = 0;
  if (job) {
    helpers::StatusView status;
    {
      // The view is built while the status mutex is held, and the lock ends before the text is
      // wrapped and painted, so drawing does not hold up the job.
      std::lock_guard lock(offer.job->status->mutex);
      status = helpers::status_view(offer.job->status->status, *offer.job->counters);
    }
    winui::meter(painter, on_screen({x + 100, y + h + 312 + below, x + 420, y + h + 320 + below}),
                 static_cast<float>(status.fraction));
    const std::vector<std::string> lines = winui::wrap_words(status.text, k_offer_status_width);
    const float wanted = float(std::max(int(lines.size()) - 1, 0)) * k_offer_line;
    // The room is read before the new wish is stored, so it is what earlier frames asked for.
    // Three lines want 28 points: with a room of 0 the text stays unpainted and grown stays 0;
    // once the room is 28, all three lines appear and the buttons move down with them.
    const float room = extra_height(k_offer_status_id);
    set_extra_height(k_offer_status_id, wanted);
    if (wanted <= room) {
      grown = wanted;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        // Each line is centred by its own width within the window's 520 points.
        const float left = x + (520 - winui::layout_text(winui::dialog_font(), lines[i])) / 2;
        (void)winui::caption(painter, left, y + h + 340 + below + k_offer_line * float(i), lines[i], ink);
      }
    }
  } else {
    set_extra_height(k_offer_status_id, 0);
  }
  // A job moves the line down by 36 points for the meter and the status, the same 36 by which
  // show_helpers_offer makes the window higher (418 against 382).
  const float line = y + h + (job ? 358 : 322) + below + grown;
  winui::etched_line(painter, x + 16, line, 488);
  (void)winui::label_fit_tip(painter, x + 16, line + 20, helpers::note_text(job, running, failed),
                             winui::colour(theme::Role::text_muted), x + 504, "helpers-note");
  const float top = line + 28;
  OfferAnswer answer;
  if (job) {
    const bool retry = failed && !running;
    const std::array<winui::RowEntry, 2> entries{{{"Try again", 326, 90}, {"Close", 422, 82}}};
    const winui::RowPlaces places = winui::layout_labels(entries, 6, 304, 200);
    // The button is not drawn at all unless the job has failed and stopped. Its place is laid out
    // either way, so Close does not move when it appears.
    if (retry &&
        winui::button(on_screen({x + places[0].first, top, x + places[0].first + places[0].second, top + 25}),
                      "Try again", winui::ButtonKind::normal, false)
            .clicked)
      answer.kind = OfferAnswer::Kind::start;
    const winui::Response close =
        winui::button(on_screen({x + places[1].first, top, x + places[1].first + places[1].second, top + 25}),
                      "Close", winui::ButtonKind::default_, true);
    if (close.clicked)
      answer.kind = OfferAnswer::Kind::close;
  } else {
    const std::array<winui::RowEntry, 2> entries{
        {{"Not now", 222, 80}, {"Yes, download them (recommended)", 308, 196}}};
    const winui::RowPlaces places = winui::layout_labels(entries, 6, 144, 360);
    const winui::Response not_now =
        winui::button(on_screen({x + places[0].first, top, x + places[0].first + places[0].second, top + 25}),
                      "Not now", winui::ButtonKind::normal, false);
    const winui::Response yes =
        winui::button(on_screen({x + places[1].first, top, x + places[1].first + places[1].second, top + 25}),
                      "Yes, download them (recommended)", winui::ButtonKind::default_, true);
    if (not_now.clicked)
      answer.kind = OfferAnswer::Kind::close;
    else if (yes.clicked)
      answer.kind = OfferAnswer::Kind::start;
  }
  return answer;
}

void open_helpers_offer(DialogStates& states, const std::filesystem::path& tools) {
  (void)states.open(k_helpers_offer_name, helpers::HelpersOffer{tools, std::nullopt});
}

void show_helpers_offer(app::App& app, DialogWindows& windows, DialogStates& states) {
  helpers::HelpersOffer* open = states.find<helpers::HelpersOffer>(k_helpers_offer_name);
  if (!open)
    return;
  const app::OfferJobState job = app::helpers_offer_job(*open);
  // A job's progress comes without any input from the user, so a frame is asked for within 150 ms
  // while it runs; otherwise the meter could stand still until something else caused one.
  if (job.running)
    winui::request_frame_within(std::chrono::milliseconds(150));
  // Taken before the drawing: the height and the Enter key follow the job as it was at the start
  // of the frame, and a job started below counts from the next one.
  const bool has_job = open->job.has_value();
  const DialogWindowSpec spec{.name = k_helpers_offer_name,
                              .title = k_helpers_offer_title,
                              .size = {520, (has_job ? 418.0F : 382.0F) + extra_height(k_banner_id) +
                                                offer_rows_extra_height() + extra_height(k_offer_status_id)},
                              .escape = EscapeKey::close,
                              // While the helpers come, Enter closes whichever
                              // button has the focus.
                              .enter = has_job ? EnterKey::close : EnterKey::default_button};
  const helpers::HelpersOffer& offer = *open;
  const OfferAnswer answer = show_dialog_window(windows, spec, [&](float width, float x, float y) {
    return helpers_offer_ui(offer, job.running, job.failed, width, x, y);
  });
  // The window closed: the offer goes; a running job goes on by itself.
  if (answer.kind == OfferAnswer::Kind::start)
    app::start_helpers_job(app, *open);
  else if (answer.kind == OfferAnswer::Kind::close)
    states.close(k_helpers_offer_name);
}

} // namespace tov::dialogs
