// The feed parser over RSS 2.0, RSS 1.0 and Atom documents with the torrent
// sites' additions, the refusals (no DOCTYPE, bounded nodes, not a feed),
// and the torrent-link test.
#include "app/core/rss/feed.hpp"

#include <string>

#include <gtest/gtest.h>

#include "app/core/rss/feed_text.hpp"

namespace tov::rss {
namespace {

// A failed parse is recorded with its error text and the caller gets an empty feed, so its own
// checks still run. Because that feed has no articles, a test must assert the article count before
// it indexes into them. Leaving out the charset stands for an HTTP answer that names none.
ParsedFeed parsed(std::string_view document, std::optional<std::string_view> charset = std::nullopt) {
  auto feed = parse_feed(document, charset);
  EXPECT_TRUE(feed) << feed.error();
  return feed.value_or(ParsedFeed{});
}

// Puts a fragment inside one item of an otherwise valid feed. The fragment goes in as it stands,
// so it must be well-formed XML. The torznab prefix is declared here for all cases; a fragment
// that uses another prefix, such as dc, has to declare it itself. The spaces around Tracker are
// deliberate: the tests expect the title without them.
std::string rss_item(std::string_view inner) {
  return "<rss version=\"2.0\" xmlns:torznab=\"http://torznab.com/schemas/2015/feed\">"
         "<channel><title> Tracker </title><item>" +
         std::string(inner) + "</item></channel></rss>";
}

// The expected article lists its values in the order identifier, title, torrent link, page link,
// date, size. An empty string or nullopt says that the item must give nothing there.
struct ItemCase {
  const char* name;
  const char* inner;
  Article expected;
};

class RssItems : public testing::TestWithParam<ItemCase> {};

// The article is compared whole, so a value the case does not expect fails it as surely as a
// missing one.
TEST_P(RssItems, GiveTheArticle) {
  ParsedFeed feed = parsed(rss_item(GetParam().inner));
  EXPECT_EQ(feed.title, "Tracker");
  ASSERT_EQ(feed.articles.size(), 1u);
  EXPECT_EQ(feed.articles[0], GetParam().expected);
}

// The identifier is the guid if there is one (g1 beats the torrent link beside it), then the
// torrent link, and the title when nothing else is left. The first torrent link found keeps its
// place: after the magnet attribute, the enclosure's link and its length of 99 are both passed
// over. An enclosure that does supply the link also sets the size, so one without a length clears
// the earlier 7. A size of 18446744073709551615 still fits 64 bits; one more, or a minus sign,
// gives no size, while +42 is read as 42.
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

// With no guid, link or title there is nothing to tell the item from others by, so it is dropped
// and the feed itself still parses.
TEST(RssFeed, ItemWithoutAnyIdentifierIsLeftOut) {
  EXPECT_TRUE(parsed(rss_item("<description>nothing</description>")).articles.empty());
}

// In RSS 1.0 the items are siblings of the channel, not its children, so a search inside the
// channel alone would find none. The first item's link is no torrent link: it becomes the page
// and, without a guid, the identifier. The second has only its title to serve as one.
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

// A link without rel counts as the page, and the first page link stays: the later alternate one
// does not replace it, and the self link is ignored. The enclosure gives both the torrent link and
// the size of 5. The second entry shows the fallbacks, its title as identifier and the published
// date where there is no updated one.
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

// UTF-16 units of text whose characters are all below U+0100.
std::string utf16(std::string_view latin1, bool big_endian) {
  std::string out;
  for (char c : latin1) {
    // The letter A (0x41) becomes 00 41 in big-endian order and 41 00 in little-endian order.
    const char unit[2] = {big_endian ? '\0' : c, big_endian ? c : '\0'};
    // The length is given because one byte of the unit is zero, which would otherwise end the text
    // early.
    out.append(unit, 2);
  }
  return out;
}

// The feed's character set from its mark, the HTTP answer, its first bytes
// or its declaration, the first that fits; detection when none says.
TEST(RssFeed, CharacterSetsAreHonouredAndDetected) {
  const std::string item = rss_item("<title>Caf\xE9 cr\xE8me</title>");
  const std::string declared = "<?xml version='1.0' encoding='ISO-8859-1'?>";
  const std::string wide_declared = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  // The literal is split after the last E9 because a hex escape takes in every hex digit that
  // follows it, and the next letter is an e. The sentence gives the detector many more accented
  // bytes to judge by than the single one in the title.
  const std::string french = " Le caf\xE9 cr\xE8me est pr\xEAt, la cr\xEApe br\xFBl\xE9"
                             "e aussi; "
                             "\xE0 bient\xF4t, tr\xE8s ch\xE8re Am\xE9lie.";
  // Whatever the source bytes, the expected title is UTF-8. In the case whose HTTP charset does
  // not fit, E9 followed by a space is not valid UTF-8, so the answer's utf-8 is passed over and
  // the declaration decides. A declaration of UTF-16 on 8-bit text is likewise not believed. The
  // windows-1252 case uses 93 and 94, which are curly quotes there but control characters in
  // ISO-8859-1, so it tells the two sets apart.
  struct Case {
    const char* name;
    std::string document;
    std::optional<std::string_view> charset;
    const char* title;
  } cases[] = {
      {"declared Latin-1", declared + item, std::nullopt, "Caf\xC3\xA9 cr\xC3\xA8me"},
      {"Latin-1 by the HTTP charset", item, "iso-8859-1", "Caf\xC3\xA9 cr\xC3\xA8me"},
      {"HTTP charset that does not fit", declared + item, "utf-8", "Caf\xC3\xA9 cr\xC3\xA8me"},
      {"UTF-16LE with a mark", "\xFF\xFE" + utf16(wide_declared + item, false), std::nullopt,
       "Caf\xC3\xA9 cr\xC3\xA8me"},
      {"UTF-16BE without a mark", utf16(wide_declared + item, true), std::nullopt,
       "Caf\xC3\xA9 cr\xC3\xA8me"},
      {"UTF-16 named for 8-bit text", wide_declared + rss_item("<title>Caf\xC3\xA9</title>"), std::nullopt,
       "Caf\xC3\xA9"},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + rss_item("<title>Caf\xC3\xA9</title>"), std::nullopt,
       "Caf\xC3\xA9"},
      {"windows-1252 declared",
       "<?xml version='1.0' encoding='windows-1252'?>" + rss_item("<title>\x93quoted\x94</title>"),
       std::nullopt, "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"undeclared and detected", rss_item("<title>Caf\xE9</title><description>" + french + "</description>"),
       std::nullopt, "Caf\xC3\xA9"},
  };
  // The trace names the case in a failure message. A failed assertion ends the whole test, so the
  // cases after it do not run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto feed = parse_feed(c.document, c.charset);
    ASSERT_TRUE(feed) << feed.error();
    ASSERT_EQ(feed->articles.size(), 1u);
    EXPECT_EQ(feed->articles[0].title, c.title);
    EXPECT_EQ(feed->title, "Tracker");
  }
  // The parameter's name is matched in any case, quotes are dropped and the value stops before a
  // space or semicolon, but the value's own case is kept.
  EXPECT_EQ(charset_of("application/rss+xml; charset=\"ISO-8859-1\""), "ISO-8859-1");
  EXPECT_EQ(charset_of("text/xml;Charset=utf-8 ; q=1"), "utf-8");
  EXPECT_EQ(charset_of("text/xml"), std::nullopt);
  EXPECT_EQ(declared_encoding("<?xml version='1.0' encoding = \"koi8-r\" ?><rss/>"), "koi8-r");
}

