// The theme in effect, read from any thread, and the dark-mode flag that picks
// its palette.

#include "app/theme/theme.hpp"

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/theme/builtin.hpp"
#include "app/theme/palette.hpp"
#include "theme_support.hpp"

namespace tov::theme {
namespace {

class InEffect : public testing::Test {
protected:
  void TearDown() override {
    set_dark_mode(false);
    install_theme(classic_theme());
  }
};

TEST_F(InEffect, TheClassicThemeIsInEffectAtStart) {
  // A thread that never saw an install sees the classic theme.
  const Theme* seen = nullptr;
  std::thread([&] { seen = &current(); }).join();
  EXPECT_EQ(seen, &classic_theme());
  const Theme& theme = current();
  EXPECT_EQ(theme.id, "classic");
  EXPECT_EQ(theme.name, "Classic");
  EXPECT_FALSE(theme.light.dark);
  EXPECT_TRUE(theme.dark.dark);
  EXPECT_EQ(theme.light[Role::basis_panel], (Color{0xF0, 0xF0, 0xF0, 0xFF}));
  EXPECT_EQ(theme.dark[Role::basis_panel], (Color{0x2B, 0x2B, 0x2B, 0xFF}));
}

TEST_F(InEffect, PicksThePaletteInEffect) {
  EXPECT_FALSE(dark_mode());
  EXPECT_EQ(&palette_in_effect(), &current().light);
  set_dark_mode(true);
  EXPECT_EQ(&palette_in_effect(), &current().dark);
  bool seen = false;
  std::thread([&] { seen = palette_in_effect().dark; }).join();
  EXPECT_TRUE(seen);
}

TEST_F(InEffect, InstallingAnEqualThemeReusesTheRecord) {
  // A copy of a built-in is the built-in record; nothing is kept for it.
  const std::size_t kept = installed_theme_count();
  const Theme* metro = builtin_theme("metro");
  install_theme(Theme(*metro));
  EXPECT_EQ(&current(), metro);
  install_theme(Theme(*metro));
  EXPECT_EQ(installed_theme_count(), kept);

  // A theme of its own is kept once, however often it is installed again.
  Theme own = classic_theme();
  own.id = "own";
  own.light[Role::window] = rgba(0x123456FF);
  install_theme(own);
  const Theme* first = &current();
  EXPECT_EQ(first->id, "own");
  install_theme(classic_theme());
  install_theme(own);
  EXPECT_EQ(&current(), first);
  EXPECT_EQ(installed_theme_count(), kept + 1);
  EXPECT_TRUE(is_oressa_family() == false);
}

// Readers on several threads while another installs: every read is one of the
// installed themes, whole, and references taken earlier stay readable.
TEST_F(InEffect, ReadersSeeWholeThemesWhileAnotherInstalls) {
  std::vector<Theme> themes;
  for (const Theme* builtin : builtin_themes())
    themes.push_back(*builtin);
  Theme own = classic_theme();
  own.id = "own-threads";
  themes.push_back(own);

  constexpr int k_readers = 4;
  std::latch started(k_readers + 1);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < k_readers; ++i)
    readers.emplace_back([&] {
      started.arrive_and_wait();
      const Theme* held = &current();
      while (!done.load()) {
        const Theme& t = current();
        // A torn theme would mix an id with another theme's palette.
        if (t.id.empty() || (t.id == "metro") != (t.sizes[Size::radius] == 0 && t.icon_set == "metro"))
          bad.fetch_add(1);
        if (held->name.empty())
          bad.fetch_add(1);
        held = &t;
      }
    });
  started.arrive_and_wait();
  for (int round = 0; round < 200; ++round)
    install_theme(themes[round % themes.size()]);
  done.store(true);
  for (auto& r : readers)
    r.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(InEffect, DarkModeFollowsSettingsAndDesktop) {
  struct Case {
    std::optional<platform::ColorScheme> desktop;
    bool support;
    bool always;
    bool dark;
  };
  using platform::ColorScheme;
  for (const Case& c :
       {Case{ColorScheme::prefer_dark, true, false, true},
        Case{ColorScheme::prefer_dark, false, false, false},
        Case{ColorScheme::prefer_light, true, false, false},
        Case{std::nullopt, true, false, false}, // unreadable counts as light
        Case{std::nullopt, false, true, true}, Case{ColorScheme::prefer_light, false, true, true}}) {
    FakeDesktop desktop;
    desktop.scheme = c.desktop;
    set_dark_mode(!c.dark);
    EXPECT_TRUE(refresh_system_dark(desktop, c.support, c.always));
    EXPECT_EQ(dark_mode(), c.dark);
    EXPECT_FALSE(refresh_system_dark(desktop, c.support, c.always));
  }
}

} // namespace
} // namespace tov::theme
