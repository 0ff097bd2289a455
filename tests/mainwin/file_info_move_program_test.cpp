// The real `tolvane` on a private X server, against a paced local nginx: a
// download that "Download File Info" started at once has fetched part of
// its file when the user types another folder into Save As and presses
// Enter. What it fetched moves to the new folder and the download goes on
// from there, in its status window: nginx serves the file about once, not
// the fetched part again, and the file arrives whole at the new place with
// nothing left at the old one. And the address of a download that runs,
// typed into the window again: the window offers a name nothing holds, and
// Cancel takes out only what its own start made.
#include <filesystem>
#include <fstream>
#include <regex>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "engine/download/naming.hpp"
#include "mainwin/main_window_program.hpp"
#include "support/nginx.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view k_add_title = "Enter new address to download";
constexpr std::string_view k_move_info_title = "Download File Info";
constexpr std::uint64_t k_size = 4ULL * 1024 * 1024;
// At 64 KB/s over one connection: about half a minute.
constexpr std::uint64_t k_running_size = 2ULL * 1024 * 1024;
const fs::path k_cli = fs::path(TOV_BIN_DIR) / "tolvane-cli";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string payload(std::uint64_t size = k_size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 7919U) % 251U);
  return bytes;
}

class FileInfoMove : public tov::test::MainWindowProgram {
protected:
  void SetUp() override {
    MainWindowProgram::SetUp();
    if (IsSkipped())
      return;
    fs::create_directories(nginx_.root());
    std::ofstream(nginx_.root() / "paced.bin", std::ios::binary) << payload();
    std::ofstream(nginx_.root() / "other.bin", std::ios::binary) << "the other file";
    std::ofstream(nginx_.root() / "running.bin", std::ios::binary) << payload(k_running_size);
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
  }

  fs::path downloads() const { return dir_.path() / "downloads"; }
  std::string access_log() const { return read_all(dir_.path() / "nginx" / "logs" / "served.log"); }

  // The requests for the file that asked from its first byte (no range, or
  // one from 0).
  int asked_from_start() const {
    const std::string text = access_log();
    static const std::regex line(R"rx(GET /paced/paced\.bin \S+ \d+ \d+ "(-|bytes=0-[^"]*)")rx");
    return int(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()));
  }

  // The bytes nginx sent for the file, over every request logged so far.
  std::uint64_t served() const {
    const std::string text = access_log();
    static const std::regex line(R"(GET /paced/paced\.bin \S+ (\d+) (\d+))");
    std::uint64_t total = 0;
    for (std::sregex_iterator at(text.begin(), text.end(), line), end; at != end; ++at)
      total += std::stoull((*at)[2].str());
    return total;
  }

  // The bytes the running program says download 1 has.
  std::uint64_t downloaded() const {
    auto run = tov::test::run_program({k_cli.string(), "status"},
                                      tov::test::with_env({{"TOV_DATA_DIR", data().string()}}));
    std::smatch found;
    static const std::regex pattern(R"rx(\{"id":1,[^}]*"downloaded":(\d+))rx");
    return std::regex_search(run.out, found, pattern) ? std::stoull(found[1].str()) : 0;
  }

  std::string address(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }

  // The list empty, the program started, and the paced file's address typed
  // into "Enter new address to download": the new-download window.
  std::optional<std::string> open_paced(std::optional<tov::test::RunningProgram>& program, std::string& main,
                                        std::string_view path = "/paced/paced.bin",
                                        std::uint32_t connections = 8) {
    tov::store::ListFile list = fixture_list({"classic_light", "classic", false, false});
    list.items.clear();
    list.next_id = 1;
    list.settings.start_immediately = true;
    list.settings.automation_api = true; // `tolvane-cli status` tells how far it is
    list.settings.max_connections = connections;
    write_list(list);
    fs::create_directories(downloads());
    program.emplace(start({{"XDG_DOWNLOAD_DIR", downloads().string()}}));
    auto shown = wait_for_main();
    if (!shown)
      return std::nullopt;
    main = *shown;
    return open_info(main, path);
  }

  // The address typed into "Enter new address to download" in the running
  // program: the new-download window.
  std::optional<std::string> open_info(const std::string& main, std::string_view path) {
    focus();
    keys(main, "ctrl+n");
    auto add = wait_window(k_add_title);
    if (!add)
      return std::nullopt;
    (void)settled(*add);
    type(*add, address(path));
    keys(*add, "Return");
    if (!gone(k_add_title))
      return std::nullopt;
    return wait_window(k_move_info_title);
  }

  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    log_format served '$request $status $body_bytes_sent "$http_range"';
    server {
      listen 127.0.0.1:{port};
      root {root};
      access_log {root}/../logs/served.log served;
      location /paced/ { alias {root}/; limit_rate 64k; }
      location /files/ { alias {root}/; }
    })"};
};

