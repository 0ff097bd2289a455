#pragma once
// The two Google Drive tests that the request and redirect rules consult,
// handed in by the caller (they belong to the Drive link module). Empty tests
// mean that no address is on a Drive host.

#include <functional>

#include "base/url.hpp"

namespace tov::download {

struct DriveRules {
  // The scheme is http or https and the host is one of the Drive hosts.
  std::function<bool(const url::Url&)> is_drive_host;
  // Both addresses are on Drive hosts with equal ports.
  std::function<bool(const url::Url&, const url::Url&)> same_drive_site;

  bool drive_host(const url::Url& address) const { return is_drive_host && is_drive_host(address); }
  bool same_site(const url::Url& a, const url::Url& b) const {
    return same_drive_site && same_drive_site(a, b);
  }
};

} // namespace tov::download
