#include "platform/folders.hpp"

#include <gtest/gtest.h>

namespace tov::platform {
namespace {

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

TEST(ExecutablePath, NamesThisTestProgram) {
  auto path = executable_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  EXPECT_TRUE(std::filesystem::equivalent(*path, "/proc/self/exe"));
}

} // namespace
} // namespace tov::platform
