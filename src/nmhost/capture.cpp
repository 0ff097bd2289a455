/*
 * Reads the capture settings and applies them to a browser's downloads and pages. `load_rules`
 * lays the stored settings over the defaults, or marks the rules unreadable. `check_download` then
 * works from the general to the particular: the browser gate, the file type, the sites and
 * addresses, the size, and the address after redirects. A check returns the first reason found for
 * leaving the download to the browser, and an empty optional when nothing stands against taking
 * it.
 */
#include "nmhost/capture.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>

#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "ipc/browsers.hpp"
#include "ipc/sites.hpp"
#include "ipc/words.hpp"

namespace tov::nmhost {
namespace {

struct ReasonRow {
  CaptureReason reason;
  std::string_view code;
  std::string_view name;
  std::string_view text;
};
// `row_of` uses the enumerator's value as the index, so the rows must stay in the order of
// CaptureReason, one for each value.
constexpr ReasonRow REASONS[] = {
    {CaptureReason::IntegrationOff, "integration-off", "IntegrationOff",
     "Options > General > Use advanced browser integration is off"},
    {CaptureReason::Browser, "browser", "Browser",
     "the browser is unticked in Options > General > Capture downloads from the following browsers"},
    {CaptureReason::FileType, "file-type", "FileType", "its type isn't in Options > File types"},
    {CaptureReason::Site, "site", "Site",
     "its site is in Options > File types > Don't start downloading automatically from the following sites"},
    {CaptureReason::Address, "address", "Address",
     "its address is in Options > File types > Edit list (addresses left to the browser)"},
    {CaptureReason::Small, "small", "Small",
     "it is smaller than Options > File types > Don't take files smaller than"},
    {CaptureReason::ListUnreadable, "list-unreadable", "ListUnreadable",
     "the download list could not be read, so Options could not be checked"},
};

const ReasonRow& row_of(CaptureReason reason) {
  return REASONS[static_cast<std::size_t>(reason)];
}

// The settings keys the rules read; absent keys keep the rules' defaults.
struct StoredRules {
  std::optional<bool> advanced_integration;
  std::optional<std::vector<std::pair<std::string, bool>>> browsers;
  std::optional<std::string> auto_types;
  std::optional<std::string> excluded_sites;
  std::optional<std::vector<std::string>> excluded_addresses;
  std::optional<bool> video_panel;
  std::optional<std::string> video_panel_sites;
  std::optional<bool> capture_opened;
  std::optional<std::uint64_t> capture_min_kb;
};

struct Stored {
  std::optional<StoredRules> settings;
};

// Moves a stored value over the default. An absent key leaves `into` as it was.
template <class T> void take(std::optional<T>& stored, T& into) {
  if (stored)
    into = std::move(*stored);
}

} // namespace
} // namespace tov::nmhost

template <> struct tov::json::Describe<tov::nmhost::StoredRules> {
  using S = nmhost::StoredRules;
  static constexpr std::string_view name = "settings";
  // The strings are the keys in the stored text. A new setting needs a member in StoredRules, a
  // field here and a `take` call in `read_rules`.
  static constexpr auto fields = std::tuple{
      json::field("advanced_integration", &S::advanced_integration),
      json::field("browsers", &S::browsers),
      json::field("auto_types", &S::auto_types),
      json::field("excluded_sites", &S::excluded_sites),
      json::field("excluded_addresses", &S::excluded_addresses),
      json::field("video_panel", &S::video_panel),
      json::field("video_panel_sites", &S::video_panel_sites),
      json::field("capture_opened", &S::capture_opened),
      json::field("capture_min_kb", &S::capture_min_kb),
  };
};

template <> struct tov::json::Describe<tov::nmhost::Stored> {
  using S = nmhost::Stored;
  static constexpr std::string_view name = "Stored";
  static constexpr auto fields = std::tuple{json::field("settings", &S::settings)};
};

