/*
 * Turns the bytes of a fetched feed into a title and a list of articles. parse_feed converts the
 * bytes to UTF-8, counts nodes both before and after parsing, refuses a document type declaration,
 * and picks the RSS or Atom reader by the root element's name. The readers gather loose strings
 * from each item or entry, and push_article decides the identifier and whether the article is
 * kept. The parsed tree points into the text buffer that parse_feed owns, so whatever reaches the
 * result is copied into strings first. There is no shared state.
 */
#include "app/core/rss/feed.hpp"

#include <fmt/format.h>
#include <pugixml.hpp>

#include "app/core/rss/feed_text.hpp"
#include "base/decimal.hpp"
#include "base/text_case.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace tov::rss {
namespace {

// Nodes the markup would make, counted without building them: every start
// tag, CDATA section and declaration. Text between tags is not counted here;
// the exact count after parsing includes it.
std::size_t markup_nodes(std::string_view text, std::size_t stop_after) {
  // The scan stops at stop_after + 1, which is enough for the caller's "more than" test. For
  // example, "<a><b/></a>" counts 2, as closing tags add nothing.
  std::size_t count = 0;
  std::size_t at = 0;
  // Without the end marker this moves to the end of the text, where the next search for "<" finds
  // nothing and the loop ends.
  auto skip_past = [&](std::string_view end) {
    std::size_t found = text.find(end, at);
    at = found == std::string_view::npos ? text.size() : found + end.size();
  };
  while (count <= stop_after) {
    at = text.find('<', at);
    if (at == std::string_view::npos)
      break;
    std::string_view rest = text.substr(at);
    if (rest.starts_with("<![CDATA[")) {
      ++count;
      skip_past("]]>");
    } else if (rest.starts_with("<!--")) {
      skip_past("-->");
    } else if (rest.starts_with("<?")) {
      skip_past("?>");
    } else {
      if (!rest.starts_with("</"))
        ++count;
      ++at;
    }
  }
  return count;
}

// Counts everything below root, text included but root itself not, in document order. The walk is
// a loop and not a recursion, so deep nesting cannot exhaust the stack. "<a><b/>t</a><c/>" gives
// 4: a, b, the text and c.
std::size_t tree_nodes(const pugi::xml_node& root, std::size_t stop_after) {
  std::size_t count = 0;
  for (pugi::xml_node node = root.first_child(); node && count <= stop_after;) {
    ++count;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    // A leaf without a next sibling climbs to the nearest ancestor that has one; reaching root
    // means the walk is complete.
    while (node && !node.next_sibling() && node != root)
      node = node.parent();
    if (!node || node == root)
      break;
    node = node.next_sibling();
  }
  return count;
}

std::string too_many_nodes() {
  return fmt::format("the document has more than {} nodes", k_node_limit);
}

// The lower-cased name without its namespace prefix.
std::string local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  // "torznab:attr" becomes "attr" and "dc:date" becomes "date". Different prefixes are therefore
  // not told apart, and names compared with the result must be written in lower case.
  if (auto colon = name.rfind(':'); colon != std::string_view::npos)
    name.remove_prefix(colon + 1);
  return text::ascii_lower(name);
}

// The first character data or CDATA child, as the document has it.
std::string_view own_text(const pugi::xml_node& node) {
  // The view points into the parsed document and must be copied before that goes away. Parsing
  // drops text of white space alone by default, so a line break ahead of a CDATA section does not
  // hide it.
  for (pugi::xml_node child : node.children())
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
      return child.value();
  return {};
}

// The first child with the name decides, even when it is empty; a later one of the same name is
// not tried.
std::string child_text(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child : node.children(/*element*/))
    if (child.type() == pugi::node_element && local_name(child) == name)
      return std::string(text::trim(own_text(child)));
  return {};
}

// An attribute by its exact name; a prefixed one does not count.
std::string_view attribute(const pugi::xml_node& node, const char* name) {
  // pugixml gives an empty string, not null, for an attribute that is absent. Callers that must
  // tell the two apart test the attribute itself.
  return node.attribute(name).value();
}

bool is_torrent_type(std::string_view type) {
  return text::ascii_iequals(type, "application/x-bittorrent");
}

