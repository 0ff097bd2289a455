// The questions between a new download and the list on a private X server:
// the duplicate question offers its three answers (the numbered name,
// overwriting, showing or resuming the existing download) and the arrow
// keys step round them; the numbered name goes on to the new-download
// window; the download-later question and the missing-folder question.
// Every window is pictured in the classic and the design-system looks,
// light and dark, the pictures kept as test output. Keys and clicks reach
// the windows through XTEST.
#include "mainwin/dialog_driver.hpp"

#include <fmt/format.h>
#include <imgui_internal.h>

#include "app/app_support.hpp"
#include "app/chrome/title_bar.hpp"
#include "app/core/actions/queue_ops.hpp"
#include "app/dialogs/duplicate/duplicate.hpp"
#include "app/dialogs/file_info/file_info.hpp"
#include "app/dialogs/file_info/intake.hpp"
#include "app/dialogs/queue_pick/queue_pick.hpp"

namespace tov::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view k_address = "http://127.0.0.1:9/files/report.pdf";

class IntakeQuestions : public tov::test::DialogDriver {
protected:
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({dialogs::k_duplicate_name, dialogs::k_file_info_name, dialogs::k_queue_pick_name,
           dialogs::create_folder_name(dialogs::k_file_info_name)});
    app_->settings.duplicate_action = 0; // ask
    app_->settings.start_immediately = false;
    model::Item item = test::plain_item(1);
    item.url = std::string(k_address);
    item.file_name = "report.pdf";
    item.dest = dir_.path() / "in" / "report.pdf";
    app_->items.push_back(item);
  }
  dialogs::DuplicateState* duplicate() {
    return windows_->dialog_states.find<dialogs::DuplicateState>(dialogs::k_duplicate_name);
  }
  void type_address_again() {
    dialogs::take_typed_address(*app_, windows_->dialog_states, *url::Url::parse(k_address), std::nullopt);
    shown(dialogs::k_duplicate_name);
    ASSERT_NE(duplicate(), nullptr);
  }
};

class IntakeQuestionsInLook : public IntakeQuestions,
                              public testing::WithParamInterface<tov::test::DialogDriver::Look> {};

INSTANTIATE_TEST_SUITE_P(Looks, IntakeQuestionsInLook, testing::ValuesIn(tov::test::DialogDriver::k_looks),
                         tov::test::DialogDriver::look_case_name);

TEST_P(IntakeQuestionsInLook, EachQuestion) {
  const Look& look = GetParam();
  install(look);
  type_address_again();
  keep(dialogs::k_duplicate_name, fmt::format("intake_duplicate_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_duplicate_name));
  EXPECT_EQ(app_->items.size(), 1u);

  const std::uint64_t ids[] = {1};
  queue_or_ask(*app_, ids, true);
  shown(dialogs::k_queue_pick_name);
  keep(dialogs::k_queue_pick_name, fmt::format("intake_download_later_{}", look.name));
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_queue_pick_name));

  // Start Download into a folder that is not there asks first.
  dialogs::pass_typed_address(*app_, windows_->dialog_states,
                              {*url::Url::parse("http://127.0.0.1:9/files/other.zip")});
  shown(dialogs::k_file_info_name);
  keys("ctrl+a"); // Save As has the keyboard focus
  type((dir_.path() / "missing" / "deeper" / "other.zip").string());
  keys("Return");
  const std::string create = dialogs::create_folder_name(dialogs::k_file_info_name);
  shown(create);
  keep(create, fmt::format("intake_create_folder_{}", look.name));
  keys("Return"); // Yes: made with its missing parent, and the answer goes on
  EXPECT_TRUE(state_closed(dialogs::k_file_info_name));
  EXPECT_TRUE(fs::is_directory(dir_.path() / "missing" / "deeper"));
}

