/*
 * Keeps an editable copy of the DNS settings, draws it as a form and writes it back only on OK. In
 * each frame dns_window_ui changes the copy through its controls, checks it with dns_window_check,
 * and reports presses as plain values; show_dns_window acts on them after the drawing. A test's
 * answer travels through a slot that test_running polls, and result_line picks the one message to
 * show. As test_running also moves the finished answer into the state, it must be called for the
 * answer to appear.
 */
#include "app/options/dns_window.hpp"

#include <array>
#include <string>
#include <vector>

#include "app/options/sub_windows.hpp"
#include "app/settings/dns_choice.hpp"
#include "app/winui/button.hpp"
#include "app/winui/check.hpp"
#include "app/winui/fit.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/paint.hpp"
#include "app/winui/text.hpp"
#include "app/winui/text_box.hpp"
#include "app/winui/wrap.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"

namespace tov::options {
namespace {

using winui::on_screen;

constexpr std::string_view k_nextdns = "nextdns";

// The provider text is trimmed and lower-cased for the search, so " NextDNS " finds "nextdns". An
// empty result means the user's own servers, and the window then shows fields to fill in instead
// of the provider's details.
std::optional<dns::DnsProvider> builtin(const DnsWindowState& state) {
  return dns::provider_by_id(text::ascii_lower(text::trim_ascii(state.provider)));
}

// A label ending at x 130 on row top + 14, its field from x 138 to 386.
void dns_field_row(ImDrawList& painter, float x, float y, float top, std::string_view english,
                   std::string& text, bool enabled) {
  (void)winui::label_right(painter, x + 130, y + top + 14, i18n::tr(english),
                           winui::colour(enabled ? theme::Role::text : theme::Role::text_disabled), x + 4);
  (void)winui::text_field(on_screen({x + 138, y + top, x + 386, y + top + 21}), text, enabled, false);
}

} // namespace

DnsWindowState dns_window_state(const settings::Settings& working) {
  DnsWindowState state;
  state.provider = working.dns_provider;
  state.servers = working.dns_servers;
  state.tls_name = working.dns_tls_name;
  state.doh_url = working.dns_doh_url;
  state.nextdns_id = working.dns_nextdns_id;
  state.fallback = working.dns_fallback;
  // The window has buttons for 1 to 3 only, so a mode of 0 would leave none of them chosen. OK
  // then saves the 3 it opened with.
  state.protocol = working.dns_mode == 0 ? 3 : working.dns_mode;
  return state;
}

void apply_dns_window(const DnsWindowState& state, settings::Settings& working) {
  working.dns_mode = state.protocol;
  working.dns_provider = state.provider;
  working.dns_servers = text::trim_ascii(state.servers);
  working.dns_tls_name = text::trim_ascii(state.tls_name);
  working.dns_doh_url = text::trim_ascii(state.doh_url);
  working.dns_nextdns_id = text::ascii_lower(text::trim_ascii(state.nextdns_id));
  working.dns_fallback = state.fallback;
}

std::expected<dns::DnsChoice, std::string> dns_window_check(const DnsWindowState& state) {
  // The values go in by position and several are plain strings, so a changed order would still
  // compile and check the wrong field.
  return settings::parse_dns_choice({state.protocol, state.provider, state.servers, state.tls_name,
                                     state.doh_url, state.nextdns_id, state.fallback});
}

bool plain_offered(const DnsWindowState& state) {
  const auto provider = builtin(state);
  return !provider || provider->id != k_nextdns;
}

void pick_protocol(DnsWindowState& state, std::uint8_t protocol) {
  // A refused value leaves the protocol as it was. Plain DNS is checked here as well as on the
  // button, because the arrow keys also come through this function.
  if (protocol < 1 || protocol > 3 || (protocol == 1 && !plain_offered(state)))
    return;
  state.protocol = protocol;
}

std::string provider_server_text(const dns::DnsProvider& provider, std::uint8_t protocol) {
  switch (protocol) {
  case 1: {
    std::string out;
    for (std::string_view address : provider.addresses) {
      // The separator goes before each address but the first, so two addresses read "a, b" with
      // nothing left over at the end.
      if (!out.empty())
        out += ", ";
      out += address;
    }
    return out;
  }
  case 2:
    return std::string(provider.tls_name);
  default:
    return std::string(provider.doh_url);
  }
}

bool test_running(DnsWindowState& state) {
  if (!state.test)
    return false;
  // Taking the answer and dropping the slot go together: afterwards the state holds either a
  // pending test or its answer, and later calls return false at once.
  if (auto answer = state.test->take()) {
    state.answer = std::move(*answer);
    state.test.reset();
    return false;
  }
  return true;
}

void press_test(DnsWindowState& state, const DnsTestStarter& start) {
  auto choice = dns_window_check(state);
  // The call to test_running also collects an answer that has just arrived, so a finished test
  // doesn't block the next one.
  if (!choice || test_running(state))
    return;
  state.answer.reset();
  state.test = app::new_result_slot<app::DnsTestAnswer>();
  // The starter gets a copy of the slot, and the state keeps its own to poll. If no worker starts,
  // nobody would ever fill it, and the line would stay at "Asking..."; so the slot is dropped and
  // the failure becomes the answer.
  if (!start(std::move(*choice), *state.test)) {
    state.test.reset();
    state.answer = app::DnsTestAnswer{std::string(i18n::tr("The test could not be started.")), false};
  }
}

std::optional<DnsResultLine> result_line(DnsWindowState& state) {
  // A refusal outranks a test that runs or has answered. The answer isn't lost: it shows again
  // once the fields pass, until the next test replaces it.
  if (auto checked = dns_window_check(state); !checked)
    return DnsResultLine{std::move(checked.error()), true};
  // Must come before `answer` is read, since this call may be the one that fills it; the answer
  // then shows in this same frame.
  if (test_running(state))
    return DnsResultLine{std::string(i18n::tr("Asking...")), false};
  if (!state.answer)
    return std::nullopt;
  return DnsResultLine{state.answer->text, !state.answer->succeeded};
}

DnsWindowAnswer dns_window_ui(DnsWindowState& state, float width, float x, float y) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto mirror = winui::push_mirror(i18n::is_rtl() || winui::mirror_axis().has_value(), x, x + width);
  const theme::Color ink = winui::colour(theme::Role::text);

