#pragma once
// Whether a loopback port is still held by the program an endpoint file
// names. A stale "ipc.json" can point at a port that another program (of any
// user) has taken since: a client must not send that program the token or a
// request with cookies and post bodies.
//
// Threads: reads /proc only; any thread.

#include <cstdint>

namespace tov::ipc {

// Who holds 127.0.0.1:`port` listening, as far as process `pid` goes:
// `this_user` when that process is this user's and has the socket (found
// through /proc/net/tcp's inode and /proc/PID/fd); `other_user` when the
// process belongs to another user who has a socket listening there (its
// descriptors cannot be read); else `none`.
enum class PortOwner { none, this_user, other_user };
PortOwner port_owner(std::uint16_t port, std::uint32_t pid);

// port_owner(port, pid) == this_user.
bool port_held_by(std::uint16_t port, std::uint32_t pid);

} // namespace tov::ipc
