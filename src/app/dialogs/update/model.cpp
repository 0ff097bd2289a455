/*
 * Makes the decisions the update window draws: the text of the notes, the file or package to offer
 * and the button labels. clean_notes joins the lines of the notes into entries and passes their
 * text through clean, which drops the marks and uses strip_links for the links. The two asset
 * functions build the exact file name expected for a version and look it up in the release, so a
 * name that is not there gives nothing.
 */
#include "app/dialogs/update/model.hpp"

#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "app/core/help/update_download.hpp"
#include "base/white_space.hpp"

namespace tov::help {
namespace {

void remove_all_of(std::string& text, std::string_view piece) {
  // The search goes on from the place of the cut, so marks that follow each other all go: "****"
  // leaves nothing, "*****" leaves one "*".
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at))
    text.erase(at, piece.size());
}

std::string clean(std::string_view line) {
  // The heading marks go before the trimming, which then takes the space after them: "## New"
  // becomes "New".
  while (line.starts_with('#'))
    line.remove_prefix(1);
  line = text::trim_ascii(line);
  std::string out = strip_links(line);
  remove_all_of(out, "**");
  remove_all_of(out, "`");
  return out;
}

bool has_asset(const UpdateInfo& info, std::string_view name) {
  for (const auto& asset : info.assets)
    if (asset.first == name)
      return true;
  return false;
}

} // namespace

std::string strip_links(std::string_view text) {
  std::string out;
  for (;;) {
    const std::size_t open = text.find('[');
    // A missing part is passed on as npos through `middle` to `close`, so the single test below
    // covers all three. Text without a complete link is kept as it is.
    const std::size_t middle = open == std::string_view::npos ? open : text.find("](", open + 1);
    const std::size_t close = middle == std::string_view::npos ? middle : text.find(')', middle + 2);
    if (close == std::string_view::npos) {
      out += text;
      return out;
    }
    out += text.substr(0, open);
    out += text.substr(open + 1, middle - open - 1);
    text.remove_prefix(close + 1);
  }
}

std::string clean_notes(std::string_view notes) {
  std::vector<std::string> entries;
  bool fresh = true; // the next line starts an entry of its own
  // `<=` lets empty notes, and the empty rest after a final newline, through once as a blank line:
  // "a\n" stays "a\n".
  for (std::size_t start = 0; start <= notes.size();) {
    const std::size_t end = std::min(notes.find('\n', start), notes.size());
    std::string_view line = notes.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    line = text::trim_ascii(line);
    if (line.empty()) {
      entries.emplace_back();
      fresh = true;
      if (end == notes.size())
        break;
      continue;
    }
    const bool heading = line.front() == '#';
    const bool bullet = line.size() >= 2 && (line.starts_with("- ") || line.starts_with("* "));
    if (bullet) {
      entries.push_back(fmt::format("• {}", clean(line.substr(2))));
      // A plain line after a bullet is its continuation: "- one" followed by "two" becomes "• one
      // two".
      fresh = false;
    } else if (heading || fresh || entries.empty()) {
      entries.push_back(clean(line));
      // Text under a heading starts an entry of its own, while a line after paragraph text is
      // joined to it.
      fresh = heading;
    } else {
      entries.back() += ' ';
      entries.back() += clean(line);
    }
    if (end == notes.size())
      break;
  }
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i)
      out += '\n';
    out += entries[i];
  }
  return out;
}

std::optional<std::string> installable_asset(const UpdateInfo& info, tools::InstallKind kind,
                                             bool install_failed) {
  if (install_failed || !has_asset(info, update::k_sums_asset) ||
      !has_asset(info, update::k_sums_signature_asset))
    return std::nullopt;
  std::string name;
  switch (kind) {
  case tools::InstallKind::portable_zip:
    name = fmt::format("Tolvane-{}-linux-portable.zip", info.version);
    break;
  case tools::InstallKind::plain_zip:
    name = fmt::format("Tolvane-{}-linux-x64.zip", info.version);
    break;
  case tools::InstallKind::appimage:
    name = fmt::format("Tolvane-{}-x86_64.AppImage", info.version);
    break;
  case tools::InstallKind::installer:
  case tools::InstallKind::package:
  case tools::InstallKind::from_source:
    return std::nullopt;
  }
  // The comparison is exact, so the version must be spelled as in the file names: 2.1.0 finds only
  // "Tolvane-2.1.0-linux-x64.zip" for a plain zip.
  if (!has_asset(info, name))
    return std::nullopt;
  return name;
}

std::optional<std::pair<std::string, std::string>> package_asset(const UpdateInfo& info,
                                                                 tools::InstallKind kind, bool dpkg) {
  if (kind != tools::InstallKind::package)
    return std::nullopt;
  const std::string name = dpkg ? fmt::format("tolvane_{}_amd64.deb", info.version)
                                : fmt::format("tolvane-{}-1.x86_64.rpm", info.version);
  for (const auto& asset : info.assets)
    if (asset.first == name)
      return asset;
  return std::nullopt;
}

UpdateButtons update_buttons(UpdateState state, bool downloading) {
  // Only the installable and page states use this label; a package keeps "Later" even while
  // `downloading` is set.
  const std::string_view later = downloading ? "Cancel" : "Later";
  switch (state) {
  case UpdateState::pending:
  case UpdateState::latest:
    return {"", "OK"};
  case UpdateState::failed:
    return {"Retry", "OK"};
  case UpdateState::installable:
    return {"Update now", later};
  case UpdateState::package:
    return {"Get the package", "Later"};
  case UpdateState::page:
    break;
  }
  return {"Download", later};
}

} // namespace tov::help
