#pragma once
// What the application asks of Google Drive addresses before it decides how
// a request is carried out: whether an address is a Drive folder (whose
// files download as addresses, never through the video window).
//
// Threads: pure; any thread.

#include "base/url.hpp"

namespace tov::download {

// A Drive folder address (the folder page, its embedded and old views).
bool is_drive_folder_link(const url::Url& address);

} // namespace tov::download
