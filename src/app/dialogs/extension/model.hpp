#pragma once
// The browser extension window's rules, without a window: what each row
// offers (Safari's steps, the store page or the help page) and whether the
// browser's extension has reached the program.
//
// Threads: pure; any thread.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tov::dialogs::info {

// A web browser found on the computer.
struct BannerBrowser {
  std::string name; // may be empty
  std::optional<std::filesystem::path> program;
  friend bool operator==(const BannerBrowser&, const BannerBrowser&) = default;
};

// The extension's page on the Chrome Web Store; none when the identifier is
// not 32 letters "a" to "p".
std::optional<std::string> chromium_store_address(std::string_view extension_id);
// A Firefox-family browser's row goes to the Firefox add-ons page, any other
// to the Chrome Web Store page (none when that has none).
std::optional<std::string> store_address(std::string_view browser, std::string_view extension_id);
inline constexpr std::string_view k_firefox_store = "https://addons.mozilla.org/firefox/addon/tolvane/";
inline constexpr std::string_view k_chrome_store_detail = "https://chromewebstore.google.com/detail/";
// The built-in identifier of the Chromium extension.
std::string_view extension_id();

// The row's button: Safari's steps, the store page, or the help page.
enum class RowAction { safari_steps, store_page, help_page };
RowAction row_action(std::string_view browser, bool has_store_address);
std::string_view row_button_label(RowAction action);
// Whether the browser's extension has reached the program: its name is among
// `connected`, the Chromium relatives counting as "Google Chrome" and
// "Brave" as "Brave Browser".
bool is_connected(std::string_view browser, std::span<const std::string> connected);

} // namespace tov::dialogs::info
