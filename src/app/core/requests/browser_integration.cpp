/*
 * Finds out whether browsers can start the host program and turns that, with the other integration
 * facts, into translated rows. The registration check reads the manifests in the browsers' folders
 * and tests the program each one names. One overload of the section gathers the facts from this
 * computer; the other builds the rows from the facts it is given, without looking anything up but
 * translations. `first_to_mend` then picks a row by its `ok` and `tag`.
 */
#include "app/core/requests/browser_integration.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"
#include "ipc/browsers.hpp"
#include "ipc/datadir.hpp"

namespace tov::extension {
namespace {

namespace fs = std::filesystem;

bool regular_file(const fs::path& path) {
  // The overload with an error code returns false for a path that cannot be examined, where the
  // other would throw.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// The host program a manifest names, when it can be read.
std::optional<fs::path> manifest_program(const fs::path& manifest) {
  if (!regular_file(manifest))
    return std::nullopt;
  std::ifstream in(manifest, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions off, broken JSON gives a discarded value, which is not an object, so it leaves
  // by the same test as JSON of the wrong shape.
  const nlohmann::json document = nlohmann::json::parse(text.str(), nullptr, false);
  if (!document.is_object())
    return std::nullopt;
  const auto path = document.find("path");
  if (path == document.end() || !path->is_string())
    return std::nullopt;
  fs::path program(std::string(text::trim(path->get<std::string>())));
  // A relative program is taken from the manifest's folder, not the working directory: `bin/host`
  // named in `/x/m.json` becomes `/x/bin/host`.
  if (program.is_relative() && manifest.has_parent_path())
    program = manifest.parent_path() / program;
  return program;
}

} // namespace

HostRegistration check_host_registration(const host_folders::HostRoots& roots) {
  // Only remembered, not returned at once, because a later folder may still name a program that
  // exists.
  std::optional<fs::path> missing;
  // Chromium's family first, then Firefox; within each, the user's folders
  // before those for all users: a missing program is named in that order.
  for (const host_folders::ManifestForm form :
       {host_folders::ManifestForm::chromium, host_folders::ManifestForm::firefox})
    for (const host_folders::Scope scope : {host_folders::Scope::user, host_folders::Scope::all_users})
      for (const host_folders::HostFolder& folder : host_folders::folders(scope, roots)) {
        // The folders are walked once for each form, and this skip is what puts the whole Chromium
        // family before Firefox.
        if (folder.form != form)
          continue;
        const std::optional<fs::path> program = manifest_program(host_folders::manifest_path(folder));
        // A manifest that is absent, unreadable or names no program is passed over and does not
        // count as missing.
        if (!program)
          continue;
        if (regular_file(*program))
          return Registered{};
        if (!missing)
          missing = *program;
      }
  if (missing)
    return Missing{*missing};
  return NotRegistered{};
}

HostRegistration check_host_registration() {
  return check_host_registration(host_folders::HostRoots::from_env());
}

bool host_registered() {
  return std::holds_alternative<Registered>(check_host_registration());
}

std::vector<std::string> connected_browsers(const std::optional<fs::path>& data_dir) {
  std::vector<std::string> names;
  for (auto& [browser, version] : browsers::read_extension_seen(data_dir))
    names.push_back(std::move(browser));
  return names;
}

std::vector<StatusRow> browser_integration_section(const IntegrationFacts& facts) {
  std::vector<StatusRow> rows;
  // `english` is the key for the translation, so `row` takes only untranslated text. The rows that
  // pass get no tag; a tag is for a failing row that a help page covers.
  const auto row = [&](std::string_view english, std::optional<std::string> tag, bool ok) {
    rows.push_back({std::string(i18n::tr(english)), std::move(tag), ok});
  };
  row("Advanced browser integration is on",
      facts.advanced_integration ? std::nullopt : std::optional<std::string>("options"),
      facts.advanced_integration);
  row("This is the installed copy, not a portable one",
      facts.portable ? std::optional<std::string>("not-installed") : std::nullopt, !facts.portable);
  // The three registration states share one place in the list. The path of a missing program goes
  // to the log, while the row speaks of it only in general.
  if (const auto* missing = std::get_if<Missing>(&facts.registration)) {
    log::logger("tolvane::app")->info("browser integration: {} is missing", missing->program.string());
    row("The helper program the browsers start is missing", "not-installed", false);
  } else {
    const bool registered = std::holds_alternative<Registered>(facts.registration);
    row("The browsers can find Kestrun Download Manager",
        registered ? std::nullopt : std::optional<std::string>("not-installed"), registered);
  }
  // Has no tag, so `first_to_mend` never picks this row although it fails.
  if (facts.seen.empty())
    row("No browser's extension has connected yet", std::nullopt, false);
  for (const auto& [browser, version] : facts.seen) {
    const std::string name = browser.empty() ? std::string(i18n::tr("Your browser")) : browser;
    // Example: ("Firefox", "1.2") gives "Firefox: the extension 1.2 connected" in English; an
    // empty version picks the sentence without one.
    const std::string text =
        version.empty()
            ? i18n::format_named(i18n::tr("{browser}: the extension connected"), {{"browser", name}})
            : i18n::format_named(i18n::tr("{browser}: the extension {version} connected"),
                                 {{"browser", name}, {"version", version}});
    // Pushed directly, since the text is already translated and `row` would look it up again.
    rows.push_back({text, std::nullopt, true});
  }
  return rows;
}

std::vector<StatusRow> browser_integration_section(bool advanced_integration,
                                                   const std::optional<fs::path>& data_dir) {
  return browser_integration_section({.advanced_integration = advanced_integration,
                                      .portable = ipc::portable_data_dir().has_value(),
                                      .registration = check_host_registration(),
                                      .seen = browsers::read_extension_seen(data_dir)});
}

// The pointer leads into `rows`, so it holds only while that vector lives unchanged; null means
// that no row qualifies.
const StatusRow* first_to_mend(const std::vector<StatusRow>& rows) {
  for (const StatusRow& row : rows)
    if (!row.ok && row.tag)
      return &row;
  return nullptr;
}

} // namespace tov::extension
