#include "tools/servers.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>

#include <fmt/format.h>

#include "base/thread.hpp"
#include "base/white_space.hpp"
#include "engine/dns/dns.hpp"
#include "engine/dns/resolver.hpp"
#include "engine/http/curlmulti.hpp"
#include "engine/net/net_client.hpp"
#include "tools/netsetup.hpp"

namespace tov::tools::servers {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Decides which of the proxy choices applies to the media servers.
constexpr std::string_view k_media_address = "https://redirector.googlevideo.com/";
constexpr auto k_probe_time = std::chrono::seconds(8);
constexpr std::size_t k_probe_threads = 16;

bool is_media_host(std::string_view host) {
  return host.size() >= k_media_suffix.size() && host.ends_with(k_media_suffix);
}

std::optional<url::Url> media_address(const std::string& text) {
  auto parsed = url::Url::parse(text);
  if (!parsed || !parsed->host_str() || !is_media_host(*parsed->host_str()))
    return std::nullopt;
  for (const auto& [name, value] : parsed->query_pairs())
    if (name == "mn")
      return std::move(*parsed);
  return std::nullopt;
}

void collect(const nlohmann::json& value, std::map<std::string, url::Url>& hosts) {
  if (value.is_string()) {
    if (auto address = media_address(value.get_ref<const std::string&>()))
      hosts.try_emplace(std::string(*address->host_str()), std::move(*address));
  } else if (value.is_array() || value.is_object()) {
    for (const auto& element : value)
      collect(element, hosts);
  }
}

// HTTP's token characters for a field name; no line break or NUL in a value.
bool valid_header(std::string_view name, std::string_view value) {
  static constexpr std::string_view k_token_marks = "!#$%&'*+-.^_`|~";
  if (name.empty())
    return false;
  for (unsigned char c : name)
    if (!(std::isalnum(c) || k_token_marks.find(static_cast<char>(c)) != std::string_view::npos))
      return false;
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string format_label(const nlohmann::json& format) {
  std::string id = "?";
  if (format.is_object())
    if (auto it = format.find("format_id"); it != format.end() && it->is_string())
      id = it->get<std::string>();
  if (format.is_object()) {
    if (auto h = format.find("height"); h != format.end() && h->is_number_integer() &&
                                        !h->is_number_float() &&
                                        (h->is_number_unsigned() || h->get<std::int64_t>() >= 0))
      return fmt::format("{} ({}p)", id, h->get<std::uint64_t>());
    if (auto v = format.find("vcodec");
        v != format.end() && v->is_string() && v->get<std::string>() == "none")
      return fmt::format("{} (audio)", id);
  }
  return id;
}

struct Decision {
  std::string host;
  std::size_t index = 0;
  std::optional<std::string> server;
};

} // namespace

std::map<std::string, url::Url> media_hosts(const nlohmann::json& tree) {
  std::map<std::string, url::Url> hosts;
  collect(tree, hosts);
  return hosts;
}

std::vector<std::string> other_servers(std::string_view host, const url::Url& address) {
  std::size_t dashes = host.find("---");
  if (dashes == std::string_view::npos)
    return {};
  std::string_view prefix = host.substr(0, dashes);
  std::string_view after = host.substr(dashes + 3);
  std::size_t dot = after.find('.');
  if (dot == std::string_view::npos)
    return {};
  std::string_view own = after.substr(0, dot);
  std::string_view rest = after.substr(dot + 1);
  std::optional<std::string> list;
  for (const auto& [name, value] : address.query_pairs())
    if (name == "mn") {
      list = value;
      break;
    }
  if (!list)
    return {};
  std::vector<std::string> out;
  std::string_view text = *list;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view piece = text::trim(text.substr(0, comma));
    if (!piece.empty() && piece != own)
      out.push_back(fmt::format("{}---{}.{}", prefix, piece, rest));
    if (comma == std::string_view::npos)
      break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::string probe_address(std::string_view address) {
  return fmt::format("{}{}range=0-1023", address, address.find('?') != std::string_view::npos ? "&" : "?");
}

std::vector<std::string> hosts_in_text(std::string_view text) {
  std::vector<std::string> out;
  auto in_run = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
  };
  std::size_t i = 0;
  while (i < text.size()) {
    if (!in_run(text[i])) {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && in_run(text[i]))
      ++i;
    std::string_view run = text.substr(start, i - start);
    if (is_media_host(run) && run.find("---") != std::string_view::npos)
      out.emplace_back(run);
  }
  return out;
}

bool format_unavailable(std::string_view text) {
  return text.find("Requested format is not available") != std::string_view::npos;
}

ServerReport check_servers_with(nlohmann::json& tree, const std::set<std::string>& failed,
                                const ReachProbe& reach, const RangeProbe& serves) {
  ServerReport report;
  std::map<std::string, url::Url> hosts = media_hosts(tree);
  std::set<std::string> candidates;
  for (const auto& [host, address] : hosts) {
    candidates.insert(host);
    for (std::string& other : other_servers(host, address))
      candidates.insert(std::move(other));
  }
  if (candidates.empty())
    return report;

  // The hosts are probed side by side, at most k_probe_threads at a time: a
  // long "mn" list must not start hundreds of threads.
  std::vector<std::string> order(candidates.begin(), candidates.end());
  std::vector<char> answers(order.size(), 0);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < order.size();)
      answers[i] = reach(failed, order[i]) ? 1 : 0;
  };
  // The probes are workers: unnamed, with the workers' stack.
  std::vector<tov::Thread> probes;
  std::size_t wanted = std::min(order.size(), k_probe_threads);
  for (std::size_t i = 0; i < wanted; ++i) {
    auto probe = tov::start_thread({}, work);
    if (!probe)
      break; // fewer threads; those started (or this one) probe the rest
    probes.push_back(std::move(*probe));
  }
  if (probes.empty())
    work();
  for (tov::Thread& probe : probes)
    probe.join();
  std::set<std::string> reachable;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (answers[i])
      reachable.insert(order[i]);

  std::set<std::string> to_move;
  for (const auto& [host, address] : hosts) {
    if (reachable.contains(host))
      continue;
    auto others = other_servers(host, address);
    if (std::any_of(others.begin(), others.end(),
                    [&](const std::string& o) { return reachable.contains(o); }))
      to_move.insert(host);
  }
  if (to_move.empty() || !tree.is_object())
    return report;
  auto formats = tree.find("formats");
  if (formats == tree.end() || !formats->is_array())
    return report;

  nlohmann::json kept = nlohmann::json::array();
  for (auto& format : *formats) {
    if (format.is_object())
      if (auto p = format.find("protocol"); p != format.end() && p->is_string()) {
        const auto& protocol = p->get_ref<const std::string&>();
        if (protocol.size() >= 4 && protocol.starts_with("m3u8"))
          continue;
      }
    kept.push_back(std::move(format));
  }
  *formats = std::move(kept);

  std::vector<Decision> decisions;
  for (std::size_t index = 0; index < formats->size(); ++index) {
    const nlohmann::json& format = (*formats)[index];
    if (!format.is_object())
      continue;
    auto u = format.find("url");
    if (u == format.end() || !u->is_string())
      continue;
    auto address = url::Url::parse(u->get_ref<const std::string&>());
    if (!address || !address->host_str() || !to_move.contains(std::string(*address->host_str())))
      continue;
    std::string host(*address->host_str());
    Headers headers;
    if (auto h = format.find("http_headers"); h != format.end() && h->is_object())
      for (const auto& [name, value] : h->items())
        if (value.is_string())
          headers.emplace_back(name, value.get<std::string>());
    Decision decision{host, index, std::nullopt};
    for (const std::string& other : other_servers(host, *address)) {
      if (!reachable.contains(other))
        continue;
      url::Url moved = *address;
      if (!moved.set_hostname(other))
        continue;
      if (serves && serves(probe_address(moved.serialize()), headers)) {
        decision.server = other;
        break;
      }
    }
    decisions.push_back(std::move(decision));
  }

  std::set<std::size_t> removed;
  for (const Decision& decision : decisions) {
    nlohmann::json& format = (*formats)[decision.index];
    if (!decision.server) {
      report.left_out.push_back(format_label(format));
      removed.insert(decision.index);
      continue;
    }
    std::string& address = format["url"].get_ref<std::string&>();
    std::string from = fmt::format("://{}/", decision.host);
    if (std::size_t at = address.find(from); at != std::string::npos)
      address.replace(at, from.size(), fmt::format("://{}/", *decision.server));
    std::pair<std::string, std::string> pair{decision.host, *decision.server};
    if (std::find(report.moved.begin(), report.moved.end(), pair) == report.moved.end())
      report.moved.push_back(std::move(pair));
  }
  nlohmann::json remaining = nlohmann::json::array();
  for (std::size_t index = 0; index < formats->size(); ++index)
    if (!removed.contains(index))
      remaining.push_back(std::move((*formats)[index]));
  *formats = std::move(remaining);
  tree.erase("requested_formats");
  return report;
}

