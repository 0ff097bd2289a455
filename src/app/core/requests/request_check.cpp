#include "app/core/requests/request_check.hpp"

#include <algorithm>
#include <cstdlib>

#include "app/model/category_folder.hpp"
#include "app/model/category_lookup.hpp"
#include "app/model/profile_folder.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"
#include "engine/download/content_disposition.hpp"
#include "engine/download/job.hpp"
#include "engine/download/naming.hpp"
#include "ipc/add_rules.hpp"
#include "ipc/datadir.hpp"
#include "ipc/envelope.hpp"
#include "ipc/program_folders.hpp"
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

using ipc::lies_in;

// The folder lexically normal and without a separator at its end, so that
// "/d/" and "/d" are one folder.
fs::path normal_folder(const fs::path& folder) {
  fs::path normal = folder.lexically_normal();
  if (!normal.has_filename() && normal.has_relative_path())
    normal = normal.parent_path();
  return normal;
}

// Whether `folder` is one of `chosen`, as written or with links resolved.
bool one_of(const fs::path& folder, const std::vector<fs::path>& chosen) {
  const fs::path lexical = normal_folder(folder);
  const fs::path real = normal_folder(ipc::resolved_folder(lexical));
  for (const fs::path& allowed : chosen) {
    const fs::path normal = normal_folder(allowed);
    if (lexical == normal || real == normal || real == normal_folder(ipc::resolved_folder(normal)))
      return true;
  }
  return false;
}

std::string folder_list(const std::vector<fs::path>& folders) {
  std::string list;
  for (const fs::path& folder : folders) {
    if (!list.empty())
      list += ", ";
    list += folder.string();
  }
  return list;
}

std::expected<void, std::string> check_folder(const fs::path& given, const std::vector<fs::path>& guarded) {
  const fs::path lexical = given.lexically_normal();
  const fs::path real = ipc::resolved_folder(lexical);
  const auto hidden = std::unexpected("a folder may not begin with \".\"");
  if (hidden_part(lexical))
    return hidden;
  // A link is named by where it leads: a guarded folder says more than the
  // hidden part of its real path.
  if (lies_in(lexical, program_folders()))
    return std::unexpected(std::string(ipc::k_program_folder_text));
  if (lies_in(lexical, guarded))
    return std::unexpected("downloads may not go into the configuration folders");
  if (hidden_part(real))
    return hidden;
  return {};
}

} // namespace

std::vector<fs::path> program_folders() {
  return ipc::program_folders(tools::updated_program());
}

std::optional<std::string> program_folder_refusal(const fs::path& target) {
  return ipc::program_folder_refusal(target, program_folders());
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

std::vector<fs::path> assistant_folders(const settings::Settings& settings, const fs::path& downloads_dir) {
  std::vector<fs::path> folders;
  auto add = [&](const fs::path& folder) {
    const fs::path normal = normal_folder(folder);
    if (!normal.empty() && std::ranges::find(folders, normal) == folders.end())
      folders.push_back(normal);
  };
  add(downloads_dir);
  for (const model::Category& category : model::all_categories())
    add(model::category_folder(category, downloads_dir, settings.category_dirs));
  for (const std::string& chosen : settings.folder_history)
    add(model::resolve_against_profile(chosen));
  return folders;
}

std::expected<void, std::string> check_request(const ipc::Envelope& request,
                                               const settings::Settings& settings, Caller caller,
                                               const std::vector<fs::path>& guarded,
                                               const std::vector<fs::path>& assistant_folders) {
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
  if (request.dir) {
    if (auto checked = check_folder(*request.dir, guarded); !checked)
      return checked;
    if (caller == Caller::assistant && !one_of(*request.dir, assistant_folders))
      return std::unexpected(
          "an assistant's downloads go only into the download folder, a category's folder or a folder "
          "chosen before: " +
          folder_list(assistant_folders));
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
