/*
 * Converts IP addresses between text and network-order bytes, and hands the JSON layer plain
 * functions for reading a record's parts. Each part reader runs the generic read for an optional
 * of its type, and the part codecs take these functions as template arguments. The address codec
 * goes through parse and to_string, so the stored form is text, not bytes.
 */
#include "app/model/parts.hpp"

#include <arpa/inet.h>

#include <cstring>

#include "base/url_host.hpp"

namespace tov::model {

std::optional<IpAddress> IpAddress::parse(std::string_view text) {
  // inet_pton wants a C string; an embedded NUL must not end the text early.
  if (text.find('\0') != std::string_view::npos)
    return std::nullopt;
  // A string_view need not end in a NUL, so the text is copied to get one that does.
  const std::string c_text(text);
  IpAddress address;
  // An IPv4 match fills 4 bytes and leaves the other 12 zero, which keeps the defaulted equality
  // meaningful.
  if (::inet_pton(AF_INET, c_text.c_str(), address.bytes.data()) == 1) {
    address.family = Family::v4;
    return address;
  }
  // A successful IPv6 parse writes all 16 bytes, so nothing is left of the IPv4 attempt.
  if (::inet_pton(AF_INET6, c_text.c_str(), address.bytes.data()) == 1) {
    address.family = Family::v6;
    return address;
  }
  return std::nullopt;
}

std::string IpAddress::to_string() const {
  // Joins four bytes, highest first: 1, 2, 3, 4 become 0x01020304. The casts come before the
  // shifts because a byte promotes to int, where 0xFF << 24 would not fit.
  auto ipv4 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
  };
  if (family == Family::v4)
    return url::serialize_ipv4(ipv4(0));
  static constexpr std::array<std::uint8_t, 12> k_mapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  // The first 12 bytes mark a mapped address; its IPv4 part is the last four, from index 12.
  if (std::memcmp(bytes.data(), k_mapped.data(), k_mapped.size()) == 0)
    return "::ffff:" + url::serialize_ipv4(ipv4(12));
  std::array<std::uint16_t, 8> pieces{};
  // Bytes 0x20 and 0x01 give the piece 0x2001.
  for (std::size_t i = 0; i < pieces.size(); ++i)
    pieces[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  return url::serialize_ipv6(pieces);
}

json::Result<std::optional<VideoSpec>> read_video_spec(json::Reader& reader) {
  return json::read_from<std::optional<VideoSpec>>(reader);
}

json::Result<std::optional<TorrentSpec>> read_torrent_spec(json::Reader& reader) {
  return json::read_from<std::optional<TorrentSpec>>(reader);
}

json::Result<std::optional<GallerySpec>> read_gallery_spec(json::Reader& reader) {
  return json::read_from<std::optional<GallerySpec>>(reader);
}

json::Result<std::optional<PackageTag>> read_package_tag(json::Reader& reader) {
  return json::read_from<std::optional<PackageTag>>(reader);
}

json::Result<std::optional<Seen>> read_seen(json::Reader& reader) {
  return json::read_from<std::optional<Seen>>(reader);
}

json::Result<std::optional<RemoteSpec>> read_remote_spec(json::Reader& reader) {
  return json::read_from<std::optional<RemoteSpec>>(reader);
}

json::Result<std::optional<IpAddress>> read_ip_address(json::Reader& reader) {
  return json::read_from<std::optional<IpAddress>>(reader);
}

// Writes key and value, where SubsCodec::write writes the value alone.
void write_subs(json::Writer& writer, std::string_view key, const Subs& subs) {
  writer.key(key);
  json::write_to(writer, subs);
}

json::Result<Subs> SubsCodec::read(json::Reader& reader) {
  return json::read_from<Subs>(reader);
}

void SubsCodec::write(json::Writer& writer, const Subs& subs) {
  json::write_to(writer, subs);
}

} // namespace tov::model

namespace tov::json {

Result<model::IpAddress> Codec<model::IpAddress>::read(Reader& reader) {
  std::string_view text = TRY(reader.read_string("IP address"));
  std::optional<model::IpAddress> address = model::IpAddress::parse(text);
  // Text of neither family fails the read instead of passing as an absent address.
  if (!address)
    return std::unexpected(reader.error_after_last("invalid IP address syntax"));
  return *address;
}

void Codec<model::IpAddress>::write(Writer& writer, const model::IpAddress& address) {
  writer.string(address.to_string());
}

} // namespace tov::json
