// A peer that delivered and went away for a while is called again within
// seconds of its return, whoever named it: the peer given with a .torrent,
// the one a magnet link names (x.pe), or the one a tracker answered with,
// over TCP and over uTP. A real seeder (seeder.py) serves on 127.0.0.1.
//
// Trackers on this computer are never called, so the tracker listens on an
// address of the open internet (198.18.0.1, a benchmarking range) given to
// the loopback interface of a private network namespace: every packet stays
// inside it.

#include <arpa/inet.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/runtime.hpp"
#include "support/latch.hpp"
#include "support/loopback_server.hpp"
#include "support/net_namespace.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "torrent/announce.hpp"
#include "torrent/bencode.hpp"
#include "torrent/loopback_session.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"

namespace tov::torrent {
namespace {

namespace b = test::bencode;
using namespace std::chrono_literals;

constexpr std::uint32_t k_tracker_host = 0xC6120001; // 198.18.0.1

// An HTTP tracker that answers every announce with one peer on 127.0.0.1.
class StandInTracker {
public:
  explicit StandInTracker(std::uint16_t peer_port)
      : peer_port_(peer_port), server_([this](int fd) { serve(fd); }, k_tracker_host) {}
  // The peer is now on another port.
  void move_peer(std::uint16_t port) { peer_port_ = port; }
  std::string announce() const { return fmt::format("http://198.18.0.1:{}/announce", server_.port()); }
  std::size_t announces() const { return announces_.load(); }

private:
  void serve(int fd) {
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    ++announces_;
    std::string peer(6, '\0');
    const std::uint32_t ip = htonl(INADDR_LOOPBACK);
    const std::uint16_t port = htons(peer_port_.load());
    std::memcpy(peer.data(), &ip, 4);
    std::memcpy(peer.data() + 4, &port, 2);
    const std::string body = "d8:intervali1800e12:min intervali1800e5:peers6:" + peer + "e";
    test::send_all(fd, fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                                   body.size(), body));
  }

  std::atomic<std::uint16_t> peer_port_;
  std::atomic<std::size_t> announces_{0};
  test::LoopbackServer server_;
};

enum class RecallRoad { given, magnet, tracker };

struct RecallCase {
  const char* what;
  RecallRoad road;
  test::Seeder::Transports transports;
  // The seeder comes back on another port, which only its tracker tells.
  bool moved = false;
};

// One road: a session downloads from a slow seeder, the seeder's process
// ends halfway and another is back on its port (or, moved, on another that
// its tracker tells) 8 s later (longer than the engine's own calls last: a
// call made while it is away fails), with its upload free; the download
// must end soon after.
void run_recall_case(const RecallCase& c, const std::filesystem::path& dir, const std::string& torrent,
                     const std::string& hash) {
  SCOPED_TRACE(c.what);
  const std::filesystem::path own = dir / c.what;
  auto seeder = std::make_unique<test::Seeder>(dir / "movie.bin.torrent", dir / "seed", c.transports);
  ASSERT_NE(seeder->port(), 0);
  const std::uint16_t port = seeder->port();
  seeder->limit_upload(150000);
  auto runtime = std::move(Runtime::create().value());
  std::shared_ptr<TorrentSession> session = test::open_loopback_session(*runtime, own / "torrents");
  ASSERT_TRUE(session);

  std::optional<StandInTracker> tracker;
  std::string bytes = torrent;
  std::vector<std::string> peers;
  switch (c.road) {
  case RecallRoad::given:
    peers = {seeder->peer()};
    break;
  case RecallRoad::magnet: {
    const std::string magnet = "magnet:?xt=urn:btih:" + hash + "&x.pe=" + seeder->peer();
    auto meta = runtime->block_on(session->fetch_metainfo(magnet, 20s, CancelToken())).value();
    ASSERT_TRUE(meta) << meta.error().message();
    bytes = meta->metainfo;
    peers = meta->seen_peers;
    break;
  }
  case RecallRoad::tracker:
    tracker.emplace(port);
    // Outside the info dictionary: the hash stays.
    bytes.insert(1, b::str("announce") + b::str(tracker->announce()));
    break;
  }
  auto key =
      runtime->block_on(session->add_torrent(bytes, own / "got", std::nullopt, std::move(peers), false))
          .value();
  ASSERT_TRUE(key) << key.error().message();
  ASSERT_TRUE(test::wait_until([&] { return session->torrent_state(*key)->have > 0; }, 20s))
      << session->torrent_state(*key)->peers << " peers";
  const std::size_t asked = tracker ? tracker->announces() : 0;

  seeder.reset();
  EXPECT_LT(session->torrent_state(*key)->have, session->torrent_state(*key)->total);
  std::this_thread::sleep_for(8s);
  test::Seeder back(dir / "movie.bin.torrent", dir / "seed", c.transports, c.moved ? 0 : port);
  ASSERT_NE(back.port(), 0);
  if (c.moved) {
    tracker->move_peer(back.port());
  } else {
    ASSERT_EQ(back.port(), port);
  }
  const bool done = test::wait_until(
      [&] {
        auto state = session->torrent_state(*key);
        return state && state->kind == k_seeding;
      },
      15s);
  auto state = session->torrent_state(*key);
  EXPECT_TRUE(done) << "kind " << int(state->kind) << ", " << state->have << " of " << state->total
                    << " bytes, " << state->peers << " peers";
  if (c.moved) {
    EXPECT_GT(tracker->announces(), asked) << "the tracker was not asked again";
  }
  runtime->block_on(session->stop());
  if (done) {
    EXPECT_EQ(test::read_file(own / "got" / "movie.bin"), test::read_file(dir / "seed" / "movie.bin"));
  }
}

// A private network namespace whose loopback interface also holds the
// tracker's address, and a torrent to seed.
class TrackerRoadTest : public testing::Test {
protected:
  void SetUp() override {
    auto made = test::NetNamespace::create();
    if (!made)
      GTEST_SKIP() << "network namespaces cannot be made here (they need CAP_SYS_ADMIN): " << made.error();
    ns_.emplace(std::move(*made));
    ASSERT_TRUE(ns_->commands({{test::NetNamespace::ip(), "addr", "add", "198.18.0.1/32", "dev", "lo"}}));
    std::filesystem::create_directories(dir_.path() / "seed");
    test::write_file(dir_.path() / "seed" / "movie.bin", test::random_bytes(3 * 1024 * 1024 + 123, 1));
    auto made_torrent = make_torrent(dir_.path() / "seed" / "movie.bin");
    ASSERT_TRUE(made_torrent) << made_torrent.error().message();
    torrent_ = made_torrent->first;
    hash_ = made_torrent->second;
    test::write_file(dir_.path() / "movie.bin.torrent", torrent_);
  }

