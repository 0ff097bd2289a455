#pragma once
// One request on the automation channel and the line that carries it.
//
// A request line is one compact JSON object followed by "\n": "token" first,
// then the 34 members of Envelope in the order of the table below, and
// "automation" when it is set. Readers
// accept "token" anywhere, drop keys they do not know (whose values must still
// be well-formed JSON) and refuse the whole line on any other fault: there is
// never a partial Envelope.
//
// Threads: plain data and pure functions; any thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"

namespace tov::ipc {

// One of the browser's cookies handed over with a captured download.
struct BrowserCookie {
  std::string name;
  std::string value;
  std::string domain;
  bool host_only = false;
  std::string path;
  bool secure = false;
  std::optional<double> expires; // seconds since the epoch; null when not finite
  friend bool operator==(const BrowserCookie&, const BrowserCookie&) = default;
};

struct Envelope {
  std::optional<std::string> url;
  std::optional<std::string> dir;
  std::optional<std::string> name;
  bool later = false;
  bool silent = false;
  bool start_queue = false;
  std::optional<std::string> referer;
  std::optional<std::string> cookies;
  std::vector<BrowserCookie> cookie_jar; // left off the wire when empty
  std::optional<std::string> user_agent;
  std::optional<std::string> final_url;
  std::optional<std::uint64_t> size;
  std::optional<std::string> mime;
  std::optional<std::string> post;
  std::optional<std::string> post_type;
  bool private_ = false; // "private" on the wire
  std::optional<std::string> proxy;
  std::optional<std::string> proxy_pac;
  bool proxy_login = false;
  std::optional<std::string> query; // "list"
  std::optional<bool> api;
  std::optional<std::string> action; // "pause", "start", "remove", "delete"
  std::vector<std::uint64_t> ids;
  std::optional<std::string> category;
  std::optional<std::string> queue;
  bool pair = false;
  bool exit = false;
  bool startup = false;
  std::optional<std::string> show;
  std::optional<std::string> video_page;
  std::optional<std::string> video_title;
  std::optional<std::string> panel_hide_site;
  std::vector<std::string> links;
  std::optional<std::string> exclude_site;
  // Sent by an automation client (the assistant server): like a question or
  // an action, the request needs the automation API to be on. Left off the
  // wire when false, so older readers see the 34 members alone.
  bool automation = false;

  // Never on the wire: only requests made inside the program (the remote
  // control) set them; every request read from a line has them empty.
  std::optional<std::vector<std::uint8_t>> torrent_data;
  bool from_device = false;

  friend bool operator==(const Envelope&, const Envelope&) = default;
};

// A question for the application: a query ("query"), the API switch ("api",
// on or off), an action on downloads, or a pairing code. Its answer is the
// application's text. Everything else (an add, a show, an exit) is carried
// out and answered "ok" or with the refusal.
bool needs_answer(const Envelope& envelope);

// "{"token":…,<34 members>}\n". Fails only on text that is not UTF-8.
std::expected<std::string, std::string> write_request_line(std::string_view token, const Envelope& envelope);

struct RequestLine {
  std::string token;
  Envelope envelope;
};

// Reads one request line (without its line feed). The error is the JSON
// reader's message; it is for logs and tests, never shown to the peer.
std::expected<RequestLine, std::string> read_request_line(std::string_view line);

} // namespace tov::ipc

namespace tov::ipc {
// A cookie's expiry: any number or null read; written in the shortest form,
// a whole number without a fraction.
struct ExpiryCodec {
  static json::Result<std::optional<double>> read(json::Reader& reader) {
    return json::Codec<std::optional<double>>::read(reader);
  }
  static void write(json::Writer& writer, const std::optional<double>& value) {
    if (value)
      writer.shortest_number(*value);
    else
      writer.null();
  }
};
} // namespace tov::ipc

template <> struct tov::json::Describe<tov::ipc::BrowserCookie> {
  using C = ipc::BrowserCookie;
  static constexpr std::string_view name = "BrowserCookie";
  static constexpr auto fields = std::tuple{
      json::field("name", &C::name).or_default(),
      json::field("value", &C::value).or_default(),
      json::field("domain", &C::domain).or_default(),
      json::field("host_only", &C::host_only).alias("hostOnly").or_default(),
      json::field("path", &C::path).or_default(),
      json::field("secure", &C::secure).or_default(),
      json::field("expires", &C::expires).alias("expirationDate").or_default().codec<ipc::ExpiryCodec>(),
  };
};

template <> struct tov::json::Describe<tov::ipc::Envelope> {
  using E = ipc::Envelope;
  static constexpr std::string_view name = "Envelope";
  static constexpr auto fields = std::tuple{
      json::field("url", &E::url),
      json::field("dir", &E::dir),
      json::field("name", &E::name),
      json::field("later", &E::later).or_default(),
      json::field("silent", &E::silent).or_default(),
      json::field("start_queue", &E::start_queue).or_default(),
      json::field("referer", &E::referer),
      json::field("cookies", &E::cookies),
      json::field("cookie_jar", &E::cookie_jar).write_if_not_empty(),
      json::field("user_agent", &E::user_agent),
      json::field("final_url", &E::final_url),
      json::field("size", &E::size),
      json::field("mime", &E::mime),
      json::field("post", &E::post),
      json::field("post_type", &E::post_type),
      json::field("private", &E::private_).or_default(),
      json::field("proxy", &E::proxy),
      json::field("proxy_pac", &E::proxy_pac),
      json::field("proxy_login", &E::proxy_login).or_default(),
      json::field("query", &E::query),
      json::field("api", &E::api),
      json::field("action", &E::action),
      json::field("ids", &E::ids).or_default(),
      json::field("category", &E::category),
      json::field("queue", &E::queue),
      json::field("pair", &E::pair).or_default(),
      json::field("exit", &E::exit).or_default(),
      json::field("startup", &E::startup).or_default(),
      json::field("show", &E::show),
      json::field("video_page", &E::video_page),
      json::field("video_title", &E::video_title),
      json::field("panel_hide_site", &E::panel_hide_site),
      json::field("links", &E::links).or_default(),
      json::field("exclude_site", &E::exclude_site),
      json::field("automation", &E::automation).write_if_true(),
  };
};
