#pragma once
// Looking for an issue already filed for a crash signature on the
// code-hosting site: the search address (only the signature and the
// repository's name go out, never the report) and the choice among the
// answer's issues. Asked only when the user has a report in front of them.
//
// Threads: pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"

namespace tov::crash {

struct FoundIssue {
  std::uint64_t number = 0;
  std::string title;
  std::string state; // "open", or anything else for not open
  std::string html_url;
  friend bool operator==(const FoundIssue&, const FoundIssue&) = default;
};

struct IssueSearchAnswer {
  std::vector<FoundIssue> items;
};

struct IssueSearchSource {
  std::string api = "https://api.github.com";
  std::string repository = "tolvane/tolvane";
};

// The headers of the search request.
inline constexpr std::string_view issue_search_accept = "application/vnd.github+json";
inline constexpr std::string_view issue_search_agent = "Tolvane crash reporter";

// api + "/search/issues?q=" + the encoded query + "&sort=updated&per_page=5".
std::string issue_search_address(const IssueSearchSource& source, std::string_view signature);

// The most recently updated open issue of the answer, else its first closed
// one; none for an answer that does not read (a missing key, a negative
// number) or has no issues.
std::optional<FoundIssue> choose_issue(std::string_view answer);

} // namespace tov::crash

template <> struct tov::json::Describe<tov::crash::FoundIssue> {
  static constexpr std::string_view name = "FoundIssue";
  static constexpr auto fields = std::tuple{
      json::field("number", &tov::crash::FoundIssue::number),
      json::field("title", &tov::crash::FoundIssue::title),
      json::field("state", &tov::crash::FoundIssue::state),
      json::field("html_url", &tov::crash::FoundIssue::html_url),
  };
};

template <> struct tov::json::Describe<tov::crash::IssueSearchAnswer> {
  static constexpr std::string_view name = "IssueSearchAnswer";
  static constexpr auto fields = std::tuple{
      json::field("items", &tov::crash::IssueSearchAnswer::items),
  };
};
