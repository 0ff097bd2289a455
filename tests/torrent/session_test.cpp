// A real second BitTorrent session (seeder.py) on 127.0.0.1 seeds; the
// layer's session downloads from it with DHT, LSD, UPnP and NAT-PMP off.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/runtime.hpp"
#include "support/child.hpp"
#include "support/latch.hpp"
#include "support/loopback_server.hpp"
#include "support/net_namespace.hpp"
#include "support/nginx.hpp"
#include "support/proxy_servers.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "torrent/bencode.hpp"
#include "torrent/loopback_session.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/names.hpp"
#include "torrent/peer_process.hpp"
#include "torrent/session.hpp"
#include "torrent/session_settings.hpp"

namespace tov::torrent {
namespace {

namespace b = test::bencode;
using namespace std::chrono_literals;

SessionConfig loopback_config(const std::filesystem::path& folder) {
  return test::loopback_session_config(folder);
}

// A listening socket the test owns: anything that connects to it is seen.
struct Listener {
  Listener() { fd = test::listen_on_loopback(port); }
  ~Listener() { ::close(fd); }
  // Whether a peer connected for a torrent other than `others` (hex
  // info-hashes). Sessions of other tests running beside this one may still
  // call back a port they knew, which the kernel can hand to this listener;
  // their handshakes name the shared fixture's torrents.
  bool contacted(const std::vector<std::string>& others = {}) const {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    bool ours = false;
    for (int accepted; (accepted = ::accept(fd, nullptr, nullptr)) >= 0;) {
      timeval wait{2, 0};
      ::setsockopt(accepted, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      // 1 + 19 bytes of protocol name, 8 reserved, then the info-hash.
      unsigned char handshake[48];
      std::size_t got = 0;
      for (ssize_t n;
           got < sizeof handshake && (n = ::recv(accepted, handshake + got, sizeof handshake - got, 0)) > 0;)
        got += static_cast<std::size_t>(n);
      ::close(accepted);
      std::string hash;
      if (got == sizeof handshake)
        for (std::size_t i = 28; i < 48; ++i)
          hash += fmt::format("{:02x}", handshake[i]);
      if (std::find(others.begin(), others.end(), hash) == others.end())
        ours = true;
    }
    return ours;
  }
  std::uint16_t port = 0;
  int fd = -1;
};

class TorrentSessionTest : public testing::Test {
protected:
  void SetUp() override {
    runtime_ = std::move(Runtime::create().value());
    std::filesystem::create_directories(dir_ / "seed" / "album" / "cd1");
    test::write_file(dir_ / "seed" / "movie.bin", test::random_bytes(3 * 1024 * 1024 + 123, 1));
    test::write_file(dir_ / "seed" / "album" / "cd1" / "01.flac", test::random_bytes(700000, 2));
    test::write_file(dir_ / "seed" / "album" / "notes.txt", "liner notes");
    for (const char* name : {"movie.bin", "album"}) {
      auto made = make_torrent(dir_ / "seed" / name);
      ASSERT_TRUE(made) << made.error().message();
      torrents_[name] = made->first;
      hashes_[name] = made->second;
      test::write_file(dir_ / (std::string(name) + ".torrent"), made->first);
    }
  }

  std::shared_ptr<TorrentSession> open(const std::string& folder) {
    auto session = runtime_->block_on(TorrentSession::open(loopback_config(dir_ / folder)));
    EXPECT_TRUE(session && *session);
    return session && *session ? **session : nullptr;
  }

  TorrentResult<std::string> add(TorrentSession& session, const std::string& name,
                                 std::vector<std::string> peers, const std::filesystem::path& folder,
                                 bool paused = false) {
    return runtime_
        ->block_on(session.add_torrent(torrents_[name], folder, std::nullopt, std::move(peers), paused))
        .value();
  }

  static bool reaches(TorrentSession& session, const std::string& key, std::uint8_t kind,
                      std::chrono::milliseconds limit = 20s) {
    const bool reached = test::wait_until(
        [&] {
          auto state = session.torrent_state(key);
          return state && state->kind == kind;
        },
        limit);
    if (auto state = session.torrent_state(key); !reached && state)
      ADD_FAILURE() << "kind " << int(state->kind) << ", " << state->have << " of " << state->total
                    << " bytes, " << state->peers << " peers, " << state->known_peers << " known "
                    << state->error.value_or("");
    return reached;
  }

  test::TempDir dir_;
  std::unique_ptr<Runtime> runtime_;
  std::map<std::string, std::string> torrents_;
  std::map<std::string, std::string> hashes_;
};

TEST_F(TorrentSessionTest, TorrentAndMagnetDownloadByteIdenticalFiles) {
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  test::Seeder album_seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  ASSERT_NE(album_seeder.port(), 0);
  auto session = open("torrents");
  ASSERT_TRUE(session);

  auto key = add(*session, "movie.bin", {seeder.peer()}, dir_ / "got");
  ASSERT_TRUE(key) << key.error().message();
  EXPECT_EQ(*key, hashes_["movie.bin"]);

  const std::string magnet =
      "magnet:?xt=urn:btih:" + hashes_["album"] + "&dn=album&x.pe=" + album_seeder.peer();
  auto meta = runtime_->block_on(session->fetch_metainfo(magnet, 20s, CancelToken())).value();
  ASSERT_TRUE(meta) << meta.error().message();
  EXPECT_EQ(meta->name, "album");
  EXPECT_EQ(meta->info_hash, hashes_["album"]);
  ASSERT_EQ(meta->files.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "torrents" / "unsorted" / "album")) << "listing writes nothing";
  const std::filesystem::path album = content_folder(*meta, dir_ / "got");
  EXPECT_EQ(album, dir_ / "got" / "album");
  auto album_key =
      runtime_->block_on(session->add_torrent(meta->metainfo, album, std::nullopt, meta->seen_peers, false))
          .value();
  ASSERT_TRUE(album_key) << album_key.error().message();

  ASSERT_TRUE(reaches(*session, *key, k_seeding));
  ASSERT_TRUE(reaches(*session, *album_key, k_seeding));
  EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
  EXPECT_EQ(test::read_file(album / "cd1" / "01.flac"),
            test::read_file(dir_ / "seed" / "album" / "cd1" / "01.flac"));
  EXPECT_EQ(test::read_file(album / "notes.txt"), "liner notes");

