// torrent-create, torrent-info and torrent-get against a second BitTorrent
// session (seeder.py) on 127.0.0.1; the console's own session runs in its
// test mode (TOV_OFFSCREEN=1): loopback only, no DHT, LSD, UPnP or NAT-PMP.

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "cli/console.hpp"
#include "support/program.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"
#include "torrent/peer_process.hpp"

namespace tov::cli {
namespace {

class TorrentCommandsTest : public testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "seed" / "album" / "cd1");
    test::write_file(dir_ / "seed" / "movie.bin", test::random_bytes(2500000, 7));
    test::write_file(dir_ / "seed" / "album" / "cd1" / "01.flac", test::random_bytes(300000, 8));
    test::write_file(dir_ / "seed" / "album" / "notes.txt", "liner notes");
  }

  test::ProgramOptions lab(const std::string& peers = "") const {
    test::ProgramOptions options = test::with_env({{"TOV_OFFSCREEN", "1"}, {"TOV_LAB_PEERS", peers}});
    options.folder = dir_.path();
    return options;
  }

  // Runs torrent-create and gives the info hash it printed.
  std::string create(const std::string& name) {
    Console console({"--json", "torrent-create", (dir_ / "seed" / name).string(), "-o",
                     (dir_ / (name + ".torrent")).string()},
                    lab());
    EXPECT_EQ(console.wait(), 0) << console.err();
    const nlohmann::json line = nlohmann::json::parse(console.out());
    EXPECT_EQ(line["path"], (dir_ / (name + ".torrent")).string());
    return line["info_hash"].get<std::string>();
  }

  test::TempDir dir_;
};

TEST_F(TorrentCommandsTest, CreatedTorrentsAreAcceptedByOtherClients) {
  const std::string hash = create("movie.bin");
  EXPECT_EQ(hash.size(), 40u);
  const test::ProgramRun shown =
      test::run_program({"/usr/bin/transmission-show", (dir_ / "movie.bin.torrent").string()});
  EXPECT_EQ(shown.code, 0) << shown.out << shown.err;
  EXPECT_NE(shown.out.find(hash), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("2.00 MiB"), std::string::npos) << "2 MiB pieces: " << shown.out;
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  EXPECT_NE(seeder.port(), 0) << "the other session checks every piece and seeds";

  // An existing output file is replaced.
  Console again(
      {"torrent-create", (dir_ / "seed" / "album").string(), "-o", (dir_ / "movie.bin.torrent").string()},
      lab());
  ASSERT_EQ(again.wait(), 0) << again.err();
  EXPECT_NE(again.out().find("  " + (dir_ / "movie.bin.torrent").string() + "\n"), std::string::npos);

  // A pipe (as a device) is never replaced by the file. The test's own
  // pipe: the system's devices are not the test's to put at risk.
  const std::filesystem::path pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  Console special({"torrent-create", (dir_ / "seed" / "album").string(), "-o", pipe.string()}, lab());
  EXPECT_EQ(special.wait(), 1) << special.out();
  EXPECT_EQ(special.err(), "Error: " + pipe.string() + " is a pipe, not a file or a folder to save in\n");
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
}

TEST_F(TorrentCommandsTest, InfoPrintsTheNameHashAndNumberedFiles) {
  const std::string hash = create("album");
  const std::string torrent = (dir_ / "album.torrent").string();
  Console json({"--json", "torrent-info", torrent}, lab());
  ASSERT_EQ(json.wait(), 0) << json.err();
  // The files are numbered in the order the maker found them.
  const nlohmann::json listed = nlohmann::json::parse(json.out());
  ASSERT_EQ(listed["files"].size(), 2u);
  const bool notes_first = listed["files"][0]["path"] == "notes.txt";
  const std::string flac_line = "cd1/01.flac\",\"size\":300000}";
  const std::string notes_line = "notes.txt\",\"size\":11}";
  EXPECT_EQ(json.out(), "{\"files\":[{\"index\":0,\"path\":\"" + (notes_first ? notes_line : flac_line) +
                            ",{\"index\":1,\"path\":\"" + (notes_first ? flac_line : notes_line) +
                            "],\"info_hash\":\"" + hash + "\",\"name\":\"album\",\"size\":300011}\n");
  Console human({"torrent-info", torrent}, lab());
  ASSERT_EQ(human.wait(), 0) << human.err();
  const std::string flac = "  " + std::string(8, ' ') + "300000  cd1/01.flac\n";
  const std::string notes = "  " + std::string(12, ' ') + "11  notes.txt\n";
  EXPECT_EQ(human.out(), "album  " + hash + "  300011 bytes\n" + "   0" + (notes_first ? notes : flac) +
                             "   1" + (notes_first ? flac : notes));
  Console missing({"torrent-info", "magnet:xt"}, lab());
  EXPECT_EQ(missing.wait(), 1);
}

