#pragma once
// What the browser extension sends: one JSON object per frame, read strictly
// (a key twice, a wrong type or trailing text makes the whole message
// unreadable), and the small rules the host applies to it.
//
// Threads: plain data and pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_record.hpp"
#include "ipc/envelope.hpp"

namespace tov::nmhost {

// A download the extension left to the browser and reports for the log.
struct Notice {
  std::string why;
  std::string site;
  std::string name;
};

struct Message {
  std::string url;
  std::optional<std::string> final_url;
  std::optional<std::string> referrer;
  std::optional<std::string> filename;
  std::optional<std::uint64_t> size;
  std::optional<std::string> mime;
  std::optional<std::string> cookies;
  std::vector<ipc::BrowserCookie> cookie_jar;
  std::optional<std::string> user_agent;
  std::vector<std::string> brands;
  std::optional<std::string> post;
  std::optional<std::string> post_type;
  bool private_ = false;
  std::optional<std::string> proxy;
  std::optional<std::string> proxy_pac;
  bool proxy_login = false;
  bool explicit_ = false;
  std::vector<std::string> links;
  std::optional<std::string> src;
  std::optional<std::string> title;

  bool hello = false;
  bool rules = false;
  std::optional<std::string> v;
  std::optional<Notice> declined;
  bool panel = false;
  bool video = false;
  std::optional<std::string> hide_site;
  std::optional<std::string> exclude_site;
  bool open_options = false;
  std::optional<std::string> page;
  bool open = false;

  // The name the rules and the log use: the last component of `filename`,
  // else the address's last path segment (query and fragment cut off).
  std::string file_name() const;
};

// The message, or the reader's description of the fault with its place.
std::expected<Message, std::string> read_message(std::string_view body);

// The text after the last "\" or "/" (the whole text when it has neither).
std::string_view last_component(std::string_view path);

// The scheme (text before "://", case ignored) is http, https, ftp, ftps or ftpes.
bool is_transfer_address(std::string_view address);
std::vector<std::string> transfer_links(const std::vector<std::string>& links);

// At most the first `count` characters, control characters (C0, DEL, C1) as spaces.
std::string clean_text(std::string_view text, std::size_t count);

} // namespace tov::nmhost

template <> struct tov::json::Describe<tov::nmhost::Notice> {
  using N = nmhost::Notice;
  static constexpr std::string_view name = "Notice";
  static constexpr auto fields = std::tuple{
      json::field("why", &N::why).or_default(),
      json::field("site", &N::site).or_default(),
      json::field("name", &N::name).or_default(),
  };
};

template <> struct tov::json::Describe<tov::nmhost::Message> {
  using M = nmhost::Message;
  static constexpr std::string_view name = "Message";
  static constexpr auto fields = std::tuple{
      json::field("url", &M::url).or_default(),
      json::field("finalUrl", &M::final_url),
      json::field("referrer", &M::referrer),
      json::field("filename", &M::filename),
      json::field("size", &M::size),
      json::field("mime", &M::mime),
      json::field("cookies", &M::cookies),
      json::field("cookieJar", &M::cookie_jar).or_default(),
      json::field("userAgent", &M::user_agent),
      json::field("brands", &M::brands).or_default(),
      json::field("post", &M::post),
      json::field("postType", &M::post_type),
      json::field("private", &M::private_).or_default(),
      json::field("proxy", &M::proxy),
      json::field("proxyPac", &M::proxy_pac),
      json::field("proxyLogin", &M::proxy_login).or_default(),
      json::field("explicit", &M::explicit_).or_default(),
      json::field("links", &M::links).or_default(),
      json::field("src", &M::src),
      json::field("title", &M::title),
      json::field("hello", &M::hello).or_default(),
      json::field("rules", &M::rules).or_default(),
      json::field("v", &M::v),
      json::field("declined", &M::declined),
      json::field("panel", &M::panel).or_default(),
      json::field("video", &M::video).or_default(),
      json::field("hideSite", &M::hide_site),
      json::field("excludeSite", &M::exclude_site),
      json::field("openOptions", &M::open_options).or_default(),
      json::field("page", &M::page),
      json::field("open", &M::open).or_default(),
  };
};
