#pragma once
// The phone page's files, built into the program.

#include <optional>
#include <string_view>

namespace tov::remote {

struct PageFile {
  std::string_view content_type;
  std::string_view bytes;
};

// The file served at `path` ("/", "/app.js", ...), none for another path.
std::optional<PageFile> page_file(std::string_view path);

} // namespace tov::remote
