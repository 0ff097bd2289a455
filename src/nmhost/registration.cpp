#include "nmhost/registration.hpp"

#include <algorithm>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "i18n/save.hpp"
#include "ipc/datadir.hpp"
#include "nmhost/caller.hpp"
#include "nmhost/made_folders.hpp"
#include "platform/spawn.hpp"

namespace tov::nmhost {
namespace {

namespace fs = std::filesystem;

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts)
    out += (out.empty() ? "" : ", ") + part;
  return out.empty() ? "none found" : out;
}

// The folders whose presence would have been enough.
std::string looked_in(Scope scope, const HostRoots& roots) {
  std::vector<std::string> markers;
  for (const auto& folder : folders(scope, roots))
    if (std::ranges::find(markers, folder.marker.string()) == markers.end())
      markers.push_back(folder.marker.string());
  return "looked for " + joined(markers);
}

} // namespace

std::string manifest_text(ManifestForm form, const fs::path& host_program, const ExtensionIds& extra) {
  // nlohmann's object keeps its keys sorted: byte order, as browsers expect
  // nothing else and people diff the files.
  nlohmann::json manifest = nlohmann::json::object();
  if (form == ManifestForm::firefox) {
    auto ids = nlohmann::json::array({std::string(k_firefox_extension_id)});
    for (const auto& id : extra.firefox)
      ids.push_back(id);
    manifest["allowed_extensions"] = std::move(ids);
  } else {
    auto origins = nlohmann::json::array();
    for (const auto& id : allowed_extension_ids())
      origins.push_back(allowed_origin(id));
    for (const auto& id : extra.chromium)
      origins.push_back(allowed_origin(id));
    manifest["allowed_origins"] = std::move(origins);
  }
  manifest["description"] = "Tolvane";
  manifest["name"] = std::string(k_host_name);
  manifest["path"] = host_program.string();
  manifest["type"] = "stdio";
  return manifest.dump(2);
}

std::expected<std::string, std::string> register_hosts(Scope scope, const HostRoots& roots,
                                                       const ExtensionIds& added) {
  if (ipc::portable_data_dir())
    return std::unexpected(std::string("portable mode: browser integration is not registered (nothing is "
                                       "written outside its folder); install Tolvane to use it"));
  auto program = platform::own_program_resolved();
  if (!program)
    return std::unexpected(program.error().message());
  if (!utf8::is_valid(program->native()))
    return std::unexpected(program->string() + ": the path is not UTF-8 text, which manifests cannot hold");
  const auto data = ipc::data_dir();
  ExtensionIds extra = read_extension_ids(data);
  for (const auto* list : {&added.chromium, &added.firefox})
    for (const auto& id : *list)
      (void)add_extension_id(extra, id);
  if (!data && (!added.chromium.empty() || !added.firefox.empty()))
    return std::unexpected(std::string("no data folder to keep the allowed extension ids in"));
  std::vector<std::string> chromium_paths;
  std::vector<std::string> firefox_paths;
  std::vector<fs::path> made = read_made_folders(data);
  const std::size_t made_before = made.size();
  for (const auto& folder : folders(scope, roots)) {
    std::error_code ec;
    if (!fs::is_directory(folder.marker, ec))
      continue;
    fs::path path = manifest_path(folder);
    const std::optional<fs::path> missing = first_missing(folder.marker, folder.hosts);
    fs::create_directories(folder.hosts, ec);
    if (ec)
      return std::unexpected(path.string() + ": " + ec.message());
    if (missing && std::ranges::find(made, *missing) == made.end())
      made.push_back(*missing);
    if (auto saved = i18n::save_atomic(path, manifest_text(folder.form, *program, extra)); !saved)
      return std::unexpected(saved.error().message());
    // Browsers read the manifest as whoever runs them.
    fs::permissions(
        path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
        ec);
    (folder.form == ManifestForm::firefox ? firefox_paths : chromium_paths).push_back(path.string());
  }
  if (chromium_paths.empty() && firefox_paths.empty())
    return std::unexpected("nothing registered: no browser's folder was found (" + looked_in(scope, roots) +
                           "); start the browser once, then register again");
  if (data && extra != read_extension_ids(data))
    if (auto kept = save_extension_ids(*data, extra); !kept)
      return std::unexpected(kept.error());
  // Without a data folder the folders made stay: nothing can tell them later.
  if (data && made.size() != made_before)
    if (auto kept = save_made_folders(*data, made); !kept)
      return std::unexpected(kept.error());
  std::vector<std::string> chromium_ids = allowed_extension_ids();
  chromium_ids.insert(chromium_ids.end(), extra.chromium.begin(), extra.chromium.end());
  std::vector<std::string> firefox_ids{std::string(k_firefox_extension_id)};
  firefox_ids.insert(firefox_ids.end(), extra.firefox.begin(), extra.firefox.end());
  return "registered " + std::string(k_host_name) +
         " for Chrome, Edge, Brave, Helium and the other Chromium browsers (" + joined(chromium_paths) +
         "), and for Firefox, Zen and its other forks (" + joined(firefox_paths) + ")\n" +
         "allowed extensions: " + joined(chromium_ids) + " (Chromium); " + joined(firefox_ids) + " (Firefox)";
}

std::string unregister_hosts(Scope scope, const HostRoots& roots) {
  const auto data = ipc::data_dir();
  std::vector<fs::path> made = read_made_folders(data);
  const std::size_t made_before = made.size();
  for (const auto& folder : folders(scope, roots)) {
    std::error_code ec;
    fs::remove(manifest_path(folder), ec);
    // A folder registering made goes once it holds nothing else.
    for (auto it = made.begin(); it != made.end(); ++it)
      if (folder.hosts == *it || std::ranges::mismatch(*it, folder.hosts).in1 == it->end()) {
        if (remove_made(*it, folder.hosts))
          made.erase(it);
        break;
      }
  }
  if (data && made.size() != made_before)
    (void)save_made_folders(*data, made);
  return "unregistered " + std::string(k_host_name);
}

} // namespace tov::nmhost