  // The session keeps its torrents as the files name them.
  const std::filesystem::path kept = dir_ / "torrents" / "session";
  EXPECT_EQ(test::read_file(kept / (*key + ".torrent")), torrents_["movie.bin"]);
  EXPECT_NE(test::read_file(kept / "session.json").find("\"info_hash\":\"" + *key + "\""), std::string::npos);
  EXPECT_TRUE(test::wait_until([&] { return std::filesystem::exists(kept / (*key + ".bitv")); }));
  runtime_->block_on(session->stop());
}

// A magnet whose hash is no hash is refused at once with the bad-magnet
// sentence; the session goes on, and a magnet with a base32 hash still
// finds its files.
TEST_F(TorrentSessionTest, AMagnetWithABadHashIsRefusedAndTheSessionGoesOn) {
  test::Seeder album_seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(album_seeder.port(), 0);
  auto session = open("torrents");
  ASSERT_TRUE(session);
  for (const std::string& bad :
       {"urn:btih:" + std::string(40, 'Z'), "urn:btih:" + std::string(39, 'a'),
        "urn:btih:" + std::string(32, '1'), "urn:btmh:1220" + std::string(64, 'g')}) {
    SCOPED_TRACE(bad);
    auto meta = runtime_->block_on(session->fetch_metainfo("magnet:?xt=" + bad, 20s, CancelToken())).value();
    ASSERT_FALSE(meta);
    EXPECT_EQ(meta.error().kind(), TorrentErrorKind::not_a_torrent);
  }
  EXPECT_TRUE(session->torrent_keys().empty());

  // The same hash in base32: 20 bytes are 32 letters of A-Z and 2-7.
  std::string base32;
  const std::string& hex = hashes_["album"];
  std::uint64_t bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bits = (bits << 8) | std::stoul(hex.substr(i, 2), nullptr, 16);
    for (held += 8; held >= 5; held -= 5)
      base32 += "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"[(bits >> (held - 5)) & 31];
  }
  ASSERT_EQ(base32.size(), 32u);
  auto meta = runtime_
                  ->block_on(session->fetch_metainfo(
                      "magnet:?xt=urn:btih:" + base32 + "&x.pe=" + album_seeder.peer(), 20s, CancelToken()))
                  .value();
  ASSERT_TRUE(meta) << meta.error().message();
  EXPECT_EQ(meta->info_hash, hashes_["album"]);
  runtime_->block_on(session->stop());
}

// A seeder that speaks no uTP is reached over TCP: the first call (uTP)
// fails and the engine calls again over TCP.
TEST_F(TorrentSessionTest, ASeederWithoutUtpIsReachedOverTcp) {
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed", test::Seeder::Transports::tcp_only);
  ASSERT_NE(seeder.port(), 0);
  auto session = open("torrents");
  ASSERT_TRUE(session);
  auto key = add(*session, "movie.bin", {seeder.peer()}, dir_ / "got");
  ASSERT_TRUE(key) << key.error().message();
  ASSERT_TRUE(reaches(*session, *key, k_seeding, 60s));
  EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
  runtime_->block_on(session->stop());
}

// A torrent larger than the drive's free space is refused before anything
// is written, with the sentence a download over HTTP gives; a folder of the
// kernel's (whose drive has no free bytes either) is told as the read-only
// file system it is, not as a full disk.
TEST_F(TorrentSessionTest, ATorrentTheDriveCannotHoldIsRefusedWithTheFreeSpaceError) {
  struct statvfs drive {};
  ASSERT_EQ(::statvfs(dir_.path().c_str(), &drive), 0);
  const std::int64_t free_bytes = static_cast<std::int64_t>(drive.f_bavail) * drive.f_frsize;
  const std::int64_t piece = std::int64_t{1} << 26;
  const std::int64_t length = free_bytes + (std::int64_t{1} << 30);
  const std::int64_t pieces = (length + piece - 1) / piece;
  const std::string huge = b::dict(
      {{"info", b::dict({{"length", b::num(length)},
                         {"name", b::str("huge.bin")},
                         {"piece length", b::num(piece)},
                         {"pieces", b::str(std::string(static_cast<std::size_t>(pieces) * 20, '\0'))}})}});
  ASSERT_TRUE(read_metainfo(huge));
  auto session = open("torrents");
  ASSERT_TRUE(session);
  struct Case {
    std::filesystem::path folder;
    std::string said;
  };
  const Case cases[] = {
      {dir_ / "got", "not enough disk space: "},
      {"/proc/self/got", "the folder /proc/self/got is not available (Read-only file system)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    auto key = runtime_->block_on(session->add_torrent(huge, c.folder, std::nullopt, {}, false)).value();
    ASSERT_FALSE(key);
    EXPECT_TRUE(key.error().message().starts_with(c.said)) << key.error().message();
    EXPECT_TRUE(session->torrent_keys().empty());
    EXPECT_FALSE(std::filesystem::exists(c.folder));
  }
  runtime_->block_on(session->stop());
}

TEST_F(TorrentSessionTest, PauseResumeAndRemoveWithFiles) {
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  seeder.limit_upload(400000);
  auto session = open("torrents");
  ASSERT_TRUE(session);
  auto key = add(*session, "movie.bin", {seeder.peer()}, dir_ / "got");
  ASSERT_TRUE(key);
  ASSERT_TRUE(test::wait_until([&] { return session->torrent_state(*key)->have > 0; }));

  ASSERT_TRUE(runtime_->block_on(session->pause_torrent(*key)).value());
  EXPECT_TRUE(reaches(*session, *key, k_paused));
  EXPECT_NE(test::read_file(dir_ / "torrents" / "session" / "session.json").find("\"is_paused\":true"),
            std::string::npos);
  seeder.limit_upload(0);
  // The pause dropped the only peer, and no tracker or DHT names it here:
  // the session calls it again by itself, at once and while it finds none.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(runtime_->block_on(session->resume_torrent(*key)).value());
    EXPECT_NE(session->torrent_state(*key)->kind, k_paused) << "a resume reads as running at once";
    if (round < 2) {
      ASSERT_TRUE(runtime_->block_on(session->pause_torrent(*key)).value());
      EXPECT_EQ(session->torrent_state(*key)->kind, k_paused);
    }
  }
  ASSERT_TRUE(reaches(*session, *key, k_seeding, 60s));

  ASSERT_TRUE(runtime_->block_on(session->remove_torrent(*key, true)).value());
  EXPECT_EQ(session->torrent_state(*key).error().kind(), TorrentErrorKind::not_in_list);
  EXPECT_TRUE(test::wait_until([&] { return !std::filesystem::exists(dir_ / "got" / "movie.bin"); }));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "torrents" / "session" / (*key + ".torrent")));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "torrents" / "session" / (*key + ".bitv")));
  EXPECT_EQ(test::read_file(dir_ / "torrents" / "session" / "session.json"), "{\"torrents\":{}}");
  runtime_->block_on(session->stop());
}

