// The real `tolvane` on a private X server, adding a download as a user
// does: Ctrl+N opens "Enter new address to download", an address of a local
// nginx typed there and Enter open "Download File Info", the download starts
// at once while that window shows (nginx has the request before any click),
// arrives exact in the download folder, and Start Download then brings up
// "Download complete". Escape in "Download File Info" of a started download
// takes it out again with its part and state files; the same address typed
// twice meets the duplicate rule. Each window is pictured in the classic and
// the design-system looks, light and dark, and kept as test output.
#include <filesystem>
#include <fstream>
#include <regex>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "mainwin/main_window_program.hpp"
#include "support/latch.hpp"
#include "support/nginx.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tov::test::k_main_title;

constexpr std::string_view k_add_title = "Enter new address to download";
constexpr std::string_view k_info_title = "Download File Info";
constexpr std::string_view k_complete_title = "Download complete";
constexpr std::string_view k_duplicate_title = "Duplicate download link";

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `folder`, by its name.
std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class AddUrlProgram : public tov::test::MainWindowProgram {
protected:
  void SetUp() override {
    MainWindowProgram::SetUp();
    if (IsSkipped())
      return;
    fs::create_directories(nginx_.root());
    std::ofstream(nginx_.root() / "file.bin", std::ios::binary) << payload();
    { std::ofstream(nginx_.root() / "large.bin"); }
    fs::resize_file(nginx_.root() / "large.bin", 64ULL * 1024 * 1024);
    ASSERT_TRUE(nginx_.start()) << nginx_.error_log();
  }

  static std::string payload() {
    std::string bytes;
    for (int i = 0; i < 300'000; ++i)
      bytes.push_back(static_cast<char>((static_cast<unsigned>(i) * 7919U) % 251U));
    return bytes;
  }

  std::string address(std::string_view path) const {
    return fmt::format("http://127.0.0.1:{}{}", nginx_.port(), path);
  }
  std::string access_log() const { return read_all(dir_.path() / "nginx" / "logs" / "access.log"); }
  fs::path downloads() const { return dir_.path() / "downloads"; }

  // The list with no downloads, or with `items`, in the look.
  void write(const tov::test::Look& look, std::uint8_t duplicate_action = 0,
             std::vector<tov::model::Item> items = {}) const {
    tov::store::ListFile list = fixture_list(look);
    list.items = std::move(items);
    list.next_id = list.items.size() + 1;
    list.settings.duplicate_action = duplicate_action;
    write_list(list);
  }
  tov::test::RunningProgram start_here() const {
    fs::create_directories(downloads());
    return start({{"XDG_DOWNLOAD_DIR", downloads().string()}});
  }

  // Ctrl+N in the main window, the address typed and Enter: the new-download
  // window's id.
  std::optional<std::string> add(const std::string& main, const std::string& typed,
                                 const std::string& picture = {}) const {
    keys(main, "ctrl+n");
    auto dialog = wait_window(k_add_title);
    if (!dialog)
      return std::nullopt;
    // Typed once the window has settled: keys sent before its address field
    // took the focus are lost on a loaded machine.
    (void)settled(*dialog);
    type(*dialog, typed);
    if (!picture.empty())
      keep(settled(*dialog), picture);
    keys(*dialog, "Return");
    return gone(k_add_title) ? wait_window(k_info_title) : std::nullopt;
  }

  // A second start of the program handing over `args` ("/d", address...).
  void hand_over(std::vector<std::string> args) const {
    args.insert(args.begin(), tov::test::k_main_program.string());
    auto run = tov::test::run_program(args, tov::test::with_env({{"DISPLAY", *xvfb_.display()},
                                                                 {"TOV_DATA_DIR", data().string()},
                                                                 {"ASAN_OPTIONS", "detect_leaks=0"}}));
    EXPECT_EQ(run.code, 0) << run.out << run.err;
  }

  static std::string look_name(const tov::test::Look& look) { return std::string(look.name); }

  tov::test::Nginx nginx_{dir_.path() / "nginx", R"(
    server {
      listen 127.0.0.1:{port};
      root {root};
      access_log {root}/../logs/access.log;
      location /files/ { alias {root}/; }
      location /slow/ { alias {root}/; limit_rate 64k; }
    })"};
};

const tov::test::Look k_looks[] = {
    {"classic_light", "classic", false, false},
    {"classic_dark", "classic", false, true},
    {"design_light", "oressa", false, false},
    {"design_dark", "oressa", false, true},
};

// One look a case, each on a program of its own.
class AddUrlInLook : public AddUrlProgram, public testing::WithParamInterface<tov::test::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, AddUrlInLook, testing::ValuesIn(k_looks),
                         [](const testing::TestParamInfo<tov::test::Look>& info) {
                           return std::string(info.param.name);
                         });

