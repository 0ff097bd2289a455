#pragma once
// The FTP record of one job or probe: the server, the sign-in, the path and
// the TLS mode fixed once from the address, the copies of the network
// settings every connection of the job needs, and the job's pool of idle
// logged-in sessions. Made by parse_ftp_url (ftp_url.hpp).
//
// Threads: shared by reference count between the job's workers and read-only
// after parsing, except the pool and the slot of the first transfer (each
// locks itself) and the `epsv` flag; `known_file` is set by the job's task
// before its workers start.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/clock.hpp"
#include "engine/dns/dns.hpp"
#include "engine/dns/dns_tls.hpp"
#include "engine/dns/resolver.hpp"
#include "engine/ftp/ftp_slots.hpp"
#include "engine/net/net.hpp"

namespace tov::ftp {

enum class FtpTls : std::uint8_t {
  Plain = 0,    // "ftp": no TLS
  Explicit = 1, // "ftpes": secured after connecting (AUTH TLS)
  Implicit = 2, // "ftps": TLS from the first byte
};

// The server's file as a download holds it: a session checks that the file
// is still this one before each transfer it starts. A side that is none is
// not compared.
struct KnownFile {
  std::uint64_t size = 0;
  std::optional<std::chrono::system_clock::time_point> modified;
};

struct FtpTarget {
  FtpTarget();
  ~FtpTarget(); // closes every idle session
  FtpTarget(const FtpTarget&) = delete;
  FtpTarget& operator=(const FtpTarget&) = delete;

  dns::DnsChoice dns;
  // A domain name, an IPv4 address in dotted form or an IPv6 address
  // without brackets.
  std::string host;
  // Relative to the login folder unless it starts with "/"; decoded.
  std::string path;
  std::string user;
  std::string password;
  std::vector<dns::HostOverride> hosts;
  std::vector<dns::Certificate> certificates;
  // What the name lookup reaches outside: the program's engine context's
  // (its DNS over HTTPS goes through the context's multi).
  dns::Services dns_services;
  net::AdapterBinding adapter;
  // Bounds the name lookup and each connection attempt with its login.
  std::chrono::nanoseconds connect_timeout{std::chrono::seconds(30)};
  // Bounds the feature query, the start of a transfer, the active-mode wait
  // and each read of a data connection.
  std::chrono::nanoseconds reply_timeout{std::chrono::seconds(30)};
  // Present for the TLS modes.
  std::shared_ptr<const dns::TlsConfig> tls_config;
  std::uint16_t port = 21;
  bool passive = true;
  FtpTls tls_mode = FtpTls::Plain;
  // Set once a server of this job listed EPSV while passive mode is on.
  std::atomic<bool> epsv{false};

  // Idle logged-in sessions of the job.
  SessionPool pool;
  // The pool's clock; tests hand in their own.
  const clock::Clock* clock = &clock::steady();

  FirstTransferSlot first_transfer;

  // None until the download knows the file; then a transfer on another
  // session or a later one first asks SIZE and MDTM again, and a file that
  // changed on the server ends it with FileChanged before any byte of it is
  // read.
  std::optional<KnownFile> known_file;
};

// The record as the engine's FTP source of a transfer holds it.
struct FtpParams final : FtpTarget {};

} // namespace tov::ftp
