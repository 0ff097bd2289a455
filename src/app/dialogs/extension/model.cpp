/*
 * Decides, from a browser's display name alone, which page and button its row gets and whether its
 * extension counts as connected. The names are compared exactly, case included, so they must be
 * spelled as the browser search produces them.
 */
#include "app/dialogs/extension/model.hpp"

#include <algorithm>
#include <array>

namespace tov::dialogs::info {
namespace {

constexpr std::array<std::string_view, 5> k_firefox_family{"Mozilla Firefox", "Zen Browser", "LibreWolf",
                                                           "Floorp", "Waterfox"};

constexpr std::string_view k_chromium_extension_id = "kfmgdbgljhlbkicghhmgpdkajkeocgpa";

// The name a browser's extension reports itself under.
std::string_view connected_name(std::string_view browser) {
  // Browsers listed here share one reported name, so a report from one marks all of them as
  // connected.
  static constexpr std::array<std::string_view, 5> k_chrome_like{"Chromium", "Vivaldi", "Helium", "Thorium",
                                                                 "Arc"};
  if (std::ranges::find(k_chrome_like, browser) != k_chrome_like.end())
    return "Google Chrome";
  if (browser == "Brave")
    return "Brave Browser";
  return browser;
}

} // namespace

std::optional<std::string> chromium_store_address(std::string_view id) {
  // The length and letter check also means the id can be appended to the address without escaping.
  const bool well_formed =
      id.size() == 32 && std::ranges::all_of(id, [](char c) { return c >= 'a' && c <= 'p'; });
  if (!well_formed)
    return std::nullopt;
  return std::string(k_chrome_store_detail) + std::string(id);
}

std::optional<std::string> store_address(std::string_view browser, std::string_view id) {
  if (std::ranges::find(k_firefox_family, browser) != k_firefox_family.end())
    return std::string(k_firefox_store);
  return chromium_store_address(id);
}

std::string_view extension_id() {
  return k_chromium_extension_id;
}

// Safari is tested first because store_address gives it a Chromium page as well.
RowAction row_action(std::string_view browser, bool has_store_address) {
  if (browser == "Apple Safari")
    return RowAction::safari_steps;
  return has_store_address ? RowAction::store_page : RowAction::help_page;
}

std::string_view row_button_label(RowAction action) {
  switch (action) {
  case RowAction::safari_steps:
    return "How to Add";
  case RowAction::store_page:
    return "Add the extension";
  case RowAction::help_page:
    break;
  }
  return "Show me how";
}

// Both sides go through connected_name: a "Vivaldi" row matches a reported "Chromium", as both
// become "Google Chrome". An empty name matches only an empty report.
bool is_connected(std::string_view browser, std::span<const std::string> connected) {
  const std::string_view name = connected_name(browser);
  return std::ranges::any_of(connected,
                             [&](const std::string& seen) { return connected_name(seen) == name; });
}

} // namespace tov::dialogs::info
