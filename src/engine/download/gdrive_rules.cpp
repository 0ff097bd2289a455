/*
 * Wraps the two Drive host tests in stateless lambdas, so callers can take them as one DriveRules
 * value.
 */
#include "engine/download/gdrive_rules.hpp"

#include "engine/download/gdrive.hpp"

namespace tov::gdrive {

download::DriveRules drive_rules() {
  return {[](const url::Url& address) { return is_drive_host(address); },
          [](const url::Url& a, const url::Url& b) { return same_drive_site(a, b); }};
}

} // namespace tov::gdrive
