#pragma once
// What the three services are asked about a torrent sent to their cloud:
// send the magnet link, check how far the service is (and, once it has the
// files, list them), remove the transfer from the service's list. Every check
// ends in the same TorrentCheck, so that the transfer treats the services
// alike.
//
// Threads: from tasks of the runtime the client's HTTP multi belongs to; the
// plain functions from anywhere.

#include <utility> // before Asio's coroutine headers: Boost 1.74 forgets it

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/cancel.hpp"
#include "base/runtime.hpp"
#include "debrid/accounts.hpp"
#include "debrid/faults.hpp"
#include "engine/http/http.hpp"

namespace tov::debrid {

// One file the service holds for a transfer, in the service's order.
struct CloudFile {
  std::string path; // relative, "/" between folders; may be empty
  std::string link;
  std::uint64_t size = 0;
  friend bool operator==(const CloudFile&, const CloudFile&) = default;
};

namespace torrents {

struct InProgress {
  std::string text;
  std::optional<float> fraction;
  friend bool operator==(const InProgress&, const InProgress&) = default;
};
// The service gave the torrent up.
struct Failed {
  download::ServiceFault fault;
  friend bool operator==(const Failed&, const Failed&) = default;
};
struct Done {
  std::string name;
  std::vector<CloudFile> files;
  friend bool operator==(const Done&, const Done&) = default;
};

} // namespace torrents

using TorrentCheck = std::variant<torrents::InProgress, torrents::Failed, torrents::Done>;

// The most folders of one Premiumize transfer that are listed.
inline constexpr std::size_t k_folder_listings = 64;

// Sends `request` and gives success for any 2xx answer (its body unread); other
// answers are Real-Debrid refusals, noted for the service's slow-down.
Task<std::expected<void, DebridError>> send_for_status(const DebridClient& client, http::Request request,
                                                       CancelToken cancel);

namespace torrents {

// Ids a service gave, before they go into a request: ASCII letters, digits,
// "-" and "_", not empty.
std::expected<void, DebridError> check_id(std::string_view id);

// An AllDebrid file tree node: name, size, link (a file has one), entries.
struct AdNode {
  std::string n;
  std::uint64_t s = 0;
  std::optional<std::string> l;
  std::vector<AdNode> e;
};

// Appends the files of the tree, depth first, with their folders' names in
// their paths.
void flatten_nodes(const std::vector<AdNode>& nodes, const std::string& prefix, std::vector<CloudFile>& out);

} // namespace torrents

namespace realdebrid {
Task<std::expected<std::string, DebridError>> add_magnet(const DebridClient& client, std::string key,
                                                         std::string magnet, CancelToken cancel);
// Chooses every file when the service waits for that choice.
Task<std::expected<TorrentCheck, DebridError>> check_torrent(const DebridClient& client, std::string key,
                                                             std::string id, CancelToken cancel);
Task<std::expected<void, DebridError>> delete_torrent(const DebridClient& client, std::string key,
                                                      std::string id, CancelToken cancel);
} // namespace realdebrid

namespace alldebrid {
Task<std::expected<std::string, DebridError>> upload_magnet(const DebridClient& client, std::string key,
                                                            std::string magnet, CancelToken cancel);
Task<std::expected<TorrentCheck, DebridError>> check_magnet(const DebridClient& client, std::string key,
                                                            std::string id, CancelToken cancel);
Task<std::expected<void, DebridError>> delete_magnet(const DebridClient& client, std::string key,
                                                     std::string id, CancelToken cancel);
} // namespace alldebrid

namespace premiumize {
Task<std::expected<std::string, DebridError>> create_transfer(const DebridClient& client, std::string key,
                                                              std::string magnet, CancelToken cancel);
// A finished transfer's files: one item, or a walk of at most
// k_folder_listings folders; a tree with more fails rather than giving only
// part of the files.
Task<std::expected<TorrentCheck, DebridError>> check_transfer(const DebridClient& client, std::string key,
                                                              std::string id, CancelToken cancel);
Task<std::expected<void, DebridError>> delete_transfer(const DebridClient& client, std::string key,
                                                       std::string id, CancelToken cancel);
} // namespace premiumize

} // namespace tov::debrid

template <> struct tov::json::Describe<tov::debrid::torrents::AdNode> {
  using R = tov::debrid::torrents::AdNode;
  static constexpr std::string_view name = "AdNode";
  static constexpr auto fields = std::tuple{
      json::field("n", &R::n).or_default(),
      json::field("s", &R::s).or_default(),
      json::field("l", &R::l),
      json::field("e", &R::e).or_default(),
  };
};
