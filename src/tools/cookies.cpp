#include "tools/cookies.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <shared_mutex>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "base/url.hpp"
#include "base/white_space.hpp"

namespace tov::tools {
namespace {

constexpr std::array<std::string_view, 9> k_browsers{"firefox", "chrome",   "edge",  "brave", "opera",
                                                     "vivaldi", "chromium", "whale", "safari"};

std::shared_mutex source_mutex;
std::optional<CookieSource> source;
std::atomic<std::uint64_t> file_counter{0};

bool has_control(std::string_view text) {
  return text.find_first_of(std::string_view("\t\r\n\0", 4)) != std::string_view::npos;
}

std::string expiry_text(const std::optional<double>& expires) {
  if (!expires || !std::isfinite(*expires) || *expires < 1)
    return "0";
  double whole = std::floor(*expires);
  if (whole >= 18446744073709551615.0)
    return std::to_string(std::numeric_limits<std::uint64_t>::max());
  return std::to_string(static_cast<std::uint64_t>(whole));
}

} // namespace

void set_cookie_source(std::string_view browser, std::string_view profile) {
  std::optional<CookieSource> next;
  std::string name = text::ascii_lower(text::trim(browser));
  for (std::string_view known : k_browsers)
    if (name == known) {
      std::string_view p = text::trim(profile);
      next = CookieSource{name, p.empty() ? std::nullopt : std::optional<std::string>(std::string(p))};
    }
  {
    std::shared_lock lock(source_mutex);
    if (source == next)
      return;
  }
  std::unique_lock lock(source_mutex);
  source = std::move(next);
}

std::optional<CookieSource> cookie_source() {
  std::shared_lock lock(source_mutex);
  return source;
}

namespace {

// Each browser of the table, its programs and its profile folders (from the
// configuration folder, or from the home folder when the path starts with
// "~/").
struct BrowserSigns {
  std::string_view id;
  std::array<std::string_view, 2> programs;
  std::array<std::string_view, 3> folders;
};

constexpr std::array<BrowserSigns, 9> k_signs{{
    {"firefox",
     {"firefox", "firefox-esr"},
     {"~/.mozilla/firefox", "~/snap/firefox/common/.mozilla/firefox",
      "~/.var/app/org.mozilla.firefox/.mozilla/firefox"}},
    {"chrome",
     {"google-chrome", "google-chrome-stable"},
     {"google-chrome", "~/.var/app/com.google.Chrome/config/google-chrome", ""}},
    {"edge",
     {"microsoft-edge", "microsoft-edge-stable"},
     {"microsoft-edge", "~/.var/app/com.microsoft.Edge/config/microsoft-edge", ""}},
    {"brave",
     {"brave-browser", "brave"},
     {"BraveSoftware/Brave-Browser", "~/.var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser", ""}},
    {"opera", {"opera", ""}, {"opera", "~/.var/app/com.opera.Opera/config/opera", ""}},
    {"vivaldi",
     {"vivaldi", "vivaldi-stable"},
     {"vivaldi", "~/.var/app/com.vivaldi.Vivaldi/config/vivaldi", ""}},
    {"chromium",
     {"chromium", "chromium-browser"},
     {"chromium", "~/snap/chromium/common/chromium", "~/.var/app/org.chromium.Chromium/config/chromium"}},
    {"whale", {"naver-whale", "whale"}, {"naver-whale", "", ""}},
    // Apple's only: never on this system.
    {"safari", {"", ""}, {"", "", ""}},
}};

bool is_program(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
}

bool is_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  return std::filesystem::is_directory(folder, ec);
}

bool present(const BrowserSigns& signs, const BrowserPlaces& places) {
  for (std::string_view program : signs.programs)
    if (!program.empty())
      for (const std::filesystem::path& folder : places.program_folders)
        if (!folder.empty() && is_program(folder / program))
          return true;
  for (std::string_view folder : signs.folders) {
    if (folder.empty())
      continue;
    const bool in_home = folder.starts_with("~/");
    const std::filesystem::path& base = in_home ? places.home : places.config;
    if (!base.empty() && is_folder(base / folder.substr(in_home ? 2 : 0)))
      return true;
  }
  return false;
}

std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0')
    return std::nullopt;
  return std::string(value);
}

} // namespace

BrowserPlaces browser_places() {
  BrowserPlaces places;
  if (auto home = env_text("HOME"))
    places.home = *home;
  if (auto config = env_text("XDG_CONFIG_HOME"); config && std::filesystem::path(*config).is_absolute())
    places.config = *config;
  else if (!places.home.empty())
    places.config = places.home / ".config";
  if (auto path = env_text("PATH")) {
    std::string_view rest = *path;
    while (true) {
      std::size_t colon = rest.find(':');
      if (std::string_view folder = rest.substr(0, colon); !folder.empty())
        places.program_folders.emplace_back(folder);
      if (colon == std::string_view::npos)
        break;
      rest.remove_prefix(colon + 1);
    }
  }
  return places;
}

std::vector<std::string> cookie_browsers_present(const BrowserPlaces& places) {
  std::vector<std::string> out;
  for (const BrowserSigns& signs : k_signs)
    if (present(signs, places))
      out.emplace_back(signs.id);
  return out;
}

