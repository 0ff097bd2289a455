#pragma once
// Real proxies for tests, each in the foreground as a child on a free port of
// 127.0.0.1 with its own folder, configuration, pid file and log, stopped
// with the object: tinyproxy (HTTP, with a Basic sign-in when given a login),
// microsocks (SOCKS5, with a user name and password when given a login),
// dante (SOCKS4 and SOCKS5 without a login, only to destinations on
// 127.0.0.0/8), a small SOCKS4a server of our own (no packaged server takes
// SOCKS4a) and stunnel (TLS in front of another proxy, which makes an HTTPS
// proxy of an HTTP one).
//
// Each keeps what it logs, so that a test can tell which proxy carried a
// request and what it was asked for (a name or an address).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/ftp_servers.hpp"
#include "support/nginx.hpp"
#include "support/server_process.hpp"

namespace tov::test {

struct ProxyLogin {
  std::string user;
  std::string password;
};

// tinyproxy reads its sign-in from a line of its configuration: the user name
// and the password are letters, digits, '-', '.' and '_'.
class Tinyproxy {
public:
  static constexpr const char* k_binary = "/usr/bin/tinyproxy";

  Tinyproxy(std::filesystem::path prefix, std::optional<ProxyLogin> login = std::nullopt)
      : prefix_(std::move(prefix)), port_(free_port()) {
    std::filesystem::create_directories(prefix_);
    std::ofstream conf(prefix_ / "tinyproxy.conf");
    conf << "Port " << port_ << "\nListen 127.0.0.1\nAllow 127.0.0.1\n"
         << "Timeout 60\nMaxClients 64\nDisableViaHeader Yes\n"
         << "PidFile \"" << (prefix_ / "tinyproxy.pid").string() << "\"\n"
         << "LogFile \"" << log_path().string() << "\"\nLogLevel Connect\n";
    if (login)
      conf << "BasicAuth " << login->user << " " << login->password << "\n";
  }

  bool start() {
    return process_.start({k_binary, "-d", "-c", (prefix_ / "tinyproxy.conf").string()}, port_,
                          prefix_ / "output.txt");
  }
  std::uint16_t port() const { return port_; }
  // "Request (file descriptor N): GET http://host:port/path HTTP/1.1" or
  // "... CONNECT host:port HTTP/1.1" for each request it took.
  std::string log() const { return read_text(log_path()); }
  std::string output() const { return read_text(prefix_ / "output.txt"); }

private:
  std::filesystem::path log_path() const { return prefix_ / "tinyproxy.log"; }

  std::filesystem::path prefix_;
  std::uint16_t port_;
  ServerProcess process_;
};

// microsocks writes "client[N] CLIENT: connected to HOST:PORT" for each
// connection it makes, with the client's address and HOST as the client
// sent it. It listens on 127.0.0.1, or on every address with `everywhere`
// (for a private network namespace).
class Microsocks {
public:
  static constexpr const char* k_binary = "/usr/bin/microsocks";

  Microsocks(std::filesystem::path prefix, std::optional<ProxyLogin> login = std::nullopt,
             bool everywhere = false)
      : prefix_(std::move(prefix)), port_(free_port()), login_(std::move(login)), everywhere_(everywhere) {
    std::filesystem::create_directories(prefix_);
  }

  bool start() {
    std::vector<std::string> args{k_binary, "-i", everywhere_ ? "0.0.0.0" : "127.0.0.1", "-p",
                                  std::to_string(port_)};
    if (login_)
      args.insert(args.end(), {"-u", login_->user, "-P", login_->password});
    return process_.start(std::move(args), port_, prefix_ / "output.txt");
  }
  std::uint16_t port() const { return port_; }
  std::string output() const { return read_text(prefix_ / "output.txt"); }

private:
  std::filesystem::path prefix_;
  std::uint16_t port_;
  std::optional<ProxyLogin> login_;
  bool everywhere_;
  ServerProcess process_;
};

// A SOCKS4 and SOCKS4a server in Python (none among the packages speaks
// SOCKS4a). It connects only to "localhost" and to 127.0.0.0/8, refusing
// every other destination, and logs "socks4a connect HOST:PORT" (or
// "socks4 ...") with HOST as the client sent it.
class Socks4a {
public:
  static constexpr const char* k_python = "/usr/bin/python3";

  explicit Socks4a(std::filesystem::path prefix) : prefix_(std::move(prefix)), port_(free_port()) {
    std::filesystem::create_directories(prefix_);
    std::ofstream(prefix_ / "socks4a.py") << k_script;
  }

  bool start() {
    return process_.start({k_python, "-u", (prefix_ / "socks4a.py").string(), std::to_string(port_),
                           log_path().string()},
                          port_, prefix_ / "output.txt");
  }
  std::uint16_t port() const { return port_; }
  std::string log() const { return read_text(log_path()); }

private:
  std::filesystem::path log_path() const { return prefix_ / "socks4a.log"; }

