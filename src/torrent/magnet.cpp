/*
 * Makes magnet links from .torrent bytes, checks the hashes a link names, and reads its trackers
 * and peers. Each reader parses the query after the first "?" on its own, so a link without one
 * names nothing. The peers written as "x.pe" by `magnet_from_torrent` are those `magnet_peers`
 * returns.
 */
#include "torrent/magnet.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <libtorrent/torrent_info.hpp>

#include "base/ascii.hpp"
#include "base/form_urlencoded.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "torrent/announce.hpp"
#include "torrent/key.hpp"
#include "torrent/metainfo.hpp"

namespace tov::torrent {
namespace {

bool all_hex(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return ascii::hex_value(c) >= 0; });
}

bool all_base32(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7');
  });
}

// Whether a BitTorrent topic is well formed; none for a topic of another
// network (an ed2k or sha1 link beside it), which the engine leaves alone.
std::optional<bool> valid_topic(std::string_view topic) {
  const std::string lowered = text::ascii_lower(topic.substr(0, 9));
  // The size check is needed because `substr(9)` throws on a shorter text, while `substr(0, 9)`
  // merely returns less.
  const std::string_view hash = topic.size() >= 9 ? topic.substr(9) : std::string_view();
  // Both forms hold 160 bits: 40 hexadecimal digits of 4 bits or 32 base32 characters of 5.
  if (lowered == "urn:btih:")
    return (hash.size() == 40 && all_hex(hash)) || (hash.size() == 32 && all_base32(hash));
  // 68 is the four-character prefix plus 64 digits for a 32-byte hash.
  if (lowered == "urn:btmh:")
    return hash.size() == 68 && hash.starts_with("1220") && all_hex(hash);
  return std::nullopt;
}

} // namespace

// None when either the engine or `read_metainfo` refuses the bytes; both must accept them before a
// link is built.
std::optional<std::string> magnet_from_torrent(std::string_view bytes,
                                               const std::vector<std::string>& peers) {
  lt::error_code ec;
  const lt::torrent_info info(lt::span<char const>(bytes.data(), static_cast<long>(bytes.size())), ec,
                              lt::from_span);
  if (ec)
    return std::nullopt;
  if (!read_metainfo(bytes))
    return std::nullopt;
  const lt::info_hash_t& hashes = info.info_hashes();
  std::string link = "magnet:?";
  if (hashes.has_v1()) {
    InfoHash hash{};
    std::copy(hashes.v1.begin(), hashes.v1.end(), hash.begin());
    link += "xt=urn:btih:" + hash_text(hash);
  }
  if (hashes.has_v2()) {
    // A torrent with both hashes gets two topics, "xt=urn:btih:...&xt=urn:btmh:1220...", and the
    // "&" is added only between them.
    if (hashes.has_v1())
      link += "&";
    link += "xt=urn:btmh:1220";
    for (const auto byte : hashes.v2)
      link += fmt::format("{:02x}", static_cast<unsigned>(byte));
  }
  const lt::span<char const> section = info.info_section();
  // When the names don't pass, the link is still made, just without its "dn".
  auto layout = check_info_names({section.data(), static_cast<std::size_t>(section.size())});
  // GCC 12 takes the length checks of "literal" + std::string, inlined, for
  // an overlapping copy (GCC bug 105651).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  if (layout && !layout->name.empty())
    link += "&" + url::form_urlencoded::serialize({{"dn", layout->name}});
  for (const std::string& tracker : torrent_trackers(bytes))
    link += "&" + url::form_urlencoded::serialize({{"tr", tracker}});
  for (const std::string& peer : peers)
    link += "&" + url::form_urlencoded::serialize({{"x.pe", peer}});
#pragma GCC diagnostic pop
  return link;
}

// One malformed BitTorrent topic refuses the whole link, even beside a valid one. Topics of other
// networks are passed over, but a link with nothing else is refused as well, since `named` stays
// false.
bool magnet_names_valid_hashes(std::string_view link) {
  const std::size_t query = link.find('?');
  if (query == std::string_view::npos)
    return false;
  bool named = false;
  for (const auto& [key, value] : url::form_urlencoded::parse(link.substr(query + 1))) {
    // Numbered topics ("xt.1") are exact topics too.
    if (key != "xt" && !key.starts_with("xt."))
      continue;
    const std::optional<bool> valid = valid_topic(value);
    if (valid && !*valid)
      return false;
    // `valid` counts here as "has a value": a false one has already returned, so what is left is a
    // valid topic or none.
    named = named || valid;
  }
  return named;
}

namespace {

// The values of one query key of a magnet link (any letter case), decoded,
// trimmed, each once, in order.
std::vector<std::string> magnet_values(std::string_view link, std::string_view key) {
  std::vector<std::string> values;
  const std::size_t query = link.find('?');
  if (query == std::string_view::npos)
    return values;
  for (const auto& [name, value] : url::form_urlencoded::parse(link.substr(query + 1))) {
    if (!text::ascii_iequals(name, key))
      continue;
    // Trimming comes before the two checks, so a value of blanks counts as empty and values
    // differing only in outer blanks count as one: "tr=a&TR=+a&tr=" gives just "a".
    std::string text(text::trim(value));
    if (!text.empty() && std::ranges::find(values, text) == values.end())
      values.push_back(std::move(text));
  }
  return values;
}

} // namespace

std::vector<std::string> magnet_trackers(std::string_view link) {
  return magnet_values(link, "tr");
}

std::vector<std::string> magnet_peers(std::string_view link) {
  return magnet_values(link, "x.pe");
}

} // namespace tov::torrent
