/*
 * Keeps the RSS log bounded and its identifiers advancing, and derives feed names, new articles
 * and timestamps without changing the records they come from.
 */
#include "app/core/rss/store.hpp"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_set>

#include "base/white_space.hpp"

namespace tov::rss {

void push_log(Store& store, std::int64_t seconds, std::string text) {
  store.log.emplace_back(seconds, std::move(text));
  // New lines go to the back, so the surplus is cut from the front: with 51 lines and a limit of
  // 50, the first one goes.
  if (store.log.size() > k_log_limit)
    store.log.erase(store.log.begin(), store.log.end() - static_cast<std::ptrdiff_t>(k_log_limit));
}

std::string feed_name(const Feed& feed) {
  std::string_view title = text::trim(feed.title);
  return std::string(title.empty() ? std::string_view(feed.url) : title);
}

std::vector<Article> unseen_articles(const std::vector<Article>& articles, const std::vector<std::string>& seen) {
  std::unordered_set<std::string_view> known(seen.begin(), seen.end());
  std::vector<Article> fresh;
  for (const Article& article : articles)
    if (!known.contains(article.id))
      fresh.push_back(article);
  return fresh;
}

std::uint64_t take_id(Store& store) {
  // A next_id of 0, as read from a file without that member, counts as 1, so 0 is never handed
  // out.
  std::uint64_t id = std::max<std::uint64_t>(store.next_id, 1);
  store.next_id = id + 1;
  return id;
}

std::int64_t unix_now() {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(seconds.count(), 0);
}

} // namespace tov::rss
