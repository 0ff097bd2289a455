#pragma once
// The rules of the link grabber, without a window: links grouped into
// packages (the volumes of one split archive, the links of one page, the
// rest), the folder and extraction each package works out, web pages that
// can be hidden, which online checks may start (at most 8 at once and 4 on
// one host), what a finished check changes, and what a package hands over
// when its links are added.
//
// Threads: the UI thread (a row's check slot is shared with its task).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/actions/address_list.hpp"
#include "app/core/actions/link_check.hpp"
#include "app/model/category.hpp"
#include "app/model/category_folder.hpp"
#include "app/winui/type_ahead.hpp"
#include "base/url.hpp"

namespace tov::dialogs::grabber {

// One incoming link.
struct LinkEntry {
  std::string url;
  std::optional<std::string> referer = {};
  std::optional<std::string> cookies = {};
  std::optional<std::string> user_agent = {};
  bool private_ = false;
};

LinkEntry from_list_entry(const app::ListEntry& entry);

// What makes two links belong to one package.
struct PackageKey {
  enum class Kind : std::uint8_t { volume, page, various, already_in_list };
  Kind kind = Kind::various;
  std::string host = {}; // volume: lower-case host
  std::string text = {}; // volume: the set's base name; page: host and path
};
bool same_key(const PackageKey& a, const PackageKey& b);

// A row's online status.
struct RowCheck {
  enum class Kind : std::uint8_t { not_checked, checking, online, offline, needs_login, busy, failed };
  Kind kind = Kind::not_checked;
  std::uint16_t status = 0; // offline: the HTTP status
  std::string text = {};    // failed: the sentence
};
// English, already filled ("Offline (404)").
std::string check_text(const RowCheck& check);

struct GrabberRow {
  std::optional<std::uint64_t> size;
  LinkEntry link;
  url::Url address;
  std::string file_name;
  RowCheck check;
  std::size_t package = 0;
  std::shared_ptr<app::LinkCheckSlot> check_slot;
  bool checked = true;
  bool already_in_list = false;
};

struct GrabberPackage {
  std::string name;
  std::string folder;
  std::string password;
  PackageKey key;
  bool folder_edited = false;
  bool extract = false;
  bool extract_edited = false;
  bool delete_after = false;
  bool expanded = true;
};

// What decides the category folders, copied when the grabber opens.
struct FolderRules {
  std::filesystem::path base;
  std::vector<model::CategoryDir> dirs;
};

struct ListView {
  std::optional<std::size_t> focused;
  std::size_t first = 0;
  float wheel_rest = 0;
  bool scroll_to_focus = false;
  winui::TypeAheadMemory typed{};
};

struct GrabberState {
  ListView view;
  std::vector<GrabberPackage> packages;
  std::vector<GrabberRow> rows;
  std::string source;
  FolderRules folders;
  std::size_t selected_package = 0;
  bool hide_web_pages = true;
  bool default_delete_after = false;
  bool text_focus = false;
  // "Browse" was clicked for the shown package, starting in this folder:
  // the host opens the folder picker and hands the answer back.
  std::optional<std::string> browse_from;
  std::optional<std::size_t> browse_package;
};

// Both addresses without their fragment, byte for byte.
bool same_address(const url::Url& a, const url::Url& b);
PackageKey package_key(const url::Url& address, std::string_view file_name,
                       const std::optional<std::string>& referer);
std::size_t package_for_key(GrabberState& state, const PackageKey& key);
// The package's folder (unless edited) and extraction (unless edited).
void update_targets(GrabberState& state, std::size_t package);
bool is_web_page(std::string_view file_name);
bool shown(const GrabberState& state, const GrabberRow& row);

// A package row or a link row of the list.
struct DisplayRow {
  bool is_package = false;
  std::size_t index = 0;
  friend bool operator==(const DisplayRow&, const DisplayRow&) = default;
};
std::vector<DisplayRow> display_rows(const GrabberState& state);
// (checked shown rows, shown rows) of a package.
std::pair<std::size_t, std::size_t> package_counts(const GrabberState& state, std::size_t package);
// (checked shown rows, shown rows) of the whole list.
std::pair<std::size_t, std::size_t> counts(const GrabberState& state);

// Whether a link's address is the address of a download in the list.
using InList = std::function<bool(std::string_view address)>;

// Adds the links (unparsed and repeated addresses dropped), then the source
// label; `in_list` is none for pasted links, which are never compared with
// the list.
void add_links(GrabberState& state, std::span<const LinkEntry> links, std::string_view label,
               const InList& in_list);
void append_source(GrabberState& state, std::string_view label);

// The rows whose checks may start now: at most 8 running in all, and at most
// 4 of one host, in row order. Each is marked checking.
inline constexpr std::size_t k_most_checks = 8;
inline constexpr std::size_t k_most_checks_per_host = 4;
std::vector<std::size_t> start_checks(GrabberState& state);

// A finished check's outcome into its row: an answer sets the size and may
// rename the row (its package's targets are worked out again); "gone"
// unticks it.
void take_outcome(GrabberState& state, std::size_t row, const app::LinkCheck& outcome);
// Takes every outcome that has arrived; whether any row is still checking.
bool collect_outcomes(GrabberState& state);

// What one package hands over.
struct PackageFile {
  LinkEntry link;
  std::string file_name;
  std::optional<std::uint64_t> size;
};
struct GrabberPackageJob {
  std::string name;
  std::vector<PackageFile> files;
  std::string folder;
  std::optional<std::string> password;
  bool extract = false;
  bool delete_after = false;
};
std::vector<GrabberPackageJob> package_jobs(const GrabberState& state);

// Page Down focuses the last row in view, or the row one view further when
// that one has the focus already; Page Up the first row in view, or one view
// back. Within `count` rows (at least one); `first` is the first row in view.
std::size_t page_step(std::optional<std::size_t> focused, std::size_t first, std::size_t in_view,
                      std::size_t count, bool down);

// The display row that typing `typed` (lower case, joined with what was
// typed in the last second) focuses: the first from the focus on whose
// name (a link's file name, a package's name) starts with it, as the lists'
// type-ahead finds.
std::optional<std::size_t> typed_row(const GrabberState& state, const std::vector<DisplayRow>& rows,
                                     std::string_view typed);

// Sample content for looking at the window: three volumes of a split RAR
// archive, a PDF document, an installer and an index page on example
// hosts, with their sizes, as checked online; from the browser.
void sample_links(GrabberState& state);

// "Check all" (web pages unticked while they are hidden) and "Uncheck all".
void check_all(GrabberState& state, bool on);

} // namespace tov::dialogs::grabber
