/*
 * Turns the page's raw edits and the server's state into values and sentences ready to show. The
 * port text becomes a number and then part of a configuration; the adapters become labelled
 * choices, in which the stored address is then looked up. Nothing is kept between calls, so the
 * page can ask again in every frame.
 */
#include "app/options/remote_model.hpp"

#include <charconv>
#include <ctime>

#include "app/core/requests/remote_control.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "i18n/regional.hpp"

namespace tov::options {

// " +8080 " gives 8080, while "80", "70000", "80a", "-1" and an empty text give the fallback.
std::uint16_t remote_port_value(std::string_view text, std::uint16_t fallback) {
  text = text::trim_ascii(text);
  if (text.starts_with('+'))
    text.remove_prefix(1);
  // Only digits pass, so a second sign or a space inside the number is refused before parsing.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return fallback;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too long for unsigned comes back as an error from from_chars, not as a wrapped value
  // that might fall in the range.
  if (error != std::errc() || end != text.data() + text.size() || value < 1024 || value > 65535)
    return fallback;
  return static_cast<std::uint16_t>(value);
}

remote::RemoteConfig edited_remote_config(const settings::Settings& working, std::string_view port_text,
                                          std::uint16_t snapshot_port) {
  remote::RemoteConfig config = app::remote_config(working);
  config.port = remote_port_value(port_text, snapshot_port);
  return config;
}

std::vector<ListenChoice> listen_choices(std::span<const net::Adapter> adapters, std::string_view listen) {
  std::vector<ListenChoice> choices{{std::string(i18n::tr("Every local network address")), ""},
                                    {std::string(i18n::tr("This computer only (127.0.0.1)")), "127.0.0.1"}};
  auto add = [&](const net::Adapter& adapter, const net::IpAddress& address) {
    std::string text = address.to_string();
    choices.push_back({adapter.name + " \u2014 " + text, text});
  };
  for (const net::Adapter& adapter : adapters) {
    for (const auto& address : adapter.ipv4)
      add(adapter, address);
    for (const auto& address : adapter.ipv6)
      add(adapter, address);
  }
  // An empty setting matches the first choice, whose value is empty, so it adds no "(not
  // connected)" entry.
  const std::string_view wanted = text::trim_ascii(listen);
  bool listed = false;
  for (const auto& choice : choices)
    listed = listed || choice.value == wanted;
  if (!listed)
    choices.push_back({i18n::format_named(i18n::tr("{adapter} (not connected)"), {{"adapter", wanted}}),
                       std::string(wanted)});
  return choices;
}

// Given the list made by listen_choices for the same setting, there is always a match, as that
// list adds an unknown address itself.
std::size_t listen_choice_index(std::span<const ListenChoice> choices, std::string_view listen) {
  const std::string_view wanted = text::trim_ascii(listen);
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i].value == wanted)
      return i;
  return 0;
}

RemoteStatusLine remote_status_line(bool changes_wait, const remote::RemoteStatus* status) {
  using Kind = remote::RemoteStatus::Kind;
  // Waiting changes come first: the server's state would describe the old configuration.
  if (changes_wait)
    return {std::string(i18n::tr("The changes apply when you click OK.")), false};
  // A null status counts as stopped, the one case that does not read it; the cases that use
  // status->port or status->error are reached only with a real one.
  switch (status ? status->kind : Kind::stopped) {
  case Kind::listening:
    return {std::string(i18n::tr("On. On the phone, open this address:")), false};
  case Kind::no_address:
    return {std::string(i18n::tr("No local network now: it starts when the computer joins one.")), true};
  case Kind::port_in_use:
    return {i18n::format_named(i18n::tr("Port {port} is used by another program: choose another."),
                               {{"port", std::to_string(status->port)}}),
            true};
  case Kind::failed:
    return {i18n::format_named(i18n::tr("It could not start: {error}"), {{"error", status->error}}), true};
  case Kind::stopped:
    break;
  }
  return {std::string(i18n::tr("Off: nothing on the network can reach TOV.")), false};
}

std::string certificate_line(std::string_view fingerprint) {
  return i18n::format_named(i18n::tr("Certificate (SHA-256): {fingerprint}"),
                            {{"fingerprint", i18n::isolate_bidi(i18n::left_to_right_isolate, fingerprint)}});
}

std::string local_date_time_text(std::int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  // Checked before any field is read, since local holds no date when the conversion fails.
  if (seconds < 0 || ::localtime_r(&when, &local) == nullptr)
    return {};
  const regional::Date date{local.tm_year + 1900, std::uint32_t(local.tm_mon + 1),
                            std::uint32_t(local.tm_mday)};
  return regional::format_date_time(regional::current_format(), date,
                                    std::uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
}

} // namespace tov::options
