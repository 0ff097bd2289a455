// The language window's body: typing, keys and clicks reach the list as the
// user means them, and the window drawn in a real native window in its
// states, light, dark and mirrored, compared with the reference pictures.
#include "app/dialogs/language/language_window.hpp"

#include <set>

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/core/app/commands.hpp"
#include "app/host/fonts.hpp"
#include "app/shell/frame_step.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/access.hpp"
#include "app/winui/text_box.hpp"
#include "gl_screens.hpp"
#include "i18n/i18n.hpp"
#include "input_frame.hpp"
#include "support/x_viewport.hpp"

namespace tov::langpick {
namespace {

// Every offered language, as a build with all catalogs would list them.
const i18n::TranslationState& offered_table() {
  static const i18n::TranslationState table = [] {
    std::vector<i18n::LanguageSource> sources;
    for (const i18n::LanguageInfo& info : i18n::language_infos())
      if (info.code != "en")
        sources.push_back({std::string(info.code), nullptr});
    return i18n::TranslationState(std::move(sources));
  }();
  return table;
}

// A row's centre, in a left-to-right body at the window's corner.
constexpr float k_row_x = 150;
float row_y(int visible_index) {
  return explanation_extra_height() + 62 + 1 + 26.0F * static_cast<float>(visible_index) + 13;
}
// The buttons' centre line.
float buttons_y() {
  return explanation_extra_height() + 419 + 10;
}

class LanguageWindowInput : public winui::InputFrame {
protected:
  LanguageWindowInput() {
    i18n::set_language("en");
    ImGui::GetIO().DisplaySize = ImVec2(k_content_width, content_height());
    body = [this] {
      const Outcome now = language_window(offered_table(), 0, 0, k_content_width, false, pick);
      if (now.kind != OutcomeKind::keep_open && outcome.kind == OutcomeKind::keep_open)
        outcome = now;
    };
  }
  LanguagePickState pick = open_from_menu("de");
  Outcome outcome;
};

TEST_F(LanguageWindowInput, TypingSearchesAndEnterChoosesTheFirstMatch) {
  frames(3); // the search box takes the focus by itself
  type("PORT");
  EXPECT_EQ(pick.search, "PORT");
  EXPECT_EQ(pick.selected, "pt-br"); // German was filtered away
  press(winui::down);
  EXPECT_EQ(pick.selected, "pt");
  EXPECT_EQ(outcome.kind, OutcomeKind::keep_open);
  press(winui::enter);
  EXPECT_EQ(outcome, (Outcome{OutcomeKind::chosen, "pt"}));
}

TEST_F(LanguageWindowInput, EscapeCancelsWhileTheSearchBoxHasTheFocus) {
  frames(3);
  type("de");
  press(winui::escape);
  EXPECT_EQ(outcome.kind, OutcomeKind::cancelled);
}

// Tab goes from the search box to OK and then to Cancel; Enter on a focused
// button is that button's, not the default action's.
TEST_F(LanguageWindowInput, EnterOnTheFocusedButtonIsThatButtons) {
  frames(3);
  type("PORT");
  press(winui::tab);
  press(winui::tab);
  press(winui::enter);
  EXPECT_EQ(outcome.kind, OutcomeKind::cancelled);
}

TEST_F(LanguageWindowInput, NothingIsChosenFromAnEmptyList) {
  frames(3);
  type("no such language");
  press(winui::enter);
  click(214 + 36, buttons_y()); // OK, disabled
  EXPECT_EQ(outcome.kind, OutcomeKind::keep_open);
  click(295 + 36, buttons_y()); // Cancel
  EXPECT_EQ(outcome.kind, OutcomeKind::cancelled);
}

TEST_F(LanguageWindowInput, ClicksKeysAndTheWheelMoveTheList) {
  frames(3);
  click(k_row_x, row_y(2)); // "Windows' language", Afrikaans, Albanian
  EXPECT_EQ(pick.selected, "sq");
  EXPECT_EQ(outcome.kind, OutcomeKind::keep_open);

  press(winui::end, true);
  EXPECT_EQ(pick.selected, "cy");
  EXPECT_EQ(pick.scroll, 87.0F - 13.0F); // the last row is the last visible one
  press(winui::home, true);
  EXPECT_EQ(pick.selected, std::nullopt);
  EXPECT_EQ(pick.scroll, 0.0F);

  wheel(k_row_x, row_y(5), -1);
  EXPECT_GT(pick.scroll, 0.0F);
  EXPECT_EQ(pick.selected, std::nullopt); // the wheel scrolls, it does not select
  wheel(k_row_x, 20, -1);                 // outside the list
  const float scrolled = pick.scroll;
  frame();
  EXPECT_EQ(pick.scroll, scrolled);

  click(295 + 36, buttons_y());
  EXPECT_EQ(outcome.kind, OutcomeKind::cancelled);
}

// Assistive technology reads the list as one list box of options, the rows
// out of view too, and can pick or bring up a row that is out of view.
TEST_F(LanguageWindowInput, EveryRowIsAnOptionOfTheLanguageListBox) {
  frames(3);
  press(winui::home, true); // the top of the list, "Windows' language" selected
  const std::vector<Entry> entries = list_entries(offered_table(), pick);
  ASSERT_GT(entries.size(), 40u);
  const auto nodes = [&] {
    std::vector<winui::AccessNode> all(winui::access_tree(*context_).begin(),
                                       winui::access_tree(*context_).end());
    return all;
  };
  std::optional<winui::AccessNode> list;
  for (const winui::AccessNode& node : nodes())
    if (node.role == winui::AccessRole::listbox && node.label == "Language")
      list = node;
  ASSERT_TRUE(list) << "no list box named Language";
  EXPECT_EQ(list->item_count, entries.size());
  std::vector<winui::AccessNode> options;
  for (const winui::AccessNode& node : nodes())
    if (node.role == winui::AccessRole::option && node.parent == list->id)
      options.push_back(node);
  ASSERT_EQ(options.size(), entries.size());
  std::set<ImGuiID> ids;
  for (std::size_t i = 0; i < options.size(); ++i) {
    SCOPED_TRACE(i);
    ids.insert(options[i].id);
    EXPECT_EQ(options[i].index, i);
    EXPECT_EQ(options[i].item_count, entries.size());
    EXPECT_EQ(options[i].selected, i == 0);
    EXPECT_EQ(options[i].offscreen, i > visible_rows);
    EXPECT_EQ(options[i].label, row_accessible_name(row_texts(entries[i], i18n::default_language_code())));
    // Out of view, a row sits where it would be: 26 points a row below the first.
    EXPECT_FLOAT_EQ(options[i].rect.top - options[0].rect.top, 26.0F * float(i));
  }
  EXPECT_EQ(ids.size(), options.size()) << "each row its own identity";
  EXPECT_EQ(list->active_descendant, options[0].id);
  EXPECT_NE(options[2].label.find("Albanian"), std::string::npos) << options[2].label;

  // A click of assistive technology on a row below the view selects it and
  // scrolls it to the last visible place.
  winui::request_access_action(*context_, {winui::AccessAction::click, options[40].id, {}});
  frames(2);
  EXPECT_EQ(pick.selected, entries[40]);
  EXPECT_EQ(pick.scroll, 40.0F - 12.0F);
  // Asking to see a row above the view scrolls to it and selects nothing.
  winui::request_access_action(*context_, {winui::AccessAction::focus, options[3].id, {}});
  frames(2);
  EXPECT_EQ(pick.scroll, 3.0F);
  EXPECT_EQ(pick.selected, entries[40]);
  EXPECT_EQ(outcome.kind, OutcomeKind::keep_open);
}

class LanguageWindowScreens : public test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "language",
            .width = static_cast<int>(k_content_width),
            .height = static_cast<int>(content_height()),
            .position = std::pair{0, 0}};
  }

  // `opening` tells the cases apart as separate openings of the window, so
  // that no editor state passes from one case to the next.
  text::RgbaImage shoot(LanguagePickState& pick, bool rtl, int opening, int frames = 3) {
    text::RgbaImage image;
    for (int i = 0; i < frames; ++i) {
      // Every native name needs its script's font while the window is open.
      winui::install_fonts(true);
      viewport_->frame(*window_, [&](viewport::NativeWindow&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        const tov::test::WindowFill fill;
        ImGui::Begin("language", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::GetStateStorage()->SetInt(winui::dialog_opening_slot(), opening);
        (void)language_window(offered_table(), 0, 0, k_content_width, rtl, pick);
        ImGui::End();
        ImGui::PopStyleVar(2);
      });
      if (i + 1 == frames)
        image = viewport_->read_pixels(*window_);
      viewport_->present(*window_);
    }
    return image;
  }
  void TearDown() override {
    winui::install_fonts(false);
    GlWindowTest::TearDown();
  }
};

