#pragma once
// Whether a loopback port is still held by the program an endpoint file
// names. A stale "ipc.json" can point at a port that another program (of any
// user) has taken since: a client must not send that program the token or a
// request with cookies and post bodies.
//
// Threads: reads /proc only; any thread.

#include <cstdint>

namespace tov::ipc {

// True when process `pid`, owned by this user, has a socket listening on
// 127.0.0.1:`port` (found through /proc/net/tcp's inode and /proc/PID/fd).
bool port_held_by(std::uint16_t port, std::uint32_t pid);

} // namespace tov::ipc
