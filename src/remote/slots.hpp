#pragma once
// The connection slots of one listener, and who may take whose.
//
// Strangers (every connection until it carries a request with a paired
// device's token) share k_stranger_slots, at most k_connections_per_address
// from one address. When those are all taken, a new connection takes the
// slot of the oldest stranger that is waiting for its client (the TLS
// handshake, a request head or body), and that one is closed: a client that
// connects and sends nothing can hold a slot only until newer clients need
// it, however many addresses it connects from, while a stranger being
// answered keeps its slot. A connection that has carried a device's request
// moves to k_device_slots of its own, which strangers never take, so a
// paired phone keeps its connections through a flood of idle ones.
//
// Threads: any; one mutex held only for the table's bookkeeping. A permit's
// socket is set and closed on its connection's strand only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace tov::remote {

inline constexpr std::size_t k_stranger_slots = 64;
inline constexpr std::size_t k_connections_per_address = 8;
inline constexpr std::size_t k_device_slots = 16;

class Slots : public std::enable_shared_from_this<Slots> {
public:
  // A taken slot, given back when the permit goes, whatever the connection's
  // stage.
  class Permit {
  public:
    Permit(std::shared_ptr<Slots> slots, std::uint64_t serial, boost::asio::any_io_executor strand)
        : slots_(std::move(slots)), serial_(serial), strand_(std::move(strand)) {}
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit();

    // The socket the connection reads now; the strand's only.
    void bind(boost::asio::ip::tcp::socket* socket) { socket_ = socket; }
    // Whether the connection waits for bytes from its client (its slot may
    // then be taken by a newcomer).
    void waiting(bool now);
    // The connection has carried a paired device's request: it moves to the
    // devices' slots while one is free.
    void proven();
    // Whether its slot was taken by a newcomer (it is being closed).
    bool evicted() const;

  private:
    friend class Slots;
    void close_on_strand();

    std::shared_ptr<Slots> slots_;
    std::uint64_t serial_;
    boost::asio::any_io_executor strand_;
    boost::asio::ip::tcp::socket* socket_ = nullptr;
  };

  static std::shared_ptr<Slots> make() { return std::shared_ptr<Slots>(new Slots()); }

  // A slot for a new connection from `address` whose socket lives on
  // `strand`; none when its address holds its share already, or every
  // stranger slot is taken by a connection being answered.
  std::shared_ptr<Permit> take(const boost::asio::ip::address& address, boost::asio::any_io_executor strand);
  // Whether take could give a slot to some address now.
  bool room() const;

private:
  Slots() = default;
  enum class Kind : std::uint8_t { stranger, device };
  struct Entry {
    boost::asio::ip::address address;
    Kind kind = Kind::stranger;
    bool waiting = true;
    std::weak_ptr<Permit> permit;
  };
  // The oldest waiting stranger; end() when there is none. Under the mutex.
  std::map<std::uint64_t, Entry>::iterator oldest_waiting();
  std::size_t count(Kind kind) const;

  mutable std::mutex mutex_;
  std::map<std::uint64_t, Entry> entries_; // by serial: oldest first
  std::uint64_t next_serial_ = 0;
};

} // namespace tov::remote
