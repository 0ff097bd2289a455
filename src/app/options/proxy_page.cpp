/*
 * Draws the "Proxy / Socks" page and edits the working settings in place. proxy_page first makes
 * sure the adapter list is fresh, then draws from top to bottom: the heading with "Get System",
 * the browser check box, the proxy modes, the adapter choice and the passive FTP box. The parts
 * share state.working, so a change made higher up already shows in the parts drawn after it. The
 * adapter part also dereferences state.adapters, so the refresh must come before it. Text
 * positions are measured each frame, because fonts and translations change their width.
 */
#include "app/options/proxy_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "app/model/typed_text.hpp"
#include "app/options/pages.hpp"
#include "app/options/proxy_model.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

theme::Color label_colour(bool enabled) {
  return winui::colour(enabled ? theme::Role::text : theme::Role::text_disabled);
}

// Takes the English text and translates it here, so callers must not pass a translated one.
void field_label(ImDrawList& painter, float x, float y, std::string_view english, bool enabled) {
  winui::caption(painter, x, y, i18n::tr(english), label_colour(enabled));
}

void etched(ImDrawList& painter, float x, float y, float length) {
  winui::etched_line(painter, x, y, length);
}

// The heading and "Get System"; true when the button was pressed. The
// title ends where its English ends while it fits on one line before the
// button; otherwise it wraps, its lines centred on the one line's height,
// the widest ending 8 points before the button.
bool heading(ImDrawList& painter, float x, float y) {
  page_icon(painter, page_of(PageId::proxy).icon, {x + 21, y + 50, x + 53, y + 82});
  // The button grows with its translated text, from 93 up to 160 points.
  const float width = std::clamp(winui::text_width("Get System", 93), 93.0F, 160.0F);
  const float button_left = 307;
  const winui::Font font{"tahoma-bold", winui::size(theme::Size::font_dialog)};
  constexpr std::string_view english = "Proxy / socks configuration";
  // The width of the English title is the yardstick for where a translated one-line title ends.
  const float e = winui::layout_text(font, english);
  // The wrapping room shrinks as the button grows: a width of 93 gives min(307, 307) - 69 = 238
  // points, and 160 gives 240 - 69 = 171.
  const std::vector<std::string> lines =
      winui::wrap_words_by([&](std::string_view text) { return winui::layout_text(font, text); },
                           i18n::tr(english), std::min(400 - width, button_left) - 69);
  float widest = 0;
  for (const std::string& line : lines)
    widest = std::max(widest, winui::layout_text(font, line));
  const theme::Color ink = winui::colour(theme::Role::text);
  // One line is kept only if it fits at both ends: ending at 112 + e, it must start no further
  // left than 61, clear of the icon that ends at 53, and it must end 8 points before the button at
  // 307.
  if (lines.size() == 1 && widest <= 112 + e - 61 && 112 + e <= button_left - 8) {
    text_end_aligned(painter, font, x + 112, y + 69, english);
  } else {
    // 7.5 is half the 15-point line step. Two lines start at 61.5, rounded to 62, and continue at
    // 77; three lie at 54, 69 and 84.
    const float first = std::round(69 - 7.5F * float(lines.size() - 1));
    // The lines share one left edge, set by the widest, rather than each ending at the button.
    for (std::size_t i = 0; i < lines.size(); ++i)
      winui::paint_text(painter, font, x + button_left - 8 - widest, y + first + 15 * float(i), lines[i],
                        ink);
  }
  return winui::button(on_screen({x + button_left, y + 61, x + button_left + width, y + 82}), "Get System",
                       winui::ButtonKind::normal, false)
      .clicked;
}