TEST_F(LanguageWindowScreens, States) {
  i18n::set_language("en");
  struct Case {
    const char* name;
    const char* theme;
    bool dark;
    bool first_start;
    const char* search;
    bool rtl;
  };
  const Case cases[] = {
      {"language_menu", "classic", false, false, "", false},
      {"language_search", "classic", false, false, "port", false},
      {"language_no_match", "classic", false, false, "no such language", false},
      {"language_first_start", "classic", false, true, "", false},
      {"language_dark", "metro", true, false, "", false},
      {"language_rtl", "classic", false, false, "", true},
  };
  int opening = 0;
  for (const Case& c : cases) {
    theme::install_theme(*theme::builtin_theme(c.theme));
    theme::set_dark_mode(c.dark);
    theme::apply_to_toolkit(*window_->context());
    LanguagePickState pick = c.first_start ? open_at_first_start("de") : open_from_menu("de");
    pick.search = c.search;
    check(shoot(pick, c.rtl, ++opening), c.name);
  }
}

// What the window's outcome does to the application: the frame step of the
// program with a real application object and native windows.
class LanguageWindowCarriedOut : public test::ViewportTest<app::test::AppTest> {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "main", .width = 200, .height = 100, .position = std::pair{0, 0}};
  }
  void SetUp() override {
    ViewportTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    windows_.emplace(*viewport_, *window_);
  }
  void TearDown() override {
    if (app_)
      app::app_teardown(std::move(app_));
    windows_.reset();
    viewport_.reset();
    winui::install_fonts(false);
    ViewportTest::TearDown();
  }

  void start(bool asked, std::optional<std::string> language) {
    store::DownloadList list;
    list.settings.language_asked = asked;
    list.settings.language = std::move(language);
    list.settings.helpers_asked = true; // the video helpers offer is not this test's
    app_ = make(std::move(list));
    // As the window mode starts: the window layer takes requests, and a
    // first start asks for the language.
    app_->window_requests.set_window(true);
    app::ask_language_at_first_start(*app_);
  }
  void steps(int n) {
    for (int i = 0; i < n; ++i)
      frame_step::app_ui_step(*app_, *windows_);
  }
  // A press and a release of the primary button at (x, y) in the language
  // window, then a frame without it.
  void click(float x, float y) {
    ASSERT_TRUE(windows_->dialog_windows.window("language"));
    for (bool down : {true, false}) {
      if (!windows_->dialog_windows.window("language"))
        return;
      viewport::WindowInput& input = windows_->dialog_windows.window("language")->input;
      input.inside = true;
      input.cursor_x = x;
      input.cursor_y = y;
      input.down[0] = down;
      input.pressed[0] = down;
      steps(1);
    }
    steps(1);
  }

  std::optional<frame_step::Windows> windows_;
  std::unique_ptr<app::App> app_;
};