TEST_P(AddUrlInLook, ATypedAddressStartsAtOnceArrivesExactAndIsToldComplete) {
  const tov::test::Look& look = GetParam();
  write(look);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  const std::string file = address("/files/file.bin");
  auto info = add(*main, file, "add_url_" + look_name(look));
  ASSERT_TRUE(info) << log();
  // No click yet: the download runs, and finishes, while the window shows.
  EXPECT_TRUE(tov::test::wait_until([&] { return read_all(downloads() / "file.bin") == payload(); }, 60s))
      << files_in(downloads()).size() << " files\n"
      << log();
  EXPECT_NE(access_log().find("GET /files/file.bin"), std::string::npos) << access_log();
  EXPECT_TRUE(viewable(k_info_title));
  keep(settled(*info), "file_info_" + look_name(look));
  keys(*info, "Return");
  auto complete = wait_window(k_complete_title);
  ASSERT_TRUE(complete) << log();
  EXPECT_TRUE(gone(k_info_title));
  keep(settled(*complete), "download_complete_" + look_name(look));
  keys(*complete, "Escape");
  EXPECT_TRUE(gone(k_complete_title));

  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  const tov::model::Item& item = saved->items.front();
  EXPECT_EQ(item.url, file);
  EXPECT_EQ(item.dest, downloads() / "file.bin");
  EXPECT_EQ(item.status, tov::model::DownloadStatus::complete);
  ASSERT_FALSE(item.log.empty());
  EXPECT_NE(item.log.front().text.find("Added with Add URL"), std::string::npos) << item.log.front().text;
  ASSERT_FALSE(saved->settings.url_history.empty());
  EXPECT_EQ(saved->settings.url_history.front(), file);
}

TEST_F(AddUrlProgram, EscapeTakesAStartedDownloadOutWithItsFiles) {
  write(k_looks[0]);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  auto info = add(*main, address("/slow/large.bin"));
  ASSERT_TRUE(info) << log();
  // Running: its part file (and state) are on disk.
  ASSERT_TRUE(tov::test::wait_until([&] { return !files_in(downloads()).empty(); }, 60s)) << log();
  keep(settled(*info), "file_info_started_running");
  keys(*info, "Escape");
  EXPECT_TRUE(gone(k_info_title));
  EXPECT_TRUE(tov::test::wait_until([&] { return files_in(downloads()).empty(); }, 30s))
      << fmt::format("{}", fmt::join(files_in(downloads()), ", ")) << "\n"
      << log();
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->items.empty());
}

