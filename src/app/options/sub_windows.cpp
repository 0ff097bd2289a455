/*
 * Draws the small windows that open over the options window, one at a time. In each frame
 * options_host takes the open window out of the state, calls the show function for its type and
 * puts it back if it stays. The show functions here describe the dialog, draw its fields in a body
 * and leave the closing to show_sub. Typed values stay in the window's own struct until OK copies
 * them to the working settings, so Cancel only has to drop the struct.
 */
#include "app/options/sub_windows.hpp"

#include <algorithm>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/core/help/help_pages.hpp"
#include "app/core/requests/host_registration.hpp"
#include "app/host/frame_request.hpp"
#include "app/options/model.hpp"
#include "app/options/sub_window_rules.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/number_field.hpp"
#include "app/winui/rows.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "ipc/datadir.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

// Maps the button row's answer to the dialog's. With no button pressed the answer is none, which
// show_sub reads as staying open.
dialogs::DialogAnswer as_answer(OkCancel answer) {
  switch (answer) {
  case OkCancel::ok:
    return dialogs::DialogAnswer::done;
  case OkCancel::cancel:
    return dialogs::DialogAnswer::dismissed;
  case OkCancel::none:
    break;
  }
  return dialogs::DialogAnswer::none;
}

// Shows one sub-window; on OK runs `ok`. Gives whether it stays.
template <class Body, class Ok>
Stays show_sub(dialogs::DialogWindows& windows, const dialogs::DialogWindowSpec& spec, Body&& body, Ok&& ok) {
  // The body draws the fields inside this call, so by the time an answer comes back the window's
  // struct holds this frame's typing.
  const dialogs::DialogAnswer answer = dialogs::show_dialog_window(windows, spec, body);
  if (answer == dialogs::DialogAnswer::none)
    return Stays::yes;
  // Both ways of closing reset the dialog's state under its name; the edits themselves are applied
  // only for done, and a dismissed window runs nothing.
  dialogs::reset_window_state(spec.name);
  if (answer == dialogs::DialogAnswer::done)
    ok();
  return Stays::no;
}

// A label ending at logical `right` before a field.
void sub_field_label(ImDrawList& painter, float x, float right, float baseline, std::string_view english) {
  (void)winui::label_right(painter, x + right, baseline, i18n::tr(english), winui::colour(theme::Role::text),
                           x);
}

// Where the right-aligned labels of a small window's rows end: 70 points
// in, as designed, or 8 points in past the widest label where a label
// (a wider font, a longer language) needs more; the fields begin 8 points
// after it.
float label_column(std::initializer_list<std::string_view> english) {
  // A widest label of 50 points keeps the column at 70, and one of 90 moves it to 98. The callers
  // start their fields 8 points later, at 78 or 106; the text fields' right edge stays at 288, so
  // longer labels make them narrower.
  float widest = 0;
  for (const std::string_view label : english)
    widest = std::max(widest, winui::layout_text(winui::dialog_font(), i18n::tr(label)));
  return std::max(70.0F, 8 + widest);
}

} // namespace

