// The media-server check: which formats move to which server and which are
// left out (with reachability and serving given as tables), the parts it is
// built from, the TCP probe against listeners on 127.0.0.1 and the range
// probe against nginx.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "engine/dns_peers.hpp"
#include "support/media_site.hpp"
#include "tools/netsetup.hpp"
#include "tools/servers.hpp"

namespace tov::tools::servers {
namespace {

using nlohmann::json;

// Turns a server's short name into the full media host, so host("a") is "rr1---a.googlevideo.com".
// The short names are also what the mn list of an address carries, which lets a test write "a,b,c"
// there and compare the result with host("c").
std::string host(const std::string& server) {
  return "rr1---" + server + ".googlevideo.com";
}

// An empty mn leaves the parameter out altogether instead of writing "&mn=" with no value.
std::string video_address(const std::string& server, const std::string& mn, const std::string& itag = "18") {
  return "https://" + host(server) + "/videoplayback?itag=" + itag + (mn.empty() ? "" : "&mn=" + mn);
}

// The extra keys are merged last, so a key given there replaces the id or address set here.
json format(const std::string& id, const std::string& url, json extra = json::object()) {
  json f = {{"format_id", id}, {"url", url}};
  f.update(extra);
  return f;
}

// Plays the network for check_servers_with: lookups in the sets replace real connections and
// requests, and the addresses asked for are kept so a test can look at them. The probes capture
// this object, so it has to outlive the call in check().
struct Tables {
  std::set<std::string> reachable; // servers, by their short name
  std::set<std::string> serving;   // servers that answer the range request
  std::vector<std::string> reached_for;
  std::vector<std::string> probed;

