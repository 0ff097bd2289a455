#pragma once
// Trackers and web seeds are addresses chosen by strangers: those that would
// make the program talk to the user's own machine or network are dropped
// before a torrent reaches the engine, and UDP trackers while a proxy carries
// the traffic (UDP cannot go through it).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace tov::torrent {

// Why a tracker is dropped.
enum class TrackerRefusal : std::uint8_t { not_an_address, udp_by_proxy, local };

// A tracker the torrent names that the session does not call, and why.
struct RefusedTracker {
  std::string address;
  TrackerRefusal why = TrackerRefusal::local;
  friend bool operator==(const RefusedTracker&, const RefusedTracker&) = default;
};

bool is_public_address(const boost::asio::ip::address& address);
bool is_usable_tracker(std::string_view address, bool proxy);
std::optional<TrackerRefusal> tracker_refusal_kind(std::string_view address, bool proxy);
// The refusal as one plain (English) phrase.
std::string_view refusal_text(TrackerRefusal refusal);
// Why a tracker is dropped, as one plain phrase; none when it is used.
std::optional<std::string_view> tracker_refusal(std::string_view address, bool proxy);

// A web seed (a server a torrent names for its files) is called only when it
// is an http or https address on the open internet, as a tracker is.
bool is_usable_web_seed(std::string_view address);

} // namespace tov::torrent