// Shows the open sub-window for one frame and decides whether it is still there in the next. With
// none open it does nothing.
void options_host(OptionsState& state, const PageContext& context, dialogs::DialogWindows& windows) {
  // The window is moved into a local first, which leaves the state empty. Its struct then stays
  // valid through the whole visit even if something sets state.sub_window meanwhile, and a slot
  // filled by the end can only be a newly opened window.
  OptionsSubWindow shown = std::exchange(state.sub_window, std::monostate{});
  const Stays stays = std::visit(
      [&](auto& window) -> Stays {
        using W = std::decay_t<decltype(window)>;
        // The last branch takes whatever type is left, so a type added to the variant needs a
        // branch of its own before it.
        if constexpr (std::is_same_v<W, std::monostate>)
          return Stays::no;
        else if constexpr (std::is_same_v<W, LoginWindow>)
          return show_login_window(state, window, context, windows);
        else if constexpr (std::is_same_v<W, ExceptionWindow>)
          return show_exception_window(state, window, context, windows);
        else if constexpr (std::is_same_v<W, PanelsWindow>)
          return show_panels_window(state, window, context, windows);
        else if constexpr (std::is_same_v<W, KeysWindow>)
          return show_keys_window(state, window, context, windows);
        else if constexpr (std::is_same_v<W, TestWindow>)
          return show_test_window(state, window, context, windows);
        else if constexpr (std::is_same_v<W, AddressesWindow>)
          return show_addresses_window(state, window, context, windows);
        else if constexpr (std::is_same_v<W, DnsWindow>)
          return show_dns_window(state, window, context, windows);
        else if constexpr (std::is_same_v<W, AccountWindow>)
          return show_account_window(state, window, context, windows);
        else
          return show_pair_window(state, window, context, windows);
      },
      shown);
  // A page may have opened another window in this frame: that one stays.
  if (stays == Stays::yes && std::holds_alternative<std::monostate>(state.sub_window))
    state.sub_window = std::move(shown);
}

