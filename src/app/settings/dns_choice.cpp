#include "app/settings/dns_choice.hpp"

#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::settings {
namespace {

bool is_config_id(std::string_view id) {
  if (id.empty())
    return true;
  if (id.size() != 6)
    return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
      return false;
  return true;
}

std::unexpected<std::string> refusal(std::string_view text) {
  return std::unexpected(std::string(i18n::tr(text)));
}

std::unexpected<std::string> not_an_address(std::string_view what) {
  return std::unexpected(i18n::format_named(i18n::tr("\"{what}\" isn't an IP address."), {{"what", what}}));
}

// The IP addresses of a DNS-over-HTTPS server, split as server lists are;
// the first piece that is not one is the error.
std::expected<std::vector<dns::IpAddress>, std::string> ip_list(std::string_view text) {
  std::vector<dns::IpAddress> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find_first_of(" ,;\n\t\r", at);
    if (end == std::string_view::npos)
      end = text.size();
    auto piece = text.substr(at, end - at);
    at = end + 1;
    if (piece.empty())
      continue;
    auto ip = dns::parse_ip(piece);
    if (!ip)
      return std::unexpected(std::string(piece));
    out.push_back(*ip);
  }
  return out;
}

} // namespace

std::string no_server_error() {
  return std::string(i18n::tr("Type at least one server address."));
}

std::expected<dns::DnsChoice, std::string> parse_dns_choice(const DnsFields& fields) {
  std::string_view how;
  dns::DnsProtocol protocol;
  switch (fields.mode) {
  case 1:
    how = i18n::tr("plain DNS"), protocol = dns::DnsProtocol::Plain;
    break;
  case 2:
    how = i18n::tr("DNS over TLS"), protocol = dns::DnsProtocol::Tls;
    break;
  case 3:
    how = i18n::tr("DNS over HTTPS"), protocol = dns::DnsProtocol::Https;
    break;
  default:
    return dns::DnsChoice{};
  }

  // The window stores ids in lower case; an id edited by hand in the file is
  // still taken with blanks around it or in capitals.
  if (auto provider = dns::provider_by_id(text::ascii_lower(text::trim_ascii(fields.provider)))) {
    if (provider->id == "nextdns" && protocol == dns::DnsProtocol::Plain)
      return std::unexpected(i18n::format_named(i18n::tr("{name} isn't offered as {how}."),
                                                {{"name", provider->name}, {"how", how}}));
    // Only NextDNS takes an id: one left over from an earlier choice of
    // NextDNS stays in the settings unseen and must not block another
    // provider.
    auto id = provider->id == "nextdns" ? text::trim_ascii(fields.nextdns_id) : std::string_view();
    if (!is_config_id(id))
      return refusal("A NextDNS configuration ID is six letters and digits (0-9, a-f).");
    return dns::provider_config(*provider, protocol, id, fields.fallback,
                                std::string(provider->name) + " (" + std::string(how) + ")");
  }

  dns::DnsChoice choice;
  choice.label = i18n::format_named(i18n::tr("your DNS ({how})"), {{"how", how}});
  choice.fallback = fields.fallback;
  if (protocol == dns::DnsProtocol::Https) {
    // The scheme's letter case does not count in an address ("HTTPS://" is
    // as good as "https://"); the engine gets the parsed form.
    auto address = text::trim_ascii(fields.doh_url);
    auto parsed = url::Url::parse(address);
    if (address.size() < 8 || !text::ascii_lower(address.substr(0, 8)).starts_with("https://") || !parsed ||
        parsed->scheme() != "https")
      return refusal("Type the server's https:// address.");
    auto ips = ip_list(fields.servers);
    if (!ips)
      return not_an_address(ips.error());
    choice.kind = dns::DnsChoice::Https{parsed->serialize(), std::move(*ips)};
    return choice;
  }
  auto servers = dns::parse_server_list(fields.servers, protocol == dns::DnsProtocol::Plain ? 53 : 853);
  if (!servers)
    return not_an_address(servers.error().piece);
  if (servers->empty())
    return std::unexpected(no_server_error());
  if (protocol == dns::DnsProtocol::Plain) {
    choice.kind = dns::DnsChoice::Plain{std::move(*servers)};
    return choice;
  }
  auto name = text::trim_ascii(fields.tls_name);
  if (name.empty())
    return refusal("Type the name the server's certificate shows.");
  choice.kind = dns::DnsChoice::Tls{std::string(name), std::move(*servers)};
  return choice;
}

} // namespace tov::settings
