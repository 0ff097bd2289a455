// The options window on a private X server, drawn with its own title bar,
// as a busy program meets a quick click: the click's press and release and
// the pointer's move on to the title bar's Close all arrive before the next
// frame. The click is read where it happened (its tab is chosen); the
// window stays open. The
// events come through XTEST; the picture is kept as test output. A click on
// a spin box's arrow leaves the keyboard with its box.
#include "mainwin/dialog_driver.hpp"
#include "mainwin/options_pages.hpp"

#include <GLFW/glfw3.h>

#include "app/options/window.hpp"

namespace tov::app {
namespace {

using options::k_options_name;

class OptionsClick : public tov::test::DialogDriver {
protected:
  options::OptionsState* state() {
    return windows_->dialog_states.find<options::OptionsState>(k_options_name);
  }
  void SetUp() override {
    tov::test::DialogDriver::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    start({k_options_name});
  }
};

TEST_F(OptionsClick, AQuickClickIsNeverReadAsTheTitleBarsClose) {
  // Two looks that draw the title bar themselves, its Close at the right.
  for (const Look& look : {Look{"metro_light", "metro", false}, Look{"luna_dark", "luna", true}}) {
    SCOPED_TRACE(look.name);
    install(look);
    ASSERT_TRUE(chrome::own_title_bar());
    open(command::Options{}, k_options_name);
    viewport::NativeWindow* const options = window(k_options_name);
    int left = 0, top = 0, width = 0, height = 0;
    glfwGetWindowPos(options->glfw(), &left, &top);
    glfwGetWindowSize(options->glfw(), &width, &height);
    // A click on a tab of the back row, then the pointer on to Close.
    ASSERT_EQ(state()->page, options::PageId::general);
    const int close_x = width - 12, close_y = 16;
    xvfb_.xdotool(fmt::format("mousemove {} {} click 1 mousemove {} {}", left + width / 2, top + 32 + 18,
                              left + close_x, top + close_y));
    ASSERT_TRUE(tov::test::wait_until(
        [&] {
          viewport_->poll();
          return int(options->input.cursor_x) == close_x && int(options->input.cursor_y) == close_y;
        },
        std::chrono::seconds(10)));
    for (int i = 0; i < 6; ++i)
      step();
    EXPECT_TRUE(windows_->dialog_states.is_open(k_options_name)) << "the click closed the window";
    if (windows_->dialog_states.is_open(k_options_name)) {
      EXPECT_NE(state()->page, options::PageId::general) << "the click did not reach its tab";
      keep(k_options_name, std::string("options_quick_click_") + look.name);
      keys("Escape");
      ASSERT_TRUE(closed(k_options_name));
    }
  }
}

// A click on a spin box's arrow steps it and leaves the keyboard with the
// box: Up and Down go on stepping it after the click, as before.
TEST_F(OptionsClick, ASpinArrowsClickLeavesTheKeyboardWithItsBox) {
  install(Look{"classic_light", "classic", false});
  app_->settings.max_connections = 8;
  open(command::Options{}, k_options_name);
  ASSERT_TRUE(tov::test::turn_options_to(
      options::PageId::connection, [&] { return state()->page; },
      [&](const std::string& key) { keys(key); }));
  viewport::NativeWindow* const options = window(k_options_name);
  int left = 0, top = 0;
  glfwGetWindowPos(options->glfw(), &left, &top);
  const auto increase = access_node(k_options_name, winui::AccessRole::button, "Increase");
  ASSERT_TRUE(increase) << "no spin box on the page";
  // The box's editor: the text box that ends where the arrows begin.
  std::optional<winui::AccessNode> box;
  for (const winui::AccessNode& n : access_nodes(k_options_name, winui::AccessRole::textbox))
    if (n.rect.right <= increase->rect.left + 1 && n.rect.right >= increase->rect.left - 24 &&
        n.rect.top <= increase->rect.top + 2 && n.rect.bottom >= increase->rect.top)
      box = n;
  ASSERT_TRUE(box);
  const auto at = [&](const winui::Rect& r) {
    return fmt::format("{} {}", left + int((r.left + r.right) / 2), top + int((r.top + r.bottom) / 2));
  };
  const auto value = [&] { return state()->connections_text; };
  xvfb_.xdotool("mousemove " + at(box->rect) + " click 1");
  ASSERT_TRUE(steps_until([&] {
    const auto n = access_node(k_options_name, winui::AccessRole::textbox, box->label);
    return n && n->focused;
  }));
  const std::string start = value();
  keys("Up");
  ASSERT_TRUE(steps_until([&] { return value() == std::to_string(std::stoi(start) + 1); })) << value();
  xvfb_.xdotool("mousemove " + at(increase->rect) + " click 1");
  ASSERT_TRUE(steps_until([&] { return value() == std::to_string(std::stoi(start) + 2); })) << value();
  for (int i = 0; i < 5; ++i)
    step();
  keys("Up");
  EXPECT_TRUE(steps_until([&] { return value() == std::to_string(std::stoi(start) + 3); }))
      << "Up after the arrow's click: " << value();
  keys("Down");
  EXPECT_TRUE(steps_until([&] { return value() == std::to_string(std::stoi(start) + 2); })) << value();
  keep(k_options_name, "options_spin_arrow_keeps_focus");
  keys("Escape");
}

// Enter typed into a multi-line box breaks its line and is the box's: the
// window's Enter (OK) does not take it as well. Both roads where such a box
// meets a window whose Enter is OK: a box on the options page, and the
// address list's own window.
TEST_F(OptionsClick, EnterInAMultiLineBoxBreaksItsLineAndLeavesTheWindowOpen) {
  install(Look{"classic_light", "classic", false});
  app_->settings.excluded_sites = "first.example";
  app_->settings.excluded_addresses.clear();
  open(command::Options{}, k_options_name);
  ASSERT_TRUE(tov::test::turn_options_to(
      options::PageId::file_types, [&] { return state()->page; },
      [&](const std::string& key) { keys(key); }));
  // The box that holds the sites, by its place as assistive technology
  // reads it, clicked as a user would.
  const auto click_box = [&](std::string_view name, const std::function<bool(const winui::AccessNode&)>& is) {
    std::optional<winui::AccessNode> box;
    for (const winui::AccessNode& n : access_nodes(name, winui::AccessRole::textbox))
      if (is(n))
        box = n;
    ASSERT_TRUE(box) << name;
    int left = 0, top = 0;
    glfwGetWindowPos(window(name)->glfw(), &left, &top);
    xvfb_.xdotool(fmt::format("mousemove {} {} click 1", left + int((box->rect.left + box->rect.right) / 2),
                              top + int((box->rect.top + box->rect.bottom) / 2)));
    for (int i = 0; i < 3; ++i)
      step();
  };
  click_box(k_options_name, [](const winui::AccessNode& n) {
    return n.text && n.text->text.find("first.example") != std::string::npos;
  });
  keys("ctrl+End");
  keys("Return");
  type("second.example");
  for (int i = 0; i < 5; ++i)
    step();
  ASSERT_TRUE(windows_->dialog_states.is_open(k_options_name)) << "Enter in the box pressed OK";
  EXPECT_EQ(state()->working.excluded_sites, "first.example\nsecond.example");
  EXPECT_EQ(app_->settings.excluded_sites, "first.example");
  keep(k_options_name, "options_enter_in_a_multi_line_box");

  // The address list's window: "Edit list ...", then its box.
  click_button(k_options_name, "Edit list ...");
  shown("opt-addresses");
  click_box("opt-addresses", [](const winui::AccessNode& n) { return n.rect.height() > 40; });
  type("example.com/a/*");
  keys("Return");
  type("example.com/b/*");
  for (int i = 0; i < 5; ++i)
    step();
  ASSERT_TRUE(window("opt-addresses")) << "Enter in the box pressed the window's OK";
  keep("opt-addresses", "options_addresses_enter_in_the_box");
  // OK by the pointer takes both lines.
  click_button("opt-addresses", "OK");
  ASSERT_TRUE(closed("opt-addresses"));
  EXPECT_EQ(state()->working.excluded_addresses,
            (std::vector<std::string>{"example.com/a/*", "example.com/b/*"}));
  keys("Escape");
  ASSERT_TRUE(closed(k_options_name));
  EXPECT_EQ(app_->settings.excluded_sites, "first.example");
}

} // namespace
} // namespace tov::app
