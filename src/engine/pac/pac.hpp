#pragma once
// Proxy auto-config scripts: running a script's FindProxyForURL for one
// address, reading its answer into an ordered list of proxies, and a cache
// of answers per script and host. Also the reading of a
// proxy address, shared by every proxy rule of the network layer.
//
// Scripts come from outside and are never trusted: each evaluation runs in a
// process of its own, the program tolvane-pac (see pac_sandbox.hpp), so a
// script that loops, allocates without end or crashes the JavaScript engine
// costs one failed answer, never the program.

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/url.hpp"

namespace tov::pac {

// A script's text, shared read-only between the script store and every
// proxy choice made from it.
using Script = std::shared_ptr<const std::string>;

// One entry of an answer: DIRECT, or a proxy address such as
// "http://10.0.0.1:3128" or "socks5://10.0.0.1".
struct Entry {
  std::optional<std::string> proxy; // none: DIRECT

  static Entry direct() { return {}; }
  static Entry via(std::string address) { return Entry{std::move(address)}; }
  bool is_direct() const { return !proxy.has_value(); }
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The entries in the script's order; never empty once read.
using Answer = std::vector<Entry>;

// Reads FindProxyForURL's answer: pieces separated by ";", each a keyword
// (DIRECT, PROXY, HTTP, HTTPS, SOCKS, SOCKS5, SOCKS4 in any letter case) and
// an address. Pieces it cannot use are passed over; nothing usable gives DIRECT.
Answer parse_answer(std::string_view text);

// Reads a proxy address: "scheme://host[:port][/path]", or "host[:port]"
// taken as http. SOCKS addresses without a port get 1080. The error is that of
// the text as written when neither reading works.
std::expected<url::Url, url::ParseError> parse_proxy_url(std::string_view text);

// What a script can reach of the computer, and the clock its date helpers read.
// The functions run in the program, on the thread that runs the script.
struct Host {
  // The first IPv4 address of a name in dotted form, "" when there is none.
  std::function<std::string(std::string_view name)> resolve;
  // This computer's address as myIpAddress() gives it.
  std::function<std::string()> my_ip;
  // Now; empty for the system clock.
  std::function<std::chrono::system_clock::time_point()> now;
};

// How a program finds this computer's address for myIpAddress(): the local
// address the routing table picks for a destination (asked for 192.0.2.1,
// which the default route carries); when that gives none, the first IPv4
// address of the first network adapter that has one. When neither answers
// it is 127.0.0.1. A lookup left empty is the system's own; a test hands in
// its own lookups to its auto-config runner (auto_config.hpp).
struct AddressLookups {
  std::function<std::optional<boost::asio::ip::address>(const boost::asio::ip::address& destination)> source;
  std::function<std::optional<boost::asio::ip::address_v4>()> adapter;
};

// The computer itself: the operating system's resolver, this computer's
// address through `lookups`, the system clock.
Host system_host(AddressLookups lookups = {});

// The limits of one evaluation.
struct Limits {
  std::size_t heap_bytes = 32u << 20;
  // The time a script may run; each name lookup pushes the end back by the
  // time it took, up to `time + max_extension` in all.
  std::chrono::milliseconds time{2000};
  std::chrono::milliseconds max_extension{30000};
};

// Answers per (script, host), kept for the life of the cache. Any thread.
class AnswerCache {
public:
  std::optional<Answer> find(std::uint64_t script_hash, const std::string& host) const;
  void store(std::uint64_t script_hash, const std::string& host, Answer answer);
  std::size_t size() const;

private:
  mutable std::mutex mutex_;
  std::map<std::pair<std::uint64_t, std::string>, Answer> answers_;
};

// The key of a script in the cache: equal texts give equal keys.
std::uint64_t script_hash(std::string_view script);

struct Options {
  Host host = system_host();
  Limits limits;
  AnswerCache* cache = nullptr; // nullptr: no caching
  std::filesystem::path runner; // empty: default_runner_path()
};

// tolvane-pac beside the running program; empty when the program's own path
// is unknown.
std::filesystem::path default_runner_path();

// Why a script gave no answer: no runner program to run it, or the run
// failed (`detail` says how: the script's own error, a time-out, a crash).
struct ScriptError {
  enum class Kind { no_runner, failed };
  Kind kind = Kind::failed;
  std::string detail;

  // A short English sentence: "the script did not finish in time".
  std::string message() const;
  friend bool operator==(const ScriptError&, const ScriptError&) = default;
};

// Runs the script's FindProxyForURL for `target` (from the cache when this
// script already answered for the target's host). Blocks the calling thread
// while the script runs. Nothing is cached when it fails.
std::expected<Answer, ScriptError> find_proxy(std::string_view script, const url::Url& target,
                                              const Options& options);

} // namespace tov::pac