// An add of a torrent the session holds already does what it asks of it:
// a started add runs a torrent that a pause left resting, whether the pause
// came before its check or after it, and the torrent never reads as still
// checking for good.
TEST_F(TorrentSessionTest, AStartedAddOfATorrentTheSessionHoldsPausedRunsIt) {
  auto session = open("torrents");
  ASSERT_TRUE(session);
  for (const bool checked_first : {false, true}) {
    SCOPED_TRACE(checked_first ? "paused after its check" : "paused before its check");
    // The torrent's file is whole in its folder: once checked it is shared.
    auto key = add(*session, "movie.bin", {}, dir_ / "seed", !checked_first);
    ASSERT_TRUE(key);
    if (checked_first) {
      ASSERT_TRUE(reaches(*session, *key, k_seeding));
      ASSERT_TRUE(runtime_->block_on(session->pause_torrent(*key)).value());
    }
    ASSERT_TRUE(reaches(*session, *key, k_paused));

    auto again = add(*session, "movie.bin", {}, dir_ / "seed", false);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *key);
    EXPECT_TRUE(reaches(*session, *key, k_seeding));
    ASSERT_TRUE(runtime_->block_on(session->remove_torrent(*key, false)).value());
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ / "seed" / "movie.bin"));
  runtime_->block_on(session->stop());
}

// The one peer a torrent was given drops it halfway and is back a moment
// later: it is called again within seconds, not after the engine's minute.
TEST_F(TorrentSessionTest, AGivenPeerThatDropsOnceIsCalledAgainWithinSeconds) {
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  seeder.limit_upload(200000);
  auto session = open("torrents");
  ASSERT_TRUE(session);
  auto key = add(*session, "movie.bin", {seeder.peer()}, dir_ / "got");
  ASSERT_TRUE(key) << key.error().message();
  ASSERT_TRUE(test::wait_until([&] { return session->torrent_state(*key)->have > 0; }));

  seeder.pause();
  ASSERT_TRUE(test::wait_until([&] { return session->torrent_state(*key)->peers == 0; }));
  EXPECT_LT(session->torrent_state(*key)->have, session->torrent_state(*key)->total);
  seeder.limit_upload(0);
  seeder.resume();
  ASSERT_TRUE(reaches(*session, *key, k_seeding, 10s));
  EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
  runtime_->block_on(session->stop());
}

// The one peer a torrent was given ends halfway (its uTP connection is left
// open, as nothing closes it) and a new process is back on its port a moment
// later: the download goes on from it within seconds, not after the minute
// the engine would wait on the dead connection.
TEST_F(TorrentSessionTest, AGivenPeerWhoseProcessEndsAndReturnsIsDownloadedFromAgain) {
  auto seeder = std::make_unique<test::Seeder>(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder->port(), 0);
  seeder->limit_upload(200000);
  const std::uint16_t port = seeder->port();
  auto session = open("torrents");
  ASSERT_TRUE(session);
  auto key = add(*session, "movie.bin", {seeder->peer()}, dir_ / "got");
  ASSERT_TRUE(key) << key.error().message();
  ASSERT_TRUE(test::wait_until([&] { return session->torrent_state(*key)->have > 0; }));

  seeder.reset();
  EXPECT_LT(session->torrent_state(*key)->have, session->torrent_state(*key)->total);
  test::Seeder back(dir_ / "movie.bin.torrent", dir_ / "seed", test::Seeder::Transports::tcp_and_utp, port);
  ASSERT_EQ(back.port(), port);
  ASSERT_TRUE(reaches(*session, *key, k_seeding, 30s));
  EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
  runtime_->block_on(session->stop());
}

// The same return on the road of a magnet link that names its peer (x.pe),
// for a torrent that knows a further peer it cannot reach (here one the
// seeder told of, which then stopped; out there one a tracker, the DHT or
// the local discovery named): when the named peer's process ends halfway,
// its dead connection is ended within seconds (not kept for the minute the
// engine would wait on it), and a new process back on its port is
// downloaded from.
TEST_F(TorrentSessionTest, AMagnetsNamedPeerWhoseProcessEndsAndReturnsIsDownloadedFromAgain) {
  auto seeder = std::make_unique<test::Seeder>(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder->port(), 0);
  seeder->limit_upload(200000);
  const std::uint16_t port = seeder->port();
  // The further peer: another session fetching from the seeder, which tells
  // of it to the peers it meets.
  auto other = open("other");
  ASSERT_TRUE(other);
  other->set_download_limit(16384);
  auto other_key = add(*other, "movie.bin", {seeder->peer()}, dir_ / "other-got");
  ASSERT_TRUE(other_key) << other_key.error().message();
  ASSERT_TRUE(test::wait_until([&] { return other->torrent_state(*other_key)->peers > 0; }));

  auto session = open("torrents");
  ASSERT_TRUE(session);
  const std::string magnet = "magnet:?xt=urn:btih:" + hashes_["movie.bin"] + "&x.pe=" + seeder->peer();
  auto meta = runtime_->block_on(session->fetch_metainfo(magnet, 20s, CancelToken())).value();
  ASSERT_TRUE(meta) << meta.error().message();
  auto key = runtime_
                 ->block_on(session->add_torrent(meta->metainfo, dir_ / "got", std::nullopt, meta->seen_peers,
                                                 false))
                 .value();
  ASSERT_TRUE(key) << key.error().message();
  ASSERT_TRUE(test::wait_until([&] {
    auto state = session->torrent_state(*key);
    return state->have > 0 && state->known_peers >= 2;
  })) << session->torrent_state(*key)->known_peers
      << " peers known";
  ASSERT_TRUE(runtime_->block_on(other->pause_torrent(*other_key)).value());

  seeder.reset();
  EXPECT_LT(session->torrent_state(*key)->have, session->torrent_state(*key)->total);
  EXPECT_TRUE(test::wait_until([&] { return session->torrent_state(*key)->peers == 0; }, 20s))
      << "the dead connection is kept";
  test::Seeder back(dir_ / "movie.bin.torrent", dir_ / "seed", test::Seeder::Transports::tcp_and_utp, port);
  ASSERT_EQ(back.port(), port);
  ASSERT_TRUE(reaches(*session, *key, k_seeding, 30s));
  EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
  runtime_->block_on(session->stop());
  runtime_->block_on(other->stop());
}

// A magnet link that names its peer (x.pe), seeded by another client: the
// peer met while the files were looked up is called again by the download at
// once, and its first pieces come within the other client's unchoke round,
// not after the minute it would take that client to drop the look-up's
// connection.
TEST_F(TorrentSessionTest, AMagnetsNamedPeerSendsTheFirstPiecesPromptly) {
  test::TransmissionSeeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed", dir_ / "transmission");
  ASSERT_TRUE(seeder.ready());
  auto session = open("torrents");
  ASSERT_TRUE(session);
  const std::string magnet = "magnet:?xt=urn:btih:" + hashes_["movie.bin"] + "&x.pe=" + seeder.peer();
  auto meta = runtime_->block_on(session->fetch_metainfo(magnet, 60s, CancelToken())).value();
  ASSERT_TRUE(meta) << meta.error().message();
  auto key = runtime_
                 ->block_on(session->add_torrent(meta->metainfo, dir_ / "got", std::nullopt, meta->seen_peers,
                                                 false))
                 .value();
  ASSERT_TRUE(key) << key.error().message();
  EXPECT_TRUE(test::wait_until([&] { return session->torrent_state(*key)->have > 0; }, 30s))
      << session->torrent_state(*key)->peers << " peers";
  ASSERT_TRUE(reaches(*session, *key, k_seeding, 30s));
  EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
  runtime_->block_on(session->stop());
}

