#pragma once
// Keeping the computer awake through logind: an inhibitor lock
// (org.freedesktop.login1.Manager.Inhibit, "sleep:idle", mode "block") taken
// over the system bus. The lock lasts as long as logind's file descriptor is
// open, so it is held while a reason is in force and closed when none is.
//
// Threads: the returned function keeps its lock behind its own mutex; it
// blocks on D-Bus (at most the call's time-out), so it belongs on the
// keep-awake thread.

#include <functional>
#include <optional>
#include <string>

namespace tov::platform {

// (reason) -> whether the request took effect: a reason takes (or keeps) the
// lock, none releases it. A missing bus or logind answers false and is
// logged once. `bus_address` picks another bus than the system one (tests).
using KeepAwakeRequestFn = std::function<bool(const std::optional<std::string>& reason)>;
KeepAwakeRequestFn logind_keep_awake(std::optional<std::string> bus_address = std::nullopt);

} // namespace tov::platform
