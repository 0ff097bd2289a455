#pragma once
// Real peers for the name-resolution tests, all on 127.0.0.1: a DNS server
// (unbound, serving local records over TCP, TLS and HTTPS with no upstream),
// a test certificate authority made here with OpenSSL, listeners that never
// answer, and stand-ins for the adapter binding and the system's resolver.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "engine/dns/dns_binding.hpp"
#include "engine/dns/dns_resolver.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace tov::test {

inline constexpr const char* k_unbound = "/usr/sbin/unbound";

// ---- sockets ----

// A TCP listener on 127.0.0.1 (or the given loopback address) that the test
// owns; closed with the object.
class Listener {
public:
  explicit Listener(const char* ip = "127.0.0.1", std::uint16_t port = 0, int backlog = 16) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &address.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, backlog) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() {
    for (int fd : held_)
      ::close(fd);
    if (fd_ >= 0)
      ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }

  // How many connections wait in the accept queue.
  int pending() const {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
      return -1;
    return static_cast<int>(info.tcpi_unacked); // a listener's queue length
  }

  // Waits until a client has connected and sent its first bytes (a query,
  // a TLS hello), which are left unread: the connection is taken from the
  // queue and held open, unanswered, until the listener goes.
  bool wait_for_first_bytes(std::chrono::milliseconds limit = k_stage_bound) {
    pollfd queued{fd_, POLLIN, 0};
    if (::poll(&queued, 1, static_cast<int>(limit.count())) != 1)
      return false;
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      return false;
    held_.push_back(client);
    pollfd sent{client, POLLIN, 0};
    return ::poll(&sent, 1, static_cast<int>(limit.count())) == 1;
  }

  // Connections waiting to be accepted are taken and counted; never blocks.
  int accept_waiting() {
    int count = 0;
    int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    for (;;) {
      int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        break;
      ::close(client);
      ++count;
    }
    ::fcntl(fd_, F_SETFL, flags);
    return count;
  }

private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> held_;
};

// free_port() comes from support/nginx.hpp, so that both helpers can share a test.

inline bool can_connect(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A listener whose accept queue is full: the system drops further SYNs, so a
// connect to it neither succeeds nor fails until it is given up.
class SilentListener {
public:
  explicit SilentListener(const char* ip, std::uint16_t port = 0) : listener_(ip, port, 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listener_.port());
    ::inet_pton(AF_INET, ip, &address.sin_addr);
    address_ = address;
    // Linux queues backlog + 1 connections; a few more make sure it is full.
    for (int i = 0; i < 3; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
      sockaddr_in own{};
      socklen_t size = sizeof own;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &size);
      filler_ports_.push_back(ntohs(own.sin_port));
    }
    wait_until([&] { return listener_.pending() >= 1; });
  }
  ~SilentListener() {
    for (int fd : fillers_)
      ::close(fd);
  }
  std::uint16_t port() const { return listener_.port(); }
  bool ok() const { return listener_.ok(); }

  // Waits until a connect other than its own fillers hangs on it (its SYN
  // sent and dropped), as the system's table of TCP sockets shows.
  bool wait_for_connect_attempt(std::chrono::milliseconds limit = k_stage_bound) const {
    const std::string remote =
        fmt::format("{:08X}:{:04X}", address_.sin_addr.s_addr, ntohs(address_.sin_port));
    return wait_until(
        [&] {
          std::ifstream table("/proc/net/tcp");
          std::string line;
          std::getline(table, line); // the column names
          while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, peer, state;
            fields >> slot >> local >> peer >> state;
            if (peer != remote || state != "02") // SYN_SENT
              continue;
            auto own = static_cast<std::uint16_t>(std::stoul(local.substr(local.find(':') + 1), nullptr, 16));
            if (std::ranges::find(filler_ports_, own) == filler_ports_.end())
              return true;
          }
          return false;
        },
        limit);
  }

private:
  Listener listener_;
  sockaddr_in address_{};
  std::vector<int> fillers_;
  std::vector<std::uint16_t> filler_ports_;
};

// A DNS server over TCP on 127.0.0.1 that answers every query with what
// `reply` makes of it: for misbehaviour unbound will not show.
class ScriptedDnsServer {
public:
  using Bytes = std::vector<std::uint8_t>;
  using Reply = std::function<Bytes(const Bytes& query)>;

