#pragma once
// Private to engine/pac: only its own files include this header.
// The JavaScript side of one evaluation: a Duktape heap whose allocations are
// counted against a limit, the host functions __tovResolve and __tovMyIp, the
// helper prelude, the script and the call of FindProxyForURL. It runs inside
// the runner process (pac_runner.hpp); its time is watched by the program.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/pac/pac.hpp"

namespace tov::pac {

struct Evaluation {
  std::string_view script;
  std::string_view url;
  std::string_view host;
  const Host* functions = nullptr;
  std::size_t heap_bytes = 0;
  // Milliseconds since the epoch that the date helpers take for now; none
  // for the system clock.
  std::optional<std::int64_t> now_ms;
};

// The answer as String() makes it of FindProxyForURL's result, or the
// engine's error text.
std::expected<std::string, std::string> evaluate(const Evaluation& evaluation);

} // namespace tov::pac
