/*
 * Adds the global class's bit to every range of the session's peer class filter, leaving the bits
 * already there.
 */
#include "torrent/peer_classes.hpp"

#include <cstdint>

#include <libtorrent/ip_filter.hpp>

namespace tov::torrent {

void hold_every_peer_to_the_limits(lt::session& session) {
  const std::uint32_t global = std::uint32_t{1}
                               << static_cast<std::uint32_t>(lt::session::global_peer_class_id);
  lt::ip_filter classes = session.get_peer_class_filter();
  const auto [v4, v6] = classes.export_filter();
  // The ranges are an exported copy, so adding rules to `classes` doesn't disturb the loop.
  for (const auto& range : v4)
    classes.add_rule(lt::address(range.first), lt::address(range.last), range.flags | global);
  for (const auto& range : v6)
    classes.add_rule(lt::address(range.first), lt::address(range.last), range.flags | global);
  // `classes` is a copy too: nothing changes in the session until this call.
  session.set_peer_class_filter(classes);
}

} // namespace tov::torrent
