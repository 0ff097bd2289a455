/*
 * Paints a server's place as one line of picture, place text and answer time, and paints a
 * country's flag by itself. The line is built from left to right: the picture moves the start of
 * the text, and the end of the painted text decides where the dot and the time go. Both painters
 * draw from one list of flags, cut on first use and kept from then on, whose positions match the
 * country table. Nothing here waits for the address table; until it is ready the line is a
 * placeholder.
 */
#include "app/dialogs/routine/util/server_line.hpp"

#include <chrono>
#include <cmath>
#include <vector>

#include "app/core/whereis/countries.hpp"
#include "app/core/whereis/place.hpp"
#include "app/host/frame_request.hpp"
#include "app/icons/builtin_files.hpp"
#include "app/icons/png.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "geo_assets.hpp"

namespace tov::whereis {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t k_cell_w = 32, k_cell_h = 24, k_columns = 16;

// The flags, one picture per country number, cut once from the built-in
// sheet; empty when the sheet cannot be decoded.
const std::vector<icons::Image>& flags() {
  // The static is filled once, on the first call. A sheet that fails leaves the list empty for
  // good, as the decoding is not tried again.
  static const std::vector<icons::Image> k_flags = [] {
    std::vector<icons::Image> cut;
    for (const embed::File& file : assets()) {
      if (file.path != "flags.png")
        continue;
      auto sheet = icons::decode_png(std::span<const std::uint8_t>(file.bytes.data(), file.bytes.size()));
      // This check keeps the copying below inside the sheet. Sixteen columns of 32 make a width of
      // exactly 512, and the last flag, number 249, lies in row 15 and ends at 15 * 24 + 24 = 384,
      // the least height accepted.
      if (!sheet || sheet->width != k_cell_w * k_columns || sheet->height < k_cell_h * 16)
        break;
      // Done once on the whole sheet, so that the cells cut from it are already premultiplied.
      icons::premultiply(*sheet);
      for (std::uint32_t k = 0; k < 250; ++k) {
        icons::Image cell{k_cell_w, k_cell_h,
                          std::vector<std::uint8_t>(std::size_t(k_cell_w) * k_cell_h * 4)};
        // Flag 17, for example, lies in column 1 and row 1, so its corner is at 32, 24. The pixels
        // are copied row by row because a sheet row is 512 pixels long and a cell row only 32.
        const std::uint32_t left = (k % k_columns) * k_cell_w, top = (k / k_columns) * k_cell_h;
        for (std::uint32_t row = 0; row < k_cell_h; ++row)
          std::copy_n(&sheet->rgba[(std::size_t(top + row) * sheet->width + left) * 4], k_cell_w * 4,
                      &cell.rgba[std::size_t(row) * k_cell_w * 4]);
        cut.push_back(std::move(cell));
      }
    }
    return cut;
  }();
  return k_flags;
}

theme::Role reach_role(Reach reach) {
  switch (reach) {
  case Reach::near:
    return theme::Role::reach_near;
  case Reach::medium:
    return theme::Role::reach_medium;
  case Reach::far:
    break;
  }
  return theme::Role::reach_far;
}

} // namespace

bool paint_country_flag(ImDrawList& painter, std::string_view code, float left, float top, float right,
                        float bottom) {
  const auto& all = flags();
  // The table and the pictures share their index, and the loop stops at the shorter of the two.
  // With no pictures it does not run at all and the answer is false. The code is compared exactly,
  // upper and lower case included.
  for (std::size_t k = 0; k < k_countries.size() && k < all.size(); ++k)
    if (k_countries[k].code == code) {
      const winui::Rect at = winui::on_screen({left, top, right, bottom});
      winui::DrawListPainter(painter).draw_pixels(all[k], {at.left, at.top, at.right, at.bottom});
      return true;
    }
  return false;
}

