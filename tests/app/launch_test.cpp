// Opening with the system hands the target to xdg-open as one argument,
// byte for byte: nothing in it reaches a shell.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/core/desktop/launch.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Launch, TheTargetReachesTheOpenerAsOneArgument) {
  tov::test::TempDir dir;
  fs::path record = dir.path() / "args";
  fs::path marker = dir.path() / "ran-a-shell";
  {
    std::ofstream opener(dir.path() / "xdg-open");
    opener << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > " << record.string() << ".tmp\nmv "
           << record.string() << ".tmp " << record.string() << "\n";
  }
  ::chmod((dir.path() / "xdg-open").c_str(), 0755);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";

  // Through a shell, the space and `&` would split this text, and either substitution would create
  // the marker file.
  const std::string target =
      "https://example.org/a b?x=1&y=$(touch " + marker.string() + ");`touch " + marker.string() + "`";
  bool opened = false;
  {
    const tov::test::EnvGuard path("PATH", dir.path().string() + ":" + old_path);
    tov::launch::open_detached(target);
    opened = tov::test::wait_until([&] { return fs::exists(record); }, 10s);
  }
  ASSERT_TRUE(opened);
  std::ifstream in(record);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The leading 1 is the script's `$#`: a target split at its space would give a higher count and
  // a shortened text.
  EXPECT_EQ(got, "1|" + target);
  EXPECT_FALSE(fs::exists(marker));
}

} // namespace
