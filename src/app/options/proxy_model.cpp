/*
 * Holds the proxy page's decisions as functions on values, apart from its drawing. "Get System"
 * runs through three of them: desktop_proxy picks a text from the environment, split_proxy_text
 * cuts it into host and port, and get_system_proxy writes the result to the settings once both
 * succeed. The adapter functions share one list of adapters and the chosen name: one builds the
 * choices, one finds the selected index and one words the line about where connections go.
 */
#include "app/options/proxy_model.hpp"

#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::options {
namespace {

std::string not_connected(std::string_view name) {
  return i18n::format_named(i18n::tr("{adapter} (not connected)"), {{"adapter", name}});
}

// IPv4 goes before IPv6, and the first of each list is taken; an adapter with neither is labelled
// as not connected.
std::optional<std::string> first_address(const net::Adapter& adapter) {
  if (!adapter.ipv4.empty())
    return adapter.ipv4.front().to_string();
  if (!adapter.ipv6.empty())
    return adapter.ipv6.front().to_string();
  return std::nullopt;
}

} // namespace

std::optional<HostAndPort> split_proxy_text(std::string_view text) {
  text = text::trim_ascii(text);
  std::string scheme;
  if (auto at = text.find("://"); at != std::string_view::npos) {
    scheme = text::ascii_lower(text.substr(0, at));
    text.remove_prefix(at + 3);
  }
  text = text.substr(0, text.find('/'));
  if (auto at = text.rfind('@'); at != std::string_view::npos)
    text.remove_prefix(at + 1);
  const auto colon = text.rfind(':');
  // In "[::1]" the last colon lies inside the brackets and belongs to the address, so there is no
  // port; in "[::1]:3128" it follows the bracket and splits the text.
  if (colon == std::string_view::npos || (text.starts_with('[') && text.find(']') > colon))
    return std::nullopt;
  std::string_view host = text.substr(0, colon);
  std::string_view port = text.substr(colon + 1);
  if (host.empty() || port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::string shown(host);
  if (!scheme.empty() && scheme != "http" && scheme != "https")
    shown = scheme + "://" + shown;
  return HostAndPort{std::move(shown), std::string(port)};
}

std::optional<std::string> desktop_proxy(const platform::EnvLookup& env) {
  const bool cgi = env("REQUEST_METHOD").has_value();
  for (std::string_view name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    if (cgi && name == "HTTP_PROXY")
      continue; // a request header under CGI, not the user's setting
    // A blank variable counts as unset, and the search goes on to the next name.
    if (auto value = env(name); value && !text::trim_ascii(*value).empty())
      return std::string(text::trim_ascii(*value));
  }
  return std::nullopt;
}

bool get_system_proxy(settings::Settings& working, const platform::EnvLookup& env) {
  const auto text = desktop_proxy(env);
  if (!text)
    return false;
  // Only the first text found is tried: if it has no port, the later variables are not consulted.
  const auto split = split_proxy_text(*text);
  if (!split)
    return false;
  // Writing starts after both checks, so a failure leaves the settings untouched. 3 is the manual
  // mode, the index of its radio button on the page.
  working.proxy_mode = 3;
  working.proxy_host = split->host;
  working.proxy_port = split->port;
  working.proxy_http = true;
  working.proxy_https = true;
  return true;
}

std::vector<AdapterChoice> adapter_choices(std::span<const net::Adapter> adapters, std::string_view chosen) {
  // This entry must stay first: index 0 is what adapter_choice_index falls back to.
  std::vector<AdapterChoice> choices{{std::string(i18n::tr("Any (the system chooses)")), ""}};
  for (const net::Adapter& adapter : adapters) {
    const auto address = first_address(adapter);
    choices.push_back(
        {address ? adapter.name + " \u2014 " + *address : not_connected(adapter.name), adapter.name});
  }
  const std::string_view wanted = text::trim_ascii(chosen);
  bool listed = false;
  for (const net::Adapter& adapter : adapters)
    listed = listed || text::ascii_iequals(adapter.name, wanted);
  // Without this entry a chosen adapter that is missing from the system would have no line in the
  // list.
  if (!wanted.empty() && !listed)
    choices.push_back({not_connected(chosen), std::string(chosen)});
  return choices;
}

std::size_t adapter_choice_index(std::span<const AdapterChoice> choices, std::string_view chosen) {
  const std::string_view wanted = text::trim_ascii(chosen);
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (text::ascii_iequals(choices[i].value, wanted))
      return i;
  return 0;
}

AdapterStateLine adapter_state_line(std::span<const net::Adapter> adapters, std::string_view chosen) {
  const net::AdapterBinding binding = net::find_adapter(chosen, adapters);
  // The three returns cover no binding, a connected adapter and whatever else find_adapter
  // reports; only the last sets the error flag, which the page turns into the error colour.
  if (std::holds_alternative<net::AdapterBinding::None>(binding.state))
    return {std::string(i18n::tr("Each connection takes the system's route.")), false};
  if (const auto* connected = std::get_if<net::AdapterBinding::Connected>(&binding.state)) {
    const auto& adapter = *connected->adapter;
    const std::string ip = adapter.ipv4   ? adapter.ipv4->to_string()
                           : adapter.ipv6 ? adapter.ipv6->to_string()
                                          : "";
    return {i18n::format_named(i18n::tr("Every connection goes through it, from {ip}."),
                               {{"ip", i18n::isolate_bidi(i18n::left_to_right_isolate, ip)}}),
            false};
  }
  return {i18n::format_named(i18n::tr("{adapter} is not connected: nothing is downloaded until it is back."),
                             {{"adapter", text::trim_ascii(chosen)}}),
          true};
}

} // namespace tov::options
