#pragma once
// The structured values of the settings record and their JSON forms: window
// placement, the downloads view, the renderer, browser entries, category
// folders, connection exceptions, site logins, debrid accounts and sounds.
// Readers are strict: fixed-length arrays must have their length, names match
// exactly, null only where a value is optional.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/category.hpp"
#include "app/model/category_folder.hpp"
#include "app/model/text_json.hpp"
#include "app/settings/fields_codec.hpp"
#include "app/settings/secret_codec.hpp"
#include "base/json_record.hpp"

namespace tov::settings {

// Main window placement: x, y, width, height in physical pixels.
using WindowPlacement = std::array<std::int32_t, 4>;
// Drop target window position: x, y.
using ScreenPoint = std::array<std::int32_t, 2>;

// Which downloads the list shows, as chosen in the side panel.
struct DownloadsView {
  enum class Kind : std::uint8_t { all, cat, unfinished, finished, queue };

  Kind kind = Kind::all;
  // cat: the category; unfinished, finished: the category, none = any.
  std::optional<model::Category> category;
  std::uint64_t queue = 0; // queue: its position among the list's queues

  static DownloadsView all() { return {}; }
  static DownloadsView cat(model::Category c) { return {Kind::cat, c, 0}; }
  static DownloadsView unfinished(std::optional<model::Category> c = {}) { return {Kind::unfinished, c, 0}; }
  static DownloadsView finished(std::optional<model::Category> c = {}) { return {Kind::finished, c, 0}; }
  static DownloadsView queue_at(std::uint64_t position) { return {Kind::queue, std::nullopt, position}; }

  friend bool operator==(const DownloadsView&, const DownloadsView&) = default;
};

enum class RendererKind : std::uint8_t { opengl, direct3d, vulkan, metal };

struct BrowserEntry {
  std::string name;
  bool captured = true;
  friend bool operator==(const BrowserEntry&, const BrowserEntry&) = default;
};

// A site (or site/path) with its own number of connections.
struct ConnException {
  std::string site;
  std::uint32_t connections = 0;
  friend bool operator==(const ConnException&, const ConnException&) = default;
};

struct SiteLogin {
  std::string site;
  std::string user;
  std::string password; // secret: plain in memory, stored form in the file
  friend bool operator==(const SiteLogin&, const SiteLogin&) = default;
};

struct SoundEntry {
  bool on = false;
  std::string path; // nothing plays while empty
  friend bool operator==(const SoundEntry&, const SoundEntry&) = default;
};

enum class DebridService : std::uint8_t { real_debrid, all_debrid, premiumize };

struct DebridAccount {
  std::uint64_t id = 0;
  DebridService service = DebridService::real_debrid;
  bool enabled = true;
  std::string user;
  std::string state;  // the last status text, as shown
  std::string secret; // the sign-in; plain in memory, stored form in the file
  friend bool operator==(const DebridAccount&, const DebridAccount&) = default;
};

// The secret fields of the settings record, read and written by the sign-in
// store's rules (secrets/fields.hpp says how; defined there):
// `proxy_pass`.
struct ProxyPassCodec {
  static json::Result<std::string> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::string& secret);
};

// `site_logins`.
struct SiteLoginsCodec {
  static json::Result<std::vector<SiteLogin>> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::vector<SiteLogin>& logins);
};

// `debrid_accounts`.
struct DebridAccountsCodec {
  static json::Result<std::vector<DebridAccount>> read(json::Reader& reader);
  static void write(json::Writer& writer, const std::vector<DebridAccount>& accounts);
};

// [category key, folder]; the folder keeps bytes that are not UTF-8. (A named
// codec: a pair of texts has its generic form elsewhere.)
struct CategoryDirCodec : PositionalCodec<model::CategoryDir, Slot<&model::CategoryDir::first>,
                                          Slot<&model::CategoryDir::second, model::NameCodec>> {};

} // namespace tov::settings

// "All" or {"All": null}; {"Cat": category}; {"Unfinished": category or
// null}; {"Finished": category or null}; {"Queue": n}. The names that carry a
// value are refused as plain strings.
template <> struct tov::json::Codec<tov::settings::DownloadsView> {
  static Result<settings::DownloadsView> read(Reader& reader);
  static void write(Writer& writer, const settings::DownloadsView& view);
};

template <> struct tov::json::EnumNames<tov::settings::RendererKind> {
  static constexpr std::string_view name = "RendererKind";
  static constexpr std::array names{std::pair{settings::RendererKind::opengl, "opengl"},
                                    std::pair{settings::RendererKind::direct3d, "direct3d"},
                                    std::pair{settings::RendererKind::vulkan, "vulkan"},
                                    std::pair{settings::RendererKind::metal, "metal"}};
};

template <> struct tov::json::EnumNames<tov::settings::DebridService> {
  static constexpr std::string_view name = "DebridService";
  static constexpr std::array names{std::pair{settings::DebridService::real_debrid, "RealDebrid"},
                                    std::pair{settings::DebridService::all_debrid, "AllDebrid"},
                                    std::pair{settings::DebridService::premiumize, "Premiumize"}};
};

// [name, captured]
template <>
struct tov::json::Codec<tov::settings::BrowserEntry>
    : settings::PositionalCodec<settings::BrowserEntry, settings::Slot<&settings::BrowserEntry::name>,
                                settings::Slot<&settings::BrowserEntry::captured>> {};

// [site, connections]
template <>
struct tov::json::Codec<tov::settings::ConnException>
    : settings::PositionalCodec<settings::ConnException, settings::Slot<&settings::ConnException::site>,
                                settings::Slot<&settings::ConnException::connections>> {};

// [site, user, stored form of the password]
template <>
struct tov::json::Codec<tov::settings::SiteLogin>
    : settings::PositionalCodec<settings::SiteLogin, settings::Slot<&settings::SiteLogin::site>,
                                settings::Slot<&settings::SiteLogin::user>,
                                settings::Slot<&settings::SiteLogin::password, settings::SecretCodec>> {};

// [on, path]; the path keeps bytes that are not UTF-8.
template <>
struct tov::json::Codec<tov::settings::SoundEntry>
    : settings::PositionalCodec<settings::SoundEntry, settings::Slot<&settings::SoundEntry::on>,
                                settings::Slot<&settings::SoundEntry::path, model::NameCodec>> {};

// Every key may be missing, in the object and in the array form.
template <> struct tov::json::Describe<tov::settings::DebridAccount> {
  static constexpr std::string_view name = "DebridAccount";
  static constexpr auto fields = std::tuple{
      json::field("id", &settings::DebridAccount::id).or_default(),
      json::field("service", &settings::DebridAccount::service)
          .default_to(settings::DebridService::real_debrid),
      json::field("enabled", &settings::DebridAccount::enabled).default_to(true),
      json::field("user", &settings::DebridAccount::user).or_default(),
      json::field("state", &settings::DebridAccount::state).or_default(),
      json::field("secret", &settings::DebridAccount::secret)
          .codec<settings::StoredSecretCodec>()
          .or_default(),
  };
};