  winui::caption(painter, x + 14, y + 22, i18n::tr("Ask it with:"), ink);
  constexpr std::array<std::string_view, 3> k_protocols{"plain DNS", "DNS over TLS", "DNS over HTTPS"};
  std::array<winui::Response, 3> radios;
  for (std::size_t i = 0; i < k_protocols.size(); ++i) {
    // Protocols count from 1 and the buttons from 0: index 2 is DNS over HTTPS, protocol 3, drawn
    // at y + 72.
    const auto protocol = static_cast<std::uint8_t>(i + 1);
    radios[i] = winui::radio_button(x + 24, y + 32 + 20 * float(i), state.protocol == protocol,
                                    i18n::tr(k_protocols[i]), protocol != 1 || plain_offered(state));
    if (radios[i].clicked)
      pick_protocol(state, protocol);
  }
  // The arrows give a button's index, hence the 1 added again.
  if (const auto moved = winui::radio_group_arrows(radios))
    pick_protocol(state, static_cast<std::uint8_t>(*moved + 1));

  // A built-in provider's details are shown but can't be edited. Otherwise HTTPS needs an address
  // and may have IP addresses, while the other two protocols need servers, and TLS a certificate
  // name as well.
  if (const auto provider = builtin(state)) {
    (void)winui::label_right(painter, x + 130, y + 112, i18n::tr("Server:"), ink, x + 4);
    (void)winui::label_fit_tip(painter, x + 138, y + 112, provider_server_text(*provider, state.protocol),
                               winui::colour(theme::Role::text_disabled), x + 386, "dns-server");
    if (provider->id == k_nextdns)
      dns_field_row(painter, x, y, 122, "Configuration ID:", state.nextdns_id, state.protocol != 1);
  } else if (state.protocol == 3) {
    dns_field_row(painter, x, y, 98, "Address:", state.doh_url, true);
    dns_field_row(painter, x, y, 124, "IP addresses (optional):", state.servers, true);
  } else {
    dns_field_row(painter, x, y, 98, "Servers:", state.servers, true);
    if (state.protocol == 2)
      dns_field_row(painter, x, y, 124, "Certificate name:", state.tls_name, true);
  }

