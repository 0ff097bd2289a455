#pragma once
// Private FTP servers for tests, each in the foreground as a child on a free
// port of 127.0.0.1 with its own folder and configuration, stopped with the
// object: vsftpd (plain, explicit or implicit TLS, passive or active) and a
// pyftpdlib script whose answers tests choose (no REST, no SIZE, no MDTM, no
// EPSV, a PASV answer naming another address, a sign-in) and which records
// every command it receives.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/nginx.hpp"
#include "support/server_process.hpp"

namespace tov::test {

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class FtpTlsMode { none, explicit_tls, implicit_tls };

struct VsftpdOptions {
  FtpTlsMode tls = FtpTlsMode::none;
  std::filesystem::path cert; // PEM, for the TLS modes
  std::filesystem::path key;
};

// vsftpd serving `root()` to anonymous users. Runs as the user who starts
// it; as root it needs no other account.
class Vsftpd {
public:
  Vsftpd(std::filesystem::path prefix, VsftpdOptions options = {})
      : prefix_(std::move(prefix)), port_(free_port()) {
    std::filesystem::create_directories(root());
    std::filesystem::create_directories(prefix_ / "empty");
    std::ofstream conf(prefix_ / "vsftpd.conf");
    conf << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port_ << "\n"
         << "background=NO\nrun_as_launching_user=YES\n"
         << "anonymous_enable=YES\nno_anon_password=YES\nanon_root=" << root().string() << "\n"
         << "local_enable=NO\nwrite_enable=NO\n"
         << "secure_chroot_dir=" << (prefix_ / "empty").string() << "\n"
         << "connect_from_port_20=NO\nseccomp_sandbox=NO\n"
         << "xferlog_enable=NO\nsyslog_enable=NO\nvsftpd_log_file=" << (prefix_ / "vsftpd.log").string()
         << "\n"
         << "pasv_enable=YES\nport_enable=YES\n";
    if (options.tls != FtpTlsMode::none) {
      conf << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
           << "require_ssl_reuse=YES\nssl_ciphers=HIGH\n"
           << "rsa_cert_file=" << options.cert.string() << "\nrsa_private_key_file=" << options.key.string()
           << "\n";
      if (options.tls == FtpTlsMode::implicit_tls)
        conf << "implicit_ssl=YES\n";
    }
  }

  bool start() {
    return process_.start({"/usr/sbin/vsftpd", (prefix_ / "vsftpd.conf").string()}, port_,
                          prefix_ / "output.txt");
  }
  // Stops the server; `start` brings it back on the same port.
  void stop() { process_.stop(); }
  std::uint16_t port() const { return port_; }
  std::filesystem::path root() const { return prefix_ / "root"; }
  std::string output() const { return read_text(prefix_ / "output.txt"); }

private:
  std::filesystem::path prefix_;
  std::uint16_t port_;
  ServerProcess process_;
};

struct PyFtpdOptions {
  std::string user{}; // empty: anonymous only
  std::string password{};
  bool rest = true;
  bool size = true;
  bool mdtm = true;
  bool epsv = true;
  std::string pasv_address{}; // the address PASV answers name; empty: the real one
  // A file holding the bytes per second each data connection may send, read
  // as the connection opens (none or 0: as fast as it goes).
  std::filesystem::path rate_file{};
};

// pyftpdlib serving `root()`, recording each command line in commands().
class PyFtpd {
public:
  PyFtpd(std::filesystem::path prefix, PyFtpdOptions options = {})
      : prefix_(std::move(prefix)), port_(free_port()), options_(std::move(options)) {
    std::filesystem::create_directories(root());
    std::ofstream script(prefix_ / "server.py");
    script << R"(import os, signal, socket, struct, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
port, root, log, user, password, drop, masquerade, rate = sys.argv[1:9]
class Paced(ThrottledDTPHandler):
    def __init__(self, sock, cmd_channel):
        try:
            with open(rate) as f:
                self.write_limit = int(f.read().strip() or 0)
        except OSError:
            self.write_limit = 0
        super().__init__(sock, cmd_channel)
class Handler(FTPHandler):
    proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in drop.split(',')}
    def pre_process_command(self, line, cmd, arg):
        with open(log, 'a') as f:
            f.write(line + '\n')
        super().pre_process_command(line, cmd, arg)
a = DummyAuthorizer()
if user:
    a.add_user(user, password, root, perm='elr')
else:
    a.add_anonymous(root)
Handler.authorizer = a
if rate != '-':
    Handler.dtp_handler = Paced
Handler.permit_foreign_addresses = False
if masquerade:
    Handler.masquerade_address = masquerade
server = FTPServer(('127.0.0.1', int(port)), Handler)
def go_away(signum, frame):
    # Every socket of the process, also a data connection its pace has put
    # to sleep (out of the loop's map): each is reset, none ends gracefully
    # with the bytes still on their way.
    for name in os.listdir('/proc/self/fd'):
        try:
            s = socket.socket(fileno=int(name))
        except (OSError, ValueError):
            continue
        try:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        except OSError:
            pass
        s.detach()
    os._exit(0)
signal.signal(signal.SIGTERM, go_away)
server.serve_forever()
)";
  }

  bool start() {
    std::vector<std::string> dropped;
    if (!options_.rest)
      dropped.push_back("REST");
    if (!options_.size)
      dropped.push_back("SIZE");
    if (!options_.mdtm)
      dropped.push_back("MDTM");
    if (!options_.epsv)
      dropped.push_back("EPSV");
    std::string drop;
    for (const auto& name : dropped)
      drop += (drop.empty() ? "" : ",") + name;
    return process_.start({"/usr/bin/python3", (prefix_ / "server.py").string(), std::to_string(port_),
                           root().string(), commands_path().string(), options_.user, options_.password,
                           drop.empty() ? "-" : drop, options_.pasv_address,
                           options_.rate_file.empty() ? "-" : options_.rate_file.string()},
                          port_, prefix_ / "output.txt");
  }
  // Stops the server as a crash or a power cut would: every connection is
  // reset. `start` brings it back on the same port.
  void stop() { process_.stop(); }
  std::uint16_t port() const { return port_; }
  std::filesystem::path root() const { return prefix_ / "root"; }
  std::filesystem::path commands_path() const { return prefix_ / "commands.txt"; }
  std::string commands() const { return read_text(commands_path()); }
  std::string output() const { return read_text(prefix_ / "output.txt"); }

private:
  std::filesystem::path prefix_;
  std::uint16_t port_;
  PyFtpdOptions options_;
  ServerProcess process_;
};

} // namespace tov::test
