// Choosing the theme in effect and the periodic check that follows the
// desktop and pywal's colours file.

#include "app/theme/select.hpp"

#include <gtest/gtest.h>

#include "app/theme/builtin.hpp"
#include "app/theme/palette.hpp"
#include "app/theme/theme.hpp"
#include "support/latch.hpp"
#include "support/thread_census.hpp"
#include "theme_support.hpp"

namespace tov::theme {
namespace {

using Clock = std::chrono::steady_clock;

const char* k_pywal_a = R"({"special": {"background": "#101010", "foreground": "#e0e0e0"},
  "colors": {"color1": "#cc3333", "color2": "#33cc33", "color3": "#cccc33", "color4": "#3366ff"}})";
const char* k_pywal_b = R"({"special": {"background": "#f4f4f4", "foreground": "#202020"},
  "colors": {"color1": "#aa1111", "color2": "#117711", "color3": "#886600", "color4": "#1144aa"}})";

class Selection : public testing::Test {
protected:
  void SetUp() override {
    sources.themes_folder = folder.path() / "themes";
    sources.pywal_path = folder.path() / "wal" / "colors.json";
    sources.desktop = &desktop;
    std::filesystem::create_directories(*sources.themes_folder);
  }
  void TearDown() override {
    select_theme("classic", sources);
    set_dark_mode(false);
  }

  ThemeFolder folder;
  FakeDesktop desktop;
  ThemeSources sources;
};

TEST_F(Selection, BuiltinsAndEmpty) {
  EXPECT_TRUE(select_theme("metro", sources).empty());
  EXPECT_EQ(&current(), builtin_theme("metro"));
  const std::size_t kept = installed_theme_count();
  select_theme("metro", sources);
  EXPECT_EQ(installed_theme_count(), kept);
  EXPECT_TRUE(select_theme("", sources).empty());
  EXPECT_EQ(&current(), &classic_theme());
}

TEST_F(Selection, AThemeThatFailsChangesNothing) {
  folder.write("themes/good.toml", "name = \"Good\"\nbogus = 1");
  EXPECT_EQ(select_theme("good", sources), std::vector<std::string>{"bogus: not a theme key"});
  const Theme* good = &current();
  EXPECT_EQ(good->name, "Good");
  folder.write("themes/bad.toml", "name = ");
  auto messages = select_theme("bad", sources);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].starts_with((*sources.themes_folder / "bad.toml").string() + ": "));
  EXPECT_EQ(&current(), good);
  EXPECT_EQ(theme_choice(), "good");
  EXPECT_EQ(select_theme("../good", sources), std::vector<std::string>{"../good: not a theme name"});
  EXPECT_EQ(&current(), good);
}

TEST_F(Selection, ByFilePath) {
  const auto file = folder.write("elsewhere/mine.json", R"({"name": "Mine"})");
  EXPECT_TRUE(select_theme(file.string(), sources).empty());
  EXPECT_EQ(current().name, "Mine");
  EXPECT_EQ(current().id, "mine");
  const auto text = folder.write("elsewhere/notes.txt", "x");
  EXPECT_EQ(select_theme(text.string(), sources),
            std::vector<std::string>{text.string() + ": not a .toml or .json file"});
  EXPECT_EQ(current().name, "Mine");
}

TEST_F(Selection, StartupIdFromTheEnvironment) {
  EXPECT_EQ(theme_id_from_env("metro", std::nullopt), "metro");
  EXPECT_EQ(theme_id_from_env("metro", ""), "metro");
  EXPECT_EQ(theme_id_from_env("metro", "luna"), "luna");
  EXPECT_EQ(theme_id_from_env("metro", "lu\xffna"), "metro") << "not UTF-8 text: ignored";
}

// The theme list is read on a worker: the first check gives the built-ins at
// once, the worker wakes the loop, and a later call takes the files' themes.
TEST_F(Selection, TheListIsReadOnAWorkerAndTheBuiltinsComeAtOnce) {
  folder.write("themes/good.toml", "name = \"Good\"");
  auto listed = std::make_shared<tov::test::Latch>();
  sources.wake = [listed] { listed->release(); };
  RefreshState state;
  const auto t = Clock::now();
  EXPECT_TRUE(refresh(state, sources, t, std::nullopt).checked);
  EXPECT_EQ(state.entries.size(), k_builtin_count);
  // The wake comes from the list's worker or the desktop's: the list is there
  // once its slot holds it.
  ASSERT_TRUE(listed->wait());
  ASSERT_TRUE(eventually([&] { return !state.listing || state.listing->answered(); }));
  EXPECT_FALSE(refresh(state, sources, t + std::chrono::seconds(1), std::nullopt).checked);
  ASSERT_EQ(state.entries.size(), k_builtin_count + 1);
  EXPECT_EQ(state.entries.back().id, "good");
  EXPECT_EQ(state.entries.back().name, "Good");
  // Nothing changed: no new read.
  EXPECT_TRUE(refresh(state, sources, t + std::chrono::seconds(4), std::nullopt).checked);
  EXPECT_FALSE(state.listing);
}

