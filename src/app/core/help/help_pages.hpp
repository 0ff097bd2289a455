#pragma once
// The help pages of the product's web site, one per topic with translated
// copies, and the other fixed pages the program links to. A page is named by
// its Markdown source ("options.md", "queues-and-scheduler.md#the-scheduler-window");
// the name and the interface language give the page's address.
//
// Threads: pure functions, any thread; `open_link` on the UI thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tov::app {
struct ActionHooks;
}

namespace tov::help {

inline constexpr std::string_view k_site_root = "https://tolvane.org";
inline constexpr std::string_view k_sponsor_page = "https://github.com/sponsors/tolvane";
inline constexpr std::string_view k_source_page = "https://github.com/tolvane/tolvane";
inline constexpr std::string_view k_credits_page = "https://github.com/tolvane/tolvane/blob/main/CREDITS.md";

// The language prefix of the translated pages ("/fr", "/pt-br"), empty for
// a language without its own pages (English included).
std::string language_prefix(std::string_view language);

// The page's address: the site root, the language prefix, "/" for the empty
// name, "/help/" for "README.md", else "/help/NAME.html" (a final ".md"
// dropped), then the "#" fragment as given.
std::string help_page_address(std::string_view page, std::string_view language);

// Hands the address to the program's opener (`hooks.open_path`); without
// one, the desktop's, except in off-screen runs, which open nothing.
void open_link(const app::ActionHooks& hooks, std::string address);
// The address in the given browser program (started with it as its only
// argument); the desktop's handler when there is no program.
void open_link_in(const app::ActionHooks& hooks, const std::optional<std::filesystem::path>& program,
                  std::string address);

} // namespace tov::help