TEST_F(LanguageWindowCarriedOut, OpenedFromTheMenuOnceAndChosenWithOk) {
  start(true, "xx");
  app::run_command(*app_, app::command::ChooseLanguage{});
  app::run_command(*app_, app::command::ChooseLanguage{}); // already open: nothing more
  steps(3);
  ASSERT_TRUE(windows_->dialog_windows.window("language"));
  EXPECT_EQ(windows_->dialog_windows.window("language")->spec().title, "Language");
  EXPECT_EQ(viewport_->windows().size(), 2U);
  // A language the table lacks selects the "Windows' language" row.
  ASSERT_TRUE(windows_->dialog_states.find<langpick::LanguagePickState>("language"));
  EXPECT_EQ(windows_->dialog_states.find<langpick::LanguagePickState>("language")->selected, std::nullopt);
  app_->list_dirty = false;

  click(214 + 36, buttons_y());
  EXPECT_FALSE(windows_->dialog_windows.window("language"));
  EXPECT_FALSE(windows_->dialog_states.is_open("language"));
  EXPECT_EQ(app_->settings.language, std::nullopt); // follow the system
  EXPECT_TRUE(app_->settings.language_asked);
  EXPECT_TRUE(app_->list_dirty);
  EXPECT_EQ(i18n::current_language_code(), i18n::default_language_code());
}

