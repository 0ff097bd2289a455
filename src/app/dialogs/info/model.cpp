/*
 * Works out the texts, places and addresses the information windows show, from the arguments and
 * fixed tables, with no state kept between calls. For a browser's row, store_address tells whether
 * there is a store page, row_action turns such a yes or no into an action, and row_button_label
 * gives that action's button text. is_connected answers a separate question, whether the browser
 * is among the names already seen.
 */
#include "app/dialogs/info/model.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "app/core/help/help_pages.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::dialogs::info {
namespace {

// The count is part of the type: one entry more than 25 does not compile, one fewer leaves an
// empty row at the end, so change it together with the list.
constexpr std::array<Shortcut, 25> k_shortcuts{{
    {"Ctrl+N", "Add a download (Add URL)"},
    {"Ctrl+F", "Find a download"},
    {"F3", "Find the next match"},
    {"Enter", "Open the selected download"},
    {"Alt+Enter", "Properties of the selected download"},
    {"Ctrl+M / F2", "Move or rename the selected download"},
    {"Delete", "Delete the selected downloads (asks first)"},
    {"Shift+Delete", "Delete the selected downloads and their files (asks first)"},
    {"Ctrl+A", "Select all downloads"},
    {"Ctrl+click", "Select or unselect one more download"},
    {"Shift+click", "Select every download up to this one"},
    {"Drag on blank space", "Select the downloads in the box"},
    {"Up / Down", "Select the previous / next download"},
    {"Shift+Up / Shift+Down", "Make the selection longer or shorter"},
    {"Ctrl+Up / Ctrl+Down", "Move without changing the selection"},
    {"Ctrl+Space", "Select or unselect the download with the dotted outline"},
    {"Page Up / Page Down", "Move a page up / down"},
    {"Home / End", "Select the first / last download"},
    {"Type a name", "Jump to the download whose name starts with it"},
    {"Shift+F10", "Open the selected download's menu"},
    {"Tab", "Move between the categories and the download list"},
    {"Shift+F10 / Menu", "In the categories: the selected category's menu"},
    {"Esc", "Close a menu or dialog"},
    {"Ctrl++ / Ctrl+-", "Make everything larger / smaller (View \u2192 Interface size)"},
    {"Ctrl+0", "Everything at its normal size (100%)"},
}};

constexpr std::array<std::string_view, 5> k_firefox_family{"Mozilla Firefox", "Zen Browser", "LibreWolf",
                                                           "Floorp", "Waterfox"};

constexpr std::string_view k_chromium_extension_id = "kfmgdbgljhlbkicghhmgpdkajkeocgpa";

// The name a browser's extension reports itself under.
std::string_view connected_name(std::string_view browser) {
  static constexpr std::array<std::string_view, 5> k_chrome_like{"Chromium", "Vivaldi", "Helium", "Thorium",
                                                                 "Arc"};
  if (std::ranges::find(k_chrome_like, browser) != k_chrome_like.end())
    return "Google Chrome";
  if (browser == "Brave")
    return "Brave Browser";
  return browser;
}

} // namespace

std::span<const Shortcut> shortcuts() {
  return k_shortcuts;
}

std::vector<LinkPlace> flow_links(std::span<const float> widths, float top) {
  constexpr float k_left = 80, k_right = 404, k_gap = 18, k_line = 16;
  std::vector<LinkPlace> places;
  float x = k_left, y = top;
  for (float width : widths) {
    // A link wraps when it would pass 404, but never at the start of a line, so one wider than the
    // line still gets a place. Widths 100, 150 and 120 start at 80, 198 and, since 366 + 120 is
    // over 404, at 80 again, 16 points lower.
    if (x != k_left && x + width > k_right) {
      x = k_left;
      y += k_line;
    }
    places.push_back({x, y});
    x += width + k_gap;
  }
  return places;
}

float about_extra_height(float sponsor_y) {
  // A sponsor_y of 200 gives 200 + 12 - 194 = 18 points; up to 182 the result is 0, so it is never
  // negative.
  return std::max(0.0F, std::ceil(sponsor_y + 12 - 194));
}

std::string message_to_share() {
  return i18n::format_named(
      i18n::tr(
          "I download with Kestrun Download Manager: fast, free, and easy to find your way around. {link}"),
      {{"link", help::k_site_root}});
}

std::string form_encode(std::string_view text) {
  std::string out;
  // The bytes are taken as unsigned so that those above 127 give two hex digits, not a negative
  // number: "é" in UTF-8 becomes %C3%A9. A space becomes %20, not a plus sign, which a mail
  // program may show as it is.
  for (unsigned char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '*' || c == '-' || c == '.' || c == '_';
    if (kept)
      out += char(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string mail_address(std::string_view subject, std::string_view body) {
  // Both parts are encoded so that an "&" inside them, written as %26, cannot begin another field.
  return "mailto:?subject=" + form_encode(subject) + "&body=" + form_encode(body);
}

std::optional<std::string> chromium_store_address(std::string_view id) {
  // An id passes only with exactly 32 letters from a to p, so it can be joined to the address
  // without encoding; an empty one gives no address.
  const bool well_formed =
      id.size() == 32 && std::ranges::all_of(id, [](char c) { return c >= 'a' && c <= 'p'; });
  if (!well_formed)
    return std::nullopt;
  return std::string(k_chrome_store_detail) + std::string(id);
}

std::optional<std::string> store_address(std::string_view browser, std::string_view id) {
  // Tested before the id, so a browser of this family gets its store page even with an empty or
  // malformed id.
  if (std::ranges::find(k_firefox_family, browser) != k_firefox_family.end())
    return std::string(k_firefox_store);
  return chromium_store_address(id);
}

std::string_view extension_id() {
  return k_chromium_extension_id;
}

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

bool is_connected(std::string_view browser, std::span<const std::string> connected) {
  const std::string_view name = connected_name(browser);
  // Both sides go through connected_name, so one "Google Chrome" among the seen names marks
  // Chromium and Vivaldi as connected too, and "Brave" matches "Brave Browser". An empty list
  // gives false.
  return std::ranges::any_of(connected,
                             [&](const std::string& seen) { return connected_name(seen) == name; });
}

} // namespace tov::dialogs::info