namespace tov::nmhost {

std::string_view reason_code(CaptureReason reason) {
  return row_of(reason).code;
}
std::string_view reason_name(CaptureReason reason) {
  return row_of(reason).name;
}
std::string_view reason_text(CaptureReason reason) {
  return row_of(reason).text;
}

// Codes must match exactly. One without a row, such as `k_site_access_code`, gives an empty
// optional.
std::optional<CaptureReason> reason_of_code(std::string_view code) {
  for (const auto& row : REASONS)
    if (row.code == code)
      return row.reason;
  return std::nullopt;
}

CaptureRules CaptureRules::defaults() {
  // The member initializers supply the rest: integration and the video panel are on, and the least
  // size is 0.
  CaptureRules rules;
  rules.auto_types = std::string(browsers::DEFAULT_TYPES);
  rules.excluded_sites = std::string(browsers::DEFAULT_EXCLUDED_SITES);
  return rules;
}

std::expected<CaptureRules, std::string> read_rules(std::string_view list_text) {
  auto stored = json::read<Stored>(list_text);
  if (!stored)
    return std::unexpected(stored.error().message());
  CaptureRules rules = CaptureRules::defaults();
  // A list without settings is no fault; the defaults hold in full.
  if (!stored->settings)
    return rules;
  StoredRules& s = *stored->settings;
  take(s.advanced_integration, rules.advanced_integration);
  take(s.browsers, rules.browsers);
  take(s.auto_types, rules.auto_types);
  take(s.excluded_sites, rules.excluded_sites);
  take(s.excluded_addresses, rules.excluded_addresses);
  take(s.video_panel, rules.video_panel);
  take(s.video_panel_sites, rules.video_panel_sites);
  take(s.capture_opened, rules.capture_opened);
  take(s.capture_min_kb, rules.capture_min_kb);
  // Must come after the `take` of `auto_types`, since it works on the stored text.
  rules.auto_types = browsers::current_types(rules.auto_types);
  return rules;
}

CaptureRules load_rules(const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir)
    return CaptureRules::defaults();
  std::filesystem::path list = *data_dir / "downloads.json";
  std::error_code ec;
  // Only a clear "not there" gives the defaults. If the lookup itself fails, the code goes on to
  // open the file, and a failure there marks the rules unreadable.
  if (!std::filesystem::exists(list, ec) && !ec)
    return CaptureRules::defaults(); // no list yet: nothing chosen but the defaults
  std::ifstream file(list, std::ios::binary);
  std::ostringstream text;
  if (file)
    text << file.rdbuf();
  // An empty file still goes to `read_rules`: inserting no characters sets the fail bit of `text`,
  // not of `file`.
  std::expected<CaptureRules, std::string> rules =
      file && !file.bad() ? read_rules(text.str()) : std::unexpected(std::string("it cannot be opened"));
  if (rules)
    return std::move(*rules);
  // The other members hold defaults only as filler, since `browser_gate` looks at
  // `list_unreadable` before anything else.
  CaptureRules unknown = CaptureRules::defaults();
  unknown.list_unreadable = std::move(rules.error());
  return unknown;
}

std::string browser_name(const std::optional<std::string>& user_agent,
                         const std::vector<std::string>& brands) {
  // The order of this table decides, not the order of `brands`. A brand without a row, such as
  // Google Chrome, is left to the user agent below.
  constexpr std::pair<std::string_view, std::string_view> by_brand[] = {
      {"Zen", "Zen Browser"},   {"LibreWolf", "LibreWolf"},           {"Floorp", "Floorp"},
      {"Waterfox", "Waterfox"}, {"Brave", "Brave Browser"},           {"Opera", "Opera"},
      {"Opera GX", "Opera"},    {"Microsoft Edge", "Microsoft Edge"},
  };
  for (const auto& [brand, name] : by_brand)
    if (std::ranges::find(brands, brand) != brands.end())
      return std::string(name);
  std::string_view agent = user_agent ? std::string_view(*user_agent) : std::string_view();
  auto has = [&](std::string_view part) { return agent.find(part) != std::string_view::npos; };
  // The order matters: Edge and Opera also carry "Chrome/" and "Safari/" in their user agents, and
  // Chrome carries "Safari/". Testing for Chrome first would report an agent with "Chrome/",
  // "Safari/" and "Edg/" as Google Chrome.
  if (has("Edg/"))
    return "Microsoft Edge";
  if (has("OPR/") || has("Opera"))
    return "Opera";
  if (has("Firefox/"))
    return "Mozilla Firefox";
  if (has("Chrome/"))
    return "Google Chrome";
  if (has("Safari/"))
    return "Apple Safari";
  return "";
}

std::optional<CaptureReason> CaptureRules::browser_gate(std::string_view browser) const {
  // Comes first because the other members can't be relied on when the list was not read.
  if (list_unreadable)
    return CaptureReason::ListUnreadable;
  if (!advanced_integration)
    return CaptureReason::IntegrationOff;
  // A browser that could not be told passes, and so does one missing from `browsers`: only an
  // entry that is switched off refuses.
  if (browser.empty())
    return std::nullopt;
  for (const auto& [name, on] : browsers)
    if (name == browser && !on)
      return CaptureReason::Browser;
  return std::nullopt;
}

// The order of the tests decides which reason is reported. A file of an unlisted type on an
// excluded site gives FileType, not Site.
std::optional<CaptureReason> CaptureRules::check_address(std::string_view address, std::string_view file_name,
                                                         std::string_view browser) const {
  if (auto gate = browser_gate(browser))
    return gate;
  if (!type_listed(file_name, auto_types))
    return CaptureReason::FileType;
  std::string host = host_of(address);
  for (auto site : ipc::split_words(excluded_sites))
    if (site_matches(host, site))
      return CaptureReason::Site;
  for (const auto& pattern : excluded_addresses)
    if (address_matches(address, pattern))
      return CaptureReason::Address;
  return std::nullopt;
}

