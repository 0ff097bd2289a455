/*
 * Turns a request path into one of five files embedded in the program: a fixed table gives the
 * file's name and content type, and its bytes are then looked up by that name among page_files().
 */
#include "remote/page.hpp"

#include <array>
#include <utility>

#include "remote_page.hpp"

namespace tov::remote {
namespace {

struct Served {
  std::string_view path;
  std::string_view file;
  std::string_view content_type;
};

constexpr std::array<Served, 5> k_served{{
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/app.css", "app.css", "text/css; charset=utf-8"},
    {"/icon.png", "icon.png", "image/png"},
    {"/manifest.webmanifest", "manifest.webmanifest", "application/manifest+json"},
}};

} // namespace

std::optional<PageFile> page_file(std::string_view path) {
  for (const auto& served : k_served) {
    if (served.path != path)
      continue;
    for (const auto& file : page_files())
      if (file.path == served.file)
        return PageFile{
            served.content_type,
            std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size())};
  }
  // Also reached when a table entry's file is missing from page_files().
  return std::nullopt;
}

} // namespace tov::remote
