// The user's download folder as the desktop's tools find it: the
// environment, then user-dirs.dirs read as xdg-user-dir reads it, then a
// "Downloads" folder made in the home, then the home.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include "platform/user_dirs.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

namespace tov::platform {
namespace {

namespace fs = std::filesystem;
using tov::test::EnvGuard;

TEST(UserDirs, TheFileIsReadAsTheDesktopsToolReadsIt) {
  const fs::path home = "/home/ann";
  struct Case {
    std::string_view text;
    std::optional<fs::path> folder;
  };
  const Case cases[] = {
      {"# written by "
       "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n",
       "/home/ann/Fetched"},
      {"XDG_DOWNLOAD_DIR=\"/data/incoming/\"\n", "/data/incoming"},
      {"  XDG_DOWNLOAD_DIR = \"$HOME/My \\\"Files\\\"\"  \n", "/home/ann/My \"Files\""},
      {"XDG_DOWNLOAD_DIR=\"$HOME/A\"\nXDG_DOWNLOAD_DIR=\"$HOME/B\"\n", "/home/ann/B"},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/ann"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\r\n", "/home/ann/Téléchargements"},
      // Neither form, a comment, another name, an unclosed quote: nothing.
      {"XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOMEx/a\"\n", std::nullopt},
      {"#XDG_DOWNLOAD_DIR=\"$HOME/x\"\n", std::nullopt},
      {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
      {"XDG_DOWNLOAD_DIR=\"$HOME/open\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(user_dir_from(c.text, "DOWNLOAD", home), c.folder) << c.text;
}

// A private home and configuration folder.
class DownloadsFolder : public testing::Test {
protected:
  tov::test::TempDir home_;
  EnvGuard home_env{"HOME", home_.path().string()};
  EnvGuard config_env{"XDG_CONFIG_HOME", (home_ / "config").string()};
  EnvGuard download_env{"XDG_DOWNLOAD_DIR", nullptr};
  void write_dirs(std::string_view text) {
    fs::create_directories(home_ / "config");
    std::ofstream(home_ / "config" / "user-dirs.dirs") << text;
  }
};

TEST_F(DownloadsFolder, TheUserDirsFileNamesIt) {
  write_dirs("XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
  EXPECT_EQ(xdg_download_dir(), home_ / "Fetched");
  EXPECT_EQ(downloads_folder(), home_ / "Fetched");
  // The environment decides first, when it names a full path.
  EnvGuard env("XDG_DOWNLOAD_DIR", "/srv/in");
  EXPECT_EQ(downloads_folder(), fs::path("/srv/in"));
  EnvGuard relative("XDG_DOWNLOAD_DIR", "in");
  EXPECT_EQ(downloads_folder(), home_ / "Fetched");
}

TEST_F(DownloadsFolder, WithoutOneAFolderInTheHomeIsMade) {
  EXPECT_EQ(xdg_download_dir(), std::nullopt);
  EXPECT_EQ(downloads_folder(), home_ / "Downloads");
  EXPECT_TRUE(fs::is_directory(home_ / "Downloads"));
  EXPECT_EQ(downloads_folder(), home_ / "Downloads");
}

TEST_F(DownloadsFolder, AHomeThatCannotHoldOneIsTheFolder) {
  // "Downloads" taken by a file: the home itself, never a relative path.
  std::ofstream(home_ / "Downloads") << "a file";
  EXPECT_EQ(downloads_folder(), home_.path());
}

// A home that is missing, or that this user may not write to (another
// user's, or a read-only medium), is no place for downloads either: no
// folder, so that the caller chooses another.
TEST_F(DownloadsFolder, AHomeThatCannotBeWrittenIsNoFolder) {
  {
    EnvGuard missing("HOME", (home_ / "gone").string());
    EXPECT_EQ(downloads_folder(), std::nullopt);
    EXPECT_FALSE(fs::exists(home_ / "gone"));
  }
  const fs::path locked = home_ / "locked";
  fs::create_directory(locked);
  ::chmod(home_.path().c_str(), 0755);
  ::chmod(locked.c_str(), 0555);
  EnvGuard read_only("HOME", locked.string());
  const int code = tov::test::run_unprivileged([] { return downloads_folder() ? 1 : 0; });
  if (code == tov::test::k_skipped)
    GTEST_SKIP() << "cannot give up root";
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(locked / "Downloads"));
}

} // namespace
} // namespace tov::platform
