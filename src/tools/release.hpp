#pragma once
// The files of a helper program's release, as its release feed lists them.

#include <iterator>
#include <string>
#include <string_view>

namespace tov::tools {

struct Asset {
  std::string name;
  std::string browser_download_url;
  friend bool operator==(const Asset&, const Asset&) = default;
};

// The name of a release's checksum list.
inline constexpr std::string_view k_checksums_asset = "checksums.sha256";

// Whether the asset is the release's checksum list: its name is exactly
// "checksums.sha256" (case counts; "CHECKSUMS.sha256" or
// "checksums.sha256.sig" are not).
bool is_checksums_asset(const Asset& asset);

// The first checksum list in [first, last), or last. Calling again from the
// element after a found one goes on where it stopped.
template <std::input_iterator It, std::sentinel_for<It> End> It find_checksums_asset(It first, End last) {
  for (; first != last; ++first)
    if (is_checksums_asset(*first))
      return first;
  return first;
}

} // namespace tov::tools