  std::optional<test::NetNamespace> ns_;
  test::TempDir dir_;
  std::string torrent_;
  std::string hash_;
};

// A magnet link's trackers stay with the torrent it becomes once its files
// are known: the usable one is announced to (it is the only road to the
// seeder here), the one on this computer is refused and told, as a
// .torrent's would be.
TEST_F(TrackerRoadTest, AMagnetsTrackersStayWithItsTorrent) {
  ASSERT_TRUE(ns_->run([&] {
    test::Seeder seeder(dir_.path() / "movie.bin.torrent", dir_.path() / "seed");
    ASSERT_NE(seeder.port(), 0);
    StandInTracker tracker(seeder.port());
    const std::string loopback = "http://127.0.0.1:1/announce";
    auto runtime = std::move(Runtime::create().value());
    std::shared_ptr<TorrentSession> session = test::open_loopback_session(*runtime, dir_.path() / "torrents");
    ASSERT_TRUE(session);
    const std::string magnet =
        "magnet:?xt=urn:btih:" + hash_ + "&tr=" + tracker.announce() + "&tr=" + loopback;
    auto meta = runtime->block_on(session->fetch_metainfo(magnet, 20s, CancelToken())).value();
    ASSERT_TRUE(meta) << meta.error().message();
    EXPECT_EQ(torrent_trackers(meta->metainfo), (std::vector<std::string>{tracker.announce(), loopback}));
    EXPECT_EQ(
        meta->left_out_trackers,
        (std::vector<LeftOutTracker>{{loopback, "its address is on this computer or its local network"}}));
    const std::size_t listed = tracker.announces();
    auto key =
        runtime->block_on(session->add_torrent(meta->metainfo, dir_.path() / "got", std::nullopt, {}, false))
            .value();
    ASSERT_TRUE(key) << key.error().message();
    EXPECT_TRUE(test::wait_until(
        [&] {
          auto state = session->torrent_state(*key);
          return state && state->kind == k_seeding;
        },
        20s));
    // The look is taken on the engine's side after the first ask.
    ASSERT_TRUE(test::wait_until([&] {
      auto detail = session->torrent_detail(*key);
      return detail && !detail->files.empty();
    }));
    const TorrentDetail detail = session->torrent_detail(*key).value();
    EXPECT_EQ(detail.trackers, std::vector<std::string>{tracker.announce()});
    ASSERT_EQ(detail.refused.size(), 1u);
    EXPECT_EQ(detail.refused[0].address, loopback);
    EXPECT_GT(tracker.announces(), listed) << "the download never asked the tracker";
    runtime->block_on(session->stop());
  }));
}

TEST_F(TrackerRoadTest, APeerThatComesBackIsCalledAgainWithinSecondsOnEveryRoad) {

  using T = test::Seeder::Transports;
  const RecallCase cases[] = {
      {"given-tcp", RecallRoad::given, T::tcp_only},
      {"given-utp", RecallRoad::given, T::tcp_and_utp},
      {"magnet-tcp", RecallRoad::magnet, T::tcp_only},
      {"magnet-utp", RecallRoad::magnet, T::tcp_and_utp},
      {"tracker-tcp", RecallRoad::tracker, T::tcp_only},
      {"tracker-utp", RecallRoad::tracker, T::tcp_and_utp},
      {"tracker-moved-tcp", RecallRoad::tracker, T::tcp_only, true},
      {"tracker-moved-utp", RecallRoad::tracker, T::tcp_and_utp, true},
  };
  // The roads run side by side: each waits out its seeder's absence.
  ASSERT_TRUE(ns_->run([&] {
    std::vector<std::thread> runs;
    for (const RecallCase& c : cases)
      runs.emplace_back([&, c] { run_recall_case(c, dir_.path(), torrent_, hash_); });
    for (std::thread& run : runs)
      run.join();
  }));
}

} // namespace
} // namespace tov::torrent
