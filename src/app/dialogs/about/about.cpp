/*
 * Draws the About window and turns clicks in it into an address to open or a request to close. An
 * About command opens the dialog's state under one name, and while that state exists each call of
 * the show function draws the window and acts on the answer it gets back. The content's height
 * depends on how the translated text wraps, so drawing stores an extra height that the window's
 * size and the button's place read on the next pass.
 */
#include "app/dialogs/about/about.hpp"

#include <array>

#include "app/core/help/help_pages.hpp"
#include "app/dialogs/about/model.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/icons/window_icon.hpp"
#include "app/winui/button.hpp"
#include "app/winui/image_painter.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/readonly.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "base/version.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs {
namespace {

// The state, the window and the stored extra height are all looked up by this name, so they must
// keep using the same one.
constexpr std::string_view k_name = "about";

// The program's icon with its alpha premultiplied, as textures take it.
const icons::Image& about_icon() {
  // Built on the first call and kept, so later frames don't premultiply the pixels again.
  static const icons::Image k_icon = [] {
    icons::Image image = *app::small_program_icon();
    icons::premultiply(image);
    return image;
  }();
  return k_icon;
}

struct AboutLink {
  std::string_view english;
  std::string_view key;
};
constexpr std::array<AboutLink, 3> k_links{{
    {"Home page", "home"},
    {"Source code", "source"},
    {"Licenses and credits", "credits"},
}};

std::string link_address(std::string_view key) {
  if (key == "home")
    return help::help_page_address("", i18n::current_language_code());
  if (key == "source")
    return std::string(help::k_source_page);
  if (key == "credits")
    return std::string(help::k_credits_page);
  // Any key not matched above lands here; "support" relies on that, and a new link without its own
  // branch would open the sponsor page.
  return std::string(help::k_sponsor_page);
}

} // namespace

DialogWindowSpec about_window() {
  return {.name = k_name,
          .title = k_about_title,
          .size = {k_about_size.x, k_about_size.y + extra_height(k_name)},
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

bool open_about(app::App&, Openers& openers, const app::UiCommand& command) {
  if (!command.is<app::command::About>())
    return false;
  open_or_raise(openers, k_name, AboutState{});
  return true;
}

std::string about_version_text() {
  return i18n::format_named(i18n::tr("Version {version} ({commit})"),
                            {{"version", version::k_number}, {"commit", version::k_commit}});
}

void show_about(app::App& app, DialogWindows& windows, DialogStates& states) {
  if (!states.find<AboutState>(k_name))
    return;
  const info::InfoAnswer answer = show_dialog_window(windows, about_window(), about_ui);
  // The address and the closing are tested separately, so one answer can carry both.
  if (answer.open)
    help::open_link(app.hooks, *answer.open);
  if (answer.closes())
    states.close(k_name);
}

info::InfoAnswer about_ui(float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  // Read before this pass stores a new value, so the button agrees with the window size already
  // chosen for this frame.
  const float extra = extra_height(k_name);
  // The icon is painted as raw pixels, so its rectangle is converted to screen place, mirroring
  // included, beforehand.
  const winui::Rect icon = winui::on_screen({x + 16, y + 16, x + 64, y + 64});
  winui::DrawListPainter(painter).draw_pixels(about_icon(), {icon.left, icon.top, icon.right, icon.bottom});
  winui::caption(painter, x + 80, y + 28, i18n::tr("Kestrun Download Manager"),
                 winui::colour(theme::Role::text));
  const std::string version = about_version_text();
  const winui::Rect version_rect =
      winui::caption(painter, x + 80, y + 46, version, winui::colour(theme::Role::text_muted));
  (void)winui::copyable_text(version_rect, "about-version", version, false);
  const int lines = winui::paragraph(
      painter, x + 80, y + 72,
      i18n::tr("A fast download manager for every kind of link. Free and open source under the GNU GPL, "
               "version 3 or later. Videos come through yt-dlp, torrents through libtorrent."),
      winui::colour(theme::Role::text), x + 404, 13);

  std::array<float, k_links.size()> widths{};
  for (std::size_t i = 0; i < k_links.size(); ++i)
    widths[i] = winui::layout_text(winui::dialog_font(), i18n::tr(k_links[i].english));
  // Each wrapped line pushes the links down by 13: three lines put them at 125, four at 138.
  const float links_top = 86 + 13.0F * float(lines);
  const std::vector<info::LinkPlace> places = info::flow_links(widths, links_top);
  info::InfoAnswer answer;
  for (std::size_t i = 0; i < k_links.size(); ++i)
    if (winui::link(x + places[i].x, y + places[i].y, k_links[i].english, k_links[i].key))
      answer = info::InfoAnswer::opening(link_address(k_links[i].key));
  // One row below the last link wherever the flow put it: a last link at 125 gives 147.
  const float sponsor_y = places.back().y + 22;
  if (winui::link(x + 80, y + sponsor_y, "Support TOV on GitHub Sponsors", "support"))
    answer = info::InfoAnswer::opening(link_address("support"));
  set_extra_height(k_name, info::about_extra_height(sponsor_y));

  const auto ok = info::button_at(winui::Rect{x + 336, y + 204 + extra, x + 409, y + 225 + extra}, "OK",
                                  winui::ButtonKind::default_, true);
  if (ok.clicked)
    answer.answer = DialogAnswer::done;
  return answer;
}

} // namespace tov::dialogs
