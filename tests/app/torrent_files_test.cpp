// The torrent files window's rows, made from the kept .torrent and the disk:
// padding files get no row but keep their place in the numbering.

#include <gtest/gtest.h>

#include "app/dialogs/torrent_files/torrent_files.hpp"
#include "support/latch.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "torrent/bencode.hpp"
#include "torrent/session.hpp"

namespace tov::torrents {
namespace {

namespace b = test::bencode;
namespace fs = std::filesystem;

// Builds small torrents by hand and checks the rows that file_list_state makes of them, which come
// from the running session if it holds the torrent and otherwise from the kept .torrent and the
// disk. The helpers encode one file entry and then a whole torrent around such entries, with an
// optional attribute string that marks padding, executable or hidden files. The fixture supplies a
// download item, and each test sets its hash, status and chosen files before asking for the rows.
// Tests that start a session close it again to see what is left without it.
std::string file(const std::vector<std::string>& path, std::int64_t length, const char* attr = nullptr) {
  std::vector<std::string> components;
  for (const std::string& part : path)
    components.push_back(b::str(part));
  std::vector<std::pair<std::string, std::string>> members;
  if (attr)
    members.emplace_back("attr", b::str(attr));
  members.emplace_back("length", b::num(length));
  members.emplace_back("path", b::list(components));
  return b::dict(members);
}

// The total must be the sum of all file lengths, padding included, because it sets how many
// 20-byte piece hashes are written. It is rounded up to whole pieces: 36384 bytes at 16384 each
// need 3 pieces, so 60 bytes of hashes.
std::string torrent_of(const std::vector<std::string>& files, std::int64_t total) {
  const std::int64_t piece = 16384;
  const std::string info = b::dict(
      {{"files", b::list(files)},
       {"name", b::str("album")},
       {"piece length", b::num(piece)},
       {"pieces", b::str(std::string(static_cast<std::size_t>((total + piece - 1) / piece) * 20, '\0'))}});
  return b::dict({{"info", info}});
}

class TorrentFiles : public testing::Test {
protected:
  void SetUp() override {
    runtime_ = std::move(Runtime::create().value());
    context_ = make_context(*runtime_, dir_.path());
    item_.id = 7;
    item_.dest = dir_.path() / "got" / "album";
    // The heading names the download as the list does, whatever its folder.
    item_.file_name = "Album (2024)";
    model::TorrentSpec spec;
    // Has the length of a hex SHA-1. Tests that add a torrent to a session replace it with that
    // torrent's own hash, since the look-up goes by it.
    spec.hash = std::string(40, 'a');
    spec.folder = item_.dest;
    item_.torrent = spec;
  }

  // The app's session on loopback alone: no DHT, LSD or UPnP.
  auto start_loopback_session() {
    torrent::SessionConfig config;
    config.folder = context_.folder;
    config.loopback = true;
    config.dht = config.lsd = config.upnp = false;
    context_.wanted->config = config;
    return runtime_->block_on(start_session(context_, {})).value();
  }

