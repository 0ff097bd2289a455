// A data folder that cannot be written (a read-only file system, as a user
// meets it on a write-protected disk) is told as such by both programs, at
// once: never as another instance's folder, never by a silent end. The
// window program tells it in a window too, which a user who started it from
// the desktop sees, and ends once the user has closed it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/small_fs.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"
// Last, and Xlib's macros that clash with other names undone: the files
// compiled after this one in a batch use those names.
#include "support/window_close.hpp"
#include "support/window_picture.hpp"
#undef None
#undef Bool
#undef Status

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path k_unusable_main_program = fs::path(TOV_BIN_DIR) / "tolvane";

// The two ways a data folder takes nothing: a read-only file system, and a
// full one (not a byte free); each with the system's words for it.
enum class Unusable : std::uint8_t { read_only, full };

struct FolderState {
  Unusable state;
  const char* name;
  const char* words;
};

constexpr FolderState k_folder_states[] = {
    {Unusable::read_only, "read-only", "Read-only file system"},
    {Unusable::full, "full", "No space left on device"},
};

// Makes the folder on `disk` unusable in the given way; false where the
// system refused.
bool make_unusable(tov::test::SmallFs& disk, Unusable state) {
  if (state == Unusable::read_only)
    return disk.read_only(true);
  return disk.fill("filler") > 0;
}

void make_usable(tov::test::SmallFs& disk) {
  EXPECT_TRUE(disk.read_only(false));
  fs::remove(disk / "filler");
}

TEST(DataFolderUnusable, BothProgramsSayWhyTheReadOnlyOrFullFolderCannotBeUsed) {
  std::string why;
  auto disk = tov::test::SmallFs::mount(1 << 20, why);
  if (!disk)
    GTEST_SKIP() << why;
  const fs::path data = *disk / "data";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all);
  std::ofstream(data / "downloads.json") << R"({"version": 2, "next_id": 1, "items": []})";

  struct Case {
    const char* name;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"headless", {k_unusable_main_program.string(), "--headless", "--data", data.string()}},
      {"window", {k_unusable_main_program.string(), "--data", data.string()}},
  };
  for (const FolderState& folder : k_folder_states) {
    SCOPED_TRACE(folder.name);
    ASSERT_TRUE(make_unusable(*disk, folder.state));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Well within the ten seconds a second start waits for the first.
      // No display: the window program only prints (a window to tell it in
      // is the whole-window tests').
      auto run =
          tov::test::start_program(c.argv, tov::test::with_env({{"TOV_REMOTE", "off"}, {"DISPLAY", ""}}))
              .wait_for(8s);
      ASSERT_TRUE(run) << "the start ends at once";
      EXPECT_EQ(run->code, 1);
      EXPECT_NE(run->err.find(fmt::format("data folder {} can't be used", data.string())), std::string::npos)
          << run->err;
      EXPECT_NE(run->err.find(folder.words), std::string::npos) << run->err;
      EXPECT_EQ(run->err.find("Another"), std::string::npos) << run->err;
    }
    make_usable(*disk);
  }
}

