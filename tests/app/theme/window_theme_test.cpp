// The theme at the window's start and its refresh every frame: the id from
// the environment over the settings', the toolkit context's style written
// from the theme and the palette in effect, the dark-mode flag from the
// settings and the desktop, and every window's style following a change.

#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/core/desktop/clipboard.hpp"
#include "app/host/window_theme.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/imgui_style.hpp"
#include "app/theme/theme.hpp"
#include "support/env_guard.hpp"
#include "theme_support.hpp"

namespace tov::theme {
namespace {

using Clock = std::chrono::steady_clock;

// The style slots the theme writes, compared as colours.
bool same_colours(const ImGuiStyle& a, const ImGuiStyle& b) {
  return std::memcmp(a.Colors, b.Colors, sizeof a.Colors) == 0;
}

class WindowThemeStart : public testing::Test {
protected:
  void SetUp() override {
    main_ = ImGui::CreateContext();
    dialog_ = ImGui::CreateContext();
    window_theme_.sources.desktop = &desktop_;
    window_theme_.sources.themes_folder = folder_.path() / "themes";
    std::filesystem::create_directories(*window_theme_.sources.themes_folder);
  }
  void TearDown() override {
    theme_env_.reset();
    select_theme("classic", window_theme_.sources);
    set_dark_mode(false);
    ImGui::DestroyContext(dialog_);
    ImGui::DestroyContext(main_);
  }
  const ImGuiStyle& style_of(ImGuiContext* context) {
    ImGui::SetCurrentContext(context);
    return ImGui::GetStyle();
  }