  explicit ScriptedDnsServer(Reply reply) : reply_(std::move(reply)) {
    thread_ = std::thread([this] { run(); });
  }
  ScriptedDnsServer(const ScriptedDnsServer&) = delete;
  ScriptedDnsServer& operator=(const ScriptedDnsServer&) = delete;
  ~ScriptedDnsServer() {
    ::shutdown(listener_.fd(), SHUT_RDWR); // wakes the accept
    thread_.join();
  }
  std::uint16_t port() const { return listener_.port(); }

private:
  static bool read_all(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      ssize_t got = ::read(fd, data, size);
      if (got <= 0)
        return false;
      data += got;
      size -= static_cast<std::size_t>(got);
    }
    return true;
  }

  void run() {
    for (;;) {
      int client = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        return;
      timeval limit{2, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      for (;;) {
        std::uint8_t head[2];
        if (!read_all(client, head, 2))
          break;
        Bytes query((std::size_t{head[0]} << 8) | head[1]);
        if (!read_all(client, query.data(), query.size()))
          break;
        Bytes answer = reply_(query);
        Bytes framed{static_cast<std::uint8_t>(answer.size() >> 8), static_cast<std::uint8_t>(answer.size())};
        framed.insert(framed.end(), answer.begin(), answer.end());
        if (::write(client, framed.data(), framed.size()) != static_cast<ssize_t>(framed.size()))
          break;
      }
      ::close(client);
    }
  }

  Listener listener_;
  Reply reply_;
  std::thread thread_;
};

// ---- a test certificate authority ----

struct TestPki {
  dns::Certificate ca_der;          // the root to add
  std::filesystem::path server_key; // PEM, for the DNS server
  std::filesystem::path server_cert;
  std::filesystem::path other_ca_key; // unused by the server: a CA nobody trusts
  dns::Certificate other_ca_der;
};

namespace detail {

inline EVP_PKEY* new_key() {
  return EVP_EC_gen("P-256");
}

inline void add_certificate_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

inline X509* new_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                             long serial) {
  X509* certificate = X509_new();
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 2 * 24 * 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name),
                             -1, -1, 0);
  X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : certificate;
  if (issuer == nullptr) {
    add_certificate_extension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_certificate_extension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_certificate_extension(certificate, signer, NID_basic_constraints, "CA:FALSE");
    add_certificate_extension(certificate, signer, NID_subject_alt_name, "DNS:dns.test,IP:127.0.0.1");
    add_certificate_extension(certificate, signer, NID_ext_key_usage, "serverAuth");
  }
  X509_sign(certificate, issuer_key ? issuer_key : key, EVP_sha256());
  return certificate;
}

inline dns::Certificate der_of(X509* certificate) {
  unsigned char* bytes = nullptr;
  int size = i2d_X509(certificate, &bytes);
  dns::Certificate der(bytes, bytes + size);
  OPENSSL_free(bytes);
  return der;
}

} // namespace detail

