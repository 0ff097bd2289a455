#include "app/options/sub_windows.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "app/options/model.hpp"
#include "app/options/sub_window_rules.hpp"
#include "app/options/widgets.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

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
  const dialogs::DialogAnswer answer = dialogs::show_dialog_window(windows, spec, body);
  if (answer == dialogs::DialogAnswer::none)
    return Stays::yes;
  dialogs::reset_window_state(spec.name);
  if (answer == dialogs::DialogAnswer::done)
    ok();
  return Stays::no;
}

// A label ending at logical `right` before a field.
void field_label(ImDrawList& painter, float x, float right, float baseline, std::string_view english) {
  (void)winui::label_right(painter, x + right, baseline, i18n::tr(english), winui::colour(theme::Role::text),
                           x);
}

} // namespace

void options_host(OptionsState& state, const PageContext& context, dialogs::DialogWindows& windows) {
  OptionsSubWindow shown = std::exchange(state.sub_window, std::monostate{});
  const Stays stays = std::visit(
      [&](auto& window) -> Stays {
        using W = std::decay_t<decltype(window)>;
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

Stays show_login_window(OptionsState& state, LoginWindow& window, const PageContext&,
                        dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{
      .name = "opt-login", .title = window.index ? "Edit login" : "New login", .size = {300, 150}};
  const auto body = [&](float, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    field_label(painter, x, 80, y + 28, "Site:");
    const winui::EditResponse site =
        winui::text_field(on_screen({x + 88, y + 14, x + 288, y + 37}), window.site, true, false);
    if (!std::exchange(window.focus_given, true))
      winui::focus_editor(site.id);
    field_label(painter, x, 80, y + 59, "User name:");
    (void)winui::text_field(on_screen({x + 88, y + 45, x + 288, y + 68}), window.user, true, false);
    field_label(painter, x, 80, y + 90, "Password:");
    (void)winui::text_field(on_screen({x + 88, y + 76, x + 288, y + 99}), window.password, true, true);
    return as_answer(ok_cancel_buttons(x, y, 134, 117, !text::trim(window.site).empty()));
  };
  return show_sub(windows, spec, body, [&] { apply_login(state.working, window); });
}

Stays show_exception_window(OptionsState& state, ExceptionWindow& window, const PageContext&,
                            dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{.name = "opt-exception",
                                       .title = window.index ? "Edit exception" : "New exception",
                                       .size = {300, 118}};
  const bool many = state.working.many_connections;
  const auto body = [&](float, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    field_label(painter, x, 90, y + 28, "Server:");
    const winui::EditResponse site =
        winui::text_field(on_screen({x + 98, y + 14, x + 288, y + 37}), window.site, true, false);
    if (!std::exchange(window.focus_given, true))
      winui::focus_editor(site.id);
    field_label(painter, x, 90, y + 59, "Connections:");
    (void)winui::text_field(on_screen({x + 98, y + 45, x + 158, y + 68}), window.connections, true, false);
    return as_answer(ok_cancel_buttons(x, y, 134, 85, exception_ok_enabled(window, many)));
  };
  return show_sub(windows, spec, body, [&] { apply_exception(state.working, window); });
}

Stays show_panels_window(OptionsState& state, PanelsWindow& window, const PageContext&,
                         dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{.name = "opt-panels", .title = "Download panels", .size = {380, 190}};
  const auto body = [&](float, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    (void)check(x + 12, y + 12, window.show_button, "Show the download button over videos", true);
    winui::caption(painter, on_screen({x + 12, y, x + 13, y}).left, y + 46,
                   i18n::tr("Sites where the panel shows (separated by spaces):"),
                   winui::colour(theme::Role::text));
    text_area({x + 12, y + 54, x + 368, y + 150}, window.sites, "panel-sites", true);
    return as_answer(ok_cancel_buttons(x, y, 214, 160, true));
  };
  return show_sub(windows, spec, body, [&] { apply_panels(state.working, window); });
}

Stays show_keys_window(OptionsState& state, KeysWindow& window, const PageContext&,
                       dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{.name = "opt-keys", .title = "Keys", .size = {400, 160}};
  const auto body = [&](float, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    (void)check(x + 12, y + 14, window.capture_opened, "Take over downloads the browser opened itself", true);
    (void)winui::paragraph(painter, x + 12, y + 50,
                           i18n::tr("Hold Alt while clicking a link to leave that download to the browser; "
                                    "hold Insert to hand any link to Kestrun Download Manager."),
                           winui::colour(theme::Role::text_muted), x + 388, 13);
    return as_answer(ok_cancel_buttons(x, y, 234, 128, true));
  };
  return show_sub(windows, spec, body, [&] { state.working.capture_opened = window.capture_opened; });
}

Stays show_test_window(OptionsState&, TestWindow& window, const PageContext&,
                       dialogs::DialogWindows& windows) {
  const float height = 120 + 22 * float(window.lines.size());
  const dialogs::DialogWindowSpec spec{
      .name = "opt-test", .title = "Test browser integration", .size = {440, height}};
  const auto body = [&](float, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    float line_y = y + 24;
    if (window.lines.empty())
      winui::caption(painter, x + 12, line_y, i18n::tr("No browser has reported the extension yet."),
                     winui::colour(theme::Role::text_muted));
    for (const std::string& line : window.lines) {
      winui::caption(painter, x + 12, line_y, line, winui::colour(theme::Role::text));
      line_y += 22;
    }
    return as_answer(ok_cancel_buttons(x, y, 274, height - 32, true));
  };
  return show_sub(windows, spec, body, [] {});
}

Stays show_addresses_window(OptionsState& state, AddressesWindow& window, const PageContext&,
                            dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{
      .name = "opt-addresses", .title = "Addresses left to the browser", .size = {420, 230}};
  const auto body = [&](float, float x, float y) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    winui::caption(painter, on_screen({x + 12, y, x + 13, y}).left, y + 22,
                   i18n::tr("One address a line; downloads from these stay with the browser:"),
                   winui::colour(theme::Role::text));
    text_area({x + 12, y + 30, x + 408, y + 190}, window.text, "addresses", true);
    return as_answer(ok_cancel_buttons(x, y, 254, 200, true));
  };
  return show_sub(windows, spec, body, [&] { apply_addresses(state.working, window); });
}

} // namespace tov::options
