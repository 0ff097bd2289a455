#include "app/core/requests/request_check.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/url.hpp"
#include "base/white_space.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/job.hpp"
#include "engine/download/naming.hpp"
#include "ipc/add_rules.hpp"
#include "ipc/datadir.hpp"
#include "ipc/envelope.hpp"
#include "platform/folders.hpp"
#include "tools/release_sources.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

bool hidden_part(const fs::path& path) {
  for (const auto& part : path)
    if (auto text = part.string(); text.starts_with('.'))
      return true;
  return false;
}

bool inside(const fs::path& path, const fs::path& folder) {
  auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

// The folder with the links of the part that exists resolved: a link to a
// configuration folder must not pass for a plain one. A folder that cannot
// be looked at stays as written.
fs::path resolved(const fs::path& folder) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(folder, ec);
  return ec ? folder : real.lexically_normal();
}

// The name a download of the request's address takes when the request names
// none; none for a magnet link, a torrent or a text that is no address.
std::optional<std::string> address_name(const ipc::Envelope& request) {
  if (request.torrent_data || !request.url)
    return std::nullopt;
  auto address = url::Url::parse(text::trim(*request.url));
  if (!address || !download::scheme_supported(*address))
    return std::nullopt;
  return naming::content_disposition_name(std::nullopt, *address);
}

constexpr std::string_view k_program_folder_text =
    "downloads may not go into the program's data folder or its own folder";

// Whether `path` lies in one of `folders`, each as written or with its
// links resolved.
bool lies_in(const fs::path& lexical, const fs::path& real, const std::vector<fs::path>& folders) {
  for (const fs::path& dir : {lexical, real})
    for (const auto& folder : folders)
      if (inside(dir, folder) || inside(dir, resolved(folder)))
        return true;
  return false;
}

std::expected<void, std::string> check_folder(const fs::path& given, const std::vector<fs::path>& guarded) {
  const fs::path lexical = given.lexically_normal();
  const fs::path real = resolved(lexical);
  const auto hidden = std::unexpected("a folder may not begin with \".\"");
  if (hidden_part(lexical))
    return hidden;
  // A link is named by where it leads: a guarded folder says more than the
  // hidden part of its real path.
  if (lies_in(lexical, real, program_folders()))
    return std::unexpected(std::string(k_program_folder_text));
  if (lies_in(lexical, real, guarded))
    return std::unexpected("downloads may not go into the configuration folders");
  if (hidden_part(real))
    return hidden;
  return {};
}

} // namespace

std::vector<fs::path> program_folders() {
  std::vector<fs::path> folders;
  if (auto data = ipc::data_dir())
    folders.push_back(data->lexically_normal());
  if (auto program = tools::updated_program(); program && program->has_parent_path())
    folders.push_back(program->parent_path().lexically_normal());
  return folders;
}

std::optional<std::string> program_folder_refusal(const fs::path& target) {
  const fs::path lexical = target.lexically_normal();
  if (lies_in(lexical, resolved(lexical), program_folders()))
    return std::string(k_program_folder_text);
  return std::nullopt;
}

std::vector<fs::path> guarded_folders() {
  std::vector<fs::path> folders = program_folders();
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
  if (auto texts = ipc::check_add_texts(request); !texts)
    return std::unexpected(ipc::add_fault_text(texts.error()));
  if (request.name) {
    fs::path name(*request.name);
    // The name as the download takes it: " .bashrc" loses its space.
    if (request.name->starts_with('.') || naming::is_hidden_name(naming::safe_file_name(*request.name)) ||
        name.has_parent_path() || name.filename() != name)
      return std::unexpected("a file name may not begin with \".\" or name a folder");
  } else if (auto from_address = address_name(request);
             from_address && naming::is_hidden_name(*from_address)) {
    return std::unexpected("the address names a file that begins with \".\" (a hidden file)");
  }
  if (request.dir)
    if (auto checked = check_folder(*request.dir, guarded); !checked)
      return checked;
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
