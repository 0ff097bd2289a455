#pragma once
// What the add-address window hands back on OK, and where an accepted
// address goes on when a window of its own takes it: a typed address on
// through the duplicate rule to the new-download window, a video or gallery
// page to its helper's window.
//
// Threads: any (plain data).

#include <optional>
#include <string>
#include <variant>

#include "app/core/app/engine_settings.hpp"
#include "base/url.hpp"

namespace tov::app {

struct AddAddressAnswer {
  url::Url address;
  std::optional<Login> login; // when "Use authorization" is on
};

struct TypedAddress {
  url::Url address;
  std::optional<Login> login;
};
struct VideoPage {
  std::string address;
};
struct GalleryPage {
  std::string address;
};
// None: the address needs no window (the torrent intake took it).
using AddressNext = std::variant<std::monostate, TypedAddress, VideoPage, GalleryPage>;

} // namespace tov::app