// The reader builds deep documents without recursing, so nesting costs
// nothing but the node bound.
TEST(RssFeed, DeepNestingIsRead) {
  // The item has a title so that it still counts as an article with all the nesting inside it.
  std::string deep = "<rss><channel><title>Deep</title><item><title>x</title>";
  // These 100,000 elements stay below the limit of 200,000 nodes, so a failure here would come
  // from the depth and not from the count.
  for (int i = 0; i < 100'000; ++i)
    deep += "<a>";
  for (int i = 0; i < 100'000; ++i)
    deep += "</a>";
  deep += "</item></channel></rss>";
  ParsedFeed feed = parsed(deep);
  EXPECT_EQ(feed.title, "Deep");
  EXPECT_EQ(feed.articles.size(), 1u);
}

// The document is a string rather than a literal because some cases build theirs in code.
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
  // This looks at the first character only. For a case with an empty text, the check above that
  // there is some error text is all that applies.
  if (*GetParam().error) {
    EXPECT_EQ(feed.error(), GetParam().error);
  }
}

// The rss and channel elements count as well, so n items make n + 2 elements, and n equal to the
// limit is already too many.
std::string many_items(std::size_t n) {
  std::string text = "<rss><channel>";
  for (std::size_t i = 0; i < n; ++i)
    text += "<item/>";
  return text + "</channel></rss>";
}

// The entity case would expand to only 50 characters, five times ten, so it is not size that gets
// it refused. The bare DOCTYPE has no entities at all and is refused too. In the case without a
// channel the item sits directly under rss, where it does not make up for the missing channel.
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
                              // The lambda is called on the spot, since the case needs the
                              // finished text.
                              std::string text = "<rss><channel>";
                              // With the limit at 200,000 this makes 100,001 elements, each
                              // holding one text node: 200,002 nodes before rss and channel are
                              // added.
                              for (std::size_t i = 0; i < k_node_limit / 2 + 1; ++i)
                                text += "<i>t</i>";
                              return text + "</channel></rss>";
                            }(),
                            "the document has more than 200000 nodes"}),
    [](const auto& info) { return std::string(info.param.name); });

// Feeds often carry HTML in CDATA. To the XML reader that is plain text, so more tags than the
// node limit allows must not get the feed refused.
TEST(RssFeed, MarkupInsideCdataIsNotCountedAsNodes) {
  std::string description = "<![CDATA[";
  for (std::size_t i = 0; i < k_node_limit + 10; ++i)
    description += "<b>";
  description += "]]>";
  ParsedFeed feed = parsed(rss_item("<title>a</title><description>" + description + "</description>"));
  EXPECT_EQ(feed.articles.size(), 1u);
}

// Spaces around the link and letter case do not matter. A web link needs http or https and a path
// that ends in .torrent, so a fragment after it is fine but .torrent inside the query is not. A
// magnet link needs the question mark right after the colon.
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
