#include "app/dialogs/extension/browsers_found.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

#include "app/core/desktop/desktop_entry.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "ipc/browsers.hpp"
#include "platform/folders.hpp"
#include "platform/small_file.hpp"

namespace tov::dialogs::info {
namespace {

struct KnownBrowser {
  std::string_view program;
  std::string_view name;
};
// One program per browser, the first found wins.
constexpr std::array<KnownBrowser, 12> k_known{{
    {"google-chrome", "Google Chrome"},
    {"google-chrome-stable", "Google Chrome"},
    {"chromium", "Chromium"},
    {"firefox", "Mozilla Firefox"},
    {"firefox-esr", "Mozilla Firefox"},
    {"microsoft-edge", "Microsoft Edge"},
    {"brave-browser", "Brave"},
    {"vivaldi", "Vivaldi"},
    {"opera", "Opera"},
    {"librewolf", "LibreWolf"},
    {"floorp", "Floorp"},
    {"waterfox", "Waterfox"},
}};

std::optional<std::filesystem::path> find_program(std::string_view path_list, std::string_view program) {
  std::size_t start = 0;
  while (start <= path_list.size()) {
    std::size_t end = path_list.find(':', start);
    if (end == std::string_view::npos)
      end = path_list.size();
    const std::string_view folder = path_list.substr(start, end - start);
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / program;
      if (::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// The table's display name of a browser program, by its file name; none for
// a program the table does not know.
std::optional<std::string> known_name(const std::filesystem::path& program) {
  const std::string file = program.filename().string();
  for (const KnownBrowser& known : k_known)
    if (file == known.program)
      return std::string(known.name);
  return browsers::browser_for_exe(program.string());
}

// Where a name stands in the table; past its end for a name it does not know.
std::size_t table_place(const std::string& name) {
  for (std::size_t i = 0; i < k_known.size(); ++i)
    if (k_known[i].name == name)
      return i;
  return k_known.size();
}

// An application entry is a few kilobytes; anything far larger is no entry.
constexpr std::uint64_t k_entry_most_bytes = 256 * 1024;

// A browser the desktop lists: an application entry of the WebBrowser
// category that is not marked deleted, its program the first word of its
// command (looked up on the path when it names no folder).
std::optional<BannerBrowser> listed_browser(const std::filesystem::path& entry, std::string_view path_list) {
  const auto text = platform::read_small_file(entry, k_entry_most_bytes);
  if (!text)
    return std::nullopt;
  const auto categories = app::desktop_entry::value_of(*text, "Categories");
  if (!categories || !app::desktop_entry::lists_word(*categories, "WebBrowser"))
    return std::nullopt;
  if (app::desktop_entry::value_of(*text, "Hidden") == "true")
    return std::nullopt;
  const auto exec = app::desktop_entry::value_of(*text, "Exec");
  const auto arguments = exec ? app::desktop_entry::exec_arguments(*exec) : std::nullopt;
  if (!arguments || arguments->empty() || arguments->front().empty())
    return std::nullopt;
  std::optional<std::filesystem::path> program = std::filesystem::path(arguments->front());
  if (!program->has_parent_path())
    program = find_program(path_list, arguments->front());
  if (!program)
    return std::nullopt;
  std::optional<std::string> name = known_name(*program);
  if (!name) {
    const auto shown = app::desktop_entry::value_of(*text, "Name");
    name = shown && !text::trim(*shown).empty() ? *shown : entry.stem().string();
  }
  return BannerBrowser{std::move(*name), std::move(program)};
}

// Each program once and each name once; only programs that are there.
void add_browser(std::vector<BannerBrowser>& found, BannerBrowser browser) {
  std::error_code ec;
  if (!browser.program || !std::filesystem::is_regular_file(*browser.program, ec))
    return;
  for (const BannerBrowser& listed : found)
    if (listed.name == browser.name ||
        (listed.program && text::ascii_iequals(listed.program->string(), browser.program->string())))
      return;
  found.push_back(std::move(browser));
}

} // namespace

std::vector<std::filesystem::path> application_folders() {
  std::vector<std::filesystem::path> folders;
  if (auto home = platform::user_data_home())
    folders.push_back(*home / "applications");
  // Only absolute folders: a relative one would read entries from wherever
  // the program was started.
  for (const std::filesystem::path& shared : platform::data_dirs())
    if (shared.is_absolute())
      folders.push_back(shared / "applications");
  return folders;
}

std::vector<BannerBrowser> browsers_found(const std::vector<std::filesystem::path>& folders,
                                          std::string_view path_list) {
  std::vector<BannerBrowser> found;
  for (const std::filesystem::path& folder : folders) {
    // In name order, so that the same computer always lists the same way.
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
      if (it->path().extension() == ".desktop")
        entries.push_back(it->path());
    std::ranges::sort(entries);
    for (const std::filesystem::path& entry : entries)
      if (auto browser = listed_browser(entry, path_list))
        add_browser(found, std::move(*browser));
  }
  for (const KnownBrowser& known : k_known)
    if (auto program = find_program(path_list, known.program))
      add_browser(found, {std::string(known.name), std::move(program)});
  std::ranges::stable_sort(found, {}, [](const BannerBrowser& browser) { return table_place(browser.name); });
  if (found.empty())
    found.push_back({});
  return found;
}

std::vector<BannerBrowser> browsers_on_path(std::string_view path_list) {
  return browsers_found({}, path_list);
}

std::vector<BannerBrowser> installed_browsers() {
  const char* path = std::getenv("PATH");
  return browsers_found(application_folders(), path ? path : "");
}

} // namespace tov::dialogs::info
