#pragma once
// The host's answer to one message, written as compact JSON with every empty
// field left out ("ok" is always there).
//
// Threads: plain data and pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "base/version.hpp"

namespace tov::nmhost {

inline constexpr std::string_view k_host_version = version::k_number;

// Reply codes ("why").
namespace why {
inline constexpr std::string_view too_large = "too-large";
inline constexpr std::string_view refused = "refused";
inline constexpr std::string_view options = "options";
inline constexpr std::string_view not_running = "not-running";
} // namespace why

struct Reply {
  bool ok = false;
  std::optional<std::string> error;
  std::optional<std::string> why;
  std::optional<std::string> version;
  std::optional<std::string> types;
  std::optional<bool> capture;
  std::optional<std::string> excluded_sites;
  std::optional<std::vector<std::string>> excluded_addresses;
  std::optional<bool> opened;
  std::optional<std::uint64_t> min_kb;
  std::optional<std::string> capture_off;
  std::optional<std::string> declined;

  static Reply done(bool ok = true);
  // "ok" false with the text and, when given, the code.
  static Reply failed(std::optional<std::string_view> code, std::string text);
};

// The compact JSON text; fails only on text that is not UTF-8.
Result<std::string> write_reply(const Reply& reply);

} // namespace tov::nmhost

template <> struct tov::json::Describe<tov::nmhost::Reply> {
  using R = nmhost::Reply;
  static constexpr std::string_view name = "Reply";
  static constexpr auto fields = std::tuple{
      json::field("ok", &R::ok),
      json::field("error", &R::error).write_if_present(),
      json::field("why", &R::why).write_if_present(),
      json::field("version", &R::version).write_if_present(),
      json::field("types", &R::types).write_if_present(),
      json::field("capture", &R::capture).write_if_present(),
      json::field("excludedSites", &R::excluded_sites).write_if_present(),
      json::field("excludedAddresses", &R::excluded_addresses).write_if_present(),
      json::field("opened", &R::opened).write_if_present(),
      json::field("minKb", &R::min_kb).write_if_present(),
      json::field("captureOff", &R::capture_off).write_if_present(),
      json::field("declined", &R::declined).write_if_present(),
  };
};
