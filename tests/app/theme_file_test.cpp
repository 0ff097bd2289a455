// A theme file the user chose, added to the themes folder: the id it gets,
// the copy it leaves, and the sentence each refusal gives.
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/actions/pickers.hpp"
#include "app/core/app/commands.hpp"
#include "app/options/theme_file.hpp"
#include "app_support.hpp"
#include "support/env_guard.hpp"
#include "support/temp_dir.hpp"
#include "worker_support.hpp"

namespace tov::options {
namespace {

namespace fs = std::filesystem;

class ThemeFileAdd : public testing::Test {
protected:
  fs::path write(const std::string& name, const std::string& text) {
    const fs::path path = dir_.path() / "chosen" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  fs::path data() const { return dir_.path() / "data"; }
  fs::path themes() const { return data() / "themes"; }
  tov::test::TempDir dir_;
};

TEST_F(ThemeFileAdd, EachFileGetsAFreeIdAndTheSameFileItsOldOne) {
  const fs::path mine = write("My Theme.toml", "inherits = \"classic\"\n");
  struct Case {
    fs::path file;
    std::string id;
  };
  const Case cases[] = {
      {mine, "my-theme"},
      {mine, "my-theme"}, // the same bytes again: nothing copied
      {write("sub/My Theme.TOML", "inherits = \"oressa\"\n"), "my-theme-2"},
      {write("classic.json", R"({"inherits":"classic"})"), "classic-2"}, // a built-in's id is never taken
  };
  for (const Case& c : cases) {
    auto added = add_theme_file(c.file, data());
    ASSERT_TRUE(added) << c.file << ": " << added.error();
    EXPECT_EQ(*added, c.id);
  }
  EXPECT_TRUE(fs::exists(themes() / "my-theme.toml"));
  EXPECT_TRUE(fs::exists(themes() / "my-theme-2.toml"));
  EXPECT_TRUE(fs::exists(themes() / "classic-2.json"));
  EXPECT_EQ(std::distance(fs::directory_iterator(themes()), fs::directory_iterator()), 3);
}

TEST_F(ThemeFileAdd, AFileThatIsNoThemeIsRefusedAndLeavesNothing) {
  struct Case {
    fs::path file;
    std::optional<fs::path> data_dir;
    std::string says;
  };
  const Case cases[] = {
      {write("notes.txt", "inherits = \"classic\""), data(), "not a theme file (.toml, .json, .yaml, .yml)"},
      {write("broken.toml", "inherits = = ="), data(), "broken.toml"},
      {write("orphan.toml", "inherits = \"no-such-parent\""), data(), "no such theme"},
      {write("fine.toml", "inherits = \"classic\""), std::nullopt, "TOV has no data folder"},
      {dir_.path() / "chosen" / "gone.toml", data(), "gone.toml"},
      {fs::path(), data(), "not a theme file (.toml, .json, .yaml, .yml)"}, // no file chosen
  };
  for (const Case& c : cases) {
    auto added = add_theme_file(c.file, c.data_dir);
    ASSERT_FALSE(added) << c.file;
    EXPECT_NE(added.error().find(c.says), std::string::npos) << added.error();
    // The refusal follows "This file can't be used as a theme: ": it names
    // the file only when there is one, never an empty place before a colon.
    EXPECT_FALSE(added.error().starts_with(":") || added.error().starts_with(" ")) << added.error();
  }
  std::error_code ec;
  EXPECT_EQ(std::distance(fs::directory_iterator(themes(), ec), fs::directory_iterator()), 0)
      << "no copy is left";
}

// The "Add a theme file" picker: its title and filters, and its first
// folder, pywal's when pywal has left its colours there.
TEST(ThemePicker, StartsInPywalsFolderOnlyWhenItsColoursFileIsThere) {
  tov::test::TempDir dir;
  const fs::path wal = dir.path() / "wal";
  fs::create_directories(wal);
  std::ofstream(wal / "colors.json") << R"({"special":{},"colors":{"color0":"#000000"}})";
  fs::create_directories(dir.path() / "odd" / "colors.json");
  struct Case {
    std::string_view name;
    model::PywalEnv env;
    std::optional<fs::path> start;
  } cases[] = {
      {"colours there", {wal.string(), {}, {}}, wal},
      {"no colours file", {(dir.path() / "none").string(), {}, {}}, std::nullopt},
      {"a folder of that name", {(dir.path() / "odd").string(), {}, {}}, std::nullopt},
      {"nowhere to look", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::DialogRequest request = app::theme_file_request(c.env);
    EXPECT_EQ(request.kind, platform::DialogKind::open_file);
    EXPECT_EQ(request.title, "Add a theme file");
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[0].name, "Themes and colour schemes");
    EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"toml", "json", "yaml", "yml"}));
    EXPECT_EQ(request.filters[1].name, "All files");
    EXPECT_EQ(request.filters[1].extensions, (std::vector<std::string>{"*"}));
    EXPECT_EQ(request.start_folder, c.start);
  }
}

// The command goes by the one road: a window request, which the picker's
// opener takes (and no other command); pywal's folder comes from the
// environment.
class ThemePickerRoad : public app::test::AppTest {};

TEST_F(ThemePickerRoad, TheCommandReachesThePickerThroughTheWindowLayer) {
  fs::create_directories(dir_ / "wal");
  std::ofstream(dir_ / "wal" / "colors.json") << "{}";
  tov::test::EnvGuard pywal("PYWAL_CACHE_DIR", (dir_ / "wal").string());
  std::unique_ptr<app::App> made = make();
  app::App& app = *made;
  app.window_requests.set_window(true);
  auto shown = std::make_shared<app::test::FakeDialogs>(std::nullopt);
  app.file_dialogs = shown;
  app::run_command(app, app::command::AddThemeFile{});
  std::vector<app::WindowRequest> asked = app.window_requests.take();
  ASSERT_EQ(asked.size(), 1u);
  const auto* window = std::get_if<app::CommandWindow>(&asked.front());
  ASSERT_TRUE(window);
  dialogs::DialogStates states;
  dialogs::Openers openers{states, {}};
  EXPECT_FALSE(open_theme_picker(app, openers, app::command::About{}));
  ASSERT_TRUE(open_theme_picker(app, openers, window->command));
  shown->wait_shown(1);
  ASSERT_EQ(shown->shown().size(), 1u);
  EXPECT_EQ(shown->shown().front().start_folder, dir_ / "wal");
  EXPECT_EQ(shown->shown().front().title, "Add a theme file");
  app::app_teardown(std::move(made));
}

} // namespace
} // namespace tov::options
