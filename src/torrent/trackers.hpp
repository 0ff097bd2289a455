#pragma once
// Trackers are addresses chosen by strangers: those that would make the
// program talk to the user's own machine or network are dropped before a
// torrent reaches the engine, and UDP trackers while a proxy carries the
// traffic (UDP cannot go through it).

#include <optional>
#include <string_view>

#include <boost/asio/ip/address.hpp>

namespace tov::torrent {

bool is_public_address(const boost::asio::ip::address& address);
bool is_usable_tracker(std::string_view address, bool proxy);
// Why a tracker is dropped, as one plain phrase; none when it is used.
std::optional<std::string_view> tracker_refusal(std::string_view address, bool proxy);

} // namespace tov::torrent
