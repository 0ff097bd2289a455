#pragma once
// The rules of a download's properties window, on plain values: what the
// window starts with, what may still be changed, the change set OK hands
// over, and how that change set is applied to the download, its resume
// state, its log and the sign-in store.
//
// Threads: the UI thread (the App's owner).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/model/item.hpp"
#include "base/url.hpp"

namespace tov::app {
struct App;
} // namespace tov::app

namespace tov::dialogs::properties {

// One open properties window: the texts as edited, the folder picked with
// "Move" (nothing moves before OK) and the message of a refused OK.
struct PropertiesState {
  std::uint64_t id = 0;
  std::string address{};
  std::string description{};
  std::string referer{};
  std::string user{};
  std::string password{};
  std::optional<std::filesystem::path> folder{};
  // The message of a refused OK; editing the address clears it.
  std::optional<std::string> error{};
  // The debrid service that would unlock the download's address ("Through
  // Premiumize"); none while no enabled account serves it.
  std::optional<std::string> service{};
  bool direct = false;
  bool focus_given = false;
};

// The window's name: "properties-7".
std::string window_name(std::uint64_t id);

// The first state for `item`: its address, description, referer, the
// sign-in that applies to its address and the service that would unlock it.
PropertiesState first_state(app::App& app, const model::Item& item);

// What the window lets change, from the download as it stands.
struct Editable {
  bool running = false;
  bool complete = false;
  bool editable = false; // neither running nor complete
  bool can_move = false; // not running, and complete or nothing written yet
};
Editable editable(const model::Item& item);

// The message of an address OK refuses.
inline constexpr std::string_view k_bad_address = "The address must be an http(s) or ftp(s) address";

// The address text, trimmed, as an absolute http(s) or ftp(s) address; the
// refusal's message otherwise.
std::expected<url::Url, std::string> checked_address(std::string_view text);

// What OK changes.
struct PropertyEdit {
  std::uint64_t id = 0;
  std::string description{};                                  // as typed
  std::optional<std::string> referer{};                       // trimmed; none when empty
  std::optional<std::pair<std::string, std::string>> login{}; // none when the user is empty
  std::optional<url::Url> address{};                          // only when it changed
  std::optional<std::filesystem::path> folder{};              // a folder to move the file to
  std::optional<bool> direct{};                               // only when it changed
  friend bool operator==(const PropertyEdit&, const PropertyEdit&) = default;
};

// OK: the change set, or the refusal's message (the address of a download
// that may still change must be an http(s) or ftp(s) address).
std::expected<PropertyEdit, std::string> confirm(const PropertiesState& state, const model::Item& item);

// Applies the change set to the download with its id (nothing when it is
// gone): the texts, the sign-in (kept in the sign-in store under the
// address's host, never in the list), the direct switch and the new address
// (both rewrite the resume state beside the target when it can be read, and
// both are logged), and the move to the picked folder. Marks the list
// changed.
void apply_edit(app::App& app, const PropertyEdit& edit);

// The path the window shows as the target: the picked folder with the
// file's name, else the download's target.
std::filesystem::path shown_target(const PropertiesState& state, const model::Item& item);

} // namespace tov::dialogs::properties
