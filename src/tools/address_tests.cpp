/*
 * Decides from an address alone, without any request, whether it looks like a video page or a
 * gallery page of a known site. Both tests take the same path: accept only http and https,
 * lower-case the host and drop a common prefix, split the path into segments, then apply the rule
 * of the matching host. A host without a rule gives false. Path segments are compared with their
 * case as it stands.
 */
#include "tools/address_tests.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "base/form_urlencoded.hpp"
#include "base/text_case.hpp"

namespace tov::tools {

// The value must not be empty: "?v=" fails, while "?v=&v=abc" passes on its second pair.
bool query_has_param(const url::Url& address, std::string_view name) {
  auto query = address.query();
  if (!query)
    return false;
  for (const auto& [key, value] : url::form_urlencoded::parse(*query))
    if (key == name && !value.empty())
      return true;
  return false;
}

bool query_has_tags(const url::Url& address) {
  return query_has_param(address, "tags");
}

// Every character of one segment must be a digit: "/channels/staff/123" passes, "/123abc" does
// not.
bool any_numeric_segment(std::span<const std::string_view> segments) {
  return std::any_of(segments.begin(), segments.end(), [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
}

// "v4abc-title.html" passes; "videos" has no dash, and no segment at all gives false.
bool is_v_dash_segment(std::optional<std::string_view> segment) {
  return segment && segment->starts_with('v') && segment->find('-') != std::string_view::npos;
}

namespace {

bool web(const url::Url& address) {
  return address.scheme() == "http" || address.scheme() == "https";
}

std::string host_of(const url::Url& address) {
  if (!address.has_host())
    return {};
  return text::ascii_lower(url::serialize_host(address.host()));
}

// Empty pieces are dropped, so "/a//b/" gives "a" and "b", and a trailing slash does not change
// the count. The views point into the path, so the address must outlive them.
std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > at)
      segments.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return segments;
}

bool one_of(std::string_view text, std::initializer_list<std::string_view> choices) {
  return std::ranges::find(choices, text) != choices.end();
}

// True for subdomains only. "a.tumblr.com" has 12 characters, more than 10 + 1, and a dot at index
// 1; "tumblr.com" is too short, and "nottumblr.com" has a "t" where the dot must be.
bool ends_with_dot(std::string_view host, std::string_view domain) {
  return host.size() > domain.size() + 1 && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

} // namespace

bool is_video_page(const url::Url& address) {
  if (!web(address))
    return false;
  std::string host = host_of(address);
  if (host.empty())
    return false;
  if (host.size() >= 4 && host.starts_with("www."))
    host.erase(0, 4);
  else if (host.size() != 1 && host.starts_with("m."))
    host.erase(0, 2);
  const std::string_view path = address.path();
  const std::vector<std::string_view> s = segments_of(path);
  const std::size_t n = s.size();
  const auto at = [&](std::size_t i) { return i < n ? s[i] : std::string_view(); };
  const auto query = [&](std::string_view name) { return query_has_param(address, name); };
  // In this and the later rules the count is tested before a segment is indexed, since s[i] has no
  // bounds check. "/name/status/123" passes with three segments.
  if (one_of(host, {"x.com", "twitter.com"}))
    return n >= 3 && s[1] == "status";
  if (one_of(host, {"dai.ly", "youtu.be", "fb.watch", "v.redd.it", "clips.twitch.tv"}))
    return n == 1;
  if (host == "vimeo.com")
    return any_numeric_segment(s);
  if (host == "twitch.tv")
    return (n == 3 && s[1] == "clip") || (n == 2 && s[0] == "videos");
  if (host == "tiktok.com")
    return n == 3 && s[1] == "video";
  if (one_of(host, {"reddit.com", "old.reddit.com"}))
    return n >= 4 && s[0] == "r" && s[2] == "comments";
  // The empty path has to become nullopt here, as s[0] would not exist.
  if (host == "rumble.com")
    return is_v_dash_segment(n > 0 ? std::optional(s[0]) : std::nullopt);
  // These two paths are compared whole, so "/watch/" fails here, while the rule for facebook.com
  // lists both spellings.
  if (one_of(host, {"youtube.com", "music.youtube.com", "youtube-nocookie.com"}))
    return (path == "/watch" && query("v")) || (path == "/playlist" && query("list")) ||
           (n >= 2 && one_of(s[0], {"v", "live", "embed", "shorts"}));
  if (host == "facebook.com")
    return ((path == "/watch" || path == "/watch/") && query("v")) || (n >= 2 && s[1] == "videos") ||
           (n >= 2 && s[0] == "reel");
  if (one_of(host, {"bilibili.com", "dailymotion.com", "player.vimeo.com"}))
    return n >= 2 && s[0] == "video";
  if (host == "instagram.com")
    return n >= 2 && one_of(s[0], {"p", "tv", "reel", "reels"});
  if (host == "soundcloud.com")
    return n == 2;
  if (host == "geo.dailymotion.com")
    return n >= 1 && at(0) == "player" && query("video");
  return false;
}

bool is_gallery_page(const url::Url& address) {
  if (!web(address))
    return false;
  std::string host = host_of(address);
  if (host.empty())
    return false;
  if (host.size() >= 4 && host.starts_with("www."))
    host.erase(0, 4);
  const std::vector<std::string_view> s = segments_of(address.path());
  const std::size_t n = s.size();
  // A path that ends in an image's extension is a single picture, not a page. This must come
  // before the host rules, since the subdomain rule below accepts any path: "a.tumblr.com/x.JPG"
  // is refused here, after lower-casing.
  if (n > 0) {
    const std::string last = text::ascii_lower(s.back());
    for (std::string_view image :
         {".jpg", ".jpeg", ".png", ".gif", ".webp", ".avif", ".bmp", ".tif", ".tiff", ".svg"})
      if (last.ends_with(image))
        return false;
  }
  if (host == "deviantart.com")
    return n >= 2 && s[1] == "gallery";
  if (ends_with_dot(host, "deviantart.com") || ends_with_dot(host, "tumblr.com"))
    return true;
  if (host == "artstation.com")
    return n == 1 || (n == 2 && s[0] == "artwork");
  if (host == "commons.wikimedia.org")
    return n == 2 && s[0] == "wiki" && s[1].starts_with("Category:");
  if (host == "imgur.com")
    return n == 2 && one_of(s[0], {"gallery", "a"});
  // The last case allows one segment in front, as in "/en/artworks/123".
  if (host == "pixiv.net")
    return (n >= 2 && s[0] == "users") || (n == 2 && s[0] == "artworks") ||
           (n >= 3 && one_of(s[1], {"artworks", "users"}));
  if (host == "gelbooru.com")
    return query_has_tags(address);
  if (host == "pinterest.com")
    return n == 2;
  // "/posts?tags=cat" passes; "/posts" without tags and "/posts/123" do not.
  if (one_of(host, {"danbooru.donmai.us", "safebooru.donmai.us"}))
    return n == 1 && s[0] == "posts" && query_has_tags(address);
  if (host == "bsky.app")
    return n >= 2 && s[0] == "profile";
  if (host == "flickr.com")
    return n >= 2 && s[0] == "photos";
  return false;
}

} // namespace tov::tools
