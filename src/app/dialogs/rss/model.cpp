/*
 * Holds the RSS window's decisions apart from its drawing. The editing functions go by the
 * selection or typing in the window state, change the store and return the action to carry out, or
 * nothing when there is nothing to do. Selections are row numbers, while rules refer to feeds by
 * id, so a removal has to put both in order. check_rule judges a rule's text, and rule_preview
 * lists matches only for a rule that passes it.
 */
#include "app/dialogs/rss/model.hpp"

#include <algorithm>

#include "app/core/rss/rules.hpp"
#include "base/decimal.hpp"
#include "base/url.hpp"
#include "base/web_address.hpp"
#include "base/white_space.hpp"
#include "i18n/i18n.hpp"
#include "i18n/placeholder.hpp"

namespace tov::rssdlg {
namespace {

// Finds the row to select after a removal: the same index, which now holds the next item, or the
// last row if the end was removed. With 2 rows left, index 2 becomes 1; with none left there is no
// selection.
std::optional<std::size_t> clamped(std::size_t index, std::size_t rows) {
  if (rows == 0)
    return std::nullopt;
  return std::min(index, rows - 1);
}

} // namespace

RssWindowState RssWindowState::open(const rss::Store& store, std::uint64_t tab) {
  RssWindowState state;
  state.interval_text = std::to_string(store.minutes);
  if (!store.feeds.empty())
    state.feeds_list.selected = 0;
  if (!store.rules.empty())
    state.rules_list.selected = 0;
  state.tab = tab;
  return state;
}

std::optional<RssAction> add_feed(RssWindowState& state, rss::Store& store) {
  std::string address(text::trim(state.feed_address));
  if (address.empty())
    return std::nullopt;
  // A refused address stays in the box to be corrected; only an accepted one clears both the box
  // and the error.
  if (!url::is_web_address(address)) {
    state.error = i18n::tr("A feed's address starts with http:// or https://");
    return std::nullopt;
  }
  // An address already in the store adds no second feed: the existing one is selected and fetched
  // again. The comparison is by exact text after trimming.
  auto found = std::ranges::find(store.feeds, address, &rss::Feed::url);
  if (found == store.feeds.end()) {
    rss::Feed feed;
    feed.id = rss::take_id(store);
    feed.url = address;
    store.feeds.push_back(std::move(feed));
    // push_back can move the feeds in memory and so invalidate iterators, which is why the new
    // feed's position is taken afresh.
    found = store.feeds.end() - 1;
  }
  state.error.reset();
  state.feed_address.clear();
  select_feed(state, static_cast<std::size_t>(found - store.feeds.begin()));
  return action::Fetch{{found->id}};
}

void select_feed(RssWindowState& state, std::optional<std::size_t> row) {
  state.feeds_list.selected = row;
  // The article selection is a row number in the previous feed's list and would point at an
  // unrelated article in the new one.
  state.articles_list = RowListState{};
}

std::optional<RssAction> remove_feed(RssWindowState& state, rss::Store& store) {
  auto row = winui::selected_row(state.feeds_list, store.feeds.size());
  if (!row)
    return std::nullopt;
  // The id is copied out first, because it is still needed for the rules after the feed is erased.
  std::uint64_t id = store.feeds[*row].id;
  std::erase_if(store.feeds, [&](const rss::Feed& feed) { return feed.id == id; });
  for (rss::Rule& rule : store.rules)
    std::erase(rule.feeds, id);
  select_feed(state, clamped(*row, store.feeds.size()));
  return action::Save{};
}

std::optional<RssAction> download_article(const RssWindowState& state, const rss::Store& store) {
  auto feed = winui::selected_row(state.feeds_list, store.feeds.size());
  if (!feed)
    return std::nullopt;
  const auto& articles = store.feeds[*feed].articles;
  auto article = winui::selected_row(state.articles_list, articles.size());
  if (!article || articles[*article].torrent.empty())
    return std::nullopt;
  return action::Download{articles[*article].torrent};
}

void interval_typed(RssWindowState& state, rss::Store& store, std::optional<RssAction>& action) {
  // Letters are dropped before the length is cut: "12a345" becomes "12345" and then "1234". The
  // value can thus not exceed 9999.
  std::erase_if(state.interval_text, [](char c) { return c < '0' || c > '9'; });
  if (state.interval_text.size() > 4)
    state.interval_text.resize(4);
  std::optional<std::uint32_t> minutes = decimal::parse<std::uint32_t>(state.interval_text);
  // An empty box or a number below the minimum leaves the stored interval alone but stays in the
  // box, so a longer number can be typed digit by digit.
  if (!minutes || *minutes < rss::k_min_minutes || *minutes == store.minutes)
    return;
  store.minutes = *minutes;
  // The interval is already in the store at this point; an action asked for in the same frame is
  // not replaced.
  if (!action)
    action = action::Save{};
}

std::optional<RssAction> new_rule(RssWindowState& state, rss::Store& store) {
  rss::Rule rule;
  rule.id = rss::take_id(store);
  rule.name = i18n::tr("New rule");
  rule.enabled = true;
  store.rules.push_back(std::move(rule));
  // The new rule stands last, so selecting the last row selects it.
  state.rules_list.selected = store.rules.size() - 1;
  return action::Save{};
}

std::optional<RssAction> delete_rule(RssWindowState& state, rss::Store& store) {
  auto row = winui::selected_row(state.rules_list, store.rules.size());
  if (!row)
    return std::nullopt;
  store.rules.erase(store.rules.begin() + static_cast<std::ptrdiff_t>(*row));
  state.rules_list.selected = clamped(*row, store.rules.size());
  return action::Save{};
}

// Reports the first fault found, in the order must, must_not, episodes. The kind `help` means that
// no fault was found, and its text is the general hint. The two word fields are compiled only for
// a rule that uses regular expressions, and a blank one is passed over.
RuleCheck check_rule(const rss::Rule& rule) {
  if (rule.regex)
    for (const std::string& text : {rule.must, rule.must_not}) {
      std::string_view pattern = text::trim(text);
      if (pattern.empty())
        continue;
      if (auto compiled = rss::compile_rule_regex(pattern); !compiled)
        return {
            RuleCheck::Kind::regex_fault,
            i18n::format_named(i18n::tr("Not a regular expression: {error}"), {{"error", compiled.error()}})};
    }
  if (!text::trim(rule.episodes).empty() && !rss::parse_episode_filter(rule.episodes))
    return {RuleCheck::Kind::episodes_fault,
            std::string(i18n::tr("Episodes: like 1x2;1x5-8;2x1- (season x episode)"))};
  return {RuleCheck::Kind::help,
          std::string(i18n::tr("Words: all of them; | between alternatives; * and ?. Episodes: "
                               "1x2;1x5-8;2x1-. Each episode once."))};
}

std::vector<PreviewRow> rule_preview(const rss::Store& store, const rss::Rule& rule) {
  std::vector<PreviewRow> rows;
  // A rule with a fault gives an empty preview instead of a partial one.
  if (check_rule(rule).kind != RuleCheck::Kind::help)
    return rows;
  for (std::size_t f = 0; f < store.feeds.size(); ++f) {
    const rss::Feed& feed = store.feeds[f];
    if (!rss::rule_covers_feed(rule.feeds, feed.id))
      continue;
    // Both tests are needed: the result may hold no answer at all, and an answer may be false. The
    // rows store positions in the feeds and articles, so they hold only until the store changes.
    for (std::size_t a = 0; a < feed.articles.size(); ++a)
      if (auto wanted = rule.matches(feed.articles[a].title); wanted && *wanted)
        rows.push_back({f, a});
  }
  return rows;
}

} // namespace tov::rssdlg