TEST(DataFolderUnusable, TheWindowProgramSaysWhyInAWindowUntilTheUserClosesIt) {
  tov::test::Xvfb xvfb;
  if (!xvfb.display())
    GTEST_SKIP() << "Xvfb did not start";
  std::string why;
  auto disk = tov::test::SmallFs::mount(1 << 20, why);
  if (!disk)
    GTEST_SKIP() << why;
  const fs::path data = *disk / "data";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all);
  std::ofstream(data / "downloads.json")
      << R"({"version": 2, "next_id": 1, "items": [], "settings": {"language": "en", "theme": "classic"}})";
  const std::string& display = *xvfb.display();

  constexpr std::string_view k_title = "Kestrun Download Manager";
  struct Case {
    const char* name;
    const char* picture; // kept as test output under this name
    // How the user closes the window `id`, whose picture is `shown`.
    std::function<void(const std::string& id, const tov::text::RgbaImage& shown)> close;
    const FolderState* folder = &k_folder_states[0];
  };
  const Case cases[] = {
      {"OK", "data_folder_unusable_ok",
       [&](const std::string& id, const tov::text::RgbaImage& shown) {
         // "OK" stands at the bottom right, 16 points in and 14 up; held
         // down as a hand holds it, through a frame or two.
         xvfb.xdotool(fmt::format("mousemove --window {} {} {} sleep 0.1 mousedown 1 sleep 0.15 mouseup 1",
                                  id, shown.width - 16 - 37, shown.height - 14 - 11));
       }},
      {"Escape", "data_folder_unusable_escape",
       [&](const std::string& id, const tov::text::RgbaImage&) {
         xvfb.xdotool(fmt::format("windowfocus --sync {} key Escape", id));
       }},
      {"the window manager's close", "data_folder_unusable_closed",
       [&](const std::string& id, const tov::text::RgbaImage&) {
         EXPECT_TRUE(tov::test::ask_to_close(display, id));
       }},
      {"Escape, the folder full", "data_folder_full_escape",
       [&](const std::string& id, const tov::text::RgbaImage&) {
         xvfb.xdotool(fmt::format("windowfocus --sync {} key Escape", id));
       },
       &k_folder_states[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(make_unusable(*disk, c.folder->state));
    auto program = tov::test::start_program({k_unusable_main_program.string(), "--data", data.string()},
                                            // The drivers and fontconfig keep what they allocate until the
                                            // process ends, as in every window program test.
                                            tov::test::with_env({{"TOV_REMOTE", "off"},
                                                                 {"DISPLAY", display},
                                                                 {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                                 {"ASAN_OPTIONS", "detect_leaks=0"}}));
    // The window, or the end of a program that showed none.
    std::optional<std::string> id;
    std::optional<tov::test::ProgramRun> ended;
    ASSERT_TRUE(tov::test::wait_until(
        [&] {
          id = xvfb.window_titled(k_title);
          if (!id)
            ended = program.wait_for(0ms);
          return id || ended;
        },
        30s));
    ASSERT_TRUE(id) << "no message window; the program ended with " << ended->code << ": " << ended->err;
    const auto shown = tov::test::settled_picture(display, *id);
    ASSERT_TRUE(shown) << "the window never drew";
    const fs::path kept = tov::test::keep_picture(*shown, c.picture);
    EXPECT_GT(shown->width, 300) << kept;
    EXPECT_FALSE(program.wait_for(0ms)) << "it ended before the user closed the window";
    c.close(*id, *shown);
    auto run = program.wait_for(15s);
    ASSERT_TRUE(run) << "the window was closed and the program runs on";
    EXPECT_EQ(run->code, 1);
    EXPECT_NE(run->err.find(fmt::format("data folder {} can't be used", data.string())), std::string::npos)
        << run->err;
    EXPECT_NE(run->err.find(c.folder->words), std::string::npos) << run->err;
    EXPECT_FALSE(xvfb.window_titled(k_title)) << "the window stays";
    make_usable(*disk);
  }
}

} // namespace

// The hint that the data folder is another user's is given where it is so:
// a folder root made, which the program run as an ordinary user may not
// write, or one to be made inside such a folder; never for the user's own
// folder that refuses only for its mode, where the hint would send the user
// after an owner that is already right.
TEST(DataFolderUnusable, TheOtherUsersHintIsGivenOnlyForAnotherUsersFolder) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "running as another user needs root";
  constexpr uid_t k_user = 54321;
  tov::test::TempDir dir;
  const auto open_to_all = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(dir.path(), open_to_all);
  const fs::path home = dir.path() / "home";
  fs::create_directories(home);
  ASSERT_EQ(::chown(home.c_str(), k_user, k_user), 0);
  struct Case {
    const char* name;
    std::function<fs::path()> folder;
    bool hint;
  };
  const Case cases[] = {
      {"another user's folder",
       [&] {
         const fs::path data = dir.path() / "root's";
         fs::create_directories(data);
         fs::permissions(data, open_to_all);
         return data;
       },
       true},
      {"a folder to be made inside another user's",
       [&] {
         const fs::path parent = dir.path() / "root's parent";
         fs::create_directories(parent);
         fs::permissions(parent, open_to_all);
         return parent / "data";
       },
       true},
      {"the user's own folder without the right to write",
       [&] {
         const fs::path data = dir.path() / "own";
         fs::create_directories(data);
         EXPECT_EQ(::chown(data.c_str(), k_user, k_user), 0);
         fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
         return data;
       },
       false},
  };
  const std::string user = std::to_string(k_user);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = c.folder();
    auto run =
        tov::test::start_program({"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups",
                                  k_unusable_main_program.string(), "--headless", "--data", data.string()},
                                 tov::test::with_env({{"HOME", home.string()},
                                                      {"TOV_REMOTE", "off"},
                                                      {"DISPLAY", ""},
                                                      {"XDG_CONFIG_HOME", (home / ".config").string()}}))
            .wait_for(8s);
    ASSERT_TRUE(run) << "the start ends at once";
    EXPECT_EQ(run->code, 1);
    EXPECT_NE(run->err.find(fmt::format("data folder {} can't be used", data.string())), std::string::npos)
        << run->err;
    EXPECT_NE(run->err.find("Permission denied"), std::string::npos) << run->err;
    EXPECT_EQ(run->err.find("It belongs to another user") != std::string::npos, c.hint) << run->err;
  }
}