// Edits one site login. OK passes the index and the row as it stood at opening to put_row, so an
// edit replaces its own row and a new login is added at the end.
Stays show_login_window(OptionsState& state, LoginWindow& window, const PageContext&,
                        dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{.name = "opt-login",
                                       .title = window.index ? "Edit login" : "New login",
                                       .size = {300, 150},
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  const auto body = [&](float width, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // The guard is named so that it lasts to the end of the body: the fields and the buttons are
    // all placed under the same mirroring, between x and x + width.
    const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
    const float labels = label_column({"Site/path:", "User:", "Password:"});
    const float fields = labels + 8;
    sub_field_label(painter, x, labels, y + 26, "Site/path:");
    const winui::EditResponse site =
        winui::text_field(on_screen({x + fields, y + 12, x + 288, y + 35}), window.site, true, false);
    // The exchange makes this true only in the first frame. Without it the focus would return to
    // the site field in every frame, and the other fields could not be typed in.
    if (!std::exchange(window.focus_given, true))
      winui::focus_editor(site.id);
    sub_field_label(painter, x, labels, y + 57, "User:");
    (void)winui::text_field(on_screen({x + fields, y + 43, x + 288, y + 66}), window.user, true, false);
    sub_field_label(painter, x, labels, y + 88, "Password:");
    (void)winui::text_field(on_screen({x + fields, y + 74, x + 288, y + 97}), window.password, true, true);
    // A site of nothing but spaces counts as empty and keeps OK disabled, since apply_login would
    // trim it to nothing. The user and the password may be empty.
    return as_answer(ok_cancel_buttons(x, y, 136, 117, !text::trim(window.site).empty()));
  };
  return show_sub(windows, spec, body, [&] { apply_login(state.working, window); });
}

Stays show_exception_window(OptionsState& state, ExceptionWindow& window, const PageContext&,
                            dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{.name = "opt-exception",
                                       .title = window.index ? "Edit exception" : "New exception",
                                       .size = {300, 118},
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  // Read once for the frame, so the spin box and the OK check work to the same limit.
  // apply_exception takes the limit from the same setting when it stores the row.
  const bool many = state.working.many_connections;
  const auto body = [&](float width, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
    const float labels = label_column({"Server:", "Connections:"});
    const float fields = labels + 8;
    sub_field_label(painter, x, labels, y + 26, "Server:");
    const winui::EditResponse site =
        winui::text_field(on_screen({x + fields, y + 12, x + 288, y + 35}), window.site, true, false);
    if (!std::exchange(window.focus_given, true))
      winui::focus_editor(site.id);
    sub_field_label(painter, x, labels, y + 57, "Connections:");
    (void)winui::spin_box(on_screen({x + fields, y + 43, x + fields + 60, y + 66}), window.connections, 1,
                          connections_limit(many), true, "opt-exception-number");
    // The count is still text here, so it may be empty or out of range while it is being typed; OK
    // stays disabled until it reads as a number within the limit and a server is given.
    return as_answer(ok_cancel_buttons(x, y, 136, 85, exception_ok_enabled(window, many)));
  };
  return show_sub(windows, spec, body, [&] { apply_exception(state.working, window); });
}

Stays show_panels_window(OptionsState& state, PanelsWindow& window, const PageContext&,
                         dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{.name = "opt-panels",
                                       .title = "Download panels",
                                       .size = {380, 190},
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  const auto body = [&](float width, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
    (void)check(x + 14, y + 16, window.show_button, "Show a download button over videos in browsers");
    caption(painter, x + 14, y + 55, "Never show it on these sites:",
            window.show_button ? theme::Role::text : theme::Role::text_disabled);
    // With the button switched off the caption turns grey and the area is passed as not enabled,
    // but its text is kept: OK stores the sites either way, and switching the button on again
    // finds them there.
    text_area({x + 14, y + 62, x + 366, y + 117}, window.sites, "panel-sites", window.show_button);
    caption(painter, x + 14, y + 133, "(separate names by spaces)", theme::Role::text);
    return as_answer(ok_cancel_buttons(x, y, 212, 157, true));
  };
  return show_sub(windows, spec, body, [&] { apply_panels(state.working, window); });
}

Stays show_keys_window(OptionsState& state, KeysWindow& window, const PageContext&,
                       dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{.name = "opt-keys",
                                       .title = "Keys",
                                       .size = {400, 160},
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  const auto body = [&](float width, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
    (void)winui::paragraph(painter, x + 14, y + 22,
                           i18n::tr("Hold Alt while clicking a link to let the browser download it instead "
                                    "of Kestrun Download Manager."),
                           winui::colour(theme::Role::text), x + 386, 14);
    (void)check(x + 14, y + 70, window.capture_opened,
                "Also take files the browser would open (PDF, music, video)");
    return as_answer(ok_cancel_buttons(x, y, 232, 127, true));
  };
  // The check box works on the window's own copy, and this one assignment on OK is what carries it
  // to the working settings.
  return show_sub(windows, spec, body, [&] { state.working.capture_opened = window.capture_opened; });
}

// The count is read before the lines are gathered. If a registration ends in between, say the
// count goes from 3 to 4, the window remembers 3, and the next frame sees the difference and
// gathers the lines again.
TestWindow test_window(const settings::Settings& working) {
  const std::uint64_t done = extension::registrations_done.load();
  return {extension::browser_integration_section(working.advanced_integration, ipc::data_dir()), done};
}

// Shows the state of the browser integration and offers help with the first line to mend. It edits
// no settings: its one closing button dismisses it, and the step given for OK is empty.
Stays show_test_window(OptionsState& state, TestWindow& window, const PageContext& context,
                       dialogs::DialogWindows& windows) {
  // A registration "Set it up" started has ended: the lines again.
  if (const std::uint64_t done = extension::registrations_done.load(); done != window.registrations_seen) {
    window = test_window(state.working);
    // Puts back the count read before the rebuild. A registration that ended during the rebuild is
    // then still noticed, at worst by one rebuild too many.
    window.registrations_seen = done;
  } else if (extension::registration_running()) {
    // The registration runs in the background, and without new frames its end would not be seen
    // here until some input came. A frame at least every quarter of a second keeps the check above
    // going.
    winui::request_frame_within(std::chrono::milliseconds(250));
  }
  // Each line adds 22 points: three lines give a height of 186, with the last baseline at 66 and
  // the buttons' top at 140.
  const float height = 120 + 22 * float(window.rows.size());
  const dialogs::DialogWindowSpec spec{.name = "opt-test",
                                       .title = "Test browser integration",
                                       .size = {440, height},
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  const auto body = [&](float width, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
    for (std::size_t i = 0; i < window.rows.size(); ++i) {
      const extension::StatusRow& row = window.rows[i];
      const float line_y = y + 22 + 22 * float(i);
      shown_caption(painter, x + 14, line_y, row.ok ? "\u2714" : "\u2716",
                    row.ok ? theme::Role::success : theme::Role::error);
      const winui::LabelRect text =
          winui::label_fit_window(painter, x + 34, line_y, row.text, winui::colour(theme::Role::text));
      if (text.cut)
        winui::full_text_tip_b(text.rect, {"opt-test-line", i}, row.text);
    }
    // With nothing to mend the pointer is null, and neither button is drawn; only Close remains.
    if (const extension::StatusRow* mend = extension::first_to_mend(window.rows)) {
      const float top = y + height - 46;
      // Setting up is offered only for the tag "not-installed", and not when the data directory is
      // a portable one. Other cases get the help button alone.
      const bool set_up = *mend->tag == "not-installed" && !ipc::portable_data_dir();
      // Placed again for the labels of the language, left of Close.
      const winui::RowEntry entries[] = {{"How to fix it", x + 14, 110}, {"Set it up", x + 132, 110}};
      // The span holds one entry or two to match the buttons drawn, so a single button is not
      // placed as if it had a neighbour. The limit of 345 leaves 8 points before Close at 353.
      const winui::RowPlaces places =
          winui::layout_labels_rev(std::span(entries, set_up ? 2 : 1), 8, x + 345, 200);
      if (winui::button(on_screen({places[0].first, top, places[0].first + places[0].second, top + 25}),
                        "How to fix it", winui::ButtonKind::normal, false)
              .clicked)
        context.then([tag = *mend->tag](app::App& model) {
          // The tag is the part after "#", so for "not-installed" the address ends in
          // "#not-installed". The tag was copied into the step, which therefore does not depend on
          // the lines, as these can be rebuilt.
          help::open_link(model.hooks,
                          help::help_page_address("browser-help.md", i18n::current_language_code()) + "#" +
                              tag);
        });
      // `set_up` is tested first, so the second place is read only when it was laid out. While a
      // registration runs the button is drawn disabled.
      if (set_up &&
          winui::button(
              on_screen({places[1].first, top, places[1].first + places[1].second, top + 25}), "Set it up",
              extension::registration_running() ? winui::ButtonKind::disabled : winui::ButtonKind::normal,
              false)
              .clicked) {
        window.set_up = true;
        // Nothing waits for the result here: the end shows as a changed count at the top of this
        // function, which then gathers the lines again.
        extension::register_hosts_in_background(context.app.wake);
      }
    }
    const winui::Response close =
        winui::button(on_screen({x + 353, y + height - 46, x + 426, y + height - 21}), "Close",
                      winui::ButtonKind::default_, true);
    return close.clicked ? dialogs::DialogAnswer::dismissed : dialogs::DialogAnswer::none;
  };
  return show_sub(windows, spec, body, [] {});
}

Stays show_addresses_window(OptionsState& state, AddressesWindow& window, const PageContext&,
                            dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{.name = "opt-addresses",
                                       .title = "Addresses left to the browser",
                                       .size = {420, 230},
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  const auto body = [&](float width, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
    // The layout is made for two lines of text, with the box starting at 44. Three lines move it
    // to 58 and four to 72, and as its bottom stays at 174, the box gets shorter and the buttons
    // keep their place.
    const int lines =
        winui::paragraph(painter, x + 14, y + 20,
                         i18n::tr("One address a line; * stands for any text. Downloads from these addresses "
                                  "stay with the browser, for example: example.com/private/*"),
                         winui::colour(theme::Role::text), x + 406, 14);
    // The box starts below the paragraph's last line, however many it took.
    const float top = y + 44 + 14 * static_cast<float>(std::max(lines - 2, 0));
    // One address a line: a long one scrolls sideways rather than reading
    // as two.
    text_area({x + 14, top, x + 406, y + 174}, window.text, "addresses", true, winui::LineWrap::none);
    // OK is enabled even for an empty box: clearing the text is how the whole list is removed, as
    // apply_addresses replaces the list instead of adding to it.
    return as_answer(ok_cancel_buttons(x, y, 252, 192, true));
  };
  return show_sub(windows, spec, body, [&] { apply_addresses(state.working, window); });
}

} // namespace tov::options