// The torrent address comes from the first child, in document order, that yields one: a
// "magneturl" attribute element, an enclosure or a magnetURI. The item's link is only the fallback
// after the loop.
void read_rss_item(const pugi::xml_node& item, std::vector<Article>& out) {
  std::string title = child_text(item, "title");
  std::string link = child_text(item, "link");
  std::string guid = child_text(item, "guid");
  std::string torrent;
  std::optional<std::uint64_t> size;
  for (pugi::xml_node child : item.children()) {
    if (child.type() != pugi::node_element)
      continue;
    std::string name = local_name(child);
    if (name == "attr") {
      std::string_view kind = attribute(child, "name");
      std::string_view value = text::trim(child.attribute("value").value());
      if (kind == "magneturl" && torrent.empty())
        torrent = std::string(value);
      else if (kind == "size" && !size)
        size = read_size(value);
    } else if (name == "enclosure" && torrent.empty()) {
      // An enclosure counts by its type or by its address, so a wrong type with a ".torrent" path
      // still passes. One typed as a torrent but without a url leaves torrent empty, and later
      // children still get their turn.
      std::string_view url = text::trim(child.attribute("url").value());
      if (is_torrent_type(attribute(child, "type")) || is_torrent_link(url)) {
        torrent = std::string(url);
        size = child.attribute("length") ? read_size(attribute(child, "length")) : std::nullopt;
      }
    } else if (name == "magneturi" && torrent.empty()) {
      torrent = std::string(text::trim(own_text(child)));
    } else if (name == "contentlength" && !size) {
      size = read_size(own_text(child));
    }
  }
  if (torrent.empty() && is_torrent_link(link))
    torrent = link;
  // When the link is itself the torrent there is no separate page, so the address is not stored
  // twice. This must run before torrent is moved from below.
  std::string page = link == torrent ? std::string() : link;
  std::string date = child_text(item, "pubdate");
  if (date.empty())
    date = child_text(item, "date");
  push_article(out, guid, title, std::move(torrent), std::move(page), std::move(date), size);
}

// Fails only when there is no channel; a channel without items gives a feed with no articles.
std::expected<ParsedFeed, std::string> read_rss(const pugi::xml_node& root) {
  pugi::xml_node channel;
  for (pugi::xml_node child : root.children())
    if (child.type() == pugi::node_element && local_name(child) == "channel") {
      channel = child;
      break;
    }
  if (!channel)
    return std::unexpected(std::string("an RSS feed without a channel"));
  ParsedFeed feed;
  feed.title = child_text(channel, "title");
  // RSS 2.0 puts items inside the channel, RSS 1.0 beside it under the root. Both places are read,
  // the channel's items first.
  for (const pugi::xml_node& parent : {channel, root})
    for (pugi::xml_node child : parent.children())
      if (child.type() == pugi::node_element && local_name(child) == "item")
        read_rss_item(child, feed.articles);
  return feed;
}

// The first link that is a torrent by type or address becomes the torrent, whatever its rel. Links
// not taken that way can supply the page, and the first alternate one with an address does.
void read_atom_entry(const pugi::xml_node& entry, std::vector<Article>& out) {
  std::string torrent;
  std::string page;
  std::optional<std::uint64_t> size;
  for (pugi::xml_node link : entry.children()) {
    if (link.type() != pugi::node_element || local_name(link) != "link")
      continue;
    std::string_view href = text::trim(link.attribute("href").value());
    // Atom reads a link without rel as "alternate", so a plain link with only an href can become
    // the page.
    std::string_view rel = link.attribute("rel") ? attribute(link, "rel") : "alternate";
    if (torrent.empty() && (is_torrent_type(attribute(link, "type")) || is_torrent_link(href))) {
      torrent = std::string(href);
      size = link.attribute("length") ? read_size(attribute(link, "length")) : std::nullopt;
    } else if (rel == "alternate" && page.empty()) {
      page = std::string(href);
    }
  }
  std::string date = child_text(entry, "updated");
  if (date.empty())
    date = child_text(entry, "published");
  push_article(out, child_text(entry, "id"), child_text(entry, "title"), std::move(torrent), std::move(page),
               std::move(date), size);
}

ParsedFeed read_atom(const pugi::xml_node& root) {
  ParsedFeed feed;
  feed.title = child_text(root, "title");
  for (pugi::xml_node child : root.children())
    if (child.type() == pugi::node_element && local_name(child) == "entry")
      read_atom_entry(child, feed.articles);
  return feed;
}

} // namespace