std::optional<CaptureReason> CaptureRules::check_download(const Message& message) const {
  // An explicit request passes every rule, even when the list could not be read.
  if (message.explicit_)
    return std::nullopt;
  std::string name = message.file_name();
  std::string browser = browser_name(message.user_agent, message.brands);
  if (auto reason = check_address(message.url, name, browser))
    return reason;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Kilobytes become bytes, held at the maximum where the product would overflow. With
  // `capture_min_kb` at 100 the limit is 102400: a file of 102399 bytes is Small, one of 102400 is
  // not.
  std::uint64_t least = capture_min_kb > max / 1024 ? max : capture_min_kb * 1024;
  // A size that is absent or 0 is not tested.
  if (message.size && *message.size != 0 && *message.size < least)
    return CaptureReason::Small;
  // After a redirect the final address must pass too, or a download could reach an excluded site
  // through an address that isn't listed. The name and the browser are unchanged, so only the site
  // and address lists can give a new answer.
  if (message.final_url && *message.final_url != message.url)
    return check_address(*message.final_url, name, browser);
  return std::nullopt;
}

bool CaptureRules::video_panel_allowed(std::string_view page, std::string_view browser) const {
  // The gate gives a reason when something is against the panel, so an unreadable list also turns
  // it off.
  if (browser_gate(browser) || !video_panel)
    return false;
  std::string host = host_of(page);
  // The list names the sites where the panel stays away; an empty list allows it everywhere.
  for (auto site : ipc::split_words(video_panel_sites))
    if (site_matches(host, site))
      return false;
  return true;
}

std::string host_of(std::string_view address) {
  if (auto scheme = address.find("://"); scheme != std::string_view::npos)
    address.remove_prefix(scheme + 3);
  // The path goes before the search for "@", so that an "@" in a path or query isn't taken for the
  // end of a user part.
  address = address.substr(0, address.find_first_of("/?#"));
  if (auto at = address.rfind('@'); at != std::string_view::npos)
    address.remove_prefix(at + 1);
  // An IPv6 host holds colons itself, so it ends at the bracket: "[::1]:80" gives "::1".
  if (address.starts_with('[')) {
    address.remove_prefix(1);
    address = address.substr(0, address.find(']'));
  } else {
    address = address.substr(0, address.find(':'));
  }
  return text::ascii_lower(address);
}

bool site_matches(std::string_view host, std::string_view pattern) {
  return ipc::host_matches(host, pattern);
}

// Compares without regard to ASCII case; "*" stands for any run of characters, an empty one
// included. The pattern must cover the whole address, not just a part of it. An empty pattern
// matches nothing.
bool address_matches(std::string_view address_given, std::string_view pattern_given) {
  std::string pattern = text::ascii_lower(text::trim(pattern_given));
  if (pattern.empty())
    return false;
  std::string lowered = text::ascii_lower(address_given);
  std::string_view address = lowered;
  if (pattern.find("://") == std::string::npos)
    if (auto scheme = address.find("://"); scheme != std::string_view::npos)
      address.remove_prefix(scheme + 3);
  std::vector<std::string_view> pieces;
  std::string_view rest = pattern;
  for (std::size_t star; (star = rest.find('*')) != std::string_view::npos; rest.remove_prefix(star + 1))
    pieces.push_back(rest.substr(0, star));
  pieces.push_back(rest);
  if (pieces.size() == 1)
    return address == pieces[0];
  if (!address.starts_with(pieces.front()))
    return false;
  // `at` is the end of what has matched so far; later pieces may not reach back before it.
  std::size_t at = pieces.front().size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    // Taking the earliest place for each middle piece leaves the most room for those after it, so
    // no other placement need be tried.
    std::size_t found = address.find(pieces[i], at);
    if (found == std::string_view::npos)
      return false;
    at = found + pieces[i].size();
  }
  // The length test keeps the last piece from overlapping earlier ones. For "ab*bc" and "abc",
  // `at` is 2 and one character is left, so the match fails although the address ends with "bc".
  return address.size() - at >= pieces.back().size() && address.ends_with(pieces.back());
}

bool type_listed(std::string_view file_name, std::string_view types) {
  return browsers::types_match(types, file_name);
}

std::string decline_line(std::string_view browser, std::string_view site, std::string_view name,
                         std::string_view reason, bool private_window) {
  std::string who = browser.empty() ? std::string("a browser") : std::string(browser);
  std::string what;
  // For a private window neither the site nor the name enters the line; the browser and the reason
  // still do.
  if (private_window) {
    what = "a download from a private window";
  } else {
    std::string clean_site = clean_text(site, 200);
    std::string clean_name = clean_text(name, 200);
    // Trimming only decides whether a part counts as blank; the line gets the untrimmed text.
    bool no_site = text::trim(clean_site).empty();
    bool no_name = text::trim(clean_name).empty();
    if (no_site && no_name)
      what = "a download";
    else if (no_site)
      what = clean_name;
    else if (no_name)
      what = fmt::format("a download from {}", clean_site);
    else
      what = fmt::format("{} from {}", clean_name, clean_site);
  }
  return fmt::format("browser integration: {} keeps {}: {}", who, what, reason);
}

} // namespace tov::nmhost
