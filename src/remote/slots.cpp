/*
 * Keeps the table of connections that hold a slot, keyed by a rising serial, so that the map's
 * order is the order of arrival. take adds an entry and the permit's methods find it again by its
 * serial. The entry goes with the permit, or earlier when a newcomer takes the slot, so those
 * methods must cope with an entry that is gone.
 */
#include "remote/slots.hpp"

#include <algorithm>

#include <boost/asio/post.hpp>

namespace tov::remote {

// After an eviction this erases nothing; serials are not reused, so it cannot hit a newer
// connection's entry.
Slots::Permit::~Permit() {
  std::lock_guard lock(slots_->mutex_);
  slots_->entries_.erase(serial_);
}

void Slots::Permit::waiting(bool now) {
  std::lock_guard lock(slots_->mutex_);
  if (auto it = slots_->entries_.find(serial_); it != slots_->entries_.end())
    it->second.waiting = now;
}

void Slots::Permit::proven() {
  std::lock_guard lock(slots_->mutex_);
  auto it = slots_->entries_.find(serial_);
  if (it == slots_->entries_.end() || it->second.kind == Kind::device)
    return;
  // With all 16 device slots taken the connection stays a stranger, and its next signed-in request
  // tries again.
  if (slots_->count(Kind::device) < k_device_slots)
    it->second.kind = Kind::device;
}

bool Slots::Permit::evicted() const {
  std::lock_guard lock(slots_->mutex_);
  return !slots_->entries_.contains(serial_);
}

void Slots::Permit::close_on_strand() {
  if (!socket_)
    return;
  boost::system::error_code ignored;
  socket_->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
  socket_->close(ignored);
}

// Called with mutex_ held.
std::size_t Slots::count(Kind kind) const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.second.kind == kind; }));
}

std::map<std::uint64_t, Slots::Entry>::iterator Slots::oldest_waiting() {
  return std::find_if(entries_.begin(), entries_.end(),
                      [](const auto& e) { return e.second.kind == Kind::stranger && e.second.waiting; });
}

bool Slots::room() const {
  std::lock_guard lock(mutex_);
  if (count(Kind::stranger) < k_stranger_slots)
    return true;
  return std::any_of(entries_.begin(), entries_.end(),
                     [](const auto& e) { return e.second.kind == Kind::stranger && e.second.waiting; });
}

std::shared_ptr<Slots::Permit> Slots::take(const boost::asio::ip::address& address,
                                           boost::asio::any_io_executor strand) {
  // Let go after the lock: the last hold on a permit takes the lock itself.
  std::shared_ptr<Permit> closed;
  std::lock_guard lock(mutex_);
  // Counts strangers only, and comes before any eviction: a ninth connection from one address is
  // refused without costing another its slot.
  auto from_address = std::count_if(entries_.begin(), entries_.end(), [&](const auto& e) {
    return e.second.kind == Kind::stranger && e.second.address == address;
  });
  if (static_cast<std::size_t>(from_address) >= k_connections_per_address)
    return nullptr;
  if (count(Kind::stranger) >= k_stranger_slots) {
    auto victim = oldest_waiting();
    if (victim == entries_.end())
      return nullptr;
    closed = victim->second.permit.lock();
    // The socket belongs to its own strand, so the close is posted there. The weak hold lets a
    // connection that ends first go normally.
    if (closed)
      boost::asio::post(closed->strand_, [held = std::weak_ptr<Permit>(closed)] {
        if (auto permit = held.lock())
          permit->close_on_strand();
      });
    // Frees the slot at once, 64 strangers becoming 63, though the socket closes a little later.
    entries_.erase(victim);
  }
  auto serial = next_serial_++;
  auto permit = std::make_shared<Permit>(shared_from_this(), serial, std::move(strand));
  entries_.emplace(serial, Entry{address, Kind::stranger, true, permit});
  return permit;
}

} // namespace tov::remote