// A CA, a server certificate for "dns.test" and 127.0.0.1 signed by it, and
// a second CA that signed nothing.
inline TestPki make_pki(const std::filesystem::path& dir) {
  TestPki pki;
  EVP_PKEY* ca_key = detail::new_key();
  X509* ca = detail::new_certificate(ca_key, "Tolvane Test CA", nullptr, nullptr, 1);
  EVP_PKEY* server_key = detail::new_key();
  X509* server = detail::new_certificate(server_key, "dns.test", ca, ca_key, 2);
  EVP_PKEY* other_key = detail::new_key();
  X509* other = detail::new_certificate(other_key, "Someone Else's CA", nullptr, nullptr, 3);

  pki.ca_der = detail::der_of(ca);
  pki.other_ca_der = detail::der_of(other);
  pki.server_key = dir / "server.key";
  pki.server_cert = dir / "server.pem";
  FILE* out = std::fopen(pki.server_key.c_str(), "w");
  PEM_write_PrivateKey(out, server_key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  out = std::fopen(pki.server_cert.c_str(), "w");
  PEM_write_X509(out, server);
  std::fclose(out);

  X509_free(ca);
  X509_free(server);
  X509_free(other);
  EVP_PKEY_free(ca_key);
  EVP_PKEY_free(server_key);
  EVP_PKEY_free(other_key);
  return pki;
}

// ---- the DNS server ----

// unbound answering from local records only ("." is a static zone: every
// other name is NXDOMAIN, nothing is ever asked upstream), as a child of the
// test, stopped with the object.
class DnsServer {
public:
  // The records every test may ask. Every address is a loopback one: the
  // engine resolver's race connects to what it is given.
  static std::vector<std::string> default_records() {
    return {
        "a.test. 300 IN A 127.0.0.5",
        "a.test. 300 IN AAAA ::1",
        "two.test. 300 IN A 127.0.0.6",
        "two.test. 300 IN A 127.0.0.7",
        "v6only.test. 300 IN AAAA ::1",
        "alias.test. 300 IN CNAME a.test.",
        "text.test. 300 IN TXT \"no addresses here\"",
        "Mixed.Case.test. 300 IN A 127.0.0.8",
        "dns.test. 300 IN A 127.0.0.1",
    };
  }

  static std::unique_ptr<DnsServer> start(const TempDir& dir, const TestPki& pki,
                                          std::vector<std::string> records = default_records()) {
    auto server = std::unique_ptr<DnsServer>(new DnsServer());
    server->tcp_port = free_port();
    server->tls_port = free_port();
    server->https_port = free_port();
    std::string config = fmt::format(R"(server:
  interface: 127.0.0.1@{0}
  interface: 127.0.0.1@{1}
  interface: 127.0.0.1@{2}
  tls-port: {1}
  https-port: {2}
  tls-service-key: "{3}"
  tls-service-pem: "{4}"
  do-udp: no
  do-tcp: yes
  do-ip6: no
  num-threads: 1
  username: ""
  chroot: ""
  directory: "{5}"
  do-daemonize: no
  pidfile: ""
  use-syslog: no
  logfile: ""
  verbosity: 0
  log-queries: yes
  access-control: 127.0.0.0/8 allow
  module-config: "iterator"
  outgoing-interface: 127.0.0.1
  local-zone: "." static
  rrset-roundrobin: no
)",
                                     server->tcp_port, server->tls_port, server->https_port,
                                     pki.server_key.string(), pki.server_cert.string(), dir.path().string());
    for (const auto& record : records)
      config += fmt::format("  local-data: '{}'\n", record);
    config += "remote-control:\n  control-enable: no\n";
    auto config_path = dir / "unbound.conf";
    write_file(config_path, config);

    std::string log_path = (dir / "unbound.log").string();
    server->log_path_ = log_path;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string config_arg = config_path.string();
    char* argv[] = {const_cast<char*>("unbound"), const_cast<char*>("-d"), const_cast<char*>("-c"),
                    config_arg.data(), nullptr};
    int status = posix_spawn(&server->pid_, k_unbound, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0)
      return nullptr;
    bool died = false;
    bool up = wait_until([&] {
      int child_status = 0;
      died = ::waitpid(server->pid_, &child_status, WNOHANG) == server->pid_;
      return died || (can_connect(server->tcp_port) && can_connect(server->tls_port) &&
                      can_connect(server->https_port));
    });
    if (died)
      server->pid_ = -1;
    if (died || !up)
      server->log = read_file(log_path);
    return server;
  }

  ~DnsServer() { stop(); }

  void stop() {
    if (pid_ <= 0)
      return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Two seconds of grace to end on its own before it is killed.
    if (wait_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(2))) {
      pid_ = -1;
      return;
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  bool running() const { return pid_ > 0; }

  // What the server logged so far: one line per query it was asked
  // ("... name. A IN"), so a test can tell whether a name reached it.
  std::string queries() const { return read_file(log_path_); }

  std::uint16_t tcp_port = 0;
  std::uint16_t tls_port = 0;
  std::uint16_t https_port = 0;
  std::string log; // what it said when it would not start

private:
  DnsServer() = default;
  pid_t pid_ = -1;
  std::string log_path_;
};

// ---- stand-ins ----

// An adapter binding as the adapter module words it: an adapter of one
// family (or a missing one); loopback destinations always leave unbound.
class FakeBinding final : public dns::Binding {
public:
  static dns::BindingRef connected(std::string name, bool ipv4) {
    return std::make_shared<FakeBinding>(State::connected, std::move(name), ipv4);
  }
  static dns::BindingRef missing(std::string name) {
    return std::make_shared<FakeBinding>(State::missing, std::move(name), true);
  }

  FakeBinding(State state, std::string name, bool ipv4)
      : state_(state), name_(std::move(name)), ipv4_(ipv4) {}

  State state() const override { return state_; }
  std::string name() const override { return name_; }
  std::expected<void, dns::AdapterFailure>
  bind_for(const boost::asio::ip::address& destination) const override {
    if (state_ == State::missing)
      return std::unexpected(dns::AdapterFailure{
          dns::AdapterFailure::Kind::down, fmt::format("the network adapter {} is not connected", name_)});
    if (destination.is_loopback() || destination.is_v4() == ipv4_)
      return {};
    return std::unexpected(dns::AdapterFailure{
        dns::AdapterFailure::Kind::family,
        fmt::format("{} can't be reached through {}: it has no address of that kind (IPv4 or IPv6)",
                    destination.to_string(), name_)});
  }
  Result<void> tie(int, const boost::asio::ip::address&) const override {
    ++ties;
    return {};
  }

  mutable std::atomic<int> ties{0};

private:
  State state_;
  std::string name_;
  bool ipv4_;
};

// The operating system's resolver as a table, counting what it is asked.
class FakeSystem {
public:
  void answer(const std::string& host, std::vector<dns::IpAddress> addresses) {
    std::lock_guard lock(mutex_);
    answers_[host] = std::move(addresses);
  }
  std::vector<std::string> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  dns::SystemResolverFn resolver() {
    return [this](const std::string& host,
                  std::uint16_t) -> std::expected<std::vector<dns::IpAddress>, std::string> {
      std::lock_guard lock(mutex_);
      asked_.push_back(host);
      auto it = answers_.find(host);
      if (it == answers_.end())
        return std::unexpected(
            std::string("failed to look up address information: Name or service not known"));
      return it->second;
    };
  }

private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<dns::IpAddress>> answers_;
  std::vector<std::string> asked_;
};

inline dns::IpAddress ip(const char* text) {
  return boost::asio::ip::make_address(text);
}

} // namespace tov::test