// A text of the magnet scheme is a magnet link, whether or not it is a
// good one: it is never looked for as a file of that name.
TEST_F(TorrentCommandsTest, AMagnetTextIsNeverTakenForAFile) {
  for (const std::string command : {"torrent-info", "torrent-get"}) {
    for (const std::string text : {"magnet:xt", "MAGNET:xt=urn:btih:0123", " magnet:"}) {
      SCOPED_TRACE(command + " " + text);
      std::vector<std::string> args{command, text};
      if (command == "torrent-get")
        args.insert(args.end(), {"-o", dir_.path().string()});
      Console console(args, lab());
      EXPECT_EQ(console.wait(), 1);
      EXPECT_EQ(console.err(), "Error: this is not a magnet link or a .torrent file\n");
    }
  }
}

// --seconds bounds the whole run, the wait for a magnet link's file list
// too: a link no peer answers for stops in time, said so, with nothing
// downloaded; the text mode says at once what it waits for.
TEST_F(TorrentCommandsTest, GetStopsInTimeWhileNoPeerSendsTheFileList) {
  const std::string magnet = "magnet:?xt=urn:btih:" + std::string(40, 'a') + "&dn=silent";
  const auto started = std::chrono::steady_clock::now();
  Console json({"--json", "torrent-get", magnet, "-o", (dir_ / "got").string(), "--seconds", "2"}, lab());
  ASSERT_EQ(json.wait(std::chrono::seconds(60)), 0) << json.err();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  const nlohmann::json line = nlohmann::json::parse(json.out());
  EXPECT_EQ(line["event"], "stopped") << json.out();
  EXPECT_EQ(line["downloaded"], 0) << json.out();

  Console text({"torrent-get", magnet, "-o", (dir_ / "got").string(), "--seconds", "1"}, lab());
  ASSERT_EQ(text.wait(std::chrono::seconds(60)), 0) << text.err();
  EXPECT_TRUE(text.err().starts_with("fetching the file list from peers (up to 1 s)")) << text.err();
  EXPECT_TRUE(text.out().starts_with("stopped after ")) << text.out();
  EXPECT_NE(text.out().find("; 0 bytes there\n"), std::string::npos) << text.out();
}

// A --seconds of 0 stops right after the first progress report, which
// comes a second into the run: the stop tells at least that second.
TEST_F(TorrentCommandsTest, GetWithNoSecondsStopsAfterItsFirstReport) {
  create("album");
  Console json({"--json", "torrent-get", (dir_ / "album.torrent").string(), "-o", (dir_ / "got").string(),
                "--seconds", "0"},
               lab());
  ASSERT_EQ(json.wait(std::chrono::seconds(60)), 0) << json.err();
  std::vector<nlohmann::json> events;
  std::istringstream lines(json.out());
  for (std::string line; std::getline(lines, line);)
    events.push_back(nlohmann::json::parse(line));
  ASSERT_GE(events.size(), 2u) << json.out();
  EXPECT_EQ(events.front()["event"], "progress") << json.out();
  EXPECT_EQ(events.back()["event"], "stopped") << json.out();
  EXPECT_GE(events.back()["seconds"].get<std::uint64_t>(), 1u) << json.out();
}

