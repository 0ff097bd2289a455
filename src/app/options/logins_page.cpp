// The Sites Logins page: the logins downloads send to their sites, and the
// browser whose cookies the video downloader signs in with.
#include <algorithm>
#include <array>
#include <optional>

#include "app/core/actions/pickers.hpp"
#include "app/options/pages.hpp"
#include "app/options/row_list.hpp"
#include "app/options/sub_window_rules.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/combo_box.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

// The key the folder picker is started under. The test for a picker already open uses the same
// key, and the two have to agree or a second click would open a second dialog.
constexpr std::string_view k_profile_picker = "options-cookie-profile";

// `id` is what the settings store and compare, `name` is what the list shows. Both are views,
// which is fine for the string literals below but not for text built at run time.
struct CookieBrowser {
  std::string_view id, name;
};
constexpr std::array<CookieBrowser, 9> k_cookie_names{{{"firefox", "Firefox"},
                                                       {"chrome", "Chrome"},
                                                       {"edge", "Edge"},
                                                       {"brave", "Brave"},
                                                       {"opera", "Opera"},
                                                       {"vivaldi", "Vivaldi"},
                                                       {"chromium", "Chromium"},
                                                       {"whale", "Whale"},
                                                       {"safari", "Safari"}}};

// An id that isn't in the table is shown as it is, so a browser can be offered before it has a
// name here. The result may then view the caller's own string, which must outlive it.
std::string_view display_name(std::string_view id) {
  for (const CookieBrowser& browser : k_cookie_names)
    if (browser.id == id)
      return browser.name;
  return id;
}

void logins(OptionsState& state, float x, float y) {
  settings::Settings& w = state.working;
  // Built anew each frame in the order of `w.site_logins`, so the selected row's number is the
  // login's index. The password goes into the row only as its mask.
  std::vector<Row> rows;
  for (const settings::SiteLogin& login : w.site_logins)
    rows.push_back({login.site, login.user, password_mask(login.password)});
  const RowListColumn columns[] = {{"Site/path", 262}, {"User", 332}, {"Password", 387}};
  const RowListEvents events =
      row_list(x, {x + 21, y + 93, x + 404, y + 233}, columns, rows, state.logins_list, false, "opt-logins");
  // Read after the list has run, so that a selection changed in this frame counts at once. Every
  // use of the selection as an index below depends on this test.
  const bool on_row = state.logins_list.selected && *state.logins_list.selected < w.site_logins.size();
  // Placed again for the labels of the language, in the same order.
  const winui::RowEntry entries[] = {{"New", x + 31, 73}, {"Edit", x + 125, 73}, {"Remove", x + 220, 73}};
  const winui::RowPlaces places = winui::layout_labels_rev(entries, 22, x + 404, 140);
  // Draws the button at place `i` of `entries` and tells whether it was clicked; a disabled one
  // never reports a click.
  const auto button = [&](std::size_t i, bool enabled) {
    const auto [left, width] = places[i];
    return winui::button(on_screen({left, y + 241, left + width, y + 262}), entries[i].text,
                         enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false)
               .clicked &&
           enabled;
  };
  // All three buttons are drawn before any of them acts. Called inside the conditions below, a
  // button could be skipped by short-circuiting and vanish for a frame.
  const bool add = button(0, true);
  const bool edit = button(1, on_row);
  const bool remove = button(2, on_row);
  if (add)
    state.sub_window = LoginWindow{};
  // Removing comes before editing when both arrive in one frame, and the `else` keeps the editing
  // branch from reading the selection that was just reset.
  if (on_row && (remove || events.delete_requested)) {
    w.site_logins.erase(w.site_logins.begin() + std::ptrdiff_t(*state.logins_list.selected));
    // The logins after the erased one move up by one: with three logins, erasing number 1 makes
    // the old number 2 the new number 1. A selection left in place would point at a different
    // login, and a second Delete would remove that one.
    state.logins_list.selected.reset();
  } else if (on_row && (edit || events.activated)) {
    const std::size_t at = *state.logins_list.selected;
    const settings::SiteLogin& login = w.site_logins[at];
    state.sub_window = LoginWindow{
        .index = at, .site = login.site, .user = login.user, .password = login.password, .was = login};
  }
}

