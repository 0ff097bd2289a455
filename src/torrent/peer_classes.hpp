#pragma once
// Which peers the session's speed limits hold.

#include <libtorrent/session.hpp>

namespace tov::torrent {

// Puts every address into the engine's global peer class, which carries the
// session-wide download and upload limits. The engine's own filter gives
// peers on local networks (127/8, 10/8, 172.16/12, 192.168/16, link-local)
// a class of their own that no limit holds, so a peer on the same network
// would take the whole line whatever the user set. Such peers keep that
// class as well (it lets them past the unchoke slots), and are held too.
void hold_every_peer_to_the_limits(lt::session& session);

} // namespace tov::torrent