// The same address again, by the setting: asked, a numbered second file, or
// the finished one's "Download complete".
TEST_F(AddUrlProgram, TheSameAddressTwiceFollowsTheDuplicateSetting) {
  struct Case {
    std::uint8_t action;
    std::string_view window;
    std::string_view second_file;
    const tov::test::Look& look;
  };
  const Case cases[] = {
      {0, k_duplicate_title, "", k_looks[0]},
      {0, k_duplicate_title, "", k_looks[3]},
      {1, k_info_title, "file (1).bin", k_looks[1]},
      {3, k_complete_title, "", k_looks[2]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {}", c.action, c.look.name));
    fs::remove_all(downloads());
    fs::create_directories(downloads());
    const std::string file = address("/files/file.bin");
    std::ofstream(downloads() / "file.bin", std::ios::binary) << payload();
    tov::model::Item done = tov::test::fixture_item(1, "file.bin", tov::model::DownloadStatus::complete,
                                                    payload().size(), payload().size());
    done.url = file;
    done.dest = downloads() / "file.bin";
    write(c.look, c.action, {done});
    auto program = start_here();
    auto main = wait_for_main();
    ASSERT_TRUE(main) << program.err_so_far() << log();
    focus();
    keys(*main, "ctrl+n");
    auto dialog = wait_window(k_add_title);
    ASSERT_TRUE(dialog) << log();
    (void)settled(*dialog);
    type(*dialog, file);
    keys(*dialog, "Return");
    auto shown = wait_window(c.window);
    ASSERT_TRUE(shown) << log();
    keep(settled(*shown), fmt::format("duplicate_action_{}_{}", c.action, c.look.name));
    if (!c.second_file.empty()) {
      EXPECT_TRUE(tov::test::wait_until(
          [&] { return read_all(downloads() / std::string(c.second_file)) == payload(); }, 60s))
          << fmt::format("{}", fmt::join(files_in(downloads()), ", ")) << "\n"
          << log();
    }
    keys(*shown, "Escape");
    EXPECT_TRUE(gone(c.window));
    auto saved = close(program, *main);
    ASSERT_TRUE(saved);
  }
}

// An address typed with "user:password@": the download and the address
// history keep it without the password, the sign-in store keeps the login,
// and the list file never holds the password in the clear.
TEST_F(AddUrlProgram, AnAddressWithAPasswordIsKeptWithoutIt) {
  write(k_looks[0]);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  const std::string typed = fmt::format("http://bob:Pa55word@127.0.0.1:{}/files/file.bin", nginx_.port());
  const std::string kept = fmt::format("http://bob@127.0.0.1:{}/files/file.bin", nginx_.port());
  auto info = add(*main, typed);
  ASSERT_TRUE(info) << log();
  ASSERT_TRUE(tov::test::wait_until([&] { return read_all(downloads() / "file.bin") == payload(); }, 60s))
      << log();
  keys(*info, "Return");
  auto complete = wait_window(k_complete_title);
  ASSERT_TRUE(complete) << log();
  keys(*complete, "Escape");
  EXPECT_TRUE(gone(k_complete_title));
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  EXPECT_EQ(read_all(data() / "downloads.json").find("Pa55word"), std::string::npos);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items.front().url, kept);
  ASSERT_FALSE(saved->settings.url_history.empty());
  EXPECT_EQ(saved->settings.url_history.front(), kept);
  const tov::settings::SiteLogin login{fmt::format("http://bob@127.0.0.1:{}", nginx_.port()), "bob",
                                       "Pa55word"};
  EXPECT_NE(std::find(saved->settings.site_logins.begin(), saved->settings.site_logins.end(), login),
            saved->settings.site_logins.end());
}

// Start Download into a folder that is not there asks "Create folder"; Yes
// makes it (with its missing parent) and the download arrives there.
TEST_F(AddUrlProgram, AMissingFolderIsAskedForAndMade) {
  write(k_looks[0]);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  auto info = add(*main, address("/files/file.bin"));
  ASSERT_TRUE(info) << log();
  const fs::path target = downloads() / "new" / "deeper" / "file.bin";
  // Save As has the focus, all of it selected: typed over.
  keys(*info, "ctrl+a");
  type(*info, target.string());
  keys(*info, "Return");
  auto question = wait_window("Create folder");
  ASSERT_TRUE(question) << log();
  keep(settled(*question), "file_info_create_folder");
  EXPECT_FALSE(fs::exists(target.parent_path()));
  keys(*question, "Return");
  EXPECT_TRUE(gone(k_info_title));
  EXPECT_TRUE(tov::test::wait_until([&] { return read_all(target) == payload(); }, 60s)) << log();
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
}

// Download Later stops the download the window started and asks for its
// queue; OK puts it there.
TEST_F(AddUrlProgram, DownloadLaterPutsTheDownloadIntoTheChosenQueue) {
  write(k_looks[0]);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  auto info = add(*main, address("/slow/large.bin"));
  ASSERT_TRUE(info) << log();
  ASSERT_TRUE(
      tov::test::wait_until([&] { return log().find("started 1 at once") != std::string::npos; }, 60s))
      << log();
  // "Download Later", in the classic look's button row.
  click(*info, 157, 216);
  auto pick = wait_window("Download later");
  ASSERT_TRUE(pick) << log();
  EXPECT_TRUE(gone(k_info_title));
  keep(settled(*pick), "download_later_queue_pick");
  keys(*pick, "Return");
  EXPECT_TRUE(gone("Download later"));
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_NE(saved->items.front().status, tov::model::DownloadStatus::downloading);
  ASSERT_FALSE(saved->queues.empty());
  EXPECT_EQ(saved->queues.front().items, std::vector<std::uint64_t>{saved->items.front().id});
}

