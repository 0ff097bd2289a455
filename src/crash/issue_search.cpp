#include "crash/issue_search.hpp"

#include <algorithm>

#include "base/form_urlencoded.hpp"

namespace tov::crash {

std::string issue_search_address(const IssueSearchSource& source, std::string_view signature) {
  std::string query = fmt::format("repo:{} is:issue in:body \"{}\"", source.repository, signature);
  // The serializer writes "q=..."; the address wants the value alone.
  std::string encoded = url::form_urlencoded::serialize({{"q", query}}).substr(2);
  return fmt::format("{}/search/issues?q={}&sort=updated&per_page=5", source.api, encoded);
}

std::optional<FoundIssue> choose_issue(std::string_view answer) {
  auto read = json::read<IssueSearchAnswer>(answer);
  if (!read || read->items.empty())
    return std::nullopt;
  auto open = std::ranges::find_if(read->items, [](const FoundIssue& item) { return item.state == "open"; });
  return open != read->items.end() ? *open : read->items.front();
}

} // namespace tov::crash