TEST_F(TorrentSessionTest, AKilledSessionResumesWithoutFetchingDonePiecesAgain) {
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  seeder.limit_upload(600000);
  const std::uint64_t total = std::filesystem::file_size(dir_ / "seed" / "movie.bin");
  const std::string hash = hashes_["movie.bin"];
  const std::filesystem::path bitv = dir_ / "torrents" / "session" / (hash + ".bitv");
  // The session runs in a child process killed mid-transfer, once its resume
  // data records at least half of the file.
  runtime_.reset();
  const int ended = test::run_in_child([&] {
    auto runtime = std::move(Runtime::create().value());
    auto session = runtime->block_on(TorrentSession::open(loopback_config(dir_ / "torrents"))).value();
    if (!session)
      return 1;
    auto key = runtime
                   ->block_on((*session)->add_torrent(torrents_["movie.bin"], dir_ / "got", std::nullopt,
                                                      {seeder.peer()}, false))
                   .value();
    if (!key)
      return 2;
    const bool half =
        test::wait_until([&] { return (*session)->torrent_state(*key)->have >= total / 2; }, 20s);
    const auto reached = std::filesystem::file_time_type::clock::now();
    const bool saved = test::wait_until(
        [&] { return std::filesystem::exists(bitv) && std::filesystem::last_write_time(bitv) > reached; },
        10s);
    if (!half || !saved)
      return 3;
    ::raise(SIGKILL);
    return 4;
  });
  ASSERT_EQ(ended, 128 + SIGKILL);
  const std::uint64_t before = seeder.uploaded();
  ASSERT_LT(before, total);
  seeder.limit_upload(0);

  runtime_ = std::move(Runtime::create().value());
  auto session = open("torrents");
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->has_torrent(hash)) << "restored from the session file";
  // The resume data named the seeder: the restored torrent calls it again
  // without being told.
  ASSERT_TRUE(reaches(*session, hash, k_seeding, 60s));
  EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
  const std::uint64_t again = seeder.uploaded() - before;
  EXPECT_LE(again, total - total / 2 + 2 * 1024 * 1024) << "at most the missing half and a piece in flight";
  runtime_->block_on(session->stop());
}

// A file left out is never written, though it shares a piece with a chosen
// one: not by a torrent just added, nor by one a new session restores (the
// storage keeps those bytes aside).
TEST_F(TorrentSessionTest, AFileLeftOutIsNeverWrittenWhetherAddedOrRestored) {
  test::Seeder seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  for (const bool restored : {false, true}) {
    SCOPED_TRACE(restored ? "restored" : "added");
    const std::string folder = restored ? "restoring" : "adding";
    const std::filesystem::path album = dir_ / folder / "album";
    auto session = open(folder + "-session");
    ASSERT_TRUE(session);
    // Only the liner notes (file 0).
    auto key = runtime_
                   ->block_on(session->add_torrent(torrents_["album"], album, std::vector<std::uint64_t>{0},
                                                   {seeder.peer()}, restored))
                   .value();
    ASSERT_TRUE(key) << key.error().message();
    if (restored) {
      runtime_->block_on(session->stop());
      session = open(folder + "-session");
      ASSERT_TRUE(session);
      ASSERT_TRUE(runtime_->block_on(session->resume_torrent(*key)).value());
    }
    ASSERT_TRUE(reaches(*session, *key, k_seeding, 30s));
    EXPECT_TRUE(test::wait_until([&] { return test::read_file(album / "notes.txt") == "liner notes"; }));
    EXPECT_FALSE(std::filesystem::exists(album / "cd1" / "01.flac"));
    runtime_->block_on(session->stop());
  }
}

TEST_F(TorrentSessionTest, RecheckFindsDamageAndChosenFilesAreFetched) {
  test::Seeder seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  auto session = open("torrents");
  ASSERT_TRUE(session);
  const std::filesystem::path album = dir_ / "got" / "album";
  // Only the liner notes (file 0) at first.
  auto key = runtime_
                 ->block_on(session->add_torrent(torrents_["album"], album, std::vector<std::uint64_t>{0},
                                                 {seeder.peer()}, false))
                 .value();
  ASSERT_TRUE(key) << key.error().message();
  ASSERT_TRUE(reaches(*session, *key, k_seeding, 60s));
  EXPECT_TRUE(test::wait_until([&] { return test::read_file(album / "notes.txt") == "liner notes"; }));
  EXPECT_FALSE(std::filesystem::exists(album / "cd1" / "01.flac")) << "a file not chosen is not written";

  struct Case {
    std::vector<std::uint64_t> files;
    std::optional<std::string> refused;
  };
  for (const Case& c : {Case{{0, 7}, "only_files contains invalid value 7"}, Case{{0, 1}, std::nullopt}}) {
    auto chosen = runtime_->block_on(session->choose_files(*key, c.files)).value();
    EXPECT_EQ(chosen ? std::nullopt : std::optional(chosen.error().message()), c.refused);
  }
  const std::string flac = test::read_file(dir_ / "seed" / "album" / "cd1" / "01.flac");
  ASSERT_TRUE(test::wait_until([&] { return test::read_file(album / "cd1" / "01.flac") == flac; }, 60s));
  EXPECT_NE(test::read_file(dir_ / "torrents" / "session" / "session.json").find("\"only_files\":[0,1]"),
            std::string::npos);

  // Damage the first file behind the engine's back: a recheck finds it and
  // the seeder sends the missing piece again.
  ASSERT_TRUE(runtime_->block_on(session->pause_torrent(*key)).value());
  std::string damaged = flac;
  damaged.replace(1000, 5, "XXXXX");
  test::write_file(album / "cd1" / "01.flac", damaged);
  ASSERT_TRUE(runtime_->block_on(session->replace_metainfo(*key, torrents_["album"], true)).value());
  // A paused torrent pauses again once its check has ended.
  ASSERT_TRUE(reaches(*session, *key, k_paused, 60s));
  EXPECT_LT(session->torrent_state(*key)->have, session->torrent_state(*key)->total);
  ASSERT_TRUE(runtime_->block_on(session->resume_torrent(*key)).value());
  ASSERT_TRUE(reaches(*session, *key, k_seeding, 60s));
  EXPECT_TRUE(test::wait_until([&] { return test::read_file(album / "cd1" / "01.flac") == flac; }));

  EXPECT_TRUE(runtime_->block_on(session->reannounce(*key)).value());
  for (std::uint8_t mode : {0, 1, 2})
    EXPECT_TRUE(runtime_->block_on(session->set_piece_order(*key, mode)).value());
  EXPECT_EQ(runtime_->block_on(session->set_piece_order(std::string(40, 'f'), 0)).value().error().kind(),
            TorrentErrorKind::not_in_list);
  const std::string other = b::single_file("x", 5);
  EXPECT_EQ(
      runtime_->block_on(session->replace_metainfo("0123456789012345678901234567890123456789", other, false))
          .value()
          .error()
          .kind(),
      TorrentErrorKind::not_in_list);
  runtime_->block_on(session->stop());
}

