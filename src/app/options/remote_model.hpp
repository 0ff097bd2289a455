#pragma once
// The rules of the options window's "Remote control" page, without its
// drawing: the port the page's text stands for, the configuration the edits
// make, the choices of where to listen, the status line and the devices'
// times.
//
// Threads: any (pure), except local_date_time_text (reads the time zone).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings.hpp"
#include "engine/net/net.hpp"
#include "remote/service.hpp"

namespace tov::options {

// The port text, trimmed, as a number from 1024 to 65535 (an optional
// leading "+"); anything else gives `fallback`, the port at opening.
std::uint16_t remote_port_value(std::string_view text, std::uint16_t fallback);

// The configuration the working copy asks for, its port from the page's
// text.
remote::RemoteConfig edited_remote_config(const settings::Settings& working, std::string_view port_text,
                                          std::uint16_t snapshot_port);

struct ListenChoice {
  std::string label;
  std::string value; // what `remote_listen` holds
  friend bool operator==(const ListenChoice&, const ListenChoice&) = default;
};

// Every local network address, this computer only, then each adapter's
// IPv4 and IPv6 addresses; a stored address that no adapter has now is
// kept as one more choice marked "(not connected)".
std::vector<ListenChoice> listen_choices(std::span<const net::Adapter> adapters, std::string_view listen);
// The first choice whose value is the trimmed `listen`; 0 when none is.
std::size_t listen_choice_index(std::span<const ListenChoice> choices, std::string_view listen);

// The status line: changes waiting for OK, else the server's state.
struct RemoteStatusLine {
  std::string text;
  bool muted = false; // the second text colour
  friend bool operator==(const RemoteStatusLine&, const RemoteStatusLine&) = default;
};
RemoteStatusLine remote_status_line(bool changes_wait, const remote::RemoteStatus* status);

// "Certificate (SHA-256): {fingerprint}", the fingerprint kept left to right.
std::string certificate_line(std::string_view fingerprint);

// A time in seconds since 1970 as the local date and time in the regional
// format; empty outside the calendar.
std::string local_date_time_text(std::int64_t seconds);

} // namespace tov::options
