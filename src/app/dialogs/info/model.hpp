#pragma once
// The rules of the information windows, without a window: the table of
// keyboard shortcuts, the flow of the About window's links, the message a
// user shares with a friend and its mail address, and what each row of the
// browser extension window offers.
//
// Threads: pure functions; any thread (message_to_share reads the catalog).

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tov::dialogs::info {

// The keyboard shortcuts window's rows: English keys and description.
struct Shortcut {
  std::string_view keys;
  std::string_view what;
};
std::span<const Shortcut> shortcuts();

// About: the links' places, from their widths, in a flow that starts at
// (80, top): 18 points between links, a link that starts right of 80 and
// would end after 404 begins a new line 16 points lower.
struct LinkPlace {
  float x = 0;
  float y = 0;
  friend bool operator==(const LinkPlace&, const LinkPlace&) = default;
};
std::vector<LinkPlace> flow_links(std::span<const float> widths, float top);
// The window's growth for a sponsor link at `sponsor_y`: what passes y 182,
// rounded up, never below 0.
float about_extra_height(float sponsor_y);

// The text a user sends to a friend: translated, with the web site's address.
std::string message_to_share();
// Form data as a mail address wants it: ASCII letters, digits and "*-._"
// kept, every other byte as %XX (upper case), a space as %20.
std::string form_encode(std::string_view text);
// "mailto:?subject=S&body=B", both encoded.
std::string mail_address(std::string_view subject, std::string_view body);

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