void modes(ImDrawList& painter, settings::Settings& w, float x, float y) {
  struct Mode {
    std::string_view english;
    float x, y;
  };
  // The position in this table is the number stored in proxy_mode, and the tests for 2 and 3 below
  // and get_system_proxy depend on it, so reordering the entries would change what a saved setting
  // means.
  constexpr std::array<Mode, 4> k_modes{{{"No proxy/socks", 21, 137},
                                         {"Use system settings", 21, 167},
                                         {"Use automatic configuration script", 21, 194},
                                         {"Manual proxy/socks configuration", 22, 250}}};
  // All four responses are collected because the arrow keys are handled for the group as a whole,
  // after the loop.
  std::array<winui::Response, 4> radios;
  for (std::size_t i = 0; i < k_modes.size(); ++i) {
    radios[i] = winui::radio_button(x + k_modes[i].x, y + k_modes[i].y, w.proxy_mode == i,
                                    i18n::tr(k_modes[i].english), true);
    if (radios[i].clicked)
      w.proxy_mode = static_cast<std::uint8_t>(i);
  }
  if (const auto moved = winui::radio_group_arrows(radios))
    w.proxy_mode = static_cast<std::uint8_t>(*moved);
  etched(painter, x + 22, y + 159, 380);
  etched(painter, x + 21, y + 187, 380);
  etched(painter, x + 21, y + 242, 380);

  // Tested after the radio buttons, so the fields of a mode chosen in this frame are enabled at
  // once.
  const bool script = w.proxy_mode == 2;
  field_label(painter, x + 30, y + 228, "Address", script);
  (void)winui::text_field(on_screen({x + 90, y + 213, x + 395, y + 236}), w.proxy_script, script, false);

  const bool manual = w.proxy_mode == 3;
  field_label(painter, x + 30, y + 280, "Proxy server address", manual);
  field_label(painter, x + 172, y + 278, "Port", manual);
  field_label(painter, x + 229, y + 278, "UserName", manual);
  field_label(painter, x + 313, y + 278, "Password", manual);
  (void)winui::text_field(on_screen({x + 30, y + 286, x + 167, y + 310}), w.proxy_host, manual, false);
  (void)winui::number_field(on_screen({x + 172, y + 286, x + 223, y + 310}), w.proxy_port, 1, 65535, manual);
  (void)winui::text_field(on_screen({x + 229, y + 286, x + 307, y + 310}), w.proxy_user, manual, false);
  (void)winui::text_field(on_screen({x + 312, y + 286, x + 395, y + 310}), w.proxy_pass, manual, true);
  field_label(painter, x + 30, y + 326, "Use this proxy for the following protocols:", manual);
  (void)check(x + 30, y + 334, w.proxy_http, "http", manual);
  (void)check(x + 97, y + 334, w.proxy_https, "https", manual);
  (void)check(x + 174, y + 334, w.proxy_ftp, "ftp", false);
  (void)winui::button(on_screen({x + 235, y + 339, x + 394, y + 360}), "Advanced / Socks...",
                      winui::ButtonKind::disabled, false);
}

void adapter(ImDrawList& painter, OptionsState& state, float x, float y) {
  settings::Settings& w = state.working;
  etched(painter, x + 21, y + 372, 381);
  const std::string_view caption = i18n::tr("Network adapter:");
  const winui::Rect drawn = winui::caption(painter, x + 27, y + 395, caption, winui::colour(theme::Role::text));
  // The list starts where it was designed to, or 6 points after a caption
  // that a wider font or a language makes longer.
  const float list_left = std::max(x + 130, drawn.right + 6);
  // Relies on refresh_adapters having filled the list earlier in the same frame.
  const std::vector<net::Adapter>& adapters = *state.adapters;
  const std::vector<AdapterChoice> choices = adapter_choices(adapters, w.net_adapter);
  // These views point into the strings of choices, which must stay alive and unchanged until the
  // combo box has been drawn.
  std::vector<std::string_view> labels;
  for (const auto& choice : choices)
    labels.push_back(choice.label);
  // The setting receives the choice's value, not its label, since the label also carries an
  // address or "(not connected)" and would not match an adapter's name.
  if (const auto picked = winui::combo_box(on_screen({list_left, y + 380, x + 395, y + 401}), labels,
                                           adapter_choice_index(choices, w.net_adapter), true, "opt-adapter"))
    w.net_adapter = choices[*picked].value;
  // Worked out after the combo box, so the line describes an adapter picked in this very frame.
  const AdapterStateLine line = adapter_state_line(adapters, w.net_adapter);
  const theme::Color ink = winui::colour(line.error ? theme::Role::error_strong : theme::Role::text);
  std::string_view rest = line.text;
  // At most two lines are drawn and any further text is dropped. The index is part of each label's
  // id, which keeps the two apart.
  for (std::uint64_t i = 0; i < 2 && !rest.empty(); ++i) {
    const auto feed = rest.find('\n');
    (void)winui::label_fit_tip_hashed(painter, x + 27, y + 422 + 15 * float(i), rest.substr(0, feed), ink,
                                      x + 400, {"opt-adapter-state", i});
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
  }
}

