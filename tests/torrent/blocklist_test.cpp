/*
 * Checks how blocklist text becomes address ranges, and how a list is fetched from a server,
 * stored and then obeyed by a session. The first two tests hand strings straight to the converter
 * and the address parser. The other two run an engine against a local nginx and read the files a
 * refresh leaves in the torrents folder. A session loads the stored list through its config, so
 * one list can be followed from the server to a refused seeder. Sessions are stopped and released
 * before the engine is stopped.
 */
#include <zlib.h>

#include <gtest/gtest.h>

#include "engine/context_support.hpp"
#include "engine/download/download.hpp"
#include "engine/download/state.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"
#include "support/temp_dir.hpp"
#include "torrent/blocklist.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

namespace tov::torrent {
namespace {

using namespace std::chrono_literals;

// Packs the whole text with one `deflate` call, which can finish only because the buffer already
// has room for the worst case.
std::string gzip(const std::string& text) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // wrapper.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // `compressBound` reckons with zlib's shorter wrapper; the extra 64 bytes leave room for the
  // longer gzip one.
  std::string out(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Cuts off the unused zero bytes, which would otherwise trail the gzip data.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(Blocklist, LinesOfEachFormConvertToRanges) {
  struct Case {
    std::string line;
    std::string out; // empty: skipped
  };
  // A third field of 200 drops the line, while 000 or a word there keeps it. The name may hold
  // colons and so may an IPv6 address, so splitting at just the first or just the last colon would
  // fail one of these cases.
  const Case cases[] = {
      {"001.002.003.000 - 001.002.003.255 , 000 , Some Org", "tov:1.2.3.0-1.2.3.255\n"},
      {"1.2.3.0-1.2.3.255,200,Allowed", ""},
      {"1.2.3.0-1.2.3.255,abc,Odd level", "tov:1.2.3.0-1.2.3.255\n"},
      {"Bad people:5.6.7.8-5.6.7.9", "tov:5.6.7.8-5.6.7.9\n"},
      {"Name: with colon:5.6.7.8-5.6.7.9", "tov:5.6.7.8-5.6.7.9\n"},
      {"six:2001:db8::1-2001:db8::ff", "tov:2001:db8::1-2001:db8::ff\n"},
      {"backwards:9.9.9.9-1.1.1.1", ""},
      {"mixed:1.1.1.1-::1", ""},
      {"no colon at all", ""},
  };
  for (const Case& c : cases) {
    // The comments and the blank line before each case must not count as skipped, and the carriage
    // return must not end up in the second address.
    const ConvertedList list = convert_blocklist("# comment\n// also\n\n" + c.line + "\r\n");
    EXPECT_EQ(list.text, c.out) << c.line;
    EXPECT_EQ(list.skipped, c.out.empty() ? 1u : 0u) << c.line;
  }
  EXPECT_EQ(convert_blocklist("# only comments\n").ranges, 0u);
  EXPECT_EQ(gunzip(gzip("a:1.1.1.1-1.1.1.2\n")), "a:1.1.1.1-1.1.1.2\n");
  // Ten bytes are no more than the gzip header, so a cut-off file must give no value rather than
  // an empty text.
  EXPECT_EQ(gunzip(gzip("a:1.1.1.1-1.1.1.2\n").substr(0, 10)), std::nullopt);
}

TEST(Blocklist, AddressesParseLeniently) {
  // Leading zeros don't mean octal: 010 is 10, not 8. Outer spaces and a plus sign are accepted
  // too.
  EXPECT_EQ(parse_ip_text(" 010.+1.0.255 ")->to_string(), "10.1.0.255");
  EXPECT_EQ(parse_ip_text("::ffff:1.2.3.4")->to_string(), "::ffff:1.2.3.4");
  EXPECT_EQ(parse_ip_text("0001.2.3.00000000000000000004")->to_string(), "1.2.3.4");
  // The part of many nines is refused for its value, not its length: the longer, zero-padded 4
  // above is accepted.
  for (const char* bad :
       {"1.2.3", "1.2.3.256", "1.2.3.4.5", "a.b.c.d", "", "1..2.3", "1.2.3.99999999999", "fe80::1%eth0"})
    EXPECT_FALSE(parse_ip_text(bad)) << bad;
}

TEST(Blocklist, AServedListIsStoredAndRefusesTheSeederInTheNextSession) {
  test::TempDir dir;
  test::EngineRig rig;
  rig.start_engine();
  test::Nginx nginx(dir / "nginx", "server { listen 127.0.0.1:{port}; root {root}; }");
  test::write_file(nginx.root() / "list.gz", gzip("# loopback\nlab:127.0.0.0-127.255.255.255\n"));
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  const std::string source = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/list.gz";
  // The flag goes in already set; the refresh has to clear it by the time it ends.
  auto busy = std::make_shared<std::atomic<bool>>(true);
  rig.runtime->block_on(
      refresh_blocklist(rig.context, dir / "torrents", url::Url::parse(source).value(), source, busy));
  EXPECT_FALSE(busy->load());
  // What is stored is the converted text: the comment is gone and the name `lab` has become `tov`.
  EXPECT_EQ(test::read_file(dir / "torrents" / "blocklist.p2p"), "tov:127.0.0.0-127.255.255.255\n");
  EXPECT_EQ(test::read_file(dir / "torrents" / "blocklist.source"), source);
  EXPECT_FALSE(std::filesystem::exists(dir / "torrents" / "blocklist.download"));

  std::filesystem::create_directories(dir / "seed");
  test::write_file(dir / "seed" / "x.bin", std::string(100000, 'x'));
  auto made = make_torrent(dir / "seed" / "x.bin").value();
  test::write_file(dir / "x.torrent", made.first);
  test::Seeder seeder(dir / "x.torrent", dir / "seed");
  ASSERT_NE(seeder.port(), 0);
  SessionConfig config;
  config.folder = dir / "torrents";
  config.loopback = true;
  // With discovery off, the peer handed to `add_torrent` is the session's way to the seeder.
  config.dht = config.lsd = config.upnp = false;
  config.blocklist = dir / "torrents" / "blocklist.p2p";
  // The first `value()` unwraps what `block_on` returns, the second the result of opening the
  // session.
  auto session = rig.runtime->block_on(TorrentSession::open(config)).value().value();
  auto key =
      rig.runtime
          ->block_on(session->add_torrent(made.first, dir / "got", std::nullopt, {seeder.peer()}, false))
          .value();
  ASSERT_TRUE(key);
  // This wait must come before the check of `have`: zero bytes alone could also mean that the
  // seeder had not been tried yet.
  EXPECT_TRUE(test::wait_until([&] { return session->blocked_peers() > 0; }));
  EXPECT_EQ(session->torrent_state(*key)->have, 0u);
  rig.runtime->block_on(session->stop());
  session.reset();

  // Without the list the same seeder is reached.
  std::filesystem::remove(dir / "torrents" / "blocklist.p2p");
  // The config still names the removed list, so a missing blocklist file must not keep the session
  // from opening.
  session = rig.runtime->block_on(TorrentSession::open(config)).value().value();
  ASSERT_TRUE(session->has_torrent(*key));
  // The torrent came back with the folder; adding it again has to succeed and hands over the
  // seeder's address.
  ASSERT_TRUE(
      rig.runtime
          ->block_on(session->add_torrent(made.first, dir / "got", std::nullopt, {seeder.peer()}, false))
          .value());
  EXPECT_TRUE(test::wait_until([&] { return session->torrent_state(*key)->kind == k_seeding; }, 20s));
  rig.runtime->block_on(session->stop());
  session.reset();
  rig.stop_engine();
}

// A run that ended halfway (the program was stopped) left its download; the
// next run goes on with it where it was: its request asks for the rest.
TEST(Blocklist, ADownloadAStoppedRunLeftGoesOnWhereItWas) {
  test::TempDir dir;
  test::EngineRig rig;
  rig.start_engine();
  const std::filesystem::path log = dir / "access.log";
  // At 40k a second the list of 200000 bytes takes about five seconds, which leaves time to stop
  // it midway.
  test::Nginx nginx(dir / "nginx", "server { listen 127.0.0.1:{port}; root {root}; access_log " +
                                       log.string() + "; location /slow/ { limit_rate 40k; } }");
  // Only the first line holds a range, so the padding after it leaves the expected result at one
  // line.
  std::string list = "lab:127.0.0.0-127.255.255.255\n";
  while (list.size() < 200000)
    list += "# a line of the list's notes that nobody reads, there to make it long\n";
  std::filesystem::create_directories(nginx.root() / "slow");
  test::write_file(nginx.root() / "slow" / "list.txt", list);
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  const std::string source = "http://127.0.0.1:" + std::to_string(nginx.port()) + "/slow/list.txt";
  // The refresh must find this download under the name it uses itself, or it would start afresh.
  const std::filesystem::path raw = dir / "torrents" / "blocklist.download";
  std::filesystem::create_directories(raw.parent_path());

  download::JobHandle stopped =
      download::start_to_file(rig.context, url::Url::parse(source).value(), raw, download::EngineSettings{});
  ASSERT_TRUE(test::wait_until([&] {
    auto snapshot = download::job_snapshot(*stopped.shared);
    return snapshot && snapshot->downloaded > 40000;
  }));
  // Waiting for the job after the cancel lets it finish its files before the state file is looked
  // for.
  stopped.cancel.stop();
  (void)rig.runtime->block_on(download::wait_job(std::move(stopped)));
  ASSERT_TRUE(std::filesystem::exists(state::state_path(raw)));

  auto busy = std::make_shared<std::atomic<bool>>(true);
  rig.runtime->block_on(
      refresh_blocklist(rig.context, dir / "torrents", url::Url::parse(source).value(), source, busy));
  EXPECT_EQ(test::read_file(dir / "torrents" / "blocklist.p2p"), "tov:127.0.0.0-127.255.255.255\n");
  const std::string requests = test::read_file(log);
  // In the access log the status follows the quoted request; 206 means that a part of the file was
  // asked for and sent.
  EXPECT_NE(requests.find("\" 206 "), std::string::npos) << requests;
  // Matching the beginning of the name also catches files that add an ending to the download's
  // name.
  for (const auto& entry : std::filesystem::directory_iterator(dir / "torrents"))
    EXPECT_FALSE(entry.path().filename().string().starts_with("blocklist.download")) << entry.path();
  rig.stop_engine();
}

} // namespace
} // namespace tov::torrent