void server_location_section(ImDrawList& painter, float x, float y, float right,
                             const std::optional<model::Seen>& seen, std::string_view key) {
  const theme::Color muted = winui::colour(theme::Role::text_muted);
  // Nothing is known of the server yet. Unlike the wait for the address table below, this asks for
  // no further frame.
  if (!seen) {
    winui::caption(painter, x, y, "...", muted);
    return;
  }
  Place place;
  if (seen->ip) {
    // Each waiting frame asks for the next, so the dots give way to the place without any input
    // from the user. Without an address this whole step is skipped and the place keeps its
    // default.
    if (!db_ready()) {
      warm_up();
      winui::caption(painter, x, y, "...", muted);
      winui::request_frame_within(100ms);
      return;
    }
    place = find_place(seen->ip, db());
  }
  winui::DrawListPainter surface(painter);
  float text_x = x;
  if (place.kind == PlaceKind::this_computer || place.kind == PlaceKind::local_network) {
    const float scale = surface.pixels_per_point();
    // The icon is fetched at its size in real pixels: 16 points at a scale of 1.5 give 24. The
    // clamp keeps the size between 1 and 512 whatever the scale.
    const std::uint32_t px = std::uint32_t(std::clamp(std::lround(16 * scale), 1L, 512L));
    const char* name = place.kind == PlaceKind::this_computer ? "computer" : "network-workgroup";
    const winui::Rect at = winui::on_screen({x, y - 11, x + 16, y + 5});
    // The icons are drawn for a light ground: on a dark one they stand on a
    // light plate of their own, or their dark outlines vanish.
    if (theme::dark_mode())
      painter.AddRectFilled(ImVec2(at.left - 2, at.top - 2), ImVec2(at.right + 2, at.bottom + 2),
                            winui::to_imgui(winui::colour(theme::Role::text)), 3);
    surface.draw_image(fileicons::builtin_file_icon(name, px), {at.left, at.top, at.right, at.bottom},
                       theme::k_white);
    text_x = x + 21;
  } else if (place.kind == PlaceKind::country && place.number >= 1 && place.number <= 250 &&
             !flags().empty()) {
    // Country numbers start at 1 and the pictures at 0, so number 1 takes the first picture. The
    // cutting loop adds all 250 or none, which is why a list that is not empty is enough to allow
    // any number up to 250.
    const winui::Rect at = winui::on_screen({x, y - 10, x + 16, y + 2});
    surface.draw_pixels(flags()[place.number - 1], {at.left, at.top, at.right, at.bottom});
    text_x = x + 21;
  }
  const std::string text = place_text(place, seen->proxied);
  std::string trip;
  float reserved = 0;
  if (seen->rtt_ms) {
    // Measured before the place is painted, because the place text is the part that gives way when
    // room is short. It still keeps at least 30 points, however narrow the line.
    trip = round_trip_text(*seen->rtt_ms);
    reserved = winui::layout_text(winui::dialog_font(), trip) + 12;
  }
  const winui::LabelRect shown = winui::label_fit(painter, text_x, y, text, winui::colour(theme::Role::text),
                                                  std::max(text_x + 30, right - reserved));
  winui::Rect hover{x, shown.rect.top, shown.rect.right, shown.rect.bottom};
  if (seen->rtt_ms) {
    const float end = shown.rect.right;
    // A 3 by 3 rectangle is mirrored and the dot put at its centre, so the dot stays between the
    // place and the time in both reading directions.
    const auto mirrored = winui::on_screen(winui::Rect{end + 6, y - 4, end + 9, y - 1});
    painter.AddCircleFilled(
        ImVec2((mirrored.left + mirrored.right) / 2, (mirrored.top + mirrored.bottom) / 2), 1.5F,
        winui::to_imgui(muted));
    const winui::Rect trip_rect =
        winui::caption(painter, end + 14, y, trip, winui::colour(reach_role(reach_of(*seen->rtt_ms))));
    hover.right = trip_rect.right;
  }
  // The place leads the tip only when the line had to cut it; otherwise it can be read in full
  // already.
  const std::string tip = (shown.cut ? text + "\n" : std::string()) + server_hover_text(*seen);
  winui::full_text_tip_d(hover, "server-line", key, tip);
}

} // namespace tov::whereis