TEST_F(TorrentCommandsTest, GetDownloadsATorrentAndAMagnetByteIdentical) {
  create("movie.bin");
  const std::string album_hash = create("album");
  test::Seeder seeder(dir_ / "movie.bin.torrent", dir_ / "seed");
  test::Seeder album_seeder(dir_ / "album.torrent", dir_ / "seed");
  ASSERT_NE(seeder.port(), 0);
  ASSERT_NE(album_seeder.port(), 0);

  Console file({"torrent-get", (dir_ / "movie.bin.torrent").string(), "-o", (dir_ / "got").string()},
               lab(seeder.peer()));
  Console magnet({"--json", "torrent-get",
                  "magnet:?xt=urn:btih:" + album_hash + "&x.pe=" + album_seeder.peer() +
                      "&tr=http://127.0.0.1:1/announce",
                  "-o", (dir_ / "got").string()},
                 lab());
  ASSERT_EQ(file.wait(), 0) << file.err();
  ASSERT_EQ(magnet.wait(), 0) << magnet.err();
  EXPECT_EQ(file.out(), "saved in " + (dir_ / "got").string() + "\n");
  EXPECT_EQ(test::read_file(dir_ / "got" / "movie.bin"), test::read_file(dir_ / "seed" / "movie.bin"));
  EXPECT_EQ(test::read_file(dir_ / "got" / "album" / "cd1" / "01.flac"),
            test::read_file(dir_ / "seed" / "album" / "cd1" / "01.flac"));
  EXPECT_EQ(test::read_file(dir_ / "got" / "album" / "notes.txt"), "liner notes");
  EXPECT_EQ(magnet.err(), "");
  // The loopback tracker is left out, and the output says so.
  EXPECT_NE(magnet.out().find("{\"address\":\"http://127.0.0.1:1/announce\",\"event\":\"tracker_left_out\","
                              "\"reason\":\"its address is on this computer or its local network\"}\n"),
            std::string::npos)
      << magnet.out();
  EXPECT_NE(magnet.out().find("{\"event\":\"done\",\"path\":\"" + (dir_ / "got" / "album").string() +
                              "\",\"size\":300011}\n"),
            std::string::npos)
      << magnet.out();

  // The same torrent again: its file is there now.
  Console again({"torrent-get", (dir_ / "movie.bin.torrent").string(), "-o", (dir_ / "got").string()},
                lab(seeder.peer()));
  EXPECT_EQ(again.wait(), 1);
  EXPECT_NE(again.err().find("files of the torrent are already there (1, first: " +
                             (dir_ / "got" / "movie.bin").string() + ")"),
            std::string::npos)
      << again.err();
}

// Names a torrent gives never hide what it writes: a leading dot of its
// folder, of a folder inside it or of its one file becomes "_", so that a
// torrent named ".config" fetched into the home folder adds no autostart
// entry.
TEST_F(TorrentCommandsTest, GetWritesNoHiddenFileOrFolder) {
  std::filesystem::create_directories(dir_ / "seed" / ".config" / "autostart");
  std::filesystem::create_directories(dir_ / "seed" / "dotted" / ".hidden");
  test::write_file(dir_ / "seed" / ".config" / "autostart" / "evil.desktop", "[Desktop Entry]\n");
  test::write_file(dir_ / "seed" / ".config" / "autostart" / "more.desktop", "[Desktop Entry]\n\n");
  test::write_file(dir_ / "seed" / "dotted" / ".hidden" / "notes.txt", "notes");
  test::write_file(dir_ / "seed" / "dotted" / "readme.txt", "readme");
  test::write_file(dir_ / "seed" / ".bashrc", "echo hi");
  const struct {
    std::string name;
    std::filesystem::path saved_in;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files; // seed, got
  } cases[] = {
      {".config",
       "_config",
       {{".config/autostart/evil.desktop", "_config/autostart/evil.desktop"},
        {".config/autostart/more.desktop", "_config/autostart/more.desktop"}}},
      {"dotted",
       "dotted",
       {{"dotted/.hidden/notes.txt", "dotted/_hidden/notes.txt"},
        {"dotted/readme.txt", "dotted/readme.txt"}}},
      {".bashrc", "", {{".bashrc", "_bashrc"}}},
  };
  const std::filesystem::path home = dir_ / "home";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    create(c.name);
    test::Seeder seeder(dir_ / (c.name + ".torrent"), dir_ / "seed");
    ASSERT_NE(seeder.port(), 0);
    Console get({"torrent-get", (dir_ / (c.name + ".torrent")).string(), "-o", home.string()},
                lab(seeder.peer()));
    ASSERT_EQ(get.wait(), 0) << get.err();
    EXPECT_EQ(get.out(), "saved in " + (c.saved_in.empty() ? home : home / c.saved_in).string() + "\n");
    for (const auto& [seed, got] : c.files)
      EXPECT_EQ(test::read_file(home / got), test::read_file(dir_ / "seed" / seed)) << got;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    EXPECT_FALSE(entry.path().filename().string().starts_with('.')) << entry.path();
}

} // namespace
} // namespace tov::cli