TEST_F(FileInfoMove, ANewFolderTakesWhatWasFetchedAndGoesOnFromThere) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  std::optional<tov::test::RunningProgram> program;
  std::string main;
  auto info = open_paced(program, main);
  ASSERT_TRUE(info) << (program ? program->err_so_far() : std::string()) << log();

  // Started at once; a good part of it fetched before the user changes it.
  ASSERT_TRUE(tov::test::wait_until([&] { return downloaded() >= k_size / 4; }, 60s)) << downloaded() << "\n"
                                                                                      << log();
  ASSERT_LT(downloaded(), k_size) << "the file came too fast to be changed midway";
  click(*info, 200, 73); // Save As
  keys(*info, "ctrl+a");
  type(*info, (elsewhere / "paced.bin").string());
  keep(settled(*info), "file_info_new_folder_typed");
  keys(*info, "Return");
  ASSERT_TRUE(gone(k_move_info_title)) << log();
  // Start Download goes on in the download's status window.
  auto status = wait_window(R"([0-9]+% [^"]*paced\.bin[^"]*)");
  EXPECT_TRUE(status) << log();
  if (status)
    keep(settled(*status), "file_info_moved_status_window");

  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        std::error_code ec; // the file comes with the move
        return fs::file_size(elsewhere / "paced.bin", ec) == k_size;
      },
      60s))
      << fmt::format("{}", fmt::join(files_in(elsewhere), ", ")) << "\n"
      << log();
  EXPECT_TRUE(read_all(elsewhere / "paced.bin") == payload());
  EXPECT_EQ(files_in(elsewhere), std::vector<std::string>{"paced.bin"});
  EXPECT_TRUE(files_in(downloads()).empty()) << fmt::format("{}", fmt::join(files_in(downloads()), ", "));
  auto saved = close(*program, main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items.front().dest, elsewhere / "paced.bin");
  // Every request logged now: what came before the change was not asked
  // again. Only the window's look at the server asked from byte 0: the
  // download read on from that answer, and after the move went on from
  // where it was (a start from zero would ask from 0 again, and serve the
  // fetched part twice).
  EXPECT_EQ(asked_from_start(), 1) << access_log();
  EXPECT_GE(served(), k_size) << access_log();
  EXPECT_LT(served(), k_size * 7 / 4) << access_log();
}

