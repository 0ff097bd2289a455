#pragma once
// The optional parts of a download record: what makes it a video, torrent,
// gallery or debrid-cloud download, the package of links it came with, and
// what is known of the server it came from. Each is written as an object with
// every key (absent values as null); reading is strict like the record's own.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/text_json.hpp"
#include "base/json_record.hpp"

namespace tov::model {

// The subtitle choice of a video download (also the setting `video_subs`).
struct Subs {
  std::vector<std::string> langs; // language codes to save
  bool automatic = false;         // the site's automatic captions instead of the uploader's
  bool embed = false;             // into the video file instead of beside it
  friend bool operator==(const Subs&, const Subs&) = default;
};

// A video page fetched by the external video downloader.
struct VideoSpec {
  std::string selector; // its format selector, or one of the program's conversion choices
  Subs subs;
  friend bool operator==(const VideoSpec&, const VideoSpec&) = default;
};

struct TorrentSpec {
  std::string hash; // the info-hash, 40 hex digits: the torrent's key in the session
  std::optional<std::vector<std::uint64_t>> files; // chosen files by position; none: all
  std::filesystem::path folder;
  std::uint64_t uploaded = 0;                // bytes
  std::uint64_t seeded_secs = 0;             // seconds
  std::optional<std::uint64_t> upload_limit; // bytes per second
  bool in_order = false;                     // fetch the pieces in order
  bool ends_first = true;                    // ... with the first and last pieces of each file first
  friend bool operator==(const TorrentSpec&, const TorrentSpec&) = default;
};

// A gallery page fetched by the external gallery downloader.
struct GallerySpec {
  std::optional<std::uint64_t> limit; // take items 1 to limit; none or 0: all
  friend bool operator==(const GallerySpec&, const GallerySpec&) = default;
};

// The package of links a download was added with (a split archive's volumes
// are one package).
struct PackageTag {
  std::uint64_t id = 0;
  std::string name;
  bool extract = false;      // extract its archives when they complete
  bool delete_after = false; // kept and written back; nothing here acts on it
  // The archive password the package was handed over with, tried first on
  // its archives; in memory only, never in the list file.
  std::optional<std::string> password{};
  friend bool operator==(const PackageTag&, const PackageTag&) = default;
};

struct IpAddress {
  enum class Family : std::uint8_t { v4, v6 };
  Family family = Family::v4;
  std::array<std::uint8_t, 16> bytes{}; // network order; IPv4 uses the first 4