// The question offers the numbered name, overwriting, and showing or
// resuming the existing one, never the setting's "ask"; Down steps through
// the three and round again.
TEST_F(IntakeQuestions, TheDuplicateQuestionOffersThreeAnswersRoundAndRound) {
  install(k_looks[0]);
  type_address_again();
  EXPECT_EQ(duplicate()->choice, 1);
  const auto radios = access_nodes(dialogs::k_duplicate_name, winui::AccessRole::radio);
  ASSERT_EQ(radios.size(), 3u);
  EXPECT_EQ(radios[0].label, "Add the duplicate with a numbered file name");
  EXPECT_EQ(radios[2].label,
            "If existing file is complete, show download complete dialog; otherwise resume it.");
  const float bar = chrome::own_title_bar() ? 32.0F : 0.0F;
  click(dialogs::k_duplicate_name, radios[0].rect.left + 6, radios[0].rect.top + 6 - bar);
  std::vector<int> stepped;
  for (int i = 0; i < 3; ++i) {
    keys("Down");
    stepped.push_back(duplicate()->choice);
  }
  EXPECT_EQ(stepped, (std::vector<int>{2, 3, 1}));
  keep(dialogs::k_duplicate_name, "intake_duplicate_numbered_again");
  // The numbered name: the address goes on to the new-download window.
  keys("Return");
  EXPECT_TRUE(state_closed(dialogs::k_duplicate_name));
  shown(dialogs::k_file_info_name);
  auto* info = windows_->dialog_states.find<dialogs::FileInfoState>(dialogs::k_file_info_name);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->address_text, k_address);
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_file_info_name));
}

// A folder path too long for the missing-folder question is cut, and its
// whole text, shown under the pointer, lies inside the question's window
// (which is narrower than the path), every line whole.
TEST_P(IntakeQuestionsInLook, ACutFolderPathShowsWholeInsideTheQuestion) {
  const Look& look = GetParam();
  install(look);
  dialogs::pass_typed_address(*app_, windows_->dialog_states,
                              {*url::Url::parse("http://127.0.0.1:9/files/other.zip")});
  shown(dialogs::k_file_info_name);
  keys("ctrl+a");
  const fs::path folder =
      dir_.path() / "a-folder-whose-name-is-far-longer-than-the-question-window-is-wide" / "and-deeper-still";
  type((folder / "other.zip").string());
  keys("Return");
  const std::string create = dialogs::create_folder_name(dialogs::k_file_info_name);
  shown(create);
  // Over the path's line, a third of the way in.
  int left = 0, top = 0, width = 0;
  glfwGetWindowPos(window(create)->glfw(), &left, &top);
  glfwGetWindowSize(window(create)->glfw(), &width, nullptr);
  const float bar = chrome::own_title_bar() ? 32.0F : 0.0F;
  xvfb_.xdotool(fmt::format("mousemove {} {}", left + 140, top + int(bar) + 34));
  const auto tip = [&]() -> std::optional<ImRect> {
    ImGuiContext* was = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(window(create)->context());
    const ImGuiWindow* found = ImGui::FindWindowByName("##Tooltip_00");
    std::optional<ImRect> rect;
    if (found && found->Active)
      rect = found->Rect();
    ImGui::SetCurrentContext(was);
    return rect;
  };
  ASSERT_TRUE(steps_until([&] { return tip().has_value(); })) << "no hover text over the cut path";
  for (int i = 0; i < 4; ++i)
    step();
  keep(create, fmt::format("intake_create_folder_whole_path_{}", look.name));
  const std::optional<ImRect> shown_at = tip();
  ASSERT_TRUE(shown_at);
  EXPECT_GE(shown_at->Min.x, 0.0F);
  EXPECT_LE(shown_at->Max.x, float(width)) << "the hover text runs past the window's right edge";
  keys("Escape");
  EXPECT_TRUE(state_closed(create));
  keys("Escape");
  EXPECT_TRUE(state_closed(dialogs::k_file_info_name));
}

} // namespace
} // namespace tov::app