  // TOV_THEME for the test; none: as the test found it.
  std::optional<tov::test::EnvGuard> theme_env_;
  ThemeFolder folder_;
  FakeDesktop desktop_;
  WindowTheme window_theme_;
  ImGuiContext* main_ = nullptr;
  ImGuiContext* dialog_ = nullptr;
};

TEST_F(WindowThemeStart, IdFromEnvironmentOverSettingsAndEmptyIgnored) {
  struct Case {
    const char* env; // null: unset
    const char* settings;
    const char* installed;
  };
  const Case cases[] = {
      {nullptr, "metro", "metro"},
      {"", "metro", "metro"},
      {"luna", "metro", "luna"},
      {nullptr, "", "classic"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    theme_env_.emplace("TOV_THEME", c.env);
    start_window_theme(window_theme_, {c.settings, true, false}, *main_);
    EXPECT_EQ(current().id, c.installed);
    EXPECT_TRUE(same_colours(style_of(main_), imgui_style(current(), dark_mode())));
  }
}

TEST_F(WindowThemeStart, DarkFlagFromSettingsAndDesktop) {
  struct Case {
    std::optional<platform::ColorScheme> desktop;
    bool support;
    bool always;
    bool dark;
  };
  const Case cases[] = {
      {platform::ColorScheme::prefer_dark, true, false, true},
      {platform::ColorScheme::prefer_dark, false, false, false},
      {std::nullopt, true, false, false}, // a desktop that cannot tell counts as light
      {platform::ColorScheme::prefer_light, true, true, true},
  };
  for (const auto& c : cases) {
    desktop_.scheme = c.desktop;
    start_window_theme(window_theme_, {"metro", c.support, c.always}, *main_);
    EXPECT_EQ(dark_mode(), c.dark);
    // The context draws with the palette the flag picks.
    EXPECT_TRUE(same_colours(style_of(main_), imgui_style(current(), c.dark)));
  }
}

TEST_F(WindowThemeStart, ContextSetUpRoutesTheClipboardThroughTheWidgets) {
  static std::string written;
  auto before = app::set_clipboard_hooks({[] { return std::optional<std::string>("from the desktop"); },
                                          [](const std::string& t) {
                                            written = t;
                                            return true;
                                          }});
  setup_context(*main_);
  ImGui::SetCurrentContext(main_);
  ImGui::SetClipboardText("copied");
  EXPECT_EQ(written, "copied");
  EXPECT_STREQ(ImGui::GetClipboardText(), "from the desktop");
  EXPECT_FALSE(ImGui::GetIO().ConfigWindowsResizeFromEdges);
  app::set_clipboard_hooks(before);
}

// Once per frame; the work happens every 2 seconds at most, and a change
// reaches every window's context.
TEST_F(WindowThemeStart, RefreshFollowsTheDesktopIntoEveryWindow) {
  desktop_.scheme = platform::ColorScheme::prefer_light;
  start_window_theme(window_theme_, {"metro", true, false}, *main_);
  setup_context(*dialog_);
  ImGuiContext* const contexts[] = {main_, dialog_};
  // The checks ask the desktop on a worker; each question is answered
  // before the desktop changes again.
  const auto answered = [&] {
    return eventually([&] {
      return !window_theme_.refresh.desktop_reading || window_theme_.refresh.desktop_reading->answered();
    });
  };
  const auto t0 = Clock::now();
  EXPECT_FALSE(refresh_window_theme(window_theme_, {"metro", true, false}, contexts, t0));
  ASSERT_TRUE(answered());
  desktop_.scheme = platform::ColorScheme::prefer_dark;
  // Within the interval nothing is asked.
  EXPECT_FALSE(
      refresh_window_theme(window_theme_, {"metro", true, false}, contexts, t0 + std::chrono::seconds(1)));
  EXPECT_FALSE(dark_mode());
  // The check asks the desktop on a worker; a later frame takes its answer.
  EXPECT_FALSE(
      refresh_window_theme(window_theme_, {"metro", true, false}, contexts, t0 + std::chrono::seconds(3)));
  ASSERT_TRUE(eventually([&] {
    return refresh_window_theme(window_theme_, {"metro", true, false}, contexts,
                                t0 + std::chrono::seconds(3));
  }));
  EXPECT_TRUE(dark_mode());
  const ImGuiStyle want = imgui_style(current(), true);
  EXPECT_TRUE(same_colours(style_of(main_), want));
  EXPECT_TRUE(same_colours(style_of(dialog_), want));
  // A changed dark-mode setting is checked at once, within the interval,
  // against the desktop's last answer.
  desktop_.scheme = platform::ColorScheme::prefer_light;
  EXPECT_FALSE(
      refresh_window_theme(window_theme_, {"metro", true, true}, contexts, t0 + std::chrono::seconds(4)));
  EXPECT_TRUE(dark_mode()) << "always dark over the light desktop";
  ASSERT_TRUE(answered());
  EXPECT_TRUE(refresh_window_theme(window_theme_, {"metro", true, false}, contexts,
                                   t0 + std::chrono::milliseconds(4500)));
  EXPECT_FALSE(dark_mode());
  EXPECT_TRUE(same_colours(style_of(dialog_), imgui_style(current(), false)));
  ASSERT_TRUE(answered());
  desktop_.scheme = platform::ColorScheme::prefer_dark;
  EXPECT_FALSE(refresh_window_theme(window_theme_, {"metro", false, false}, contexts,
                                    t0 + std::chrono::milliseconds(5000)))
      << "without dark-mode support the dark desktop is not followed";
  EXPECT_FALSE(dark_mode());
  ASSERT_TRUE(answered());
  EXPECT_TRUE(refresh_window_theme(window_theme_, {"metro", true, false}, contexts,
                                   t0 + std::chrono::milliseconds(5500)));
  EXPECT_TRUE(dark_mode());
  EXPECT_TRUE(same_colours(style_of(main_), imgui_style(current(), true)));
}

// A theme chosen while the windows run reaches every context at once and
// makes the next check run at once; one that cannot be loaded changes
// nothing at all.
TEST_F(WindowThemeStart, AChosenThemeReachesEveryWindowAndABadOneChangesNothing) {
  desktop_.scheme = platform::ColorScheme::prefer_light;
  start_window_theme(window_theme_, {"metro", true, false}, *main_);
  setup_context(*dialog_);
  ImGuiContext* const contexts[] = {main_, dialog_};
  (void)refresh_window_theme(window_theme_, {"metro", true, false}, contexts, Clock::now());
  window_theme_.main_frame_dark = false;
  folder_.write("themes/mine.toml", "name = \"Mine\"\n[light]\n\"basis.text\" = \"#123456\"");

  ASSERT_TRUE(choose_window_theme(window_theme_, "mine", contexts));
  EXPECT_EQ(current().id, "mine");
  EXPECT_EQ(theme_choice(), "mine");
  for (ImGuiContext* context : contexts)
    EXPECT_TRUE(same_colours(style_of(context), imgui_style(current(), false)));
  EXPECT_FALSE(window_theme_.refresh.last_check) << "the next check runs at once";
  EXPECT_FALSE(window_theme_.main_frame_dark) << "the main window's frame is asked for again";

  const ImGuiStyle before = style_of(dialog_);
  for (const char* bad : {"no-such-theme", "Mine", "../mine", ""}) {
    SCOPED_TRACE(bad);
    window_theme_.main_frame_dark = false;
    const auto chosen = choose_window_theme(window_theme_, bad, contexts);
    if (std::string_view(bad).empty()) {
      EXPECT_TRUE(chosen) << "the empty id is the classic look";
      EXPECT_EQ(current().id, "classic");
      ASSERT_TRUE(choose_window_theme(window_theme_, "mine", contexts));
      continue;
    }
    ASSERT_FALSE(chosen);
    EXPECT_FALSE(chosen.error().empty());
    EXPECT_EQ(current().id, "mine");
    EXPECT_EQ(theme_choice(), "mine");
    EXPECT_TRUE(same_colours(style_of(dialog_), before));
    EXPECT_EQ(window_theme_.main_frame_dark, false) << "nothing asked again";
  }
}

// The desktop answers over the session bus, and a settings portal can be slow
// to: the frame's check goes on while the desktop has not answered, in the
// native theme too, and a later frame takes the answer (the dark mode and
// the accent it gives).
TEST_F(WindowThemeStart, ADesktopSlowToAnswerNeverHoldsTheFrame) {
  HeldDesktop slow;
  slow.set(platform::ColorScheme::prefer_light, platform::AccentColor{0, 120 / 255.0, 212 / 255.0});
  window_theme_.sources.desktop = &slow;
  start_window_theme(window_theme_, {"native", true, false}, *main_);
  ASSERT_EQ(current().id, "native");
  ASSERT_FALSE(dark_mode());
  const Color blue = current().light[Role::accent];
  ImGuiContext* const contexts[] = {main_};

  slow.hold();
  slow.set(platform::ColorScheme::prefer_dark, platform::AccentColor{0.8, 0.1, 0.5});
  const std::size_t asked = slow.asked.value();
  auto frame = std::async(std::launch::async, [&] {
    return refresh_window_theme(window_theme_, {"native", true, false}, contexts, Clock::now());
  });
  ASSERT_TRUE(slow.asked.wait_for(asked + 1)) << "the check asks the desktop";
  const bool went_on = frame.wait_for(tov::test::k_stage_bound) == std::future_status::ready;
  slow.let_go();
  ASSERT_TRUE(went_on) << "the frame waited for the desktop";
  EXPECT_FALSE(frame.get());
  EXPECT_FALSE(dark_mode());
  EXPECT_EQ(current().light[Role::accent], blue);

  const auto later = Clock::now();
  ASSERT_TRUE(eventually([&] {
    return refresh_window_theme(window_theme_, {"native", true, false}, contexts, later);
  }));
  EXPECT_TRUE(dark_mode());
  EXPECT_EQ(current().id, "native");
  EXPECT_NE(current().dark[Role::accent], blue);
  EXPECT_TRUE(same_colours(style_of(main_), imgui_style(current(), true)));
  window_theme_.sources.desktop = &desktop_;
}

// Native chosen while the windows run (the menu, a request) does not wait
// for the desktop either: it takes the desktop's last reading at once, and
// the accent the desktop then gives reaches a later frame.
TEST_F(WindowThemeStart, NativeChosenWhileTheDesktopIsSlowToAnswer) {
  HeldDesktop slow;
  slow.set(platform::ColorScheme::prefer_light, platform::AccentColor{0.8, 0.1, 0.5});
  window_theme_.sources.desktop = &slow;
  start_window_theme(window_theme_, {"metro", true, false}, *main_);
  ImGuiContext* const contexts[] = {main_};
  const Color classic_accent = classic_theme().light[Role::accent];

  slow.hold();
  auto chosen = std::async(
      std::launch::async, [&] { return choose_window_theme(window_theme_, "native", contexts).has_value(); });
  const bool went_on = chosen.wait_for(tov::test::k_stage_bound) == std::future_status::ready;
  slow.let_go();
  ASSERT_TRUE(went_on) << "the choice waited for the desktop";
  ASSERT_TRUE(chosen.get());
  EXPECT_EQ(current().id, "native");

  // (The last reading may hold that accent already, from an earlier choice.)
  const Color desktops =
      native_theme(read_system_accent(slow, window_theme_.sources.overrides)).light[Role::accent];
  ASSERT_NE(desktops, classic_accent);
  const auto later = Clock::now();
  ASSERT_TRUE(eventually([&] {
    (void)refresh_window_theme(window_theme_, {"native", true, false}, contexts, later);
    return !window_theme_.refresh.desktop_reading && current().light[Role::accent] == desktops;
  })) << "the desktop's accent";
  EXPECT_EQ(current().id, "native");
  EXPECT_TRUE(same_colours(style_of(main_), imgui_style(current(), false)));
  window_theme_.sources.desktop = &desktop_;
}

} // namespace
} // namespace tov::theme
