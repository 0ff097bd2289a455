#pragma once
// The media-server check of video downloads. The video site serves each
// format from one of many media servers, and a format's address names the
// other servers holding the same media in its "mn" parameter. Before a
// download, the servers named in the looked-up information are probed; a
// format whose server this computer cannot reach is moved to another server
// of its list that can be reached and really serves it, or left out.
//
// Threads: check_servers() blocks the calling thread (the video run's own):
// short-lived threads for the TCP probes (one per host, at most 16 at a
// time), then the HTTP probes one after another on the check's own runtime.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/runtime.hpp"
#include "base/url.hpp"
#include "engine/http/http.hpp"

namespace tov::tools::servers {

// A host is a media server when its name is at least this long and ends
// with it.
inline constexpr std::string_view k_media_suffix = ".googlevideo.com";

struct ServerReport {
  std::vector<std::pair<std::string, std::string>> moved; // (from host, to host), each pair once
  std::vector<std::string> left_out;                      // one label per removed format
  bool empty() const { return moved.empty() && left_out.empty(); }
};

// What one check sends its requests with; made per check.
struct CheckContext {
  std::unique_ptr<Runtime> runtime;
  std::shared_ptr<http::CurlMulti> multi;
  std::optional<http::Client> client; // none: no other server can be verified
};

// A runtime of its own and the client of media_client() on it; none when
// the runtime cannot be made.
std::optional<CheckContext> make_check_context();

// The client for the media servers: the system's resolver, the tools'
// adapter binding, the proxy choice for the media-server address, 8 seconds
// per request. None when it cannot be built.
std::optional<http::Client> media_client(Runtime& runtime, std::shared_ptr<http::CurlMulti> multi);

ServerReport check_servers(nlohmann::json& tree, const std::set<std::string>& failed, CheckContext& context);

// The check with its two probes handed in: whether a host answers on its TCP
// port, and whether a server serves a format (its probe address and
// headers).
using ReachProbe = std::function<bool(const std::set<std::string>& failed, const std::string& host)>;
using RangeProbe = std::function<bool(const std::string& address,
                                      const std::vector<std::pair<std::string, std::string>>& headers)>;
ServerReport check_servers_with(nlohmann::json& tree, const std::set<std::string>& failed,
                                const ReachProbe& reach, const RangeProbe& serves);

// Every media-server host named by a text of the tree in an address with an
// "mn" parameter, with the first such address.
std::map<std::string, url::Url> media_hosts(const nlohmann::json& tree);
// The other servers of `host` in the "mn" list of `address`, in order.
std::vector<std::string> other_servers(std::string_view host, const url::Url& address);
// The probe address of a format: its address with "range=0-1023" added.
std::string probe_address(std::string_view address);
// A GET of the probe address with the headers; true on a 2xx answer.
bool probe_range(CheckContext& context, const std::string& address,
                 const std::vector<std::pair<std::string, std::string>>& headers);

// The media-server hosts named in a text (yt-dlp's error output), in order.
std::vector<std::string> hosts_in_text(std::string_view text);
bool format_unavailable(std::string_view text);

} // namespace tov::tools::servers
