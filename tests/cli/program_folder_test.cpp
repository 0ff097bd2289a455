// The console's own downloads keep out of the program's data folder (its
// list, sign-ins and channel token), as every door of the running program
// does: each command that writes a file refuses a target there, named
// directly, through a link, or as the working folder, and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "console.hpp"
#include "support/nginx.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"

namespace tov::cli {
namespace {

namespace fs = std::filesystem;

// Runs the console once for each row of one table and checks that the data folder is left as it
// was. A row gives a command line and a working folder; the loop points TOV_DATA_DIR at the data
// folder and expects the same exit code and error text from every row. The file set taken before
// the loop is compared again after each run. All rows share that one folder and one snapshot, so a
// file left behind by one row also fails the rows after it.
std::set<fs::path> files_in(const fs::path& folder) {
  std::set<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    found.insert(entry.path());
  return found;
}

TEST(ConsoleProgramFolder, NoCommandWritesIntoTheDataFolder) {
  test::TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  test::write_file(data / "downloads.json", "{}");
  // The link stands beside the data folder and its path does not contain the folder's, so only
  // following it shows where a save would land.
  fs::create_directory_symlink(data, dir / "linked");
  test::Nginx nginx{dir.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
    })"};
  fs::create_directories(nginx.root());
  test::write_file(nginx.root() / "file.bin", std::string(1000, 'x'));
  // A site that answers keeps a failed connection from being the reason a get is refused.
  ASSERT_TRUE(nginx.start()) << nginx.error_log();
  const std::string url = fmt::format("http://127.0.0.1:{}/file.bin", nginx.port());
  const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";
  const fs::path shared = dir / "shared.bin";
  test::write_file(shared, "shared");

  const struct {
    const char* name;
    std::vector<std::string> args;
    fs::path folder; // the working folder
  } cases[] = {
      {"get into the folder", {"get", url, "-o", data.string()}, dir.path()},
      {"get over the list", {"get", url, "-o", (data / "downloads.json").string()}, dir.path()},
      {"get into a folder under it", {"get", url, "-o", (data / "sub" / "f.bin").string()}, dir.path()},
      {"get through a link", {"get", url, "-o", (dir / "linked").string()}, dir.path()},
      {"get into the working folder", {"get", url}, data},
      {"get relative", {"get", url, "-o", "data"}, dir.path()},
      {"torrent-get", {"torrent-get", magnet, "-o", data.string(), "--seconds", "1"}, dir.path()},
      {"torrent-create",
       {"torrent-create", shared.string(), "-o", (data / "s.torrent").string()},
       dir.path()},
      {"video-get", {"video-get", url, "-o", data.string()}, dir.path()},
      {"playlist-get", {"playlist-get", url, "-o", data.string()}, dir.path()},
      {"gallery-get", {"gallery-get", url, "-o", data.string()}, dir.path()},
  };
  const std::set<fs::path> before = files_in(data);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgramOptions options = test::with_env({{"TOV_DATA_DIR", data.string()}});
    options.folder = c.folder;
    Console console(c.args, options);
    EXPECT_EQ(console.wait(), 1) << console.out();
    EXPECT_EQ(console.err(),
              "Error: downloads may not go into the program's data folder or its own folder\n");
    EXPECT_EQ(files_in(data), before);
    // The set of paths can't show an overwrite: a replaced list would keep its path, so its text
    // is compared too.
    EXPECT_EQ(test::read_file(data / "downloads.json"), "{}");
  }
}

} // namespace
} // namespace tov::cli
