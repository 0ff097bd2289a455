#pragma once
// Permission checks mean nothing to root, which these tests may run as: such
// checks run in a child that has given up root for "nobody".

#include <functional>

#include <grp.h>
#include <unistd.h>

#include "support/child.hpp"

namespace tov::test {

inline constexpr int k_skipped = 77;

// Runs `body` in a child without root rights; its exit code, or k_skipped
// when the rights cannot be dropped. Folders the body needs must be open to
// other users.
inline int run_unprivileged(const std::function<int()>& body) {
  return run_in_child([&] {
    if (::geteuid() == 0) {
      gid_t nobody_group = 65534;
      if (::setgroups(1, &nobody_group) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        return k_skipped;
    }
    return body();
  });
}

} // namespace tov::test
