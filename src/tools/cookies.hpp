#pragma once
// The cookies of helper runs: the browser whose cookie store yt-dlp reads
// itself, and the cookie file written from the request that brought an
// address (Netscape format, in the private folder, 0600).
//
// Threads: any; the cookie source is a process-wide value behind a
// read-write lock, written by the logic step.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ipc/envelope.hpp"
#include "tools/proc.hpp"

namespace tov::tools {

// The cookie jar, referrer, user agent and cookie header of the request that
// brought an address; every part may be absent.
struct BrowserContext {
  std::optional<std::vector<ipc::BrowserCookie>> cookies;
  std::optional<std::string> referrer;
  std::optional<std::string> user_agent;
  std::optional<std::string> cookie_header;
};

struct CookieSource {
  std::string browser;
  std::optional<std::string> profile;
  friend bool operator==(const CookieSource&, const CookieSource&) = default;
};

// From the settings' video_cookies and video_cookies_profile: the browser
// trimmed and lower-cased, taken only when yt-dlp knows it.
void set_cookie_source(std::string_view browser, std::string_view profile);
std::optional<CookieSource> cookie_source();

// Where a browser shows that it is on this computer: its program on the
// PATH, or the profile folder yt-dlp reads its cookies from (the user's
// configuration folder, the home folder's own, a Snap's or a Flatpak's).
struct BrowserPlaces {
  std::filesystem::path home;
  std::filesystem::path config;                       // $XDG_CONFIG_HOME, else ~/.config
  std::vector<std::filesystem::path> program_folders; // $PATH
};
BrowserPlaces browser_places();

// The ids of the browsers yt-dlp reads cookies from that are on this
// computer, in the table's order (Safari never is).
std::vector<std::string> cookie_browsers_present(const BrowserPlaces& places = browser_places());

// Appends the caller's arguments and "--cookies-from-browser" when the cookie
// rules add it.
std::expected<void, proc::RunError> cookie_args(proc::Command& command,
                                                const std::vector<std::string>& extra);

bool is_cookie_error(std::string_view text);

// The process-wide counter in cookie file names.
std::uint64_t next_cookie_file_number();

// The text of the cookie file for `context` and the page address; none when
// the request carried no cookies.
std::optional<std::string> cookie_file_text(const BrowserContext& context, std::string_view address);

} // namespace tov::tools

namespace tov::tools::proc {

struct CookieSetup {
  std::vector<std::string> args; // "--referer", "--user-agent", "--cookies" with their values
  std::optional<TempFile> file;
};
std::expected<CookieSetup, RunError>
write_cookie_file(const BrowserContext& context, std::string_view address, std::string_view program_name);

} // namespace tov::tools::proc
