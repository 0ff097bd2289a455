// The feed parser over RSS 2.0, RSS 1.0 and Atom documents with the torrent
// sites' additions, the refusals (no DOCTYPE, bounded nodes, not a feed),
// and the torrent-link test.
#include "app/rss/feed.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tov::rss {
namespace {

ParsedFeed parsed(std::string_view document) {
  auto feed = parse_feed(document);
  EXPECT_TRUE(feed) << feed.error();
  return feed.value_or(ParsedFeed{});
}

std::string rss_item(std::string_view inner) {
  return "<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\">"
         "<channel><title> Tracker </title><item>" +
         std::string(inner) + "</item></channel></rss>";
}

struct ItemCase {
  const char* name;
  const char* inner;
  Article expected;
};

class RssItems : public testing::TestWithParam<ItemCase> {};

TEST_P(RssItems, GiveTheArticle) {
  ParsedFeed feed = parsed(rss_item(GetParam().inner));
  EXPECT_EQ(feed.title, "Tracker");
  ASSERT_EQ(feed.articles.size(), 1u);
  EXPECT_EQ(feed.articles[0], GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RssItems,
    testing::Values(
        ItemCase{"OnlyTitle",
                 "<title>  Show\n S01E01\t720p </title>",
                 {"Show S01E01 720p", "Show S01E01 720p", "", "", "", std::nullopt}},
        ItemCase{"TorrentLinkWithQuery",
                 "<title>A</title><guid>g1</guid><link>https://x.test/get/a.torrent?key=1</link>",
                 {"g1", "A", "https://x.test/get/a.torrent?key=1", "", "", std::nullopt}},
        ItemCase{"EnclosureByTypeInMixedCase",
                 "<title>A</title><link>https://x.test/page</link>"
                 "<enclosure url=' https://x.test/a.zip ' type='Application/X-BitTorrent' length='+42'/>",
                 {"https://x.test/a.zip", "A", "https://x.test/a.zip", "https://x.test/page", "", 42}},
        ItemCase{"MagnetAttributeBeforeEnclosureWins",
                 "<title>A</title><torznab:attr name='magneturl' value='magnet:?xt=urn:btih:1'/>"
                 "<enclosure url='https://x.test/a.torrent' length='99'/>",
                 {"magnet:?xt=urn:btih:1", "A", "magnet:?xt=urn:btih:1", "", "", std::nullopt}},
        ItemCase{"EnclosureWithoutLengthDropsAnEarlierSize",
                 "<title>A</title><torznab:attr name='size' value='7'/>"
                 "<enclosure url='https://x.test/a.torrent'/><pubDate>Mon</pubDate>",
                 {"https://x.test/a.torrent", "A", "https://x.test/a.torrent", "", "Mon", std::nullopt}},
        ItemCase{"MagnetUriAndContentLength",
                 "<title>A</title><magnetURI><![CDATA[ magnet:?xt=urn:btih:2 ]]></magnetURI>"
                 "<contentLength>18446744073709551615</contentLength><dc:date "
                 "xmlns:dc='http://purl.org/dc/elements/1.1/'>2026</dc:date>",
                 {"magnet:?xt=urn:btih:2", "A", "magnet:?xt=urn:btih:2", "", "2026", UINT64_MAX}},
        ItemCase{"OverflowingSizeIsNone",
                 "<title>A</title><guid>g</guid><contentLength>18446744073709551616</contentLength>"
                 "<torznab:attr name='size' value='-1'/>",
                 {"g", "A", "", "", "", std::nullopt}},
        ItemCase{"PrefixedAttributeDoesNotCount",
                 "<title>A</title><guid>g</guid><enclosure xmlns:p='u' p:url='https://x.test/a.torrent' "
                 "p:type='application/x-bittorrent'/>",
                 {"g", "A", "", "", "", std::nullopt}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RssFeed, ItemWithoutAnyIdentifierIsLeftOut) {
  EXPECT_TRUE(parsed(rss_item("<description>nothing</description>")).articles.empty());
}

TEST(RssFeed, RdfItemsBesideTheChannelCount) {
  ParsedFeed feed = parsed(R"(<?xml version="1.0"?>
    <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns="http://purl.org/rss/1.0/">
      <channel><title>RDF</title></channel>
      <item><title>one</title><link>http://x.test/1</link></item>
      <item><title>two</title></item>
    </rdf:RDF>)");
  EXPECT_EQ(feed.title, "RDF");
  ASSERT_EQ(feed.articles.size(), 2u);
  EXPECT_EQ(feed.articles[0].id, "http://x.test/1");
  EXPECT_EQ(feed.articles[0].page, "http://x.test/1");
  EXPECT_EQ(feed.articles[1].id, "two");
}

TEST(RssFeed, AtomLinksGivePageAndTorrent) {
  ParsedFeed feed = parsed(R"(<feed xmlns="http://www.w3.org/2005/Atom"><title>Atom</title>
      <entry><id>urn:1</id><title>Show S01E02</title><updated>2026-01-01</updated>
        <link rel="self" href="https://x.test/self"/>
        <link href=" https://x.test/page "/>
        <link rel="enclosure" type="application/x-bittorrent" href="https://x.test/dl/1" length="5"/>
        <link rel="alternate" href="https://x.test/other"/>
      </entry>
      <entry><title>no links</title><published>p</published></entry>
    </feed>)");
  EXPECT_EQ(feed.title, "Atom");
  ASSERT_EQ(feed.articles.size(), 2u);
  EXPECT_EQ(feed.articles[0],
            (Article{"urn:1", "Show S01E02", "https://x.test/dl/1", "https://x.test/page", "2026-01-01", 5}));
  EXPECT_EQ(feed.articles[1], (Article{"no links", "no links", "", "", "p", std::nullopt}));
}

TEST(RssFeed, InvalidUtf8BecomesReplacementCharacters) {
  ParsedFeed feed = parsed(rss_item("<title>caf\xE9</title>"));
  ASSERT_EQ(feed.articles.size(), 1u);
  EXPECT_EQ(feed.articles[0].title, "caf\xEF\xBF\xBD");
}

struct Refusal {
  const char* name;
  std::string document;
  const char* error; // empty: any error text
};

class RssRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(RssRefusals, FailWithOneText) {
  auto feed = parse_feed(GetParam().document);
  ASSERT_FALSE(feed);
  EXPECT_FALSE(feed.error().empty());
  if (*GetParam().error) {
    EXPECT_EQ(feed.error(), GetParam().error);
  }
}

std::string many_items(std::size_t n) {
  std::string text = "<rss><channel>";
  for (std::size_t i = 0; i < n; ++i)
    text += "<item/>";
  return text + "</channel></rss>";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RssRefusals,
    testing::Values(Refusal{"Html", "<html><body/></html>", "not an RSS or Atom feed (<html>)"},
                    Refusal{"NoChannel", "<rss version='2.0'><item><title>a</title></item></rss>",
                            "an RSS feed without a channel"},
                    Refusal{"BrokenXml", "<rss><channel><title>a</channel></rss>", ""},
                    Refusal{"Empty", "", ""},
                    Refusal{"DoctypeWithEntities",
                            "<!DOCTYPE rss [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;'>]>"
                            "<rss><channel><item><title>&b;</title></item></channel></rss>",
                            ""},
                    Refusal{"DoctypeAlone", "<!DOCTYPE rss><rss><channel/></rss>", ""},
                    Refusal{"TooManyElements", many_items(k_node_limit),
                            "the document has more than 200000 nodes"},
                    // Text nodes count too: fewer elements than the limit, more nodes.
                    Refusal{"TooManyNodesWithText",
                            [] {
                              std::string text = "<rss><channel>";
                              for (std::size_t i = 0; i < k_node_limit / 2 + 1; ++i)
                                text += "<i>t</i>";
                              return text + "</channel></rss>";
                            }(),
                            "the document has more than 200000 nodes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RssFeed, MarkupInsideCdataIsNotCountedAsNodes) {
  std::string description = "<![CDATA[";
  for (std::size_t i = 0; i < k_node_limit + 10; ++i)
    description += "<b>";
  description += "]]>";
  ParsedFeed feed = parsed(rss_item("<title>a</title><description>" + description + "</description>"));
  EXPECT_EQ(feed.articles.size(), 1u);
}

TEST(RssFeed, TorrentLinks) {
  struct Case {
    const char* text;
    bool torrent;
  };
  for (const Case& c : {Case{"HTTPS://X.TEST/A.TORRENT", true}, Case{" magnet:?xt=1 ", true},
                        Case{"MAGNET:?xt", true}, Case{"http://x.test/a.torrent#frag", true},
                        Case{"ftp://x.test/a.torrent", false}, Case{"https://x.test/a.torrent.html", false},
                        Case{"https://x.test/?a.torrent", false}, Case{"magnet:xt", false}, Case{"", false}})
    EXPECT_EQ(is_torrent_link(c.text), c.torrent) << c.text;
}

} // namespace
} // namespace tov::rss
