// A data folder that cannot be written (a read-only file system, as a user
// meets it on a write-protected disk) is told as such by both programs, at
// once: never as another instance's folder, never by a silent end.
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/program.hpp"
#include "support/small_fs.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path k_unusable_main_program = fs::path(TOV_BIN_DIR) / "tolvane";

TEST(DataFolderUnusable, BothProgramsSayWhyTheReadOnlyFolderCannotBeUsed) {
  std::string why;
  auto disk = tov::test::SmallFs::mount(1 << 20, why);
  if (!disk)
    GTEST_SKIP() << why;
  const fs::path data = *disk / "data";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all);
  std::ofstream(data / "downloads.json") << R"({"version": 2, "next_id": 1, "items": []})";
  ASSERT_TRUE(disk->read_only(true));

  struct Case {
    const char* name;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {"headless", {k_unusable_main_program.string(), "--headless", "--data", data.string()}},
      {"window", {k_unusable_main_program.string(), "--data", data.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Well within the ten seconds a second start waits for the first.
    // No display: the window program only prints (a window to tell it in
    // is the whole-window tests').
    auto run = tov::test::start_program(c.argv, tov::test::with_env({{"TOV_REMOTE", "off"}, {"DISPLAY", ""}}))
                   .wait_for(8s);
    ASSERT_TRUE(run) << "the start ends at once";
    EXPECT_EQ(run->code, 1);
    EXPECT_NE(run->err.find(fmt::format("data folder {} can't be used", data.string())), std::string::npos)
        << run->err;
    EXPECT_NE(run->err.find("Read-only file system"), std::string::npos) << run->err;
    EXPECT_EQ(run->err.find("Another"), std::string::npos) << run->err;
  }
  EXPECT_TRUE(disk->read_only(false));
}

} // namespace