  // Dotted decimal IPv4 or textual IPv6, strictly (no zone, no shorthand IPv4).
  static std::optional<IpAddress> parse(std::string_view text);
  // Dotted decimal, or the RFC 5952 form of IPv6 (::ffff:1.2.3.4 for a mapped IPv4).
  std::string to_string() const;

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// What is known of the server the file came from.
struct Seen {
  std::optional<IpAddress> ip;
  std::optional<std::uint32_t> rtt_ms; // round-trip time
  bool proxied = false;
  std::optional<std::string> cdn; // the content delivery network's name
  friend bool operator==(const Seen&, const Seen&) = default;
};

// A torrent or magnet link handed to a debrid service's cloud.
struct RemoteSpec {
  std::uint64_t account = 0;           // the id of the debrid account
  std::optional<std::string> transfer; // the service's id of the transfer, once made
  std::filesystem::path folder;
  friend bool operator==(const RemoteSpec&, const RemoteSpec&) = default;
};

// ---- reading and writing the parts ------------------------------------------
// Each reader takes the reader standing on the part's value: the part, none
// for a null, or the reading error that makes the whole list unreadable.

json::Result<std::optional<VideoSpec>> read_video_spec(json::Reader& reader);
json::Result<std::optional<TorrentSpec>> read_torrent_spec(json::Reader& reader);
json::Result<std::optional<GallerySpec>> read_gallery_spec(json::Reader& reader);
json::Result<std::optional<PackageTag>> read_package_tag(json::Reader& reader);
json::Result<std::optional<Seen>> read_seen(json::Reader& reader);
json::Result<std::optional<RemoteSpec>> read_remote_spec(json::Reader& reader);
// The server's address: none for a null; a text that is no IPv4 or IPv6
// address is refused.
json::Result<std::optional<IpAddress>> read_ip_address(json::Reader& reader);
// The subtitle choice under `key` ("subs" in a video part, "video_subs" in
// the settings).
void write_subs(json::Writer& writer, std::string_view key, const Subs& subs);

// A record's optional part read by its named reader, written as its object
// (or null).
template <class T, json::Result<std::optional<T>> (*Read)(json::Reader&)> struct PartCodec {
  static json::Result<std::optional<T>> read(json::Reader& reader) { return Read(reader); }
  static void write(json::Writer& writer, const std::optional<T>& part) { json::write_to(writer, part); }
};

using VideoPartCodec = PartCodec<VideoSpec, read_video_spec>;
using TorrentPartCodec = PartCodec<TorrentSpec, read_torrent_spec>;
using GalleryPartCodec = PartCodec<GallerySpec, read_gallery_spec>;
using PackagePartCodec = PartCodec<PackageTag, read_package_tag>;
using SeenPartCodec = PartCodec<Seen, read_seen>;
using RemotePartCodec = PartCodec<RemoteSpec, read_remote_spec>;
using IpAddressCodec = PartCodec<IpAddress, read_ip_address>;

// `Subs` as a member of a record: written through write_subs.
struct SubsCodec {
  static json::Result<Subs> read(json::Reader& reader);
  static void write(json::Writer& writer, const Subs& subs);
  static void write_member(json::Writer& writer, std::string_view key, const Subs& subs) {
    write_subs(writer, key, subs);
  }
};

} // namespace tov::model

template <> struct tov::json::Codec<tov::model::IpAddress> {
  static Result<model::IpAddress> read(Reader& reader);
  static void write(Writer& writer, const model::IpAddress& address);
};

// In every part, a key may be left out only where the record has a value for
// it; a short array form needs the same keys.
template <> struct tov::json::Describe<tov::model::Subs> {
  static constexpr std::string_view name = "Subs";
  static constexpr auto fields = std::tuple{
      json::field("langs", &model::Subs::langs).or_default(),
      json::field("automatic", &model::Subs::automatic).or_default(),
      json::field("embed", &model::Subs::embed).or_default(),
  };
};

template <> struct tov::json::Describe<tov::model::VideoSpec> {
  static constexpr std::string_view name = "VideoSpec";
  static constexpr auto fields = std::tuple{
      json::field("selector", &model::VideoSpec::selector),
      json::field("subs", &model::VideoSpec::subs).codec<model::SubsCodec>().or_default(),
  };
};

template <> struct tov::json::Describe<tov::model::TorrentSpec> {
  static constexpr std::string_view name = "TorrentSpec";
  static constexpr auto fields = std::tuple{
      json::field("hash", &model::TorrentSpec::hash),
      // Missing reads as all files; the array form must still hold it.
      json::field("files", &model::TorrentSpec::files),
      json::field("folder", &model::TorrentSpec::folder).codec<model::PathCodec>(),
      json::field("uploaded", &model::TorrentSpec::uploaded).or_default(),
      json::field("seeded_secs", &model::TorrentSpec::seeded_secs).or_default(),
      json::field("upload_limit", &model::TorrentSpec::upload_limit).or_default(),
      json::field("in_order", &model::TorrentSpec::in_order).or_default(),
      json::field("ends_first", &model::TorrentSpec::ends_first).default_to(true),
  };
};

template <> struct tov::json::Describe<tov::model::GallerySpec> {
  static constexpr std::string_view name = "GallerySpec";
  static constexpr auto fields = std::tuple{
      json::field("limit", &model::GallerySpec::limit).or_default(),
  };
};

template <> struct tov::json::Describe<tov::model::PackageTag> {
  static constexpr std::string_view name = "PackageTag";
  static constexpr auto fields = std::tuple{
      json::field("id", &model::PackageTag::id),
      json::field("name", &model::PackageTag::name).codec<model::DisplayTextCodec>(),
      json::field("extract", &model::PackageTag::extract),
      json::field("delete_after", &model::PackageTag::delete_after),
  };
};

template <> struct tov::json::Describe<tov::model::Seen> {
  static constexpr std::string_view name = "Seen";
  static constexpr auto fields = std::tuple{
      json::field("ip", &model::Seen::ip).codec<model::IpAddressCodec>().or_default(),
      json::field("rtt_ms", &model::Seen::rtt_ms).or_default(),
      json::field("proxied", &model::Seen::proxied).or_default(),
      json::field("cdn", &model::Seen::cdn).codec<model::OptionalOf<model::DisplayTextCodec>>().or_default(),
  };
};

template <> struct tov::json::Describe<tov::model::RemoteSpec> {
  static constexpr std::string_view name = "RemoteSpec";
  static constexpr auto fields = std::tuple{
      json::field("account", &model::RemoteSpec::account),
      // Missing reads as none; the array form must still hold it.
      json::field("transfer", &model::RemoteSpec::transfer),
      json::field("folder", &model::RemoteSpec::folder).codec<model::PathCodec>(),
  };
};
