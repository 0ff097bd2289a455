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

struct Listener {
  std::string inode;
  std::uint32_t uid = 0;
};

// The sockets listening on 127.0.0.1:port, with their owners.
std::vector<Listener> listeners(std::uint16_t port) {
  std::vector<Listener> found;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line); // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
          inode))
      continue;
    // The kernel lists the listening sockets first: stopping at the first
    // other one spares it (and us) the walk over every connection, which
    // grows with each closed one still in TIME_WAIT.
    if (state != k_listen_state)
      break;
    auto colon = local.find(':');
    if (colon == std::string::npos)
      continue;
    // The address is the raw network-order word printed as a host integer.
    auto address = hex<std::uint32_t>(std::string_view(local).substr(0, colon));
    auto local_port = hex<std::uint16_t>(std::string_view(local).substr(colon + 1));
    std::uint32_t owner_uid = 0;
    auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), owner_uid);
    if (!address || !local_port || ec != std::errc() || end != uid.data() + uid.size())
      continue;
    if (*address != htonl(INADDR_LOOPBACK) || *local_port != port)
      continue;
    found.push_back({inode, owner_uid});
  }
  return found;
}

bool holds_inode(const std::filesystem::path& process, const std::string& inode) {
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(process / "fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    auto target = std::filesystem::read_symlink(it->path(), ec);
    if (ec) {
      ec.clear();
      continue;
    }
    if (target.native() == "socket:[" + inode + "]")
      return true;
  }
  return false;
}

} // namespace

PortOwner port_owner(std::uint16_t port, std::uint32_t pid) {
  if (pid == 0)
    return PortOwner::none;
  const std::vector<Listener> found = listeners(port);
  if (found.empty())
    return PortOwner::none;
  std::filesystem::path process = "/proc/" + std::to_string(pid);
  struct stat st {};
  if (::stat(process.c_str(), &st) != 0)
    return PortOwner::none;
  if (st.st_uid != ::getuid()) {
    // Another user's process may not be looked into: that it lives and owns
    // a socket listening there is all that can be known.
    for (const Listener& listener : found)
      if (listener.uid == st.st_uid)
        return PortOwner::other_user;
    return PortOwner::none;
  }
  for (const Listener& listener : found)
    if (listener.uid == st.st_uid && holds_inode(process, listener.inode))
      return PortOwner::this_user;
  return PortOwner::none;
}

bool port_held_by(std::uint16_t port, std::uint32_t pid) {
  return port_owner(port, pid) == PortOwner::this_user;
}

} // namespace tov::ipc
