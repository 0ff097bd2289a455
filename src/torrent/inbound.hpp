#pragma once
// The engine extension that turns inbound peers away when incoming
// connections are off.

#include <memory>

#include <libtorrent/extensions.hpp>

namespace tov::torrent {

std::shared_ptr<lt::plugin> inbound_refusal();

} // namespace tov::torrent