  test::TempDir dir_;
  std::unique_ptr<Runtime> runtime_;
  TorrentContext context_;
  model::Item item_;
};

TEST_F(TorrentFiles, RowsSkipPaddingAndTellWhatTheDiskHolds) {
  // The padding fills the first piece, 10000 + 6384 = 16384, so c.txt starts on a piece boundary.
  // It takes index 1, which is why c.txt is numbered 2 in the rows.
  const std::string bytes = torrent_of(
      {file({"a.flac"}, 10000), file({".pad", "6384"}, 6384, "p"), file({"b", "c.txt"}, 20000)}, 36384);
  ASSERT_TRUE(save_kept_torrent(context_, item_.torrent->hash, bytes));
  fs::create_directories(item_.dest / "b");
  test::write_file(item_.dest / "a.flac", std::string(12000, 'x')); // longer than the torrent says
  test::write_file(item_.dest / "b" / "c.txt", std::string(500, 'x'));

  struct Case {
    const char* name;
    model::DownloadStatus status;
    std::optional<std::vector<std::uint64_t>> chosen;
    std::vector<TorrentFileRow> rows;
  };
  // Bytes on disk are capped at the file's length, so 12000 count as 10000, and a file that was
  // not chosen still reports what it has. A complete download reports full lengths, 20000 for
  // c.txt, though the disk holds 500.
  const Case cases[] = {
      {"running, all chosen",
       model::DownloadStatus::downloading,
       std::nullopt,
       {{"a.flac", 10000, 0, true, 10000}, {"b/c.txt", 20000, 2, true, 500}}},
      {"a choice",
       model::DownloadStatus::stopped,
       std::vector<std::uint64_t>{2},
       {{"a.flac", 10000, 0, false, 10000}, {"b/c.txt", 20000, 2, true, 500}}},
      {"finished: all done without the disk",
       model::DownloadStatus::complete,
       std::nullopt,
       {{"a.flac", 10000, 0, true, 10000}, {"b/c.txt", 20000, 2, true, 20000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    item_.status = c.status;
    // The choice uses the torrent's own numbering, the same as the index in each row.
    item_.torrent->files = c.chosen;
    auto state = file_list_state(item_, context_);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->rows, c.rows);
    // The heading covers both files even when one is not chosen: 30000 / 1024 gives 29.30 KB.
    EXPECT_EQ(state->heading, "Album (2024)  (2 files, 29.30 KB)");
    EXPECT_EQ(state->id, 7u);
    EXPECT_EQ(state->complete, c.status == model::DownloadStatus::complete);
  }
}

// While the session holds the torrent, each file's bytes come from it (here
// every piece checks out at the seed's folder, while the download's own
// folder holds nothing yet).
TEST_F(TorrentFiles, ARunningSessionTellsEachFilesBytes) {
  const fs::path seed = dir_.path() / "seed" / "album";
  fs::create_directories(seed);
  test::write_file(seed / "a.bin", test::random_bytes(300000, 5));
  test::write_file(seed / "b.txt", "bee");
  auto made = torrent::make_torrent(seed);
  ASSERT_TRUE(made);
  item_.torrent->hash = made->second;
  item_.status = model::DownloadStatus::downloading;
  // Not needed while the session runs, but the last look-up, after the session is closed, has
  // nothing else to take the file list from.
  ASSERT_TRUE(save_kept_torrent(context_, made->second, made->first));
  auto session = start_loopback_session();
  ASSERT_TRUE(session) << session.error();
  ASSERT_TRUE(
      runtime_->block_on((*session)->add_torrent(made->first, seed, std::nullopt, {}, false)).value());
  const std::vector<TorrentFileRow> rows{{"a.bin", 300000, 0, true, 300000}, {"b.txt", 3, 1, true, 3}};
  // Polled because the session needs time to check the pieces on disk, and the done counts are not
  // full until it has.
  EXPECT_TRUE(test::wait_until([&] {
    auto state = file_list_state(item_, context_);
    return state && state->rows == rows;
  }));
  close_session(context_);
  auto state = file_list_state(item_, context_);
  ASSERT_TRUE(state);
  // The rows now follow item_.dest, where nothing was ever written, and no longer the seed folder
  // given to the session.
  EXPECT_EQ(state->rows[0].done, 0u) << "without the session: what the download's folder holds";
}

// Each row carries its file's attributes as the torrent gives them, whether
// the list comes from the session (which has no kept file to read here) or
// from the kept .torrent once the session is gone.
TEST_F(TorrentFiles, RowsCarryTheAttributesOfTheirFiles) {
  const std::string bytes = torrent_of({file({"run.sh"}, 10000, "x"), file({".pad", "6384"}, 6384, "p"),
                                        file({".config"}, 5000, "h"), file({"notes.txt"}, 3000)},
                                       24384);
  item_.status = model::DownloadStatus::complete;
  // The name .config is listed as _config, yet the file keeps its hidden flag. The indices run 0,
  // 2, 3 because the padding file holds 1. No file is written to disk here: the done counts are
  // full because the item is complete.
  const std::vector<TorrentFileRow> rows{
      {"run.sh", 10000, 0, true, 10000, {.executable = true}},
      {"_config", 5000, 2, true, 5000, {.hidden = true}},
      {"notes.txt", 3000, 3, true, 3000, {}},
  };
  auto session = start_loopback_session();
  ASSERT_TRUE(session) << session.error();
  auto key = runtime_->block_on((*session)->add_torrent(bytes, item_.dest, std::nullopt, {}, true)).value();
  ASSERT_TRUE(key) << key.error().message();
  item_.torrent->hash = *key;
  // Proves that the next rows can come from nowhere but the session, as adding a torrent to it
  // leaves no kept file behind.
  ASSERT_FALSE(fs::exists(kept_torrent_file(context_, *key)));
  auto live = file_list_state(item_, context_);
  ASSERT_TRUE(live) << "the session knows the files";
  EXPECT_EQ(live->rows, rows);

  close_session(context_);
  EXPECT_FALSE(file_list_state(item_, context_)) << "neither the session nor a kept file";
  // The same bytes are saved under the same hash, so any difference from the rows above would come
  // from the source of the list.
  ASSERT_TRUE(save_kept_torrent(context_, *key, bytes));
  auto kept = file_list_state(item_, context_);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->rows, rows);
  // 10000 + 5000 + 3000 bytes are 18000, which is 17.58 KB; the 6384 bytes of padding are not
  // counted.
  EXPECT_EQ(kept->heading, "Album (2024)  (3 files, 17.58 KB)");
}

TEST_F(TorrentFiles, NoRowsWithoutAKeptTorrent) {
  EXPECT_FALSE(file_list_state(item_, context_)) << "no kept file";
  // Saving succeeds because the content is not checked at this point; the damage shows when the
  // file is read, and then gives no list instead of an empty one.
  ASSERT_TRUE(save_kept_torrent(context_, item_.torrent->hash, "not bencode"));
  EXPECT_FALSE(file_list_state(item_, context_)) << "a kept file that does not parse";
  EXPECT_FALSE(kept_magnet(context_, item_.torrent->hash));
  model::Item plain;
  EXPECT_FALSE(file_list_state(plain, context_)) << "no torrent";
}

} // namespace
} // namespace tov::torrents
