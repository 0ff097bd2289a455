#pragma once
// The rules of the update window without a window: the release notes made
// readable, which release file this copy installs (or which package the
// system's package manager installs), and the buttons of each state.
//
// Threads: any; pure functions.

#include <optional>
#include <string>
#include <string_view>

#include "app/core/help/update_check.hpp"
#include "tools/install_kind.hpp"

namespace tov::help {

// Every Markdown link "[label](address)" replaced by its label.
std::string strip_links(std::string_view text);

// The notes as plain lines: headings and paragraphs joined per entry,
// bullets as "• ", links, "**" and backquotes removed.
std::string clean_notes(std::string_view notes);

// The release file this copy installs by itself: the unpacked folders'
// zip ("Tolvane-{version}-linux-portable.zip", "Tolvane-{version}-linux-x64.zip")
// or the AppImage ("Tolvane-{version}-x86_64.AppImage"), when the release
// has it and its signed checksum list; none after a failed install, and
// none for a package, an installer or a build from source.
std::optional<std::string> installable_asset(const UpdateInfo& info, tools::InstallKind kind,
                                             bool install_failed);

// The package of a system-package install ("tolvane_{version}_amd64.deb" on
// a system with dpkg, else "tolvane-{version}-1.x86_64.rpm") and its address,
// when the release has it.
std::optional<std::pair<std::string, std::string>> package_asset(const UpdateInfo& info,
                                                                 tools::InstallKind kind, bool dpkg);

// The two buttons of a state; an empty first label: none.
struct UpdateButtons {
  std::string_view first;
  std::string_view second;
};
enum class UpdateState : std::uint8_t { pending, latest, failed, installable, package, page };
UpdateButtons update_buttons(UpdateState state, bool downloading);

} // namespace tov::help
