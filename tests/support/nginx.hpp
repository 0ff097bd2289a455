#pragma once
// A private nginx for one test or benchmark: its own prefix folder, a free
// port on 127.0.0.1, run in the foreground as a child and stopped with the
// object.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/server_process.hpp"

namespace tov::test {

// A port on 127.0.0.1 that nobody listens on right now. It is drawn below
// the kernel's ephemeral range (32768 and up here), so that no outgoing
// connection of another test can take it between this check and the
// server's own bind; the draw is random so that tests running side by side
// rarely try the same one.
inline std::uint16_t free_port() {
  static std::mt19937 draw(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  static std::mutex guard;
  std::uniform_int_distribution<int> range(20000, 32000);
  for (int attempt = 0; attempt < 200; ++attempt) {
    std::uint16_t port = 0;
    {
      std::lock_guard lock(guard);
      port = static_cast<std::uint16_t>(range(draw));
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
      break;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
    ::close(fd);
    if (!taken)
      return port;
  }
  // Every draw taken: let the kernel choose, as a last resort.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline std::string nginx_binary() {
  for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"})
    if (std::filesystem::exists(path))
      return path;
  return {};
}

// Whether ::1 can be listened on: "localhost" may stand for it in a proxy's
// hosts file, so servers reached by that name listen there too when they can.
inline bool has_ipv6_loopback() {
  int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

class Nginx {
public:
  // `servers` is the text of the server blocks; "{port}" is replaced by the
  // listening port, "{root}" by the folder of files (www/ in the prefix),
  // "{listen6}" by a listen line for ::1 on that port when ::1 can be had.
  Nginx(std::filesystem::path prefix, const std::string& servers, int workers = 1)
      : prefix_(std::move(prefix)), port_(free_port()) {
    std::filesystem::create_directories(prefix_ / "logs");
    std::filesystem::create_directories(prefix_ / "tmp");
    std::filesystem::create_directories(root());
    std::string body = servers;
    replace_all(body, "{listen6}", has_ipv6_loopback() ? "listen [::1]:{port};" : "");
    replace_all(body, "{port}", std::to_string(port_));
    replace_all(body, "{root}", root().string());
    std::ofstream conf(prefix_ / "nginx.conf");
    // Workers would drop to "nobody", who cannot read a private test folder.
    if (::geteuid() == 0)
      conf << "user root;\n";
    conf << "daemon off;\n"
         << "worker_processes " << workers << ";\n"
         << "pid " << (prefix_ / "nginx.pid").string() << ";\n"
         << "error_log " << (prefix_ / "logs/error.log").string() << " warn;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  access_log off;\n"
         << "  default_type application/octet-stream;\n"
         << "  sendfile on;\n"
         << "  keepalive_requests 100000;\n"
         << "  client_body_temp_path " << (prefix_ / "tmp/body").string() << ";\n"
         << "  proxy_temp_path " << (prefix_ / "tmp/proxy").string() << ";\n"
         << "  fastcgi_temp_path " << (prefix_ / "tmp/fastcgi").string() << ";\n"
         << "  uwsgi_temp_path " << (prefix_ / "tmp/uwsgi").string() << ";\n"
         << "  scgi_temp_path " << (prefix_ / "tmp/scgi").string() << ";\n"
         << body << "\n}\n";
  }
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  // Starts nginx and waits until it accepts connections; false when it
  // does not (see error_log()).
  bool start() {
    std::string binary = nginx_binary();
    if (binary.empty())
      return false;
    return process_.start({binary, "-e", (prefix_ / "logs/error.log").string(), "-p", prefix_.string() + "/",
                           "-c", (prefix_ / "nginx.conf").string()},
                          port_);
  }

  void stop() { process_.stop(); }

  std::uint16_t port() const { return port_; }
  std::filesystem::path root() const { return prefix_ / "www"; }
  std::string error_log() const {
    std::ifstream in(prefix_ / "logs/error.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

private:
  static void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }

  std::filesystem::path prefix_;
  std::uint16_t port_;
  ServerProcess process_;
};

} // namespace tov::test