// New bytes of a torrent in the session bring their web seeds with them:
// a torrent no peer serves downloads from the address its new bytes name.
// Web seeds on this computer are never called, so the web server listens on
// an address of the open internet (198.18.0.2, a benchmarking range) given
// to the loopback interface of a private network namespace: every packet
// stays inside it.
TEST_F(TorrentSessionTest, NewBytesOfATorrentBringTheirWebSeeds) {
  auto ns = test::NetNamespace::create();
  if (!ns)
    GTEST_SKIP() << "network namespaces cannot be made here (they need CAP_SYS_ADMIN): " << ns.error();
  ASSERT_TRUE(ns->commands({{test::NetNamespace::ip(), "addr", "add", "198.18.0.2/32", "dev", "lo"}}));
  ASSERT_TRUE(ns->run([&] {
    test::Nginx web(dir_ / "nginx", R"(
      server {
        listen 127.0.0.1:{port};
        listen 198.18.0.2:{port};
        root {root};
      })");
    std::filesystem::copy_file(dir_ / "seed" / "movie.bin", web.root() / "movie.bin");
    // Its readiness is asked on 127.0.0.1; the torrent names the other address.
    ASSERT_TRUE(web.start()) << web.error_log();
    auto runtime = std::move(Runtime::create().value());
    std::shared_ptr<TorrentSession> session = test::open_loopback_session(*runtime, dir_ / "torrents");
    ASSERT_TRUE(session);
    auto key =
        runtime->block_on(session->add_torrent(torrents_["movie.bin"], dir_ / "got", std::nullopt, {}, false))
            .value();
    ASSERT_TRUE(key) << key.error().message();
    // "url-list" sorts after every key of the dictionary: it goes last.
    std::string bytes = torrents_["movie.bin"];
    const std::string seed = "http://198.18.0.2:" + std::to_string(web.port()) + "/movie.bin";
    bytes.insert(bytes.size() - 1, b::str("url-list") + b::str(seed));
    ASSERT_TRUE(runtime->block_on(session->replace_metainfo(*key, bytes, false)).value());
    EXPECT_TRUE(test::wait_until(
        [&] {
          auto state = session->torrent_state(*key);
          return state && state->kind == k_seeding;
        },
        30s))
        << web.error_log() << " kind " << int(session->torrent_state(*key)->kind) << " have "
        << session->torrent_state(*key)->have << " error "
        << session->torrent_state(*key)->error.value_or("");
    EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
    runtime->block_on(session->stop());
  }));
}

TEST_F(TorrentSessionTest, TrackersAndWebSeedsOnTheLoopbackAreNeverContacted) {
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  test::Seeder album_seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  Listener tracker;
  const std::string announce = "http://127.0.0.1:" + std::to_string(tracker.port) + "/announce";
  // The announce and web seed keys sit outside the info dictionary: the
  // hash stays. The web seeds (a list of addresses, and one alone) come
  // after "info", as the keys' order wants.
  std::string bytes = torrents_["movie.bin"];
  bytes.insert(1, b::str("announce") + b::str(announce));
  const std::string seed_address = "http://127.0.0.1:" + std::to_string(tracker.port) + "/movie.bin";
  bytes.insert(bytes.size() - 1,
               b::str("url-list") + b::list({b::str(seed_address),
                                             b::str("http://[::1]:" + std::to_string(tracker.port) + "/")}));
  auto session = open("torrents");
  ASSERT_TRUE(session);
  auto key =
      runtime_->block_on(session->add_torrent(bytes, dir_ / "got", std::nullopt, {seeder.peer()}, false))
          .value();
  ASSERT_TRUE(key) << key.error().message();
  const std::string magnet =
      "magnet:?xt=urn:btih:" + hashes_["album"] + "&tr=" + announce + "&x.pe=" + album_seeder.peer();
  auto meta = runtime_->block_on(session->fetch_metainfo(magnet, 20s, CancelToken())).value();
  ASSERT_TRUE(meta) << meta.error().message();
  // Each door is told which tracker was left out and why.
  const std::vector<LeftOutTracker> left_out{
      {announce, "its address is on this computer or its local network"}};
  EXPECT_EQ(meta->left_out_trackers, left_out);
  auto listed = runtime_->block_on(session->fetch_metainfo(bytes, 20s, CancelToken())).value();
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(listed->left_out_trackers, left_out);
  ASSERT_TRUE(reaches(*session, *key, k_seeding));
  // A stray peer of another test carries a handshake for the shared
  // fixture's torrents; an announce is an HTTP request and counts.
  EXPECT_FALSE(tracker.contacted({hashes_["movie.bin"], hashes_["album"]}));
  runtime_->block_on(session->stop());
}

// The trackers a torrent is announced to: those of its tier list that may
// be called, else its "announce" tracker when that one may be. A tier list
// of refused trackers only must not take the usable "announce" tracker with
// it, neither when the torrent is added nor when a new session restores it.
// (Added paused, nothing is announced: the public names are never asked.)
TEST_F(TorrentSessionTest, ATorrentIsAnnouncedToItsTierListElseToItsAnnounceTracker) {
  const std::string usable = "http://tracker.example.com/announce";
  const std::string other = "http://other.example.org/announce";
  const std::string loopback = "http://127.0.0.1:1/announce";
  const std::string lan = "http://192.168.1.10/announce";
  struct Case {
    const char* what;
    std::optional<std::string> announce;
    std::optional<std::vector<std::vector<std::string>>> tiers;
    std::vector<std::string> trackers;
    std::vector<std::string> refused;
  };
  const Case cases[] = {
      {"only refused tiers", usable, {{{loopback}, {lan}}}, {usable}, {loopback, lan}},
      {"no tier list", usable, std::nullopt, {usable}, {}},
      {"an empty tier list", usable, std::vector<std::vector<std::string>>{}, {usable}, {}},
      {"a usable tier", usable, {{{loopback}, {other}}}, {other}, {loopback}},
      {"everything refused", lan, {{{loopback}}}, {}, {loopback, lan}},
      {"the refused announce tracker in the tiers", loopback, {{{loopback}}}, {}, {loopback}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string extra;
    if (c.announce)
      extra += b::str("announce") + b::str(*c.announce);
    if (c.tiers) {
      std::vector<std::string> tiers;
      for (const auto& tier : *c.tiers) {
        std::vector<std::string> urls;
        for (const std::string& url : tier)
          urls.push_back(b::str(url));
        tiers.push_back(b::list(urls));
      }
      extra += b::str("announce-list") + b::list(tiers);
    }
    // Outside the info dictionary: the hash stays.
    std::string bytes = torrents_["movie.bin"];
    bytes.insert(1, extra);
    const std::string folder = fmt::format("torrents{}", n++);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "added" : "restored");
      auto session = open(folder);
      ASSERT_TRUE(session);
      if (round == 0) {
        auto key =
            runtime_->block_on(session->add_torrent(bytes, dir_ / "got", std::nullopt, {}, true)).value();
        ASSERT_TRUE(key) << key.error().message();
      }
      const std::string key = hashes_["movie.bin"];
      ASSERT_TRUE(test::wait_until([&] {
        auto detail = session->torrent_detail(key);
        return detail && !detail->files.empty();
      }));
      const TorrentDetail detail = session->torrent_detail(key).value();
      EXPECT_EQ(detail.trackers, c.trackers);
      std::vector<std::string> refused;
      for (const RefusedTracker& tracker : detail.refused)
        refused.push_back(tracker.address);
      EXPECT_EQ(refused, c.refused);
      runtime_->block_on(session->stop());
    }
  }
}

