// The downloads workspace's header: its search field as assistive
// technology names it, the status chips, the view button and the texts they
// show.

#include "app/mainwin/workspace_header.hpp"

#include <gtest/gtest.h>

#include "app/app_support.hpp"
#include "app/ui/input_frame.hpp"
#include "app/winui/access.hpp"

namespace tov::main_window {
namespace {

class WorkspaceHeader : public winui::InputFrame {
protected:
  WorkspaceHeader() {
    ImGui::GetIO().DisplaySize = ImVec2(800, 200);
    app::AppStart start;
    app_ = app::app_new(std::move(start)).value();
    state_.counts = {9, 2, 3, 4};
    body = [this] { out_ = draw_workspace_header(*app_, state_, {0, 0, 800, 90}); };
  }
  ~WorkspaceHeader() override { app::app_teardown(std::move(app_)); }
  // The node of this label (or that begins with it) of the last frame.
  const winui::AccessNode* node(std::string_view label, bool prefix = false) {
    for (const auto& n : winui::access_tree(*context_))
      if (n.label == label || (prefix && n.label.starts_with(label)))
        return &n;
    return nullptr;
  }
  void click_node(std::string_view label) {
    const winui::AccessNode* n = node(label, true);
    ASSERT_NE(n, nullptr) << label;
    const winui::Rect r = n->rect;
    click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  std::unique_ptr<app::App> app_;
  WorkspaceHeaderState state_;
  WorkspaceHeaderOutput out_;
};

TEST_F(WorkspaceHeader, TheSearchFieldIsNamedByItsHint) {
  frames(2);
  const winui::AccessNode* search = node("Search file names");
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->role, winui::AccessRole::textbox);
}

TEST_F(WorkspaceHeader, ChipsChooseTheTabAndTheViewButtonAsksForTheViewMenu) {
  frames(2);
  ASSERT_NE(node("All  9"), nullptr) << "a name, two spaces, the count";
  ASSERT_NE(node("Stopped or queued  3"), nullptr);
  // Another chip: chosen, the list goes back to its top.
  bool reset = false;
  body = [&] {
    out_ = draw_workspace_header(*app_, state_, {0, 0, 800, 90});
    reset = reset || out_.reset_scroll;
  };
  click_node("Finished");
  EXPECT_EQ(state_.status_filter, 3);
  EXPECT_TRUE(reset);
  // The chip in use again: nothing changes.
  reset = false;
  click_node("Finished");
  EXPECT_EQ(state_.status_filter, 3);
  EXPECT_FALSE(reset);

  bool asked = false;
  float at_x = 0, at_y = 0;
  body = [&] {
    out_ = draw_workspace_header(*app_, state_, {0, 0, 800, 90});
    if (out_.view_menu)
      asked = true, at_x = out_.x, at_y = out_.y;
  };
  const winui::AccessNode* view = node("Categories and queues", true);
  ASSERT_NE(view, nullptr);
  const float left = view->rect.left;
  click_node("Categories and queues");
  EXPECT_TRUE(asked);
  EXPECT_FLOAT_EQ(at_x, left);
  EXPECT_FLOAT_EQ(at_y, 90);
}

TEST_F(WorkspaceHeader, TheViewButtonShowsAnAmpersandAsItself) {
  EXPECT_EQ(view_button_label(std::nullopt), "Categories and queues \u25BE");
  EXPECT_EQ(view_button_label(std::string("Tom & Jerry")), "Tom && Jerry \u25BE");
}

} // namespace
} // namespace tov::main_window
