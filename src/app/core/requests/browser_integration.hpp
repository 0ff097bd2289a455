#pragma once
// What the program can tell of its browser integration: whether the
// browsers find the browser host (a manifest in one of their
// native-messaging folders naming a host program that exists), which
// browsers' extensions have reached the program, and the lines of the
// integration check the options window shows.
//
// Threads: any; short file reads.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ipc/host_folders.hpp"

namespace tov::extension {

struct Registered {};
struct NotRegistered {};
// A readable manifest names a host program that is not there.
struct Missing {
  std::filesystem::path program;
};
using HostRegistration = std::variant<Registered, NotRegistered, Missing>;

// The folders of the user first, then those of all users; the first
// manifest whose host program exists answers Registered.
HostRegistration check_host_registration(const host_folders::HostRoots& roots);
HostRegistration check_host_registration();
bool host_registered();

// The browsers whose extension has connected, in the order they did;
// empty without a data folder or its record.
std::vector<std::string> connected_browsers(const std::optional<std::filesystem::path>& data_dir);

// One line of the integration check: its translated text, the anchor of
// the help page that tells how to mend it ("options", "not-installed"), and
// whether it passes.
struct StatusRow {
  std::string text;
  std::optional<std::string> tag;
  bool ok = false;
  friend bool operator==(const StatusRow&, const StatusRow&) = default;
};

struct IntegrationFacts {
  bool advanced_integration = false;
  bool portable = false;
  HostRegistration registration = NotRegistered{};
  // (browser, extension version) as the extension reported them.
  std::vector<std::pair<std::string, std::string>> seen;
};

// The check's lines for these facts, in order: advanced integration, the
// installed copy, the host's registration, then one line per extension.
std::vector<StatusRow> browser_integration_section(const IntegrationFacts& facts);
// The same for this computer and the program's data folder.
std::vector<StatusRow> browser_integration_section(bool advanced_integration,
                                                   const std::optional<std::filesystem::path>& data_dir);

// The first line that fails and names a help anchor.
const StatusRow* first_to_mend(const std::vector<StatusRow>& rows);

} // namespace tov::extension
