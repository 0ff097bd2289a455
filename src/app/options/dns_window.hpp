#pragma once
// The DNS settings window over the options window ("opt-dns"): how the
// chosen provider, or the user's own servers, are asked (plain DNS, DNS over
// TLS, DNS over HTTPS), the fields that choice needs, whether the system's
// DNS stands in when it cannot be reached, and a test lookup on a worker.
// The same check that enables OK turns the saved settings into the engine's
// choice (settings/dns_choice.hpp), so what the window accepts is what the
// downloads use.
//
// Threads: the UI thread; each test runs on a worker of its own.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "app/options/dns_window_state.hpp"
#include "app/settings/settings.hpp"
#include "engine/dns/dns.hpp"

namespace tov::options {

inline constexpr std::string_view k_dns_window_name = "opt-dns";
inline constexpr std::string_view k_dns_window_title = "DNS settings";
inline const ImVec2 k_dns_window_size{400, 312};

// The window's first state from the working settings; the system's DNS
// (mode 0) opens as DNS over HTTPS.
DnsWindowState dns_window_state(const settings::Settings& working);

// OK: the fields into the working settings, the texts trimmed, the NextDNS
// id also lower-cased.
void apply_dns_window(const DnsWindowState& state, settings::Settings& working);

// The choice the fields make, or the message the result line shows.
std::expected<dns::DnsChoice, std::string> dns_window_check(const DnsWindowState& state);

// "plain DNS" can be chosen: every provider but NextDNS offers it.
bool plain_offered(const DnsWindowState& state);

// A click or an arrow key on a protocol; plain DNS is refused for NextDNS.
void pick_protocol(DnsWindowState& state, std::uint8_t protocol);

// The line "Server:" shows for a built-in provider: its four addresses for
// plain DNS, its certificate name over TLS, its address over HTTPS.
std::string provider_server_text(const dns::DnsProvider& provider, std::uint8_t protocol);

// How one test is started: the choice and the slot its answer goes into;
// false when no worker could be had.
using DnsTestStarter = std::function<bool(dns::DnsChoice, app::ResultSlot<app::DnsTestAnswer>)>;

// The newest test has not answered yet (its answer is taken here once it
// has).
bool test_running(DnsWindowState& state);

// "Test": a fresh slot replaces the last one and the worker starts with the
// checked choice. Nothing when the fields do not pass or a test runs.
void press_test(DnsWindowState& state, const DnsTestStarter& start);

// The result line: the check's message (an error), nothing before the
// first test, "Asking..." while it runs, then its answer.
struct DnsResultLine {
  std::string text;
  bool error = false;
  friend bool operator==(const DnsResultLine&, const DnsResultLine&) = default;
};
std::optional<DnsResultLine> result_line(DnsWindowState& state);

// One frame's answer: 0 nothing, 1 OK, 2 Cancel; `test` when Test was
// pressed.
struct DnsWindowAnswer {
  std::uint8_t answer = 0;
  bool test = false;
};

// The body, its box's top-left corner at (x, y).
DnsWindowAnswer dns_window_ui(DnsWindowState& state, float width, float x, float y);

} // namespace tov::options
