/*
 * Draws the browser extension window and its Safari steps window from one ExtensionBannerState,
 * kept in DialogStates under k_extension_name. extension_offer fills that state,
 * open_extension_window stores it, and show_extension refreshes it when stale, draws the body and
 * acts on the answer. The two body functions report clicks instead of changing the state; beyond
 * drawing, they start the host registration, claim Escape and record how much taller the wrapped
 * text makes the steps window.
 */
#include "app/dialogs/extension/extension.hpp"

#include <array>
#include <cstdlib>

#include "app/core/help/help_pages.hpp"
#include "app/core/requests/browser_integration.hpp"
#include "app/core/requests/host_registration.hpp"
#include "app/core/video/helpers_offer.hpp"
#include "app/dialogs/extension/browsers_found.hpp"
#include "app/dialogs/helpers/offer.hpp"
#include "app/dialogs/language/language_window.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/host/frame_request.hpp"
#include "app/winui/button.hpp"
#include "app/winui/button_row.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/meter.hpp"
#include "app/winui/text.hpp"
#include "app/winui/wrap.hpp"
#include "i18n/i18n.hpp"
#include "ipc/browsers.hpp"
#include "ipc/datadir.hpp"

namespace tov::dialogs {
namespace {

using namespace std::chrono_literals;

// Each banner id is used twice, by the body that draws the banner and by the window's size through
// extra_height, so both places must use the same one.
constexpr std::string_view k_extension_banner_id = "extension-banner";
constexpr std::string_view k_safari_banner_id = "safari-banner";
constexpr std::string_view k_guide = "guide-catch-browser-downloads.md";

// The numbers shown are index + 1, and the note under the list tells the user to repeat "steps 1
// to 6", so adding or moving a step means changing that sentence too.
constexpr std::array<std::string_view, 8> k_safari_steps{
    "Open Safari.",
    "Open Safari's settings (Cmd+,).",
    "Switch to the \"Advanced\" tab (the cogwheels).",
    "Turn on \"Show features for web developers\".",
    "Switch to the \"Developer\" tab (the screwdriver and spanner).",
    "Turn on \"Allow unsigned extensions\".",
    "Switch to the \"Extensions\" tab (the puzzle piece).",
    "Turn on \"Tolvane\" and allow it on all websites.",
};

std::vector<std::string> connected_browsers(const std::optional<std::filesystem::path>& data) {
  std::vector<std::string> names;
  for (auto& [browser, text] : browsers::read_extension_seen(data))
    names.push_back(std::move(browser));
  return names;
}

// Needs state.data_dir set beforehand. The list of browsers is left as it was at opening; only the
// integration's facts are read again.
void refresh(ExtensionBannerState& state) {
  const auto& data = state.data_dir;
  state.refreshed_at = std::chrono::steady_clock::now();
  // Loaded before the facts below: a registration that ends while they are being read leaves the
  // stored count behind, so the next show_extension refreshes again. Loaded last, the count could
  // hide that change until the timed refresh.
  state.host_generation = extension::registrations_done.load();
  state.seen = browsers::extension_seen(data);
  state.connected = connected_browsers(data);
  state.hosts_registered = extension::host_registered();
}

} // namespace

// The fixed 204 is 100 above the rows and 104 below them. With two browsers the height is 272:
// rows start at 100 and 134, the status line sits at 188 and the bottom buttons run from 236 to
// 261.
float extension_content_height(const ExtensionBannerState& state) {
  return 204 + 34.0F * float(state.browsers.size());
}

DialogWindowSpec extension_window(const ExtensionBannerState& state) {
  return {.name = k_extension_name,
          .title = "Add Kestrun Download Manager to your browser",
          .size = {520, extension_content_height(state) + extra_height(k_extension_banner_id)},
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

// The 392 has room for eight one-line steps and a two-line note; safari_steps_ui records what
// longer translations need beyond that under k_safari_steps_name.
DialogWindowSpec safari_steps_window() {
  return {.name = k_safari_steps_name,
          .title = "Add the extension to Safari",
          .size = {520, 392 + extra_height(k_safari_banner_id) + extra_height(k_safari_steps_name)},
          .escape = EscapeKey::close,
          .enter = EnterKey::default_button};
}

ExtensionBannerState extension_offer(const app::App&) {
  ExtensionBannerState state;
  state.browsers = info::installed_browsers();
  state.data_dir = ipc::data_dir();
  refresh(state);
  return state;
}

// The first test puts the question off without marking it, so a later call tries again. Once
// extension_offered is set, the remaining tests settle the matter for the run, even when they open
// nothing.
void offer_extension_once(app::App& app, DialogStates& states) {
  if (app.extension_offered || app.headless || !app.settings.language_asked ||
      states.is_open(langpick::k_language_name) || states.is_open(k_helpers_offer_name) ||
      app::helpers_look_running(app))
    return;
  app.extension_offered = true;
  if (app.settings.extension_never_ask || !app.settings.advanced_integration ||
      std::getenv("TOV_TEST_NO_OFFERS") != nullptr)
    return;
  if (ipc::portable_data_dir() || browsers::extension_seen(ipc::data_dir()))
    return;
  open_extension_window(states, extension_offer(app), false);
}

// When the window is already open, `first` is dropped and the browsers and facts in place stay.
// The Safari flag is only ever switched on here, so a call without `safari` doesn't close steps
// that are showing.
void open_extension_window(DialogStates& states, ExtensionBannerState first, bool safari) {
  ExtensionBannerState* state = states.find<ExtensionBannerState>(k_extension_name);
  if (!state)
    state = &states.open(k_extension_name, std::move(first));
  state->safari_steps_open = state->safari_steps_open || safari;
}

// Coordinates inside are offsets from x in a layout 520 wide, with 502 as the right edge of text
// and buttons. The result carries at most one page to open and one closing kind; show_extension
// carries them out.
ExtensionAnswer browser_extension_ui(const ExtensionBannerState& state, float width, float x, float y,
                                     const std::function<void()>& wake) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Held in a variable so that it lasts to the end of the function, covering everything drawn
  // below.
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const float h = winui::banner(
      painter, x, y, k_extension_banner_id, i18n::tr("Catch downloads from your browser"),
      i18n::tr("Add the free extension: files you download in your browser come here, and videos "
               "get a Download button."));
  const float content = extension_content_height(state);
  const std::optional<std::string> chromium = info::chromium_store_address(info::extension_id());
  const std::string guide = help::help_page_address(k_guide, i18n::current_language_code());
  ExtensionAnswer answer;
  const theme::Color text = winui::colour(theme::Role::text);
  for (std::size_t i = 0; i < state.browsers.size(); ++i) {
    const info::BannerBrowser& browser = state.browsers[i];
    const float t = y + h + 100 + 34.0F * float(i);
    // A Chromium address is given for any name outside the Firefox family, Safari included, which
    // is why the click below looks at the action before it uses the address.
    const std::optional<std::string> store = info::store_address(browser.name, info::extension_id());
    const std::string_view name =
        browser.name.empty() ? i18n::tr("Your browser") : std::string_view(browser.name);
    winui::paint_text(painter, winui::Font{"tahoma-bold", winui::size(theme::Size::font_dialog_bold)}, x + 22,
                      t + 16, name, text);
    const info::RowAction action = info::row_action(browser.name, store.has_value());
    const std::string_view label = info::row_button_label(action);
    const std::array<winui::ButtonEntry, 1> entry{{{label, 150}}};
    const winui::ButtonPlaces place = winui::buttons_right(502, 8, entry, 220);
    // A place is a left offset and a width, not two edges, so the right side is their sum.
    const winui::Rect rect{x + place[0].first, t, x + place[0].first + place[0].second, t + 25};
    const auto clicked =
        info::button_at(rect, label, i == 0 ? winui::ButtonKind::accent : winui::ButtonKind::normal, false);
    if (info::is_connected(browser.name, state.connected)) {
      const std::string mark = "\u2714 " + std::string(i18n::tr("Connected"));
      // The mark is measured first so that it can end 10 left of the button, whatever the length
      // of the translation.
      const float mark_width = winui::layout_text(winui::dialog_font(), mark);
      winui::caption(painter, rect.left - 10 - mark_width, t + 16, mark, winui::colour(theme::Role::success));
    }
    if (clicked.clicked) {
      if (action == info::RowAction::safari_steps)
        answer.safari_steps = true;
      else {
        // Without a store address the row's action is the help page, so the guide is what opens.
        // The program goes along so that the page opens in the browser of that row.
        answer.open = store ? *store : guide;
        answer.program = browser.program;
      }
    }
  }

  const float line_y = y + h + content - 84;
  // Three cases: registered and seen, registered but not seen yet, and not registered. The last
  // one shows the error even if an extension has reported in before, since `seen` alone doesn't
  // prove the host is registered now.
  if (state.hosts_registered && state.seen) {
    winui::paragraph(painter, x + 18, line_y,
                     i18n::tr("Connected: downloads from your browser now come here."),
                     winui::colour(theme::Role::success), x + 502, 14);
  } else if (state.hosts_registered) {
    winui::paragraph(
        painter, x + 18, line_y,
        i18n::tr("Once it is added, this window says so. Chrome may also ask by itself at its next "
                 "start."),
        winui::colour(theme::Role::text_muted), x + 502, 14);
  } else {
    // The button's width comes first because the message beside it wraps 10 before the button's
    // left edge.
    const float set_up_width = winui::button_width("Set it up", 180, 220);
    const winui::Rect set_up{x + 502 - set_up_width, y + h + content - 88, x + 502, y + h + content - 63};
    if (info::button_at(set_up, "Set it up", winui::ButtonKind::accent, false).clicked)
      extension::register_hosts_in_background(wake);
    winui::paragraph(
        painter, x + 18, line_y,
        i18n::tr("Browser integration isn't set up on this computer, so no browser can reach Kestrun "
                 "Download Manager yet."),
        winui::colour(theme::Role::error), set_up.left - 10, 14);
  }
  winui::etched_line(painter, x + 16, y + h + content - 46, 488);
  if (chromium && winui::link(x + 18, y + h + content - 19, "Install it by hand", "by-hand"))
    answer.open = guide;

  const float row = y + h + content - 36;
  ExtensionAnswer::Kind pressed = ExtensionAnswer::Kind::none;
  // "Don't ask again" is offered only until an extension has reported in. In that branch Close is
  // tested last, so it wins if both were clicked in one frame.
  if (state.seen) {
    const std::array<winui::ButtonEntry, 1> entries{{{"Close", 90}}};
    const auto places = winui::buttons_right(502, 8, entries, 200);
    const auto close =
        info::button_at({x + places[0].first, row, x + places[0].first + places[0].second, row + 25}, "Close",
                        winui::ButtonKind::normal, true);
    if (close.clicked)
      pressed = ExtensionAnswer::Kind::close;
  } else {
    const std::array<winui::ButtonEntry, 2> entries{{{"Don't ask again", 130}, {"Close", 90}}};
    const auto places = winui::buttons_right(502, 8, entries, 200);
    const auto never =
        info::button_at({x + places[0].first, row, x + places[0].first + places[0].second, row + 25},
                        "Don't ask again", winui::ButtonKind::normal, false);
    const auto close =
        info::button_at({x + places[1].first, row, x + places[1].first + places[1].second, row + 25}, "Close",
                        winui::ButtonKind::normal, true);
    if (never.clicked)
      pressed = ExtensionAnswer::Kind::never_ask;
    if (close.clicked)
      pressed = ExtensionAnswer::Kind::close;
  }
  // Escape is for the steps' window while it is open.
  if (state.safari_steps_open)
    winui::claim_key(ImGui::GetIO().KeyMap[ImGuiKey_Escape]);
  answer.kind = pressed;
  return answer;
}

// Walks down the steps, adding up the real height of each, so that a wrapped translation pushes
// the later steps and the note down.
info::InfoAnswer safari_steps_ui(float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const float h =
      winui::banner(painter, x, y, k_safari_banner_id, i18n::tr("Turn on the extension in Safari"),
                    i18n::tr("The extension is already in this app. Apple hasn't notarized this build, "
                             "so Safari needs these steps to allow it."));
  const float total = 392 + h + extra_height(k_safari_steps_name);
  float advance_sum = 0;
  int more_lines = 0;
  for (std::size_t i = 0; i < k_safari_steps.size(); ++i) {
    const float step_y = y + h + 114 + advance_sum;
    winui::caption(painter, x + 22, step_y, std::to_string(i + 1) + ".",
                   winui::colour(theme::Role::text_muted));
    const int lines = std::max(1, winui::paragraph(painter, x + 48, step_y, i18n::tr(k_safari_steps[i]),
                                                   winui::colour(theme::Role::text), x + 502, 14));
    // A step takes 24 for its first line and 14 for each further one: three lines advance by 52
    // and add 2 to more_lines.
    advance_sum += 24 + 14.0F * float(lines - 1);
    more_lines += lines - 1;
  }
  const int note_lines = winui::paragraph(
      painter, x + 22, y + h + 116 + advance_sum,
      i18n::tr("Safari turns \"Allow unsigned extensions\" off each time it quits: do steps 1 to 6 "
               "again after restarting it."),
      winui::colour(theme::Role::text_muted), x + 502, 14);
  // Only the excess is stored: two wrapped step lines and a three-line note give 28 + 14 = 42.
  // `total` above was computed from the earlier value, so a change in wrapping shows in the layout
  // on the next drawing.
  set_extra_height(k_safari_steps_name,
                   14.0F * float(more_lines) + 14.0F * float(std::max(note_lines, 2) - 2));
  winui::etched_line(painter, x + 16, y + total - 46, 488);
  const std::array<winui::ButtonEntry, 1> entries{{{"Close", 73}}};
  const auto places = winui::buttons_right(502, 8, entries, 200);
  const auto close = info::button_at(
      {x + places[0].first, y + total - 36, x + places[0].first + places[0].second, y + total - 11}, "Close",
      winui::ButtonKind::normal, true);
  info::InfoAnswer answer;
  if (close.clicked)
    answer.answer = DialogAnswer::done;
  return answer;
}

void show_extension(app::App& app, DialogWindows& windows, DialogStates& states) {
  ExtensionBannerState* state = states.find<ExtensionBannerState>(k_extension_name);
  if (!state)
    return;
  // The browsers are looked at again every two seconds, the pace of the
  // program's idle tick, so that an extension added meanwhile shows soon
  // and a window left open wakes the program no more than the tick does.
  const auto now = std::chrono::steady_clock::now();
  // The counter catches a registration that ended on its own thread without waiting out the two
  // seconds.
  if (now - state->refreshed_at >= 2s || state->host_generation != extension::registrations_done.load())
    refresh(*state);
  // Without input nothing else here would ask for a frame, and the timed refresh above would not
  // come round.
  winui::request_frame_within(2000ms);
  const auto body = [state, &wake = app.wake](float width, float x, float y) {
    return browser_extension_ui(*state, width, x, y, wake);
  };
  const ExtensionAnswer answer = show_dialog_window(windows, extension_window(*state), body);
  // Set before the test below, so the steps window appears in the same frame as the click.
  if (answer.safari_steps)
    state->safari_steps_open = true;
  if (state->safari_steps_open) {
    const info::InfoAnswer steps = show_dialog_window(windows, safari_steps_window(), safari_steps_ui);
    if (steps.closes())
      state->safari_steps_open = false;
  }
  if (answer.open)
    help::open_link_in(app.hooks, answer.program, *answer.open);
  if (answer.kind == ExtensionAnswer::Kind::never_ask) {
    app.settings.extension_never_ask = true;
    app.list_dirty = true;
  }
  // Kept last: `state` points into `states` and is used up to here. Opening a page leaves the kind
  // at none, so the window stays.
  if (answer.kind != ExtensionAnswer::Kind::none)
    states.close(k_extension_name);
}

} // namespace tov::dialogs