// The session's folders sit in the user's private data folder and are made
// as private as it is, whatever the umask lets through; those that are there
// already and let others in (unpacked from an archive, made under a umask of
// 0) are the user's and are made private too; another user's are left as
// their owner keeps them.
TEST_F(TorrentSessionTest, TheFoldersTheSessionMakesArePrivate) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    mode_t found = 0; // the mode both folders are there with; 0: not there
    uid_t owner = 0;  // of those found: another user than this one, or 0 for this one
    mode_t after = 0700;
  };
  const Case cases[] = {
      {"made by the session"},
      {"there, open to everyone", 0777},
      {"there, open to the group", 0770},
      {"there, another user's", 0777, 54321, 0777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "data");
    fs::create_directories(dir_ / "data");
    fs::permissions(dir_ / "data", fs::perms::owner_all);
    if (c.found != 0) {
      fs::create_directories(dir_ / "data/torrents/session");
      for (const char* folder : {"data/torrents", "data/torrents/session"}) {
        ASSERT_EQ(::chmod((dir_ / folder).c_str(), c.found), 0);
        if (c.owner != 0 && ::chown((dir_ / folder).c_str(), c.owner, c.owner) != 0) {
          GTEST_SKIP() << "another user's folder cannot be made here: " << std::strerror(errno);
        }
      }
    }
    const mode_t before = ::umask(022);
    auto session = open("data/torrents");
    ::umask(before);
    ASSERT_TRUE(session);
    runtime_->block_on(session->stop());
    for (const char* folder : {"data/torrents", "data/torrents/session"}) {
      struct stat info {};
      ASSERT_EQ(::stat((dir_ / folder).c_str(), &info), 0) << folder;
      EXPECT_EQ(info.st_mode & 07777, c.after) << folder;
    }
  }
}

// The engine reads and writes a torrent's files with plain calls, never
// through a mapping of them: a mapped file counts its whole length as the
// program's own memory (a large torrent looked like a leak of its size).
TEST_F(TorrentSessionTest, ATorrentsFilesAreNeverMappedIntoTheProgram) {
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  seeder.limit_upload(1000000);
  auto session = open("torrents");
  ASSERT_TRUE(session);
  auto key = add(*session, "movie.bin", {seeder.peer()}, dir_ / "got");
  ASSERT_TRUE(key) << key.error().message();
  const std::string file = (dir_ / "got" / "movie.bin").string();
  const auto mapped = [&] {
    const std::string maps = test::read_file("/proc/self/maps");
    return maps.find(file) != std::string::npos;
  };
  bool ever_mapped = false;
  EXPECT_TRUE(test::wait_until([&] {
    ever_mapped = ever_mapped || mapped();
    auto state = session->torrent_state(*key);
    return state && state->kind == k_seeding;
  }));
  ever_mapped = ever_mapped || mapped();
  EXPECT_FALSE(ever_mapped) << file;
  EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
  runtime_->block_on(session->stop());
}

TEST_F(TorrentSessionTest, IncomingOffKeepsTheListenerAndRefusesInboundPeers) {
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  auto open_with = [&](const char* folder, bool incoming) {
    SessionConfig config = loopback_config(dir_ / folder);
    config.incoming = incoming;
    return runtime_->block_on(TorrentSession::open(config)).value().value();
  };
  auto welcoming = open_with("in", true);
  auto closed = open_with("out", false);
  ASSERT_NE(closed->listen_port(), 0) << "the listener stays for DHT and uTP";
  for (auto* session : {welcoming.get(), closed.get()})
    ASSERT_TRUE(runtime_
                    ->block_on(session->add_torrent(torrents_["movie.bin"],
                                                    dir_ / (session == closed.get() ? "b" : "a"),
                                                    std::nullopt, {}, false))
                    .value());
  seeder.connect(closed->listen_port());
  seeder.connect(welcoming->listen_port());
  const std::string key = hashes_["movie.bin"];
  ASSERT_TRUE(reaches(*welcoming, key, k_seeding));
  const TorrentState refused = closed->torrent_state(key).value();
  EXPECT_EQ(refused.have, 0u);
  EXPECT_EQ(refused.peers, 0u);
  runtime_->block_on(welcoming->stop());
  runtime_->block_on(closed->stop());
}