// The themes folder's reader and the desktop's are workers: unnamed, on the
// workers' stack.
TEST_F(Selection, TheFolderAndTheDesktopAreReadOnWorkers) {
  auto go_on = std::make_shared<tov::test::Latch>();
  // Each worker wakes the program once its answer is there: held here.
  sources.wake = [go_on] { go_on->wait(); };
  RefreshState state;
  tov::test::keep_worker_stacks_ready();
  const auto before = tov::test::thread_ids();
  EXPECT_TRUE(refresh(state, sources, Clock::now(), std::nullopt).checked);
  std::vector<tov::test::SeenThread> readers;
  EXPECT_TRUE(tov::test::wait_until([&] {
    readers = tov::test::threads_since(before);
    return readers.size() >= 2;
  }));
  go_on->release();
  ASSERT_EQ(readers.size(), 2u);
  for (const auto& reader : readers)
    EXPECT_TRUE(tov::test::has_worker_stack(reader))
        << "thread " << reader.id << " runs on " << reader.stack << " bytes";
}

TEST_F(Selection, NativeFollowsTheDesktopAccentOnRefresh) {
  desktop.accent = platform::AccentColor{0, 120 / 255.0, 212 / 255.0};
  select_theme("native", sources);
  EXPECT_EQ(current().light[Role::accent], rgba(0x0078D4FF));
  RefreshState state;
  // Each check asks the desktop on a worker, and a later pass takes the
  // answer; the desktop changes only once its last question is answered.
  const auto answered = [&] {
    return eventually([&] { return !state.desktop_reading || state.desktop_reading->answered(); });
  };
  auto t0 = Clock::now();
  EXPECT_TRUE(refresh(state, sources, t0, std::nullopt).checked);
  ASSERT_TRUE(answered());
  EXPECT_FALSE(refresh(state, sources, t0, std::nullopt).theme_installed) << "the same accent";
  desktop.accent = platform::AccentColor{1, 0, 0};
  // Within two seconds nothing is asked.
  EXPECT_FALSE(refresh(state, sources, t0 + std::chrono::seconds(1), std::nullopt).checked);
  EXPECT_FALSE(state.desktop_reading);
  EXPECT_FALSE(refresh(state, sources, t0 + std::chrono::seconds(3), std::nullopt).theme_installed);
  ASSERT_TRUE(answered());
  auto out = refresh(state, sources, t0 + std::chrono::seconds(3), std::nullopt);
  EXPECT_TRUE(out.theme_installed);
  EXPECT_EQ(current().id, "native");
  EXPECT_EQ(current().light[Role::accent],
            palette::ensure_contrast(rgba(0xFF0000FF), current().light[Role::window], 3));
  // Dark mode follows the desktop at the same check.
  desktop.scheme = platform::ColorScheme::prefer_dark;
  EXPECT_FALSE(refresh(state, sources, t0 + std::chrono::seconds(6), std::nullopt).changed);
  ASSERT_TRUE(answered());
  EXPECT_TRUE(refresh(state, sources, t0 + std::chrono::seconds(6), std::nullopt).changed);
  EXPECT_TRUE(dark_mode());
}

TEST_F(Selection, PywalRewrittenIsReadAgainAndBadContentKeepsTheTheme) {
  folder.write("wal/colors.json", k_pywal_a);
  ASSERT_TRUE(select_theme("pywal", sources).empty());
  const Color first = current().light[Role::field];
  EXPECT_EQ(first, rgba(0x101010FF));
  ASSERT_TRUE(pywal_watch());
  RefreshState state;
  auto listed = std::make_shared<tov::test::Latch>();
  sources.wake = [listed] { listed->release(); };
  auto t = Clock::now();
  refresh(state, sources, t, std::nullopt);
  ASSERT_TRUE(listed->wait());
  ASSERT_TRUE(eventually([&] { return !state.listing || state.listing->answered(); }));
  refresh(state, sources, t, std::nullopt);
  EXPECT_EQ(state.entries.back().id, "pywal");

  folder.write("wal/colors.json", std::string(k_pywal_b) + " ");
  EXPECT_TRUE(refresh(state, sources, t += std::chrono::seconds(3), std::nullopt).theme_installed);
  EXPECT_EQ(current().light[Role::field], rgba(0xF4F4F4FF));

  const Theme* kept = &current();
  folder.write("wal/colors.json", "{not json");
  EXPECT_FALSE(refresh(state, sources, t += std::chrono::seconds(3), std::nullopt).theme_installed);
  EXPECT_EQ(&current(), kept);
  // The same broken file is not read again; good content is.
  EXPECT_FALSE(refresh(state, sources, t += std::chrono::seconds(3), std::nullopt).theme_installed);
  folder.write("wal/colors.json", k_pywal_a);
  EXPECT_TRUE(refresh(state, sources, t += std::chrono::seconds(3), std::nullopt).theme_installed);
  EXPECT_EQ(current().light[Role::field], first);
  // Choosing another theme stops the watch.
  select_theme("metro", sources);
  EXPECT_FALSE(pywal_watch());
}

} // namespace
} // namespace tov::theme
