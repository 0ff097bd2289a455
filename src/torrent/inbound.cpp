#include "torrent/inbound.hpp"

#include <libtorrent/peer_connection_handle.hpp>

namespace tov::torrent {
namespace {

// Inbound peers are turned away at their first message when incoming
// connections are off: the listener itself stays, since DHT and uTP run over
// it. (The connection is not yet complete when the torrent first sees it, so
// it cannot be closed there.)
struct RefuseInboundPeer final : lt::peer_plugin {
  explicit RefuseInboundPeer(lt::peer_connection_handle peer) : peer_(std::move(peer)) {}
  bool refuse() {
    peer_.disconnect(lt::errors::make_error_code(lt::errors::no_incoming_regular),
                     lt::operation_t::bittorrent);
    return true;
  }
  bool on_bitfield(lt::bitfield const&) override { return refuse(); }
  bool on_have_all() override { return refuse(); }
  bool on_have_none() override { return refuse(); }
  bool on_interested() override { return refuse(); }
  bool on_request(lt::peer_request const&) override { return refuse(); }
  bool on_piece(lt::peer_request const&, lt::span<char const>) override { return refuse(); }
  void tick() override { refuse(); }
  lt::peer_connection_handle peer_;
};
struct RefuseInboundTorrent final : lt::torrent_plugin {
  std::shared_ptr<lt::peer_plugin> new_connection(lt::peer_connection_handle const& peer) override {
    if (peer.is_outgoing())
      return nullptr;
    return std::make_shared<RefuseInboundPeer>(peer);
  }
};
struct RefuseInbound final : lt::plugin {
  std::shared_ptr<lt::torrent_plugin> new_torrent(lt::torrent_handle const&, lt::client_data_t) override {
    return std::make_shared<RefuseInboundTorrent>();
  }
};

} // namespace

std::shared_ptr<lt::plugin> inbound_refusal() {
  return std::make_shared<RefuseInbound>();
}

} // namespace tov::torrent
