#pragma once
// A private nginx for one test or benchmark: its own prefix folder, a free
// port on 127.0.0.1, run in the foreground as a child and stopped with the
// object.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tov::test {

// A port on 127.0.0.1 that nobody listens on right now.
inline std::uint16_t free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool accepts_connections(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

inline std::string nginx_binary() {
  for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx"})
    if (std::filesystem::exists(path))
      return path;
  return {};
}

class Nginx {
public:
  // `servers` is the text of the server blocks; "{port}" is replaced by the
  // listening port, "{root}" by the folder of files (www/ in the prefix).
  Nginx(std::filesystem::path prefix, const std::string& servers, int workers = 1)
      : prefix_(std::move(prefix)), port_(free_port()) {
    std::filesystem::create_directories(prefix_ / "logs");
    std::filesystem::create_directories(prefix_ / "tmp");
    std::filesystem::create_directories(root());
    std::string body = servers;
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
  ~Nginx() { stop(); }

  // Starts nginx and waits until it accepts connections; false when it does
  // not within five seconds (see error_log()).
  bool start() {
    std::string binary = nginx_binary();
    if (binary.empty())
      return false;
    std::string prefix_arg = prefix_.string() + "/";
    std::string conf = (prefix_ / "nginx.conf").string();
    std::vector<std::string> args{binary, "-e", (prefix_ / "logs/error.log").string(), "-p", prefix_arg,
                                  "-c",   conf};
    std::vector<char*> argv;
    for (auto& arg : args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, binary.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return false;
    }
    for (int i = 0; i < 500; ++i) {
      if (accepts_connections(port_))
        return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void stop() {
    if (pid_ <= 0)
      return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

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
  pid_t pid_ = -1;
};

} // namespace tov::test
