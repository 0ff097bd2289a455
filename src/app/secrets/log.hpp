#pragma once
// The logger of the sign-in code. No line it writes carries a secret or a
// label; sign-ins are named by their name without namespace ("proxy").

#include <memory>

#include "base/log.hpp"

namespace tov::secrets {

inline std::shared_ptr<spdlog::logger> logger() {
  return log::logger("tolvane::secrets");
}

} // namespace tov::secrets