  ServerReport check(json& tree, const std::set<std::string>& failed = {}, bool client = true) {
    ReachProbe reach = [this](const std::set<std::string>& skip, const std::string& name) {
      // The skip set is consulted before the table. The case with a failed host lists "a" as
      // reachable too, and it is this line that makes it count as unreachable.
      if (skip.contains(name))
        return false;
      for (const auto& s : reachable)
        if (name == host(s))
          return true;
      return false;
    };
    // Without a client this stays an empty std::function. Calling it would throw, so the check has
    // to notice that there is nothing to ask and leave the formats out.
    RangeProbe serves;
    if (client)
      serves = [this](const std::string& url, const std::vector<std::pair<std::string, std::string>>&) {
        probed.push_back(url);
        // The match includes "://" and the closing slash, so it is the address's host that counts
        // and not the same text elsewhere in the query.
        for (const auto& s : serving)
          if (url.find("://" + host(s) + "/") != std::string::npos)
            return true;
        return false;
      };
    return check_servers_with(tree, failed, reach, serves);
  }
};

TEST(MediaServers, MovesFormatsToAServerThatReachesAndServesThem) {
  struct Case {
    const char* name;
    std::set<std::string> reachable, serving;
    std::set<std::string> failed;
    bool client;
    std::vector<std::pair<std::string, std::string>> moved;
    std::vector<std::string> left_out;
    std::vector<std::string> formats_after; // format ids, in order
  };
  // In the third case "a" is unreachable and the address offers b and c. Server b can be reached
  // but doesn't serve, so c is taken. Formats 18 and 22 both move, yet the report holds a single
  // pair. The hls entry disappears without being named in left_out.
  const std::vector<Case> cases = {
      {"own server reachable: nothing moves", {"a", "b"}, {"b"}, {}, true, {}, {}, {"18", "22", "hls"}},
      {"all unreachable: unchanged", {}, {"b"}, {}, true, {}, {}, {"18", "22", "hls"}},
      {"moved to the first that serves",
       {"b", "c"},
       {"c"},
       {},
       true,
       {{host("a"), host("c")}},
       {},
       {"18", "22"}},
      {"reachable but serving nothing: left out", {"b"}, {}, {}, true, {}, {"18 (360p)", "22 (audio)"}, {}},
      {"no client: left out", {"b"}, {"b"}, {}, false, {}, {"18 (360p)", "22 (audio)"}, {}},
      {"a failed host counts as unreachable",
       {"a", "b"},
       {"b"},
       {host("a")},
       true,
       {{host("a"), host("b")}},
       {},
       {"18", "22"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra keys decide the labels in left_out: a height of 360 gives "18 (360p)", and a
    // vcodec of "none" gives "22 (audio)".
    json tree = {{"formats",
                  {format("18", video_address("a", "a,b,c"), {{"height", 360}}),
                   format("22", video_address("a", "a,b,c", "22"), {{"vcodec", "none"}}),
                   format("hls", video_address("a", "a,b,c", "95"), {{"protocol", "m3u8_native"}})}},
                 {"requested_formats", json::array({1, 2})},
                 {"webpage_url", "https://video.example/watch"}};
    const json before = tree;
    Tables t{c.reachable, c.serving, {}, {}};
    ServerReport report = t.check(tree, c.failed, c.client);
    EXPECT_EQ(report.moved, c.moved);
    EXPECT_EQ(report.left_out, c.left_out);
    // The size of 3 stands for the untouched list. Only then is the whole tree compared, which
    // also proves that requested_formats survived.
    if (report.moved.empty() && report.left_out.empty() && c.formats_after.size() == 3) {
      EXPECT_EQ(tree, before) << "nothing to move leaves the information as it was";
      continue;
    }
    std::vector<std::string> ids;
    for (const auto& f : tree["formats"])
      ids.push_back(f["format_id"]);
    EXPECT_EQ(ids, c.formats_after);
    EXPECT_FALSE(tree.contains("requested_formats"));
    // Each format that remains must be on the new host. This holds because a case here has at most
    // one pair; a case with two targets would need a check per format.
    for (const auto& [from, to] : c.moved)
      for (const auto& f : tree["formats"])
        EXPECT_NE(f["url"].get<std::string>().find("://" + to + "/"), std::string::npos) << f.dump();
  }
}

TEST(MediaServers, LeavesAloneWhatItCannotReadAndCountsEachPairOnce) {
  // Five entries go in and four come out: two that move to b, one that isn't an object, one with
  // no mn to choose from, and one whose host has no "---" part.
  json tree = {{"formats",
                {format("18", video_address("a", "b")), format("22", video_address("a", "b", "22")),
                 json("not a format"), format("nomn", "https://" + host("a") + "/videoplayback?itag=5"),
                 format("nodash", "https://plain.googlevideo.com/videoplayback?mn=b")}}};
  Tables t{{"b"}, {"b"}, {}, {}};
  ServerReport report = t.check(tree);
  EXPECT_EQ(report.moved, (std::vector<std::pair<std::string, std::string>>{{host("a"), host("b")}}));
  // The format on a host to move whose own address names no other server is
  // left out with the plain id label.
  EXPECT_EQ(report.left_out, std::vector<std::string>{"nomn"});
  // An assert, because the lines below index into the list. With "nomn" gone, "nodash" has shifted
  // from index 4 to 3.
  ASSERT_EQ(tree["formats"].size(), 4u);
  EXPECT_EQ(tree["formats"][2], json("not a format"));
  EXPECT_EQ(tree["formats"][3]["url"], "https://plain.googlevideo.com/videoplayback?mn=b");
  // The probe asks the new host with the original query kept and the range added at the end, so it
  // tests the very address the format would get.
  EXPECT_EQ(t.probed.front(), "https://" + host("b") + "/videoplayback?itag=18&mn=b&range=0-1023");
}

TEST(MediaServers, NoMediaAddressStartsNoProbe) {
  // The address does carry mn=a, but its host is no media server, so the parameter alone must not
  // start a check.
  json tree = {{"formats", {format("18", "https://cdn.example/v.mp4?mn=a")}}, {"url", "https://x.example/"}};
  const json before = tree;
  int asked = 0;
  ReachProbe reach = [&](const std::set<std::string>&, const std::string&) {
    ++asked;
    return false;
  };
  EXPECT_TRUE(check_servers_with(tree, {}, reach, {}).empty());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(tree, before);
}

TEST(MediaServers, PartsOfTheCheck) {
  // The parse result is dereferenced unchecked, so pass only addresses that parse. The host under
  // test is the first argument; the "x" in the addresses plays no part.
  auto other = [](const std::string& h, const std::string& url) {
    return other_servers(h, *url::Url::parse(url));
  };
  // The list splits into " b ", " ", "own" and "c". Blanks are trimmed, the empty entry and the
  // host's own name are dropped, and the order stays, since the check tries servers in that order.
  EXPECT_EQ(other(host("own"), "https://x/?mn= b , ,own,c"),
            (std::vector<std::string>{host("b"), host("c")}));
  // A host without "---" has no prefix from which another server's name could be built, so the
  // result is empty even with mn=b.
  EXPECT_TRUE(other("plain.googlevideo.com", "https://x/?mn=b").empty());
  EXPECT_TRUE(other(host("own"), "https://x/?itag=1").empty());

  EXPECT_EQ(probe_address("https://h/v"), "https://h/v?range=0-1023");
  EXPECT_EQ(probe_address("https://h/v?x=1"), "https://h/v?x=1&range=0-1023");

  // A colon or a slash ends a host name, and the hosts come back in the order of the text. Names
  // without the "---" part are not taken.
  EXPECT_EQ(hosts_in_text("ERROR: unable to connect to rr4---sn-ab5l6nzr.googlevideo.com: timed out; "
                          "and rr1---x.googlevideo.com/path, not googlevideo.com nor a.googlevideo.com"),
            (std::vector<std::string>{"rr4---sn-ab5l6nzr.googlevideo.com", "rr1---x.googlevideo.com"}));
  EXPECT_TRUE(format_unavailable("ERROR: Requested format is not available. Use --list-formats"));
  // This text lacks the "ERROR:" prefix and the capital R, so a loose match on the words would
  // wrongly pass.
  EXPECT_FALSE(format_unavailable("requested format is not available"));
}

// The TCP probe against real listeners on this computer.
TEST(MediaServers, TcpProbeReachesOnlyWhatListens) {
  // The adapter choice is shared state that can_connect reads by itself, so the test starts from
  // no binding and puts that back at the end.
  set_network_adapter({});
  tov::test::Listener open;
  ASSERT_NE(open.port(), 0);
  // The port belonged to a listener that is gone when the block ends, which gives a number that
  // was valid a moment ago and on which nothing listens now.
  std::uint16_t closed = 0;
  {
    tov::test::Listener gone;
    closed = gone.port();
  }
  EXPECT_TRUE(can_connect({}, "127.0.0.1", open.port()));
  EXPECT_TRUE(can_connect({}, "localhost", open.port()));
  EXPECT_FALSE(can_connect({}, "127.0.0.1", closed));
  EXPECT_FALSE(can_connect({"127.0.0.1"}, "127.0.0.1", open.port())) << "a failed host is never tried";
  // The .invalid ending is reserved and never resolves, so this covers a failed name lookup.
  EXPECT_FALSE(can_connect({}, "no-such-host.invalid", open.port()));

  // The open port is the one that was reached above, so only the adapter can cause the refusal.
  // The time limit shows that it comes at once and not after a connection timeout.
  set_network_adapter(net::AdapterBinding{net::AdapterBinding::Missing{"wlan9"}});
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(can_connect({}, "127.0.0.1", open.port())) << "a missing adapter lets nothing out";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  // Only EXPECT checks stand between the binding and this reset. An ASSERT there would return
  // early and leave later tests with an adapter that doesn't exist.
  set_network_adapter({});
}

// The range probe of a moved format against nginx.
TEST(MediaServers, RangeProbeAcceptsOnlyAServerThatServes) {
  auto site = tov::test::MediaSite::start();
  if (!site)
    GTEST_SKIP() << "needs nginx (scripts/setup)";
  set_network_adapter({});
  auto context = make_check_context();
  // Both are asserted because probe_range gets the dereferenced context and needs its client.
  ASSERT_TRUE(context);
  ASSERT_TRUE(context->client);
  std::vector<std::pair<std::string, std::string>> headers{{"User-Agent", "media-check"}};
  EXPECT_TRUE(probe_range(*context, probe_address(site->url("/clip.mp4")), headers));
  EXPECT_FALSE(probe_range(*context, probe_address(site->url("/absent.mp4")), headers));
  // A name with a space and a value with a line break can't form one HTTP header. The probe must
  // answer false although the file itself is there, as the first probe showed.
  EXPECT_FALSE(probe_range(*context, probe_address(site->url("/clip.mp4")), {{"Bad Name", "x"}}));
  EXPECT_FALSE(probe_range(*context, probe_address(site->url("/clip.mp4")), {{"X-Split", "a\r\nb"}}));
  // The log proves what was really sent: the range in the query, and after the bar the User-Agent
  // from the headers given.
  EXPECT_NE(site->log().find("GET /clip.mp4?range=0-1023 HTTP/1.1|media-check"), std::string::npos)
      << site->log();
}

} // namespace
} // namespace tov::tools::servers
