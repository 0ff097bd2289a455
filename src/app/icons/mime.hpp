#pragma once
// The MIME type of a file name and the freedesktop icon names for it, from
// shared-mime-info's database through GIO.

#include <string>
#include <string_view>
#include <vector>

namespace tov::fileicons {

// "application/zip" for "a.zip"; "application/octet-stream" when nothing fits.
std::string mime_type_for_name(std::string_view file_name);

// What the desktop calls the type of a file of this name ("PDF document",
// from shared-mime-info's database), in the user's language; empty when the
// name tells no known type. The UI thread: what was read is kept for the run.
std::string type_description_for_name(std::string_view file_name);

// The icon names of a MIME type, most specific first, ending with its
// generic name ("application-zip", ..., "package-x-generic").
std::vector<std::string> mime_icon_names(std::string_view mime_type);

} // namespace tov::fileicons
