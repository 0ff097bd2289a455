#include "ipc/port_owner.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tov::ipc {
namespace {

constexpr std::string_view k_listen_state = "0A";

template <class N> std::optional<N> hex(std::string_view text) {
  N value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// The inodes of this user's sockets listening on 127.0.0.1:port.
std::vector<std::string> listening_inodes(std::uint16_t port) {
  std::vector<std::string> inodes;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line); // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
          inode))
      continue;
    auto colon = local.find(':');
    if (colon == std::string::npos || state != k_listen_state)
      continue;
    // The address is the raw network-order word printed as a host integer.
    auto address = hex<std::uint32_t>(std::string_view(local).substr(0, colon));
    auto local_port = hex<std::uint16_t>(std::string_view(local).substr(colon + 1));
    std::uint32_t owner_uid = 0;
    auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), owner_uid);
    if (!address || !local_port || ec != std::errc() || end != uid.data() + uid.size())
      continue;
    if (*address != htonl(INADDR_LOOPBACK) || *local_port != port || owner_uid != ::getuid())
      continue;
    inodes.push_back(inode);
  }
  return inodes;
}

} // namespace

bool port_held_by(std::uint16_t port, std::uint32_t pid) {
  if (pid == 0)
    return false;
  auto inodes = listening_inodes(port);
  if (inodes.empty())
    return false;
  std::filesystem::path process = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (::stat(process.c_str(), &st) != 0 || st.st_uid != ::getuid())
    return false;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(process / "fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    auto target = std::filesystem::read_symlink(it->path(), ec);
    if (ec) {
      ec.clear();
      continue;
    }
    for (const auto& inode : inodes)
      if (target.native() == "socket:[" + inode + "]")
        return true;
  }
  return false;
}

} // namespace tov::ipc