// The menu's command asks the menu's question even while the first start's
// was never answered: its title and "Windows' language" row, and a Cancel
// that changes nothing.
TEST_F(LanguageWindowCarriedOut, TheMenusWindowIsNeverTheFirstStartsQuestion) {
  start(false, std::nullopt);
  (void)app_->window_requests.take(); // the first start's question never came
  app::run_command(*app_, app::command::ChooseLanguage{});
  steps(3);
  ASSERT_TRUE(windows_->dialog_windows.window("language"));
  EXPECT_EQ(windows_->dialog_windows.window("language")->spec().title, "Language");
  const auto* pick = windows_->dialog_states.find<langpick::LanguagePickState>("language");
  ASSERT_TRUE(pick);
  EXPECT_FALSE(pick->first_start);
  EXPECT_EQ(pick->selected, std::nullopt) << "no language stored: the \"Windows' language\" row";
  app_->list_dirty = false;

  click(295 + 36, buttons_y()); // Cancel
  EXPECT_FALSE(windows_->dialog_windows.window("language"));
  EXPECT_EQ(app_->settings.language, std::nullopt);
  EXPECT_FALSE(app_->settings.language_asked) << "the first start's question stays unanswered";
  EXPECT_FALSE(app_->list_dirty);
}

TEST_F(LanguageWindowCarriedOut, FirstStartCancelledKeepsTheLanguageItRunsIn) {
  start(false, std::nullopt);
  steps(3);
  ASSERT_TRUE(windows_->dialog_windows.window("language"));
  EXPECT_EQ(windows_->dialog_windows.window("language")->spec().title, "Choose a language");
  ASSERT_TRUE(windows_->dialog_states.find<langpick::LanguagePickState>("language"));
  EXPECT_TRUE(windows_->dialog_states.find<langpick::LanguagePickState>("language")->first_start);
  app_->list_dirty = false;

  click(295 + 36, buttons_y());
  EXPECT_FALSE(windows_->dialog_windows.window("language"));
  EXPECT_EQ(app_->settings.language, std::optional<std::string>(i18n::default_language_code()));
  EXPECT_TRUE(app_->settings.language_asked);
  EXPECT_TRUE(app_->list_dirty);
}

TEST_F(LanguageWindowCarriedOut, ClosingTheWindowCancels) {
  start(true, "en");
  app::run_command(*app_, app::command::ChooseLanguage{});
  // The third frame sees the main window as its fit to the monitor left it.
  steps(3);
  ASSERT_TRUE(windows_->dialog_windows.window("language"));
  app_->list_dirty = false;
  windows_->dialog_windows.window("language")->input.close_requested = true;
  steps(1);
  EXPECT_FALSE(windows_->dialog_states.is_open("language"));
  // The window goes with the first pass that does not show it.
  steps(1);
  EXPECT_FALSE(windows_->dialog_windows.window("language"));
  EXPECT_EQ(app_->settings.language, std::optional<std::string>("en"));
  EXPECT_FALSE(app_->list_dirty); // opened from the menu: nothing changes
}

} // namespace
} // namespace tov::langpick
