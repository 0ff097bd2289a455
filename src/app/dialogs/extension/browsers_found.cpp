#include "app/dialogs/extension/browsers_found.hpp"

#include <array>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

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

} // namespace

std::vector<BannerBrowser> browsers_on_path(std::string_view path_list) {
  std::vector<BannerBrowser> found;
  for (const KnownBrowser& known : k_known) {
    bool listed = false;
    for (const BannerBrowser& browser : found)
      listed = listed || browser.name == known.name;
    if (listed)
      continue;
    if (auto program = find_program(path_list, known.program))
      found.push_back({std::string(known.name), std::move(program)});
  }
  if (found.empty())
    found.push_back({});
  return found;
}

std::vector<BannerBrowser> installed_browsers() {
  const char* path = std::getenv("PATH");
  return browsers_on_path(path ? path : "");
}

} // namespace tov::dialogs::info