std::expected<void, proc::RunError> cookie_args(proc::Command& command,
                                                const std::vector<std::string>& extra) {
  auto chosen = cookie_source();
  bool own = false;
  for (const std::string& arg : extra)
    if (arg == "--cookies" || arg == "--cookies-from-browser" || arg == "--no-cookies-from-browser")
      own = true;
  bool add = chosen && !own;
  for (const std::string& arg : extra) {
    if (add && arg == "--no-warnings")
      continue;
    auto checked = proc::check_argument(arg);
    if (!checked)
      return std::unexpected(checked.error());
    command.args.push_back(std::move(*checked));
  }
  if (add) {
    std::string value =
        chosen->profile ? fmt::format("{}:{}", chosen->browser, *chosen->profile) : chosen->browser;
    auto checked = proc::check_argument(value);
    if (!checked)
      return std::unexpected(checked.error());
    command.args.emplace_back("--cookies-from-browser");
    command.args.push_back(std::move(*checked));
  }
  return {};
}

bool is_cookie_error(std::string_view text) {
  static constexpr std::array<std::string_view, 9> k_phrases{
      "cookie database", "cookies database", "decrypt",     "unknown cookie version", "keyring",
      "secretstorage",   "kwallet",          "local state", "failed to load cookies"};
  std::string lower = text::ascii_lower(text);
  for (std::string_view phrase : k_phrases)
    if (lower.find(phrase) != std::string::npos)
      return true;
  return false;
}

std::optional<std::string> cookie_file_text(const BrowserContext& context, std::string_view address) {
  std::string text = "# Netscape HTTP Cookie File\n";
  if (context.cookies && !context.cookies->empty()) {
    for (const ipc::BrowserCookie& cookie : *context.cookies) {
      std::string_view domain = cookie.domain;
      while (domain.starts_with('.'))
        domain.remove_prefix(1);
      if (cookie.name.empty() || domain.empty() || domain.find_first_of(" /") != std::string_view::npos)
        continue;
      if (has_control(cookie.name) || has_control(cookie.value) || has_control(cookie.domain) ||
          has_control(cookie.path))
        continue;
      text += fmt::format(
          "{}\t{}\t{}\t{}\t{}\t{}\t{}\n", cookie.host_only ? std::string(domain) : fmt::format(".{}", domain),
          cookie.host_only ? "FALSE" : "TRUE",
          !cookie.path.empty() && cookie.path.starts_with('/') ? cookie.path : std::string("/"),
          cookie.secure ? "TRUE" : "FALSE", expiry_text(cookie.expires), cookie.name, cookie.value);
    }
    return text;
  }
  if (!context.cookie_header || text::trim(*context.cookie_header).empty())
    return std::nullopt;
  auto url = url::Url::parse(address);
  if (!url || !url->host_str())
    return std::nullopt;
  std::string host = text::ascii_lower(*url->host_str());
  std::string domain;
  constexpr std::string_view k_main = "youtube.com";
  if (host == k_main || host.ends_with(fmt::format(".{}", k_main)))
    domain = k_main;
  else if (host.starts_with("m.") && host.substr(2).find('.') != std::string::npos)
    domain = host.substr(2);
  else if (host.starts_with("mobile.") && host.substr(7).find('.') != std::string::npos)
    domain = host.substr(7);
  else
    domain = host;
  std::string_view rest = *context.cookie_header;
  while (true) {
    std::size_t semi = rest.find(';');
    std::string_view piece = text::trim(rest.substr(0, semi));
    std::size_t eq = piece.find('=');
    if (eq != std::string_view::npos) {
      std::string_view name = piece.substr(0, eq), value = piece.substr(eq + 1);
      if (!has_control(domain) && !has_control(name) && !has_control(value))
        text += fmt::format(".{}\tTRUE\t/\tFALSE\t0\t{}\t{}\n", domain, name, value);
    }
    if (semi == std::string_view::npos)
      break;
    rest.remove_prefix(semi + 1);
  }
  return text;
}

std::uint64_t next_cookie_file_number() {
  return file_counter.fetch_add(1);
}

} // namespace tov::tools

namespace tov::tools::proc {

std::expected<CookieSetup, RunError>
write_cookie_file(const BrowserContext& context, std::string_view address, std::string_view program_name) {
  CookieSetup setup;
  for (auto [option, value] :
       {std::pair{"--referer", &context.referrer}, std::pair{"--user-agent", &context.user_agent}}) {
    if (!*value)
      continue;
    std::string_view trimmed = text::trim(**value);
    if (trimmed.empty())
      continue;
    auto checked = check_argument(trimmed);
    if (!checked)
      return std::unexpected(checked.error());
    setup.args.emplace_back(option);
    setup.args.push_back(std::move(*checked));
  }
  auto text = cookie_file_text(context, address);
  if (!text)
    return setup;
  std::string name = fmt::format("tov-cookies-{}-{}.txt", ::getpid(), next_cookie_file_number());
  auto file = write_private_file(name, *text);
  if (!file)
    return std::unexpected(RunError::start(std::string(program_name), file.error().message()));
  auto checked = check_argument(file->path().string());
  if (!checked)
    return std::unexpected(checked.error());
  setup.args.emplace_back("--cookies");
  setup.args.push_back(std::move(*checked));
  setup.file = std::move(*file);
  return setup;
}

} // namespace tov::tools::proc