// An address handed over by another program (the command line, a browser)
// while the window runs opens "Download File Info" with the name it gave; a
// second one waits behind it and follows once the first is answered; one
// still waiting when the program ends is kept in the list.
TEST_F(AddUrlProgram, AHandedOverAddressOpensTheWindowAndTheNextWaits) {
  write(k_looks[0]);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  hand_over({"/d", address("/files/file.bin"), "/f", "given.bin"});
  auto info = wait_window(k_info_title);
  ASSERT_TRUE(info) << log();
  hand_over({"/d", address("/slow/large.bin")});
  keep(settled(*info), "file_info_handed_over");
  EXPECT_TRUE(tov::test::wait_until([&] { return read_all(downloads() / "given.bin") == payload(); }, 60s))
      << fmt::format("{}", fmt::join(files_in(downloads()), ", ")) << "\n"
      << log();
  keys(*info, "Return");
  // The second address's window follows.
  ASSERT_TRUE(tov::test::wait_until(
      [&] { return log().find("file info: started 2 at once") != std::string::npos; }, 60s))
      << log();
  EXPECT_TRUE(viewable(k_info_title));
  // A third waits behind the second when the program is closed.
  hand_over({"/d", address("/slow/file.bin")});
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 3u);
  EXPECT_EQ(saved->items[0].dest, downloads() / "given.bin");
  EXPECT_EQ(saved->items[1].url, address("/slow/large.bin"));
  EXPECT_EQ(saved->items[2].url, address("/slow/file.bin"));
  EXPECT_NE(saved->items[2].status, tov::model::DownloadStatus::complete);
}

// "+" opens the category editor, and the category it adds is the download's;
// "..." asks for a folder (the program's own picker, as no desktop portal
// answers here) and the download goes there.
TEST_F(AddUrlProgram, TheFolderButtonChoosesWhereTheFileGoes) {
  tov::store::ListFile list = fixture_list(k_looks[0]);
  list.items.clear();
  list.next_id = 1;
  list.settings.start_immediately = false;
  write_list(list);
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  auto program = start_here();
  auto main = wait_for_main();
  ASSERT_TRUE(main) << program.err_so_far() << log();
  focus();
  auto info = add(*main, address("/files/file.bin"));
  ASSERT_TRUE(info) << log();
  click(*info, 276, 46); // "+"
  auto editor = wait_window("Add category");
  ASSERT_TRUE(editor) << log();
  (void)settled(*editor);
  type(*editor, "Podcasts");
  keys(*editor, "Return");
  EXPECT_TRUE(gone("Add category"));
  // The window chooses the category it asked for.
  keep(settled(*info), "file_info_new_category_chosen");
  click(*info, 450, 74); // "..."
  auto picker = wait_window("Select a folder");
  ASSERT_TRUE(picker) << log();
  keep(settled(*picker), "file_info_folder_picker");
  keys(*picker, "ctrl+a");
  type(*picker, elsewhere.string());
  keys(*picker, "Return");
  EXPECT_TRUE(gone("Select a folder"));
  keep(settled(*info), "file_info_folder_picked");
  keys(*info, "Return");
  EXPECT_TRUE(tov::test::wait_until([&] { return read_all(elsewhere / "file.bin") == payload(); }, 60s))
      << fmt::format("{}", fmt::join(files_in(elsewhere), ", ")) << "\n"
      << log();
  auto saved = close(program, *main);
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->items.size(), 1u);
  EXPECT_EQ(saved->items.front().dest, elsewhere / "file.bin");
  EXPECT_EQ(saved->items.front().category, tov::model::Category::custom(1));
  ASSERT_EQ(saved->settings.custom_categories.size(), 1u);
  EXPECT_EQ(saved->settings.custom_categories[0].name, "Podcasts");
}

} // namespace