// A new address typed while the early download runs: that download leaves
// at once with its files, without waiting for Start, and the new address is
// the one that downloads.
TEST_F(FileInfoMove, ANewAddressRemovesTheEarlyDownloadAtOnce) {
  std::optional<tov::test::RunningProgram> program;
  std::string main;
  auto info = open_paced(program, main);
  ASSERT_TRUE(info) << (program ? program->err_so_far() : std::string()) << log();
  ASSERT_TRUE(tov::test::wait_until([&] { return downloaded() > 0; }, 60s)) << log();
  click(*info, 200, 16); // URL
  keys(*info, "ctrl+a");
  type(*info, fmt::format("http://127.0.0.1:{}/files/other.bin", nginx_.port()));
  const auto paced_gone = [&] {
    for (const std::string& name : files_in(downloads()))
      if (name.starts_with("paced.bin"))
        return false;
    return true;
  };
  EXPECT_TRUE(tov::test::wait_until(paced_gone, 30s))
      << fmt::format("{}", fmt::join(files_in(downloads()), ", ")) << "\n"
      << log();
  EXPECT_TRUE(
      tov::test::wait_until([&] { return read_all(downloads() / "other.bin") == "the other file"; }, 30s))
      << fmt::format("{}", fmt::join(files_in(downloads()), ", ")) << "\n"
      << log();
  EXPECT_TRUE(viewable(k_move_info_title));
  keep(settled(*info), "file_info_new_address_typed");
  keys(*info, "Return");
  EXPECT_TRUE(gone(k_move_info_title));
  auto saved = close(*program, main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items.front().dest, downloads() / "other.bin");
}

// The address of a download that runs, typed into the window: the window
// offers a name beside the running download's and starts it at once there;
// Cancel takes that start out with its files, and the running download
// keeps its part file and finishes whole.
TEST_F(FileInfoMove, CancelLeavesTheRunningDownloadOfTheSameAddressAlone) {
  std::optional<tov::test::RunningProgram> program;
  std::string main;
  auto first = open_paced(program, main, "/paced/running.bin", 1);
  ASSERT_TRUE(first) << (program ? program->err_so_far() : std::string()) << log();
  ASSERT_TRUE(tov::test::wait_until([&] { return downloaded() > 0; }, 60s)) << log();
  keys(*first, "Return"); // Start Download: it goes on
  ASSERT_TRUE(gone(k_move_info_title)) << log();
  // In its status window, which takes the focus as it opens: shown before
  // the keys below go to the main window.
  ASSERT_TRUE(wait_window(R"([0-9]+% [^"]*running\.bin[^"]*)")) << log();

  auto info = open_info(main, "/files/other.bin");
  ASSERT_TRUE(info) << log();
  click(*info, 200, 16); // URL
  keys(*info, "ctrl+a");
  type(*info, address("/paced/running.bin"));
  // The window's own start, under the name it offered.
  const fs::path own = downloads() / "running (1).bin";
  ASSERT_TRUE(tov::test::wait_until(
      [&] {
        std::error_code ec;
        return fs::exists(tov::naming::part_path(own), ec);
      },
      30s))
      << fmt::format("{}", fmt::join(files_in(downloads()), ", ")) << "\n"
      << log();
  keep(settled(*info), "file_info_running_address_typed");
  ASSERT_TRUE(fs::exists(downloads() / "running.bin.tov.part"));
  click(*info, 400, 216); // Cancel
  ASSERT_TRUE(gone(k_move_info_title)) << log();
  const auto own_gone = [&] {
    for (const std::string& name : files_in(downloads()))
      if (name.starts_with("running (1).bin"))
        return false;
    return true;
  };
  EXPECT_TRUE(tov::test::wait_until(own_gone, 30s))
      << fmt::format("{}", fmt::join(files_in(downloads()), ", ")) << "\n"
      << log();
  EXPECT_TRUE(fs::exists(downloads() / "running.bin.tov.part"))
      << fmt::format("{}", fmt::join(files_in(downloads()), ", ")) << "\n"
      << log();
  EXPECT_TRUE(tov::test::wait_until(
      [&] {
        std::error_code ec;
        return fs::file_size(downloads() / "running.bin", ec) == k_running_size;
      },
      90s))
      << fmt::format("{}", fmt::join(files_in(downloads()), ", ")) << "\n"
      << log();
  EXPECT_TRUE(read_all(downloads() / "running.bin") == payload(k_running_size));
  EXPECT_EQ(files_in(downloads()), std::vector<std::string>{"running.bin"});
  EXPECT_EQ(log().find("disk error"), std::string::npos) << log();
  auto saved = close(*program, main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items.front().dest, downloads() / "running.bin");
  EXPECT_EQ(saved->items.front().status, tov::model::DownloadStatus::complete);
}

} // namespace
