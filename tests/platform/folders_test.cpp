/*
 * Checks how the platform code finds folders: the user's data home, the shared data folders, the
 * running program and the absolute form of a path. The data home is worked out from values passed
 * in, while the shared folders and absolute paths depend on the process's environment and current
 * folder. Those tests therefore change that state through guard objects that live for one case.
 */
#include "platform/folders.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"

namespace tov::platform {
namespace {

// An absent value and an empty one are separate cases here, so the fields are optional; an
// expected nullopt means that no folder can be named.
struct DataHomeCase {
  const char* name;
  std::optional<std::string_view> xdg_data_home;
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> expected;
};

TEST(UserDataHome, FollowsTheXdgRule) {
  const DataHomeCase cases[] = {
      {"absolute XDG_DATA_HOME wins", "/x/share", "/home/u", "/x/share"},
      {"absolute XDG_DATA_HOME without a home", "/x/share", std::nullopt, "/x/share"},
      {"relative XDG_DATA_HOME is ignored", "rel/share", "/home/u", "/home/u/.local/share"},
      {"empty XDG_DATA_HOME is ignored", "", "/home/u", "/home/u/.local/share"},
      {"unset XDG_DATA_HOME", std::nullopt, "/home/u", "/home/u/.local/share"},
      {"no home at all", std::nullopt, std::nullopt, std::nullopt},
      {"relative XDG_DATA_HOME and no home", "rel", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(user_data_home_from(c.xdg_data_home, c.home), c.expected) << c.name;
}

struct DataDirsCase {
  const char* name;
  std::optional<std::string> xdg_data_dirs;
  std::vector<std::filesystem::path> expected;
};

// The shared data folders in the order they are written; an unset or empty
// variable means the two standard ones, and empty entries name nothing.
TEST(DataDirs, SplitsTheListOrFallsBackToTheStandardFolders) {
  const DataDirsCase cases[] = {
      {"unset", std::nullopt, {"/usr/local/share", "/usr/share"}},
      {"empty", "", {"/usr/local/share", "/usr/share"}},
      {"one folder", "/opt/share", {"/opt/share"}},
      {"in the order written", "/b/share:/a/share", {"/b/share", "/a/share"}},
      {"empty entries dropped", "::/a/share::/b/share:", {"/a/share", "/b/share"}},
      {"only colons", ":::", {}},
      {"relative entries kept as written", "rel/share:/a/share", {"rel/share", "/a/share"}},
      {"a folder with blanks", "/my share/x", {"/my share/x"}},
  };
  // data_dirs() reads the variable at each call, so the guard has to be alive while it runs.
  for (const auto& c : cases) {
    const tov::test::EnvGuard dirs("XDG_DATA_DIRS", c.xdg_data_dirs);
    EXPECT_EQ(data_dirs(), c.expected) << c.name;
  }
}

TEST(ExecutablePath, NamesThisTestProgram) {
  auto path = executable_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  // Compares the files and not their spelling, so a path through a link would also pass.
  EXPECT_TRUE(std::filesystem::equivalent(*path, "/proc/self/exe"));
}

// The process's current folder and $PWD for one test, put back after it.
class InFolder {
public:
  // folder_ takes the old folder in the initialiser list, before the body changes it; the other
  // order would lose the way back.
  InFolder(const std::filesystem::path& folder, const std::optional<std::string>& pwd)
      : folder_(std::filesystem::current_path()), pwd_("PWD", pwd) {
    std::filesystem::current_path(folder);
  }
  // Goes back to the old folder first; pwd_ is destroyed after this body.
  ~InFolder() { std::filesystem::current_path(folder_); }

private:
  std::filesystem::path folder_;
  tov::test::EnvGuard pwd_;
};

// A folder reached through a link keeps the link's name where $PWD says so;
// ".." is taken on the disk, where it leads to the parent of the link's
// target.
TEST(AbsolutePath, FromTheShellsFolderWithDotDotOnTheDisk) {
  tov::test::TempDir dir;
  const auto& d = dir.path();
  std::filesystem::create_directories(d / "real" / "inner");
  std::filesystem::create_directory_symlink(d / "real" / "inner", d / "link");
  // The temporary folder may itself be reached through a link. Where $PWD is not used, the result
  // starts from the system's own name for the current folder, so those cases expect this form.
  const std::filesystem::path physical = std::filesystem::canonical(d); // as the system names it
  struct Case {
    const char* name;
    std::optional<std::string> pwd;
    std::filesystem::path path;
    std::filesystem::path expected;
  };
  // In every case the process stands in d/link, which leads to d/real/inner. $PWD counts only if
  // it is absolute and names that same folder. For "../x.bin" the parent is that of the target,
  // giving d/real/x.bin, where cutting the text would give d/x.bin. The folders a and b do not
  // exist, so a path need not be on the disk.
  const Case cases[] = {
      {"$PWD names the link", (d / "link").string(), "x.bin", d / "link" / "x.bin"},
      {"dots and doubled separators", (d / "link").string(), "./a//b/./x.bin",
       d / "link" / "a" / "b" / "x.bin"},
      {"$PWD of another folder is not used", d.string(), "x.bin", physical / "real" / "inner" / "x.bin"},
      {"no $PWD", std::nullopt, "x.bin", physical / "real" / "inner" / "x.bin"},
      {"a relative $PWD is not used", "link", "x.bin", physical / "real" / "inner" / "x.bin"},
      {".. after the link", (d / "link").string(), "../x.bin", physical / "real" / "x.bin"},
      {"absolute without ..", std::nullopt, d / "link" / "." / "x.bin", d / "link" / "x.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The guard has to outlive the call below, since relative paths are resolved against the
    // folder and $PWD it sets.
    InFolder in(d / "link", c.pwd);
    EXPECT_EQ(absolute_path(c.path), c.expected);
  }
}

} // namespace
} // namespace tov::platform