// A blank is owed when white space is seen and written only once another character follows, so
// trailing space vanishes; leading space owes nothing as out is still empty. "  a \t b " becomes
// "a b". Malformed bytes are not taken for space and are copied unchanged.
std::string normalize_space(std::string_view text) {
  std::string out;
  bool gap = false;
  for (std::size_t at = 0; at < text.size();) {
    utf8::Decoded c = utf8::decode(text, at);
    if (c.well_formed && text::is_white_space(c.code_point)) {
      gap = !out.empty();
    } else {
      if (gap)
        out += ' ';
      gap = false;
      out.append(text.substr(at, c.length));
    }
    at += c.length;
  }
  return out;
}

std::optional<std::uint64_t> read_size(std::string_view text) {
  text = text::trim(text);
  // Trimming comes first so that the sign is found in " +700 ", which is read as 700. Only one
  // sign is removed.
  if (text.starts_with('+'))
    text.remove_prefix(1);
  return decimal::parse<std::uint64_t>(text);
}

// Lower-casing works on a copy for the comparison; callers keep the address as it was written.
bool is_torrent_link(std::string_view text) {
  std::string lowered = text::ascii_lower(text::trim(text));
  std::string_view link = lowered;
  if (link.starts_with("magnet:?"))
    return true;
  if (!link.starts_with("http://") && !link.starts_with("https://"))
    return false;
  return link.substr(0, link.find_first_of("?#")).ends_with(".torrent");
}

void push_article(std::vector<Article>& articles, std::string_view id_candidate, std::string_view title,
                  std::string torrent, std::string page, std::string date,
                  std::optional<std::uint64_t> size) {
  std::string normalized = normalize_space(title);
  std::string id;
  // The order is the preference: the feed's own identifier, then the torrent, the page and the
  // title. The views point into strings that are moved from further down, so the chosen one is
  // copied here.
  for (std::string_view candidate :
       {id_candidate, std::string_view(torrent), std::string_view(page), std::string_view(normalized)})
    if (!candidate.empty()) {
      id = std::string(candidate);
      break;
    }
  if (id.empty())
    return;
  articles.push_back(
      {std::move(id), std::move(normalized), std::move(torrent), std::move(page), std::move(date), size});
}

std::expected<ParsedFeed, std::string> parse_feed(std::string_view bytes,
                                                  std::optional<std::string_view> charset) {
  std::string text = feed_utf8(bytes, charset);
  // This has to come before parsing, both to avoid building an oversized tree and because parsing
  // in place rewrites the text.
  if (markup_nodes(text, k_node_limit) > k_node_limit)
    return std::unexpected(too_many_nodes());
  pugi::xml_document document;
  // The declaration is parsed only to be refused.
  constexpr unsigned options = pugi::parse_default | pugi::parse_doctype;
  // pugixml parses inside text's own buffer, and names and values stay there. text must neither
  // change nor be destroyed while document is in use.
  pugi::xml_parse_result parsed =
      document.load_buffer_inplace(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!parsed)
    return std::unexpected(fmt::format("{} (at byte {})", parsed.description(), parsed.offset));
  pugi::xml_node root;
  // The declaration shows up as a node only because of the parse_doctype option; without it
  // pugixml would skip it silently and this test would never fire.
  for (pugi::xml_node child : document.children()) {
    if (child.type() == pugi::node_doctype)
      return std::unexpected(std::string("a document type declaration is not accepted in a feed"));
    if (child.type() == pugi::node_element && !root)
      root = child;
  }
  // Text nodes are included now. A root holding 150,000 elements "<a>x</a>" passes the first count
  // with 150,001 but has 300,001 nodes here and is refused.
  if (tree_nodes(document, k_node_limit) > k_node_limit)
    return std::unexpected(too_many_nodes());
  if (!root)
    return std::unexpected(std::string("no element in the document"));
  std::string kind = local_name(root);
  if (kind == "rss" || kind == "rdf")
    return read_rss(root);
  if (kind == "feed")
    return read_atom(root);
  return std::unexpected(fmt::format("not an RSS or Atom feed (<{}>)", kind));
}

} // namespace tov::rss
