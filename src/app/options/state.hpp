#pragma once
// The options window's state: the settings at opening and the working copy
// every page edits, the texts of the number fields being typed, the lists'
// states, and the one sub-window open over the window. Nothing here reaches
// the application before OK; the state lives in the dialog states table
// under "options" and goes with the window.
//
// Threads: the UI thread.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/requests/browser_integration.hpp"
#include "app/dialogs/category/category_editor.hpp"
#include "app/options/debrid_accounts.hpp"
#include "app/options/dns_window_state.hpp"
#include "app/options/pair_window_state.hpp"
#include "app/settings/settings.hpp"
#include "engine/net/net.hpp"

namespace tov::app {
class PairingRemote;
}

namespace tov::options {

inline constexpr std::string_view k_options_name = "options";
inline constexpr std::string_view k_options_title = "Kestrun Download Manager Configuration";

// The pages; the numbers are the ids the show request's page names give.
enum class PageId : std::uint8_t {
  general = 0,
  file_types = 1,
  save_to = 2,
  downloads = 3,
  connection = 4,
  proxy = 5,
  logins = 6,
  accounts = 7,
  sounds = 8,
  regional = 9,
  archives = 10,
  remote = 11,
};
inline constexpr std::size_t k_page_count = 12;

// The order of the navigation column, the keys and the tabs.
inline constexpr std::array<PageId, k_page_count> k_page_order{
    PageId::general,    PageId::file_types, PageId::save_to,  PageId::downloads,
    PageId::connection, PageId::remote,     PageId::proxy,    PageId::logins,
    PageId::accounts,   PageId::sounds,     PageId::regional, PageId::archives};

// The state a row list keeps between frames.
struct RowListState {
  std::optional<std::uint64_t> selected;
  std::string name; // the list's accessible name
  std::uint64_t first_row = 0;
  float scroll_fraction = 0; // wheel movement not yet a whole row
  bool reveal_selection = false;
  bool assistive = false; // assistive technology reads the tree: more rows get nodes
};

// ---- The sub-windows a page opens over the options window ----

struct LoginWindow {
  std::optional<std::size_t> index{}; // the login edited; none for a new one
  std::string site;
  std::string user;
  std::string password;
  bool focus_given = false; // the site field took the focus at opening
  // The login as it stood when the window opened: the page stays usable
  // meanwhile, so OK finds it again rather than trusting the index alone.
  std::optional<settings::SiteLogin> was{};
};
struct ExceptionWindow {
  std::optional<std::size_t> index{}; // the exception edited; none for a new one
  std::string site;
  std::string connections;
  bool focus_given = false;
  std::optional<settings::ConnException> was{}; // as it stood at opening
};
struct PanelsWindow {
  std::string sites;
  bool show_button = true; // the download button over videos
};
struct KeysWindow {
  bool capture_opened = true;
};
struct TestWindow {
  std::vector<extension::StatusRow> rows;
  std::uint64_t registrations_seen = 0; // the lines are rebuilt when one more ends
  bool set_up = false;                  // "Set it up" started a registration
};
struct AddressesWindow {
  std::string text;
};
struct DnsWindow {
  DnsWindowState state;
};
struct AccountWindow {
  AccountWindowState state;
};
struct PairWindow {
  PairWindowState state;
};

// At most one at a time; monostate: none open.
using OptionsSubWindow = std::variant<std::monostate, LoginWindow, ExceptionWindow, PanelsWindow, KeysWindow,
                                      TestWindow, AddressesWindow, DnsWindow, AccountWindow, PairWindow>;

// A yes/no question a page asks, shown over the window.
struct OptionsQuestion {
  std::string title;
  std::string text;
};

struct RecentHost {
  std::string host;
  std::uint32_t connections = 0;
  friend bool operator==(const RecentHost&, const RecentHost&) = default;
};

struct OptionsState {
  RowListState general_list;
  RowListState exceptions_list;
  RowListState logins_list;
  RowListState accounts_list;
  RowListState sounds_list;
  RowListState devices_list;
  // The lists above, for what every list is told alike.
  auto row_lists() {
    return std::array{&general_list,  &exceptions_list, &logins_list,
                      &accounts_list, &sounds_list,     &devices_list};
  }
  settings::Settings working;
  // Taken at opening and never edited: what OK compares the working copy with.
  settings::Settings snapshot;
  std::string folder_text; // the Save to page's folder of the chosen category
  std::string connections_text;
  std::string limits_mb_text;
  std::string capture_min_kb_text;
  std::string limits_hours_text;
  std::vector<RecentHost> recent_hosts;
  std::string remote_port_text;
  std::optional<dialogs::CategoryEditorState> category_editor;
  std::optional<OptionsQuestion> question;
  std::optional<std::filesystem::path> seven_zip;
  std::chrono::steady_clock::time_point adapters_read_at{};
  std::optional<std::vector<net::Adapter>> adapters;
  OptionsSubWindow sub_window;
  PageId page = PageId::general;
  std::size_t save_to_category = 0;
  std::shared_ptr<app::PairingRemote> remote;
  std::optional<std::string> remote_failure; // the application's, as the window opened
  std::uint64_t registration_seen = 0;
  // A portable copy (its data beside the program): it never starts with
  // the computer.
  bool portable = false;
  std::size_t cookie_browser = 0;
  // The browsers on this computer whose cookies the video downloader reads.
  std::vector<std::string> cookie_browsers;
};

// Enter, Escape and OK are ignored while one is open.
bool sub_window_open(const OptionsState& state);

} // namespace tov::options