// A peer that calls in while incoming connections are off learns nothing
// of us: not even our handshake (our peer id and client) comes back, and
// the router is asked for no port mapping.
TEST_F(TorrentSessionTest, WithIncomingOffACallerGetsNoHandshakeAndNoPortIsMapped) {
  const struct {
    const char* name;
    bool incoming;
    bool answers;
  } cases[] = {{"incoming on", true, true}, {"incoming off", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionConfig config = loopback_config(dir_ / c.name);
    config.incoming = c.incoming;
    auto session = runtime_->block_on(TorrentSession::open(config)).value().value();
    ASSERT_NE(session->listen_port(), 0);
    ASSERT_TRUE(runtime_
                    ->block_on(session->add_torrent(torrents_["movie.bin"], dir_ / c.name / "got",
                                                    std::nullopt, {}, false))
                    .value());
    const int caller = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(session->listen_port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(caller, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    std::string hello = std::string("\x13") + "BitTorrent protocol" + std::string(8, '\0');
    const std::string& hash = hashes_["movie.bin"];
    for (std::size_t i = 0; i + 1 < hash.size(); i += 2)
      hello.push_back(static_cast<char>(std::stoi(hash.substr(i, 2), nullptr, 16)));
    hello += "-XX0001-abcdefghijkl";
    ASSERT_EQ(::send(caller, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
    timeval wait{5, 0};
    ::setsockopt(caller, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string answer;
    char buffer[256];
    for (ssize_t got; answer.size() < 68 && (got = ::recv(caller, buffer, sizeof buffer, 0)) > 0;)
      answer.append(buffer, static_cast<std::size_t>(got));
    ::close(caller);
    EXPECT_EQ(answer.size() >= 68 && answer.compare(0, 20, hello, 0, 20) == 0, c.answers) << answer.size();
    runtime_->block_on(session->stop());

    SessionConfig mapped;
    mapped.folder = dir_ / c.name;
    mapped.upnp = true;
    mapped.incoming = c.incoming;
    const lt::settings_pack pack = settings_for(mapped);
    EXPECT_EQ(pack.get_bool(lt::settings_pack::enable_upnp), c.incoming);
    EXPECT_EQ(pack.get_bool(lt::settings_pack::enable_natpmp), c.incoming);
  }
}

// With a SOCKS5 proxy that asks for a sign-in (given as the settings give
// it: one address with the user and password in it), the peers are called
// through it and the download goes on.
TEST_F(TorrentSessionTest, PeersAreCalledThroughASocksProxyWithItsSignIn) {
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  test::Microsocks socks(dir_ / "microsocks", test::ProxyLogin{"torrent-user", "p@ss:word"});
  ASSERT_TRUE(socks.start());
  SessionConfig config = loopback_config(dir_ / "torrents");
  config.socks_proxy = "socks5://torrent-user:p%40ss%3Aword@127.0.0.1:" + std::to_string(socks.port());
  auto session = runtime_->block_on(TorrentSession::open(config)).value().value();
  auto key = add(*session, "movie.bin", {seeder.peer()}, dir_ / "got");
  ASSERT_TRUE(key) << key.error().message();
  ASSERT_TRUE(reaches(*session, *key, k_seeding, 30s)) << socks.output();
  EXPECT_NE(socks.output().find("connected to 127.0.0.1:" + std::to_string(seeder.port())), std::string::npos)
      << socks.output();
  EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
  runtime_->block_on(session->stop());
}

// Tied to an address or to a device (the loopback device, IPv4 only), the
// session listens and calls peers there only; each file's progress is told
// without waiting for the engine.
TEST_F(TorrentSessionTest, ABoundSessionListensAndConnectsThroughItsBinding) {
  test::Seeder seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  const struct {
    const char* name;
    SessionBind bind;
    std::optional<std::string> listen_address;
  } cases[] = {
      {"address", BindAddress{"127.0.0.1"}, std::nullopt},
      {"device", BindDevice{"lo", true}, std::nullopt},
      {"listen address", BindAny{}, "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionConfig config;
    config.folder = dir_ / c.name;
    config.dht = config.lsd = config.upnp = false;
    config.bind = c.bind;
    config.listen_address = c.listen_address;
    auto opened = runtime_->block_on(TorrentSession::open(config)).value();
    ASSERT_TRUE(opened) << opened.error().message();
    std::shared_ptr<TorrentSession> session = *opened;
    ASSERT_NE(session->listen_port(), 0);
    // The listener is on 127.0.0.1 alone: 127.0.0.2, as local as it, finds
    // nobody there.
    const auto connects = [&](std::uint32_t address) {
      const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in other{};
      other.sin_family = AF_INET;
      other.sin_port = htons(session->listen_port());
      other.sin_addr.s_addr = htonl(address);
      const bool reached = ::connect(probe, reinterpret_cast<sockaddr*>(&other), sizeof other) == 0;
      ::close(probe);
      return reached;
    };
    EXPECT_TRUE(connects(INADDR_LOOPBACK));
    EXPECT_FALSE(connects(INADDR_LOOPBACK + 1));

    auto key = add(*session, "album", {seeder.peer()}, dir_ / c.name / "got");
    ASSERT_TRUE(key) << key.error().message();
    ASSERT_TRUE(reaches(*session, *key, k_seeding));
    EXPECT_EQ(test::read_file(dir_ / c.name / "got" / "cd1" / "01.flac"),
              test::read_file(dir_ / "seed" / "album" / "cd1" / "01.flac"));
    const auto files = torrent_file_list(torrents_["album"]).value();
    std::vector<std::uint64_t> whole;
    for (const TorrentFileEntry& file : files)
      whole.push_back(file.padding ? 0 : file.length);
    EXPECT_TRUE(test::wait_until([&] {
      auto progress = session->file_progress(*key);
      if (progress)
        for (std::size_t i = 0; i < files.size() && i < progress->size(); ++i)
          if (files[i].padding)
            (*progress)[i] = 0;
      return progress && *progress == whole;
    }));
    EXPECT_FALSE(session->file_progress(std::string(40, 'e'))) << "not in the session";
    runtime_->block_on(session->stop());
  }
}

// Every speed limit holds a peer on this computer as it holds one from
// anywhere else: the session-wide and the per-torrent limits, on the side
// that downloads and on the side that uploads. 3 MB at 512 KB/s take about
// six seconds; unheld, the loopback line moves them in well under one.
TEST_F(TorrentSessionTest, EveryLimitHoldsAPeerOnThisComputer) {
  constexpr std::uint64_t limit = 512 * 1024;
  struct Case {
    const char* name;
    bool on_downloader;
    bool per_torrent;
  };
  const Case cases[] = {
      {"the session's download limit", true, false},
      {"the session's upload limit", false, false},
      {"a torrent's download limit", true, true},
      {"a torrent's upload limit", false, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++round;
    auto seed = open(fmt::format("seed-session-{}", round));
    auto fetch = open(fmt::format("fetch-session-{}", round));
    ASSERT_TRUE(seed && fetch);
    auto seed_key = add(*seed, "movie.bin", {}, dir_ / "seed");
    ASSERT_TRUE(seed_key) << seed_key.error().message();
    ASSERT_TRUE(reaches(*seed, *seed_key, k_seeding));
    TorrentSession& limited = c.on_downloader ? *fetch : *seed;
    if (!c.per_torrent) {
      if (c.on_downloader)
        limited.set_download_limit(limit);
      else
        limited.set_upload_limit(limit);
    }
    const auto started = std::chrono::steady_clock::now();
    auto key = add(*fetch, "movie.bin", {fmt::format("127.0.0.1:{}", seed->listen_port())},
                   dir_ / fmt::format("got-{}", round));
    ASSERT_TRUE(key) << key.error().message();
    if (c.per_torrent) {
      const std::optional<std::uint64_t> rate = limit;
      auto set = c.on_downloader ? fetch->set_torrent_limits(*key, rate, std::nullopt)
                                 : seed->set_torrent_limits(*seed_key, std::nullopt, rate);
      ASSERT_TRUE(set) << set.error().message();
    }
    ASSERT_TRUE(reaches(*fetch, *key, k_seeding, 60s));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 3s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_EQ(test::read_file(dir_ / fmt::format("got-{}", round) / "movie.bin"),
              test::read_file(dir_ / "seed" / "movie.bin"));
    runtime_->block_on(fetch->stop());
    runtime_->block_on(seed->stop());
  }
}

// Detached tasks may still hold the session after it stopped: their calls
// find no torrent, never the ended engine.
TEST_F(TorrentSessionTest, CallsAfterTheStopFindNoTorrent) {
  auto session = open("torrents");
  ASSERT_TRUE(session);
  auto key = add(*session, "movie.bin", {}, dir_ / "got", true);
  ASSERT_TRUE(key);
  runtime_->block_on(session->stop());
  const auto none = TorrentErrorKind::not_in_list;
  EXPECT_EQ(runtime_->block_on(session->remove_torrent(*key, true)).value().error().kind(), none);
  EXPECT_EQ(runtime_->block_on(session->pause_torrent(*key)).value().error().kind(), none);
  EXPECT_EQ(runtime_->block_on(session->resume_torrent(*key)).value().error().kind(), none);
  EXPECT_EQ(runtime_->block_on(session->reannounce(*key)).value().error().kind(), none);
  EXPECT_EQ(add(*session, "album", {}, dir_ / "got").error().kind(), none);
  EXPECT_EQ(session->connect_peers(*key, {"127.0.0.1:1"}).error().kind(), none);
  EXPECT_EQ(session->listen_port(), 0);
  session->set_upload_limit(20000);
}

// The DHT's state: a session with the DHT on (on 127.0.0.1, asking no
// bootstrap node, so that nothing leaves the machine) writes dht.json when
// it stops and the next one starts from it; a dht.json that does not read
// is set aside with its bytes, the session starting without it.
TEST_F(TorrentSessionTest, TheDhtStateIsKeptAcrossSessionsAndAnUnreadableOneIsSetAside) {
  const auto config_in = [&](const std::string& folder) {
    SessionConfig config = loopback_config(dir_ / folder);
    config.dht = true;
    config.dht_bootstrap = std::vector<std::string>{};
    return config;
  };
  const auto run = [&](const SessionConfig& config) {
    auto session = runtime_->block_on(TorrentSession::open(config));
    ASSERT_TRUE(session && *session) << (session ? session->error().message() : "no answer");
    runtime_->block_on((**session)->stop());
  };
  // The node ids dht.json names (address, id); none when it does not read as the state.
  const auto node_ids = [](const std::filesystem::path& file) {
    std::optional<std::vector<std::pair<std::string, std::string>>> ids;
    const nlohmann::json root = nlohmann::json::parse(test::read_file(file), nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root["node_ids"].is_array() ||
        !root["nodes"].is_array() || !root["nodes6"].is_array())
      return ids;
    ids.emplace();
    for (const nlohmann::json& entry : root["node_ids"])
      ids->emplace_back(entry.value("address", ""), entry.value("id", ""));
    return ids;
  };

  // Without the DHT no state is written.
  run(loopback_config(dir_ / "plain"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plain" / "dht.json"));

  run(config_in("torrents"));
  const std::filesystem::path file = dir_ / "torrents" / "dht.json";
  const auto first = node_ids(file);
  ASSERT_TRUE(first) << test::read_file(file);
  ASSERT_FALSE(first->empty()) << "the node id on 127.0.0.1";
  EXPECT_EQ(first->front().first, "127.0.0.1");
  EXPECT_EQ(first->front().second.size(), 40u);
  run(config_in("torrents"));
  EXPECT_EQ(node_ids(file), first) << "the next session keeps the node id";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "torrents" / "dht.json.unreadable"));

  // The next session starts from the kept state: it asks the node the file
  // names, a UDP socket of this test on 127.0.0.1.
  const int node = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(node, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(node, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  socklen_t length = sizeof at;
  ASSERT_EQ(::getsockname(node, reinterpret_cast<sockaddr*>(&at), &length), 0);
  timeval wait{10, 0};
  ::setsockopt(node, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  test::write_file(file, fmt::format(R"({{"node_ids": [], "nodes": ["127.0.0.1:{}"], "nodes6": []}})",
                                     ntohs(at.sin_port)));
  auto session = runtime_->block_on(TorrentSession::open(config_in("torrents")));
  ASSERT_TRUE(session && *session);
  char packet[1500];
  const ssize_t got = ::recv(node, packet, sizeof packet, 0);
  ::close(node);
  runtime_->block_on((**session)->stop());
  ASSERT_GT(got, 0) << "the kept node was asked";
  EXPECT_NE(std::string(packet, static_cast<std::size_t>(got)).find("1:y1:q"), std::string::npos)
      << "a DHT query";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "torrents" / "dht.json.unreadable"));

  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"cut short", "{\"node_ids\": [{\"address\": \"127.0.0.1\""},
               {"not text", test::random_bytes(300, 7)},
               {"no object", "[\"127.0.0.1:6881\"]"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = fmt::format("garbled{}", n++);
    std::filesystem::create_directories(dir_ / folder);
    test::write_file(dir_ / folder / "dht.json", c.bytes);
    run(config_in(folder));
    EXPECT_EQ(test::read_file(dir_ / folder / "dht.json.unreadable"), c.bytes) << "set aside as it was";
    const auto fresh = node_ids(dir_ / folder / "dht.json");
    ASSERT_TRUE(fresh) << "the stop wrote a new state";
    EXPECT_FALSE(fresh->empty());
  }
}

TEST_F(TorrentSessionTest, HostileTorrentsNeverReachTheEngine) {
  Listener peer;
  auto session = open("torrents");
  ASSERT_TRUE(session);
  using Files = std::vector<std::pair<std::vector<std::string>, std::int64_t>>;
  const std::string hostile[] = {
      b::multi_file("t", Files{{{"..", "..", "escaped"}, 5}}),
      b::multi_file("..", Files{{{"a"}, 5}, {{"b"}, 5}}),
      b::multi_file("t", Files{{{"Readme.txt"}, 5}, {{"README.TXT"}, 5}}),
      b::single_file("x", 5).substr(0, 40),
      // A file under a link entry of the torrent.
      b::dict(
          {{"info", b::dict({{"files", b::list({b::dict({{"attr", b::str("l")},
                                                         {"length", b::num(0)},
                                                         {"path", b::list({b::str("a")})},
                                                         {"symlink path", b::list({b::str("x")})}}),
                                                b::dict({{"length", b::num(5)},
                                                         {"path", b::list({b::str("a"), b::str("b")})}})})},
                             {"name", b::str("t")},
                             {"piece length", b::num(16384)},
                             {"pieces", b::str(std::string(20, '\0'))}})}}),
  };
  for (const std::string& bytes : hostile) {
    auto key = runtime_
                   ->block_on(session->add_torrent(bytes, dir_ / "got" / "t", std::nullopt,
                                                   {"127.0.0.1:" + std::to_string(peer.port)}, false))
                   .value();
    EXPECT_FALSE(key);
    auto meta = runtime_->block_on(session->fetch_metainfo(bytes, 5s, CancelToken())).value();
    EXPECT_FALSE(meta);
  }
  EXPECT_TRUE(session->torrent_keys().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "got"));
  EXPECT_FALSE(peer.contacted({hashes_["movie.bin"], hashes_["album"]}));
  runtime_->block_on(session->stop());
}

} // namespace
} // namespace tov::torrent
