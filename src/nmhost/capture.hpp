#pragma once
// The capture rules: which downloads the main program takes from the browser
// and which stay with it, read from the settings in the download list, with
// the reason reported for every download left to the browser.
//
// Threads: plain data and pure functions (load_rules reads one file); any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nmhost/message.hpp"

namespace tov::nmhost {

enum class CaptureReason : std::uint8_t {
  IntegrationOff,
  Browser,
  FileType,
  Site,
  Address,
  Small,
  // The download list exists but could not be read: the user's choices are
  // unknown, so nothing is taken on defaults they may have turned off.
  ListUnreadable,
};

std::string_view reason_code(CaptureReason reason); // "file-type"
std::string_view reason_name(CaptureReason reason); // "FileType"
std::string_view reason_text(CaptureReason reason); // "its type isn't in Options > File types"
std::optional<CaptureReason> reason_of_code(std::string_view code);
inline constexpr std::string_view k_site_access_code = "site-access";
inline constexpr std::string_view k_site_access_text =
    "the browser doesn't let the extension read this site (its site access is limited)";

struct CaptureRules {
  bool advanced_integration = true;
  std::vector<std::pair<std::string, bool>> browsers;
  std::string auto_types;
  std::string excluded_sites;
  std::vector<std::string> excluded_addresses;
  bool video_panel = true;
  std::string video_panel_sites;
  bool capture_opened = true;
  std::uint64_t capture_min_kb = 0;
  // Set when the list could not be read: every gate answers ListUnreadable.
  std::optional<std::string> list_unreadable;

  static CaptureRules defaults();

  std::optional<CaptureReason> browser_gate(std::string_view browser) const;
  std::optional<CaptureReason> check_address(std::string_view address, std::string_view file_name,
                                             std::string_view browser) const;
  std::optional<CaptureReason> check_download(const Message& message) const;
  bool video_panel_allowed(std::string_view page, std::string_view browser) const;
};

// The rules in the settings of `list_text` (the download list file): absent
// keys keep their defaults, a stored type list equal to an earlier default
// becomes the current one. Fails on any fault of the text.
std::expected<CaptureRules, std::string> read_rules(std::string_view list_text);

// The rules for one message: the defaults without a data folder or a list
// file; rules marked list_unreadable when the file is there but unreadable.
CaptureRules load_rules(const std::optional<std::filesystem::path>& data_dir);

// The browser's display name from its brands, else its user agent; empty
// when it cannot be told.
std::string browser_name(const std::optional<std::string>& user_agent,
                         const std::vector<std::string>& brands);

std::string host_of(std::string_view address);
bool site_matches(std::string_view host, std::string_view pattern);
bool address_matches(std::string_view address, std::string_view pattern);
bool type_listed(std::string_view file_name, std::string_view types);

// The host-log line for a download left to the browser.
std::string decline_line(std::string_view browser, std::string_view site, std::string_view name,
                         std::string_view reason, bool private_window);

} // namespace tov::nmhost
