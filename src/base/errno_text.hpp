#pragma once

#include <string>
#include <system_error>

namespace tov {

// The system's sentence for an errno value ("No such file or directory").
inline std::string errno_text(int code) {
  return std::error_code(code, std::generic_category()).message();
}

} // namespace tov
