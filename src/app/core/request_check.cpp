/*
 * Decides whether a request from another program may be carried out, and answers with the text of
 * the first rule it breaks. The file name and folder are checked first, then the right to choose a
 * proxy or send a form, which depends on the caller.
 */
#include "app/core/request_check.hpp"

#include <cstdlib>

#include "ipc/envelope.hpp"
#include "platform/folders.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

bool hidden_part(const fs::path& path) {
  // A `..` left at the front of a relative path begins with a dot as well, so it counts as hidden.
  for (const auto& part : path)
    if (auto text = part.string(); text.starts_with('.'))
      return true;
  return false;
}

bool inside(const fs::path& path, const fs::path& folder) {
  // Compares whole parts: `/a/b/c` is inside `/a/b` and `/a/b` is inside itself, but `/a/bc` is
  // not.
  auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

} // namespace

std::vector<fs::path> guarded_folders() {
  std::vector<fs::path> folders;
  // Only an absolute value counts; an unset, empty or relative one adds no folder.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    folders.emplace_back(fs::path(config).lexically_normal());
  if (auto home = platform::home_dir()) {
    folders.push_back((*home / ".config").lexically_normal());
    folders.push_back((*home / ".local").lexically_normal());
  }
  return folders;
}

std::expected<void, std::string> check_request(const ipc::Envelope& request,
                                               const settings::Settings& settings, Caller caller,
                                               const std::vector<fs::path>& guarded) {
  if (request.name) {
    fs::path name(*request.name);
    if (request.name->starts_with('.') || name.has_parent_path() || name.filename() != name)
      return std::unexpected("a file name may not begin with \".\" or name a folder");
  }
  if (request.dir) {
    // Normalized first, so `/a/./b` is not refused for its dot and `/a/x/../.b` is judged as
    // `/a/.b`.
    fs::path dir = fs::path(*request.dir).lexically_normal();
    if (hidden_part(dir))
      return std::unexpected("a folder may not begin with \".\"");
    for (const auto& folder : guarded)
      if (inside(dir, folder))
        return std::unexpected("downloads may not go into the configuration folders");
  }
  // The browser's proxy is used only when the user let the browser choose
  // it; a paired device never chooses one, nor posts a form.
  bool proxy_allowed = caller == Caller::channel && settings.proxy_from_browser;
  if ((request.proxy || request.proxy_pac || request.proxy_login) && !proxy_allowed)
    return std::unexpected("this request may not choose a proxy");
  if (request.post && caller == Caller::device)
    return std::unexpected("this request may not send a form");
  return {};
}

} // namespace tov::app
