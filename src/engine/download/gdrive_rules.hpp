#pragma once
// Private to engine/download: only its own files include this header.
// The Google Drive tests in the form the request, header-carrying and
// redirect rules take them (DriveRules), wired to the Drive link module.
// Job clients and site resolution hand these in so that Drive hosts get the
// desktop user agent, keep their sign-in across Drive hosts, and have their
// cross-host redirects handed back to site resolution.

#include "engine/core/drive_rules.hpp"

namespace tov::gdrive {

download::DriveRules drive_rules();

} // namespace tov::gdrive
