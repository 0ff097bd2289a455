#pragma once
// What a job learns about the server that delivers its file: the CDN or
// provider behind the answers, the server's IP address, whether a proxy is in
// between, and how long setting up a connection takes. The job's HTTP client
// and its download path write into one ServerCell; snapshots read a
// ServerReport copied from it.
//
// Any thread: every member of the cell is read and written under its mutex,
// held only for the copy or the update.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "base/url.hpp"
#include "engine/core/verify.hpp"
#include "engine/net/net.hpp"

namespace tov::server {

using HeaderPair = verify::HeaderPair;

struct Answer;

class ServerCell {
public:
  struct Fields {
    std::optional<std::string_view> provider; // one of the static names of identify_server
    bool proxied = false;
    std::optional<net::IpAddress> address;
    std::optional<std::chrono::nanoseconds> connect_time; // shortest set-up so far, lookups not counted
    bool secure = false;
    std::optional<std::chrono::nanoseconds> reserved; // kept for later use; nothing here touches it
  };

  Fields copy() const {
    std::lock_guard lock(mutex_);
    return fields_;
  }
  void set_proxied(bool proxied) {
    std::lock_guard lock(mutex_);
    fields_.proxied = proxied;
  }
  // Keeps the shortest connection set-up time measured.
  void note_connect_time(std::chrono::nanoseconds time) {
    std::lock_guard lock(mutex_);
    if (!fields_.connect_time || time < *fields_.connect_time)
      fields_.connect_time = time;
  }

private:
  friend void identify_server(ServerCell& cell, const Answer& answer);
  mutable std::mutex mutex_;
  Fields fields_;
};

// The facts of one HTTP answer that identification reads.
struct Answer {
  std::optional<net::IpAddress> remote;    // the peer of the connection that carried it, if the client knows
  const url::Url* final_address = nullptr; // after redirects
  std::span<const HeaderPair> headers;
};

// What snapshots show.
struct ServerReport {
  std::optional<std::chrono::nanoseconds> rtt; // connect time, halved over https
  std::optional<std::string_view> cdn;
  bool proxied = false;
  std::optional<net::IpAddress> ip;

  friend bool operator==(const ServerReport&, const ServerReport&) = default;
};

std::shared_ptr<ServerCell> new_server_cell();

// Records the answer's peer address, whether it came over https, and the
// provider its headers name (an answer naming none keeps the earlier one).
void identify_server(ServerCell& cell, const Answer& answer);

// None while the cell knows neither a connect time nor an address.
std::optional<ServerReport> server_info(const ServerCell& cell);

// The header's first value is visible ASCII (and tab) and, lower-cased,
// contains `needle`.
bool header_contains(std::span<const HeaderPair> headers, std::string_view name, std::string_view needle);

} // namespace tov::server
