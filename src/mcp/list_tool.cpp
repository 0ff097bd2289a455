/*
 * Asks the program for its whole list over the channel, then filters, sorts and cuts it here, so
 * the program never sees the filter. The status argument is checked only after a readable answer
 * has come; a failed exchange is therefore reported before a bad status. What remains is turned
 * into JSON objects one by one and dumped as a single line.
 */
#include "mcp/list_tool.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/ascii.hpp"
#include "base/quote.hpp"
#include "base/text_case.hpp"
#include "base/white_space.hpp"
#include "ipc/answer_records.hpp"

namespace tov::mcp {
namespace {

// The filter compares a download's status exactly with these spellings, so they must match the
// program's own words.
constexpr std::array<std::string_view, 5> k_statuses = {"Queued", "Downloading", "Stopped", "Complete",
                                                        "Error"};
constexpr std::uint64_t k_default_limit = 100;

std::string unknown_status(std::string_view status) {
  std::string names;
  for (std::string_view name : k_statuses)
    names += (names.empty() ? "" : ", ") + debug_quoted(name);
  return fmt::format("Unknown status {}: use one of [{}].", debug_quoted(status), names);
}

// Members in byte order of their names (nlohmann::json keeps them sorted).
nlohmann::json download_object(const ipc::DownloadInfo& d) {
  nlohmann::json out = {{"added", d.added ? nlohmann::json(*d.added) : nlohmann::json(nullptr)},
                        {"category", d.category},
                        {"downloaded", d.downloaded},
                        {"file", d.file},
                        {"id", d.id},
                        {"path", d.path},
                        {"size", d.size ? nlohmann::json(*d.size) : nlohmann::json(nullptr)},
                        {"speed", d.speed},
                        {"status", d.status},
                        {"url", d.url}};
  // A missing error leaves the member out, unlike added and size, which are written as null.
  if (d.error)
    out["error"] = *d.error;
  return out;
}

// Only the text is lowered here; the search must already be in lower case or it can't match.
bool contains_lower(std::string_view text, std::string_view lowered_search) {
  return text::lower(text).find(lowered_search) != std::string::npos;
}

} // namespace

RunOutcome list_downloads(const SharedChannelCall& channel_call, const ListArgs& args) {
  ipc::Envelope request;
  request.query = "list";
  auto answered = run_channel_request(channel_call, std::move(request));
  if (!answered)
    return answered;
  auto answer = json::read<ipc::ListAnswer>(*answered);
  if (!answer)
    return std::unexpected("unreadable answer: " + answer.error().message());

  std::optional<std::string_view> status;
  if (args.status) {
    // A blank status counts as no filter. Case and outer white space don't matter: " queued "
    // selects "Queued", and the table's spelling is what is compared below.
    std::string_view wanted = text::trim(*args.status);
    if (!wanted.empty()) {
      auto found = std::ranges::find_if(
          k_statuses, [&](std::string_view name) { return text::ascii_iequals(name, wanted); });
      if (found == k_statuses.end())
        return std::unexpected(unknown_status(wanted));
      status = *found;
    }
  }
  std::string search = args.search ? text::lower(text::trim(*args.search)) : std::string();

  auto& downloads = answer->downloads;
  std::erase_if(downloads, [&](const ipc::DownloadInfo& d) {
    if (status && d.status != *status)
      return true;
    return !search.empty() && !contains_lower(d.file, search) && !contains_lower(d.url, search);
  });
  // Counted after filtering but before the cut, so the assistant can tell that more exist: 250
  // matches with the default limit give 100 entries and a matching of 250.
  std::size_t matching = downloads.size();
  // Newest first rests on ids: the highest id leads.
  std::ranges::stable_sort(downloads, std::greater<>(), &ipc::DownloadInfo::id);
  std::uint64_t limit = args.limit.value_or(k_default_limit);
  // Compared before the resize, which would otherwise pad a short list with empty downloads. A
  // limit of 0 gives an empty list and still reports matching.
  if (downloads.size() > limit)
    downloads.resize(static_cast<std::size_t>(limit));

  nlohmann::json list = nlohmann::json::array();
  for (const auto& d : downloads)
    list.push_back(download_object(d));
  // The speed is the program's total, not the sum over the filtered downloads.
  nlohmann::json result = {{"downloads", std::move(list)}, {"matching", matching}, {"speed", answer->speed}};
  // Without the replace handler, dump would throw on a text that isn't valid UTF-8.
  return result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace tov::mcp
