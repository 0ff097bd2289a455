#pragma once
// The RSS window's records and the logic behind its controls, without the
// drawing: the window's state (kept in the dialogs' states while the window
// is open), the one action a frame leaves for the host, and what each
// control does to the store. The two pages call these as they draw.
//
// Threads: the UI thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/rss/store.hpp"
#include "app/winui/row_list.hpp"

namespace tov::rssdlg {

// The shared row list's state for one list of the window.
using winui::RowListState;

struct RssWindowState {
  RowListState feeds_list;
  RowListState articles_list;
  RowListState rules_list;
  RowListState rule_feeds_list;
  RowListState preview_list;
  std::string feed_address;
  bool focus_given = false; // the feeds page was drawn: the address had the keyboard, with no feed yet
  std::string interval_text;
  std::optional<std::string> error;
  std::uint64_t tab = 0; // 0 feeds, 1 download rules

  // The state of a window opened on `tab`: first feed and first rule
  // selected when there are any, the interval box holding the store's.
  static RssWindowState open(const rss::Store& store, std::uint64_t tab);
};

namespace action {
struct Save {
  friend bool operator==(const Save&, const Save&) = default;
};
// Saves, then fetches the listed feeds (none listed: every feed).
struct Fetch {
  std::vector<std::uint64_t> feeds;
  friend bool operator==(const Fetch&, const Fetch&) = default;
};
// Adds a torrent by its address (an http(s) .torrent file or a magnet link).
struct Download {
  std::string address;
  friend bool operator==(const Download&, const Download&) = default;
};
} // namespace action
using RssAction = std::variant<action::Save, action::Fetch, action::Download>;

// ---- Feeds page ----
// "Add feed": none when the trimmed address is empty; an error for an
// address that is not http(s); else the feed (existing or new) selected and
// fetched.
std::optional<RssAction> add_feed(RssWindowState& state, rss::Store& store);
// "Remove" (or Delete in the feeds list) on the selected feed.
std::optional<RssAction> remove_feed(RssWindowState& state, rss::Store& store);
// Another feed picked: the articles list starts over.
void select_feed(RssWindowState& state, std::optional<std::size_t> row);
// "Download..." or a double click on an article: its torrent address.
std::optional<RssAction> download_article(const RssWindowState& state, const rss::Store& store);
// After the interval box took this frame's typing: keeps four digits and
// takes a number of at least 5; Save unless `action` is already set.
void interval_typed(RssWindowState& state, rss::Store& store, std::optional<RssAction>& action);

// ---- Download rules page ----
std::optional<RssAction> new_rule(RssWindowState& state, rss::Store& store);
std::optional<RssAction> delete_rule(RssWindowState& state, rss::Store& store);

// The editor's check message: an expression or episode fault, or the help.
struct RuleCheck {
  enum class Kind : std::uint8_t { help, regex_fault, episodes_fault };
  Kind kind = Kind::help;
  std::string text; // translated
};
RuleCheck check_rule(const rss::Rule& rule);

// The (feed, article) positions the rule matches now; none while the check
// shows a fault.
struct PreviewRow {
  std::size_t feed = 0;
  std::size_t article = 0;
  friend bool operator==(const PreviewRow&, const PreviewRow&) = default;
};
// The rows point into the store rather than copying its articles: the
// window draws them in the same frame.
std::vector<PreviewRow> rule_preview(const rss::Store& store, const rss::Rule& rule);

} // namespace tov::rssdlg