// Where the text of the browser's proxy check box lies: its first
// baseline and its number of lines.
struct BrowserProxyText {
  // The page uses both values to lay the clickable area over the text, wherever it ended up.
  float top = 104;
  int lines = 0;
};

// The text of the browser's proxy check box, from (46, 104) before x 426,
// 13 points a line. Its own two lines while they fit; otherwise wrapped
// anew. Three lines (a wider font, a longer language) start 6 points
// higher, centred on the check box, so that the third stays above the
// etched line at 128; a fourth is joined to the third, which is cut where
// it does not fit and shows whole under the pointer.
BrowserProxyText browser_proxy_text(ImDrawList& painter, float x, float y) {
  const std::string_view text =
      i18n::tr("Use proxy/socks from a browser's request if there are download errors "
               "/\nfor the downloads intercepted from the browser");
  const winui::Font font = winui::dialog_font();
  const float room = 426 - 46;
  const auto all_fit = [&](const std::vector<std::string>& lines) {
    return std::ranges::all_of(
        lines, [&](const std::string& line) { return winui::layout_text(font, line) <= room; });
  };
  std::vector<std::string> lines;
  for (std::string_view rest = text; !rest.empty();) {
    const auto feed = rest.find('\n');
    lines.emplace_back(rest.substr(0, feed));
    rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
  }
  // Any language but English is wrapped anew even when its own line break would fit; English only
  // when a line is wider than 380 points or there are more than two.
  if (lines.size() > 2 || !all_fit(lines) || i18n::current_language_code() != "en") {
    const std::string joined = model::join_paragraph_lines(text);
    lines = winui::wrap_words(joined, room);
    // The search for the third line starts past the length of the first two, so the same words
    // earlier in the text are not found. With lines "aa", "bb", "cc" and "dd" in "aa bb cc dd", it
    // starts at 4, finds "cc" at 6 and keeps "cc dd" as the third line.
    if (lines.size() > 3)
      if (const std::size_t rest = joined.find(lines[2], lines[0].size() + lines[1].size());
          rest != std::string::npos)
        lines = {lines[0], lines[1], joined.substr(rest)};
  }
  // The cap of 3 also holds when the search above found nothing and more lines remain. Three lines
  // lie at 98, 111 and 124; two lie at 104 and 117.
  const BrowserProxyText place{.top = lines.size() > 2 ? 98.0F : 104.0F,
                               .lines = int(std::min<std::size_t>(lines.size(), 3))};
  for (std::size_t i = 0; i < std::size_t(place.lines); ++i)
    (void)winui::label_fit_tip_hashed(painter, x + 46, y + place.top + 13 * float(i), lines[i],
                                      winui::colour(theme::Role::text), x + 426, {"proxy-from-browser", i});
  return place;
}

} // namespace

// The page calls this on every frame; the system is asked only when there is no list yet or the
// last one is at least two seconds old. A steady clock keeps changes of the wall clock from
// upsetting that interval.
void refresh_adapters(OptionsState& state, std::chrono::steady_clock::time_point now) {
  if (state.adapters && now - state.adapters_read_at < std::chrono::seconds(2))
    return;
  state.adapters = net::network_adapters();
  state.adapters_read_at = now;
}

void proxy_page(OptionsState& state, const PageContext&, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  refresh_adapters(state, std::chrono::steady_clock::now());
  // Handled before the mode fields are drawn, so they show the copied host and port in the same
  // frame. When no usable proxy is found, the press changes nothing.
  if (heading(painter, x, y))
    (void)get_system_proxy(w);

  (void)winui::check_box(x + 30, y + 100, w.proxy_from_browser, "", true);
  // The check box above gets no label of its own: its text is drawn here, and the area below lets
  // a click on that text toggle the same setting.
  const BrowserProxyText text = browser_proxy_text(painter, x, y);
  // Starts 5 points above the first baseline. For two lines the area runs from 99 to 99 + 26 + 2 =
  // 127, just short of the etched line at 128.
  const float click_top = y + text.top - 5;
  (void)winui::toggle_on_click({x + 46, click_top, x + 426, click_top + 13 * float(text.lines) + 2},
                               "proxy-from-browser", w.proxy_from_browser);
  etched(painter, x + 22, y + 128, 380);
  modes(painter, w, x, y);
  adapter(painter, state, x, y);
  etched(painter, x + 21, y + 447, 381);
  (void)check(x + 27, y + 453, w.ftp_passive, "Use FTP in PASV mode", true);
}

} // namespace tov::options
