// The program's default download folder is always a full path, whatever the
// home holds.
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/app/app.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;
using tov::test::EnvGuard;

TEST(DefaultDownloadsFolder, IsAlwaysAFullPath) {
  tov::test::TempDir home;
  EnvGuard home_env("HOME", home.path().string());
  EnvGuard config_env("XDG_CONFIG_HOME", (home / "config").string());
  EnvGuard download_env("XDG_DOWNLOAD_DIR", nullptr);
  // A home without a download folder: one is made there.
  EXPECT_EQ(default_downloads_dir(), home / "Downloads");
  EXPECT_TRUE(fs::is_directory(home / "Downloads"));
  // The desktop's own setting of the folder.
  fs::create_directories(home / "config");
  std::ofstream(home / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  EXPECT_EQ(default_downloads_dir(), home / "Fetched");
  fs::remove(home / "config" / "user-dirs.dirs");
  // A home that cannot hold one: the home.
  fs::remove(home / "Downloads");
  std::ofstream(home / "Downloads") << "a file";
  const fs::path folder = default_downloads_dir();
  EXPECT_EQ(folder, home.path());
  EXPECT_TRUE(folder.is_absolute());
}

} // namespace
} // namespace tov::app
