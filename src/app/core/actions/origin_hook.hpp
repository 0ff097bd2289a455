#pragma once
// The part-file hook of a download: as soon as the engine creates the part
// file of an http or https download, the file is marked with where it came
// from (and the page that referred to it, when known), so that the marker
// travels with the file once it is finished. Other schemes get no marker.
//
// Threads: made on the UI thread; the hook runs on the engine's workers and
// only reads what it captured.

#include <optional>
#include <string>

#include "base/url.hpp"
#include "engine/download/engine_settings.hpp"

namespace tov::app {

// None for an address whose scheme is neither http nor https.
download::PartFileHook origin_marker_hook(const url::Url& address, std::optional<std::string> referrer);

} // namespace tov::app
