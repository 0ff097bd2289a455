#pragma once
// Lists of addresses written from the download list and read back: the EF2
// list (blocks of an address with its referer, cookies and user agent) and
// plain text (one address a line). Reading also finds addresses in any text
// (HTML pages, CSV tables) when a file holds no EF2 block. What is read goes
// to the link grabber, never straight into the list.
//
// Reading never fails: a broken EF2 block (opened again before its ">", or
// never closed) is dropped alone and the blocks around it are kept.
//
// Threads: the application object's owner.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::app {

struct App;

struct ListEntry {
  std::string address;
  std::optional<std::string> referer;
  std::optional<std::string> cookie;
  std::optional<std::string> user_agent;
  bool private_ = false; // from a private browsing window
  friend bool operator==(const ListEntry&, const ListEntry&) = default;
};

// The entries of `text`: its EF2 blocks with an accepted address, or, when
// there is none, every accepted address found in the text (first occurrence
// wins). Accepted: an absolute http, https, ftp, ftps or ftpes address.
// Linear in the text, however many addresses it holds.
std::vector<ListEntry> find_addresses(std::string_view text);

// Whether `text` holds two or more accepted addresses (as find_addresses
// finds them): several addresses copied together, which a URL parser would
// read as one address whose path holds the rest.
bool holds_several_addresses(std::string_view text);

// The list as an EF2 list or as plain text, in list order, lines ended CR LF.
std::string address_list_text(const App& app, bool ef2);

// Writes the list to `path` (replacing it whole, never half); a failure sets
// the notice "Export".
void write_address_list(App& app, const std::filesystem::path& path, bool ef2);

// Reads `path` on a worker; a later logic step hands its entries to the link
// grabber, or sets the notice "Import".
void import_address_list(App& app, const std::filesystem::path& path);

// Asks for the link grabber with `entries` (nothing without a window).
// `source` names where they came from.
void open_link_grabber(App& app, std::vector<ListEntry> entries, std::string source);

// The export and import pickers, and the taking of their answers.
void start_export_picker(App& app, bool ef2);
void start_import_picker(App& app, bool ef2);
void take_list_answers(App& app);

} // namespace tov::app