std::optional<http::Client> media_client(Runtime& runtime, std::shared_ptr<http::CurlMulti> multi) {
  (void)runtime;
  if (!multi)
    return std::nullopt;
  dns::DnsChoice system{dns::DnsChoice::System{}, {}, false};
  auto settings =
      net::client_builder_for(system, adapter_binding(), k_media_address, dns::resolver_options_on(multi));
  if (!settings)
    return std::nullopt;
  settings->request_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(k_probe_time);
  auto client = http::Client::create(std::move(*settings), multi);
  if (!client)
    return std::nullopt;
  return std::move(*client);
}

std::optional<CheckContext> make_check_context() {
  auto runtime = Runtime::create({.task_threads = 1, .blocking_threads = 1});
  if (!runtime)
    return std::nullopt;
  CheckContext context;
  context.runtime = std::move(*runtime);
  if (auto multi = http::CurlMulti::create(*context.runtime)) {
    context.multi = std::move(*multi);
    context.client = media_client(*context.runtime, context.multi);
  }
  return context;
}

bool probe_range(CheckContext& context, const std::string& address, const Headers& headers) {
  if (!context.client || !context.runtime)
    return false;
  auto target = url::Url::parse(address);
  if (!target)
    return false;
  http::Request request(std::move(*target));
  for (const auto& [name, value] : headers) {
    if (!valid_header(name, value))
      return false;
    request.headers.append(name, value);
  }
  request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(k_probe_time);
  const http::Client& client = *context.client;
  auto send = [](http::Client c, http::Request r) -> Task<bool> {
    auto answer = co_await c.send(std::move(r), CancelToken{});
    co_return answer && answer->status() >= 200 && answer->status() <= 299;
  };
  auto task = send(client, std::move(request));
  auto outcome = context.runtime->block_on(std::move(task));
  return outcome && *outcome;
}

ServerReport check_servers(nlohmann::json& tree, const std::set<std::string>& failed, CheckContext& context) {
  ReachProbe reach = [](const std::set<std::string>& skip, const std::string& host) {
    return can_connect(skip, host);
  };
  RangeProbe serves;
  if (context.client)
    serves = [&context](const std::string& address, const Headers& headers) {
      return probe_range(context, address, headers);
    };
  return check_servers_with(tree, failed, reach, serves);
}

} // namespace tov::tools::servers