  (void)winui::check_box(x + 14, y + 158, state.fallback,
                         i18n::tr("If it can't be reached, use the system's DNS"), true);
  (void)winui::paragraph(
      painter, x + 14, y + 192,
      i18n::tr("Names in your hosts file and local names (single words, .local, .lan) stay "
               "with the system's DNS. Video pages and torrent trackers use the system's "
               "DNS for now."),
      ink, x + 386, 14);

  // Checked after the fields are drawn, so that an edit made in this frame already decides whether
  // OK and Test are enabled.
  const bool valid = dns_window_check(state).has_value();
  const bool can_test = valid && !test_running(state);
  const winui::Response test =
      winui::button(on_screen({x + 14, y + 232, x + 87, y + 253}), "Test",
                    can_test ? winui::ButtonKind::normal : winui::ButtonKind::disabled, false);
  // Beside "Test", in two lines where one does not hold it (a refusal, an
  // answer with its error), the second cut where it still does not fit.
  if (const auto line = result_line(state)) {
    const theme::Color colour = winui::colour(line->error ? theme::Role::error_strong : theme::Role::text);
    // The text may be 291 wide. If it wraps into three rows, the first is drawn at y + 241 and the
    // other two, joined by a space, at y + 254; a text of one row sits between them at y + 247.
    const std::vector<std::string> rows = winui::wrap_words(line->text, 386 - 95);
    std::string rest;
    for (std::size_t i = 1; i < rows.size(); ++i)
      rest += (rest.empty() ? "" : " ") + rows[i];
    (void)winui::label_fit_tip(painter, x + 95, y + (rest.empty() ? 247 : 241),
                               rest.empty() ? line->text : rows[0], colour, x + 386, "dns-test");
    if (!rest.empty())
      (void)winui::label_fit_tip(painter, x + 95, y + 254, rest, colour, x + 386, "dns-test-2");
  }

  const winui::Response ok =
      winui::button(on_screen({x + 238, y + 278, x + 311, y + 299}), "OK",
                    valid ? winui::ButtonKind::default_ : winui::ButtonKind::disabled, valid);
  const winui::Response cancel = winui::button(on_screen({x + 319, y + 278, x + 392, y + 299}), "Cancel",
                                               winui::ButtonKind::normal, false);
  DnsWindowAnswer answer{.test = can_test && test.clicked};
  // Cancel is looked at first, so it wins if both buttons report a click in one frame.
  if (cancel.clicked)
    answer.answer = 2;
  else if (valid && ok.clicked)
    answer.answer = 1;
  return answer;
}

Stays show_dns_window(OptionsState& state, DnsWindow& window, const PageContext& context,
                      dialogs::DialogWindows& windows) {
  const dialogs::DialogWindowSpec spec{.name = k_dns_window_name,
                                       .title = k_dns_window_title,
                                       .size = k_dns_window_size,
                                       .escape = dialogs::EscapeKey::close,
                                       .enter = dialogs::EnterKey::default_button};
  // Carried out of the drawing callback, so that the test starts only after the window has been
  // drawn.
  bool test = false;
  const dialogs::DialogAnswer answer =
      dialogs::show_dialog_window(windows, spec, [&](float width, float x, float y) {
        const DnsWindowAnswer frame = dns_window_ui(window.state, width, x, y);
        test = frame.test;
        return frame.answer == 1   ? dialogs::DialogAnswer::done
               : frame.answer == 2 ? dialogs::DialogAnswer::dismissed
                                   : dialogs::DialogAnswer::none;
      });
  if (test)
    // The worker needs the application's workers, which the body only reads:
    // it starts after the frame, its slot already the window's.
    press_test(window.state, [&context](dns::DnsChoice choice, app::ResultSlot<app::DnsTestAnswer> slot) {
      context.then([choice = std::move(choice), slot](app::App& app) {
        if (!app::start_dns_test(app, choice, slot))
          slot.store({std::string(i18n::tr("The test could not be started.")), false});
      });
      // Here true means only that the start is queued. A failure comes later, through the slot,
      // and so reaches the result line like any other answer.
      return true;
    });
  if (answer == dialogs::DialogAnswer::none)
    return Stays::yes;
  dialogs::reset_window_state(spec.name);
  // Only OK touches the working settings; any other way of closing drops the edited copy. A test
  // still running has its own copy of the slot to store into.
  if (answer == dialogs::DialogAnswer::done)
    apply_dns_window(window.state, state.working);
  return Stays::no;
}

} // namespace tov::options