// One text holds both the switch and the choice: `video_cookies` is empty for Off and otherwise a
// browser's id. `state.cookie_browser` keeps the place in the list apart from it, so that going to
// Off and back finds the same browser again.
void cookies(OptionsState& state, const PageContext& context, float x, float y) {
  settings::Settings& w = state.working;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  group_box(painter, x, y, 16, 270, 392, 130, "Cookies for video sites");
  const std::vector<std::string>& offered = state.cookie_browsers;
  const bool on = !w.video_cookies.empty();
  constexpr std::string_view tip =
      "yt-dlp signs in to video sites with this browser's cookies, read from its files "
      "on this computer only. Used when the browser's extension didn't pass the page's "
      "own: a pasted address, a playlist.";
  const winui::Response off = winui::radio_button(x + 30, y + 288, !on, i18n::tr("Off"), true);
  winui::hover_text_over(off.rect, tip);
  const winui::Response from =
      winui::radio_button(x + 30, y + 314, on, i18n::tr("From browser:"), !offered.empty());
  winui::hover_text_over(from.rect, tip);
  // A click or, while one of the two has the focus, the arrow keys.
  const winui::Response ways[] = {off, from};
  const std::optional<std::size_t> moved = winui::radio_group_arrows(ways);
  // `moved` is a place in `ways`, 0 for Off and 1 for the browser. When no arrow key moved the
  // choice it is empty, and an empty optional equals neither.
  if (off.clicked || moved == 0U)
    w.video_cookies.clear();
  // The test for an empty list must come first, since `size() - 1` would wrap round. The
  // remembered place is brought into the list: place 4 with three browsers offered takes number 2.
  if ((from.clicked || moved == 1U) && !offered.empty())
    w.video_cookies = offered[std::min(state.cookie_browser, offered.size() - 1)];
  std::vector<std::string_view> names;
  for (const std::string& id : offered)
    names.push_back(display_name(id));
  const std::size_t shown = offered.empty() ? 0 : std::min(state.cookie_browser, offered.size() - 1);
  // Enabled by the setting as the radio buttons have just left it, so the list follows a click in
  // the same frame. A pick is a place in `names`, which has the order of `offered`, and it updates
  // the remembered place and the setting together.
  if (auto picked = winui::combo_box(on_screen({x + 200, y + 311, x + 392, y + 332}), names, shown,
                                     !w.video_cookies.empty(), "opt-cookie-browser")) {
    state.cookie_browser = *picked;
    w.video_cookies = offered[*picked];
  }
  const bool enabled = !w.video_cookies.empty();
  const winui::LabelRect profile_label =
      winui::label_right(painter, x + 194, y + 354, i18n::tr("Profile (optional):"),
                         winui::colour(enabled ? theme::Role::text : theme::Role::text_disabled), x + 30);
  if (profile_label.cut)
    winui::full_text_tip(profile_label.rect, "cookie-profile", i18n::tr("Profile (optional):"));
  // Off clears only the browser, not this text, so the profile is still there when the cookies are
  // switched on again.
  const winui::EditResponse profile = winui::text_field(on_screen({x + 200, y + 338, x + 360, y + 361}),
                                                        w.video_cookies_profile, enabled, false);
  winui::hover_text_over(profile.rect,
                         "A profile's name or its folder. Empty: the profile used last. For a browser "
                         "built on Chromium that isn't listed (Helium, Thorium...), choose Chromium and "
                         "its profile's folder.");
  const winui::Response choose =
      winui::button(on_screen({x + 365, y + 339, x + 392, y + 360}), "...",
                    enabled ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  winui::hover_text_over(choose.rect, "Choose the profile's folder");
  // The picker isn't started while the page is being drawn but handed to `context.then`. The
  // function captures nothing, so it holds no reference to this frame's locals or to the page's
  // state.
  if (choose.clicked && enabled && !context.app.pickers.holds(k_profile_picker))
    context.then([](app::App& app) {
      app::start_picker(app, k_profile_picker,
                        {.kind = platform::DialogKind::folder,
                         .title = std::string(i18n::tr("Choose the profile's folder"))});
    });
  // True for every chosen browser but Firefox and Safari, also those the notice doesn't name.
  // `enabled` is needed because the empty text of Off differs from both ids too.
  const bool locked = enabled && w.video_cookies != "firefox" && w.video_cookies != "safari";
  (void)winui::paragraph(
      painter, x + 30, y + 380,
      locked
          ? i18n::tr(
                "Chrome, Edge and Brave need the desktop's keyring to unlock their cookies. Firefox works.")
          : i18n::tr("Read on this computer only, and sent only to the video's site."),
      winui::colour(locked ? theme::Role::error : theme::Role::text_disabled), x + 400, 13);
}

} // namespace

// Both halves edit the working copy: the upper one `site_logins`, the lower one the cookie browser
// and its profile. Only the lower one needs the context, for its folder picker.
void logins_page(OptionsState& state, const PageContext& context, float x, float y) {
  page_header(*ImGui::GetWindowDrawList(), x, y, page_of(PageId::logins).icon,
              "User names and passwords for servers/sites", true, 117, 63, 399);
  logins(state, x, y);
  cookies(state, context, x, y);
}

} // namespace tov::options