  static constexpr const char* k_script = R"PY(
import socket, sys, threading

port, log = int(sys.argv[1]), open(sys.argv[2], "a", buffering=1)
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", port))
server.listen(64)

def exactly(conn, n):
    data = b""
    while len(data) < n:
        more = conn.recv(n - len(data))
        if not more:
            raise OSError("closed early")
        data += more
    return data

def text(conn):
    data = b""
    while not data.endswith(b"\0"):
        data += exactly(conn, 1)
        if len(data) > 255:
            raise OSError("text too long")
    return data[:-1].decode()

def pipe(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    finally:
        try:
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass

def serve(conn):
    upstream = None
    try:
        head = exactly(conn, 8)
        text(conn)  # the user id
        to_port = int.from_bytes(head[2:4], "big")
        if head[4:7] == b"\0\0\0" and head[7] != 0:
            kind, host = "socks4a", text(conn)
        else:
            kind, host = "socks4", socket.inet_ntoa(head[4:8])
        address = "127.0.0.1" if host == "localhost" else host
        if head[0] != 4 or head[1] != 1 or not address.startswith("127."):
            log.write(f"{kind} refused {host}:{to_port}\n")
            conn.sendall(b"\0\x5b" + bytes(6))
            return
        upstream = socket.create_connection((address, to_port))
        conn.sendall(b"\0\x5a" + head[2:8])
        log.write(f"{kind} connect {host}:{to_port}\n")
        threading.Thread(target=pipe, args=(conn, upstream), daemon=True).start()
        pipe(upstream, conn)
    except OSError:
        pass
    finally:
        conn.close()
        if upstream:
            upstream.close()

while True:
    conn, _ = server.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
)PY";

  std::filesystem::path prefix_;
  std::uint16_t port_;
  ServerProcess process_;
};

// dante's server, without a login. It refuses every destination outside
// 127.0.0.0/8, so a test that goes wrong cannot send traffic anywhere else;
// each connection it passes is logged as "pass(1): tcp/connect ...".
class Dante {
public:
  static constexpr const char* k_binary = "/usr/sbin/danted";

  explicit Dante(std::filesystem::path prefix) : prefix_(std::move(prefix)), port_(free_port()) {
    std::filesystem::create_directories(prefix_);
    std::ofstream conf(prefix_ / "danted.conf");
    conf << "logoutput: " << log_path().string() << "\n"
         << "internal: 127.0.0.1 port = " << port_ << "\n"
         << "external: 127.0.0.1\n"
         << "clientmethod: none\nsocksmethod: none\n"
         << "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: error\n}\n"
         << "socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  command: connect\n  protocol: tcp\n"
         << "  log: connect error\n}\n"
         << "socks block {\n  from: 0.0.0.0/0 to: 0.0.0.0/0\n  log: connect error\n}\n";
  }

  bool start() {
    return process_.start({k_binary, "-f", (prefix_ / "danted.conf").string(), "-p",
                           (prefix_ / "danted.pid").string(), "-N", "1"},
                          port_, prefix_ / "output.txt");
  }
  std::uint16_t port() const { return port_; }
  std::string log() const { return read_text(log_path()); }

private:
  std::filesystem::path log_path() const { return prefix_ / "danted.log"; }

  std::filesystem::path prefix_;
  std::uint16_t port_;
  ServerProcess process_;
};

// stunnel taking TLS on its port (with `cert` and `key`, PEM) and handing the
// plain stream to `backend` on 127.0.0.1.
class TlsFront {
public:
  static constexpr const char* k_binary = "/usr/bin/stunnel4";

  TlsFront(std::filesystem::path prefix, std::uint16_t backend, const std::filesystem::path& cert,
           const std::filesystem::path& key)
      : prefix_(std::move(prefix)), port_(free_port()) {
    std::filesystem::create_directories(prefix_);
    std::ofstream conf(prefix_ / "stunnel.conf");
    conf << "foreground = yes\n"
         << "pid = " << (prefix_ / "stunnel.pid").string() << "\n"
         << "output = " << log_path().string() << "\n"
         << "debug = 5\n"
         << "[front]\n"
         << "accept = 127.0.0.1:" << port_ << "\n"
         << "connect = 127.0.0.1:" << backend << "\n"
         << "cert = " << cert.string() << "\nkey = " << key.string() << "\n";
  }

  bool start() {
    return process_.start({k_binary, (prefix_ / "stunnel.conf").string()}, port_, prefix_ / "output.txt");
  }
  std::uint16_t port() const { return port_; }
  std::string log() const { return read_text(log_path()); }

private:
  std::filesystem::path log_path() const { return prefix_ / "stunnel.log"; }

  std::filesystem::path prefix_;
  std::uint16_t port_;
  ServerProcess process_;
};

// The proxy programs that are not installed (scripts/setup installs them).
inline std::vector<std::string> missing_proxy_programs() {
  std::vector<std::string> missing;
  for (const char* binary : {Tinyproxy::k_binary, Microsocks::k_binary, Dante::k_binary, TlsFront::k_binary})
    if (!std::filesystem::exists(binary))
      missing.emplace_back(binary);
  return missing;
}

} // namespace tov::test
