#pragma once
// The crash reporter's search for an issue already filed, asked for while
// the user looks at a report (the symbols come through the download
// engine). One GET into memory, redirects to https only, bounded in time.
//
// Threads: the report job's; blocks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/version.hpp"

namespace tov::crash {

struct FetchRequest {
  std::string address;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string user_agent = std::string(version::k_user_agent);
  // Bytes so far and the total once the server told it.
  std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)> progress;
};

// The body of a success answer; an error status, a failed connection or the
// 120 s limit is an error naming the address.
Result<std::string> fetch_bytes(const FetchRequest& request);

} // namespace tov::crash
