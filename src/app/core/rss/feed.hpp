#pragma once
// Reading a fetched feed document: RSS 2.0, RSS 1.0 (RDF) and Atom, with the
// additions torrent sites put into feeds (torznab/newznab attributes,
// magnetURI, contentLength, torrent enclosures). A pure function of the
// bytes; every problem is one English error text, which becomes the feed's
// error.
//
// The document is outside input: a document type declaration is refused
// (no entity of any kind is defined by the document), and the parse stops
// past k_node_limit nodes before it builds them, so a hostile document costs
// bounded work and memory.
//
// Threads: any.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/rss/store.hpp"

namespace tov::rss {

inline constexpr std::size_t k_node_limit = 200'000;

struct ParsedFeed {
  std::string title; // trimmed; may be empty
  std::vector<Article> articles;
  friend bool operator==(const ParsedFeed&, const ParsedFeed&) = default;
};

// `charset`: what the HTTP answer's Content-Type says, if anything (see
// feed_text.hpp for how the character set is chosen).
std::expected<ParsedFeed, std::string> parse_feed(std::string_view bytes,
                                                  std::optional<std::string_view> charset = std::nullopt);

// Appends an article built from the gathered values unless it has no
// identifier at all (candidate, torrent, page and normalised title empty).
void push_article(std::vector<Article>& articles, std::string_view id_candidate, std::string_view title,
                  std::string torrent, std::string page, std::string date, std::optional<std::uint64_t> size);

// A magnet link, or an http(s) address whose path ends in ".torrent".
bool is_torrent_link(std::string_view text);

// Every run of Unicode white space made one blank; none at the ends.
std::string normalize_space(std::string_view text);

// A decimal size with an optional leading "+", fitting 64 bits.
std::optional<std::uint64_t> read_size(std::string_view text);

} // namespace tov::rss
