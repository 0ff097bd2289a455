#pragma once
// A frame_step::Windows driven in-process on a private X server, as the
// program drives it: an App with no downloads yet, the dialogs opened by
// commands, keys and clicks handed to the focused dialog by xdotool, and
// each dialog's picture kept as test output.
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/chrome/title_bar.hpp"
#include "app/core/app/app.hpp"
#include "app/core/app/commands.hpp"
#include "app/core/app/logic_step.hpp"
#include "app/core/torrents/torrent_items.hpp"
#include "app/core/torrents/torrents.hpp"
#include "app/dialogs/routine/frame/window.hpp"
#include "app/shell/frame_step.hpp"
#include "app/store/list_file.hpp"
#include "app/text/png.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/ui/gl_screens.hpp"
#include "app/winui/access.hpp"
#include "app/winui/paint.hpp"
#include "i18n/i18n.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "support/x_viewport.hpp"
#include "torrent/session.hpp"

namespace tov::test {

class DialogDriver : public GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {
        .title = "Kestrun Download Manager 0.5.2", .width = 640, .height = 700, .position = std::pair{0, 0}};
  }
  // `names`: the dialogs the test opens, each opened afresh (a dialog's
  // remembered place and frame are the process's).
  void start(std::initializer_list<std::string_view> names) {
    app::AppStart start;
    start.list_path = dir_.path() / "data" / "downloads.json";
    app_ = app::app_new(std::move(start)).value();
    app_->settings.language_asked = true; // no language window at the first start
    app_->downloads_dir = dir_.path() / "downloads";
    viewport_->capture_popups(true);
    // As the program's window loop: a frame that paints what the window
    // shows already is not rendered again (a picture kept is the last one).
    viewport_->skip_unchanged_frames(true);
    for (std::string_view name : names)
      dialogs::reset_window_state(name);
    windows_.emplace(*viewport_, *window_);
    frame_step::connect_windows(*app_, *windows_);
  }
  void TearDown() override {
    end_app();
    GlWindowTest::TearDown();
  }
  // The windows and the App end (a fixture whose engine the App used ends
  // it after this).
  void end_app() {
    i18n::set_language("en");
    if (app_)
      frame_step::disconnect_windows(*app_);
    windows_.reset();
    if (app_)
      app::app_teardown(std::move(app_));
  }
  void step() {
    viewport_->poll();
    app::app_logic_step(*app_);
    frame_step::app_ui_step(*app_, *windows_);
  }
  bool steps_until(const std::function<bool()>& done) {
    return wait_until(
        [&] {
          step();
          return done();
        },
        std::chrono::seconds(30));
  }
  // The list file as the program last saved it; none before a save.
  std::optional<store::ListFile> saved_list() const {
    std::ifstream in(dir_.path() / "data" / "downloads.json", std::ios::binary);
    if (!in)
      return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto list = store::read_list_file(bytes);
    return list ? std::optional(std::move(*list)) : std::nullopt;
  }
  // Steps until the saved list satisfies `holds`.
  bool saved(const std::function<bool(const store::ListFile&)>& holds) {
    return steps_until([&] {
      const auto list = saved_list();
      return list && holds(*list);
    });
  }
  viewport::NativeWindow* window(std::string_view name) { return windows_->dialog_windows.window(name); }
  // The App's torrent session, to be started on 127.0.0.1 with no DHT,
  // local discovery or port mapping: it finds only the peers a test names.
  torrents::TorrentContext* loopback_torrents() {
    torrents::TorrentContext* context = app::torrent_context(*app_);
    if (!context)
      return nullptr;
    context->loopback = true;
    torrent::SessionConfig config;
    config.folder = context->folder;
    config.loopback = true;
    config.dht = config.lsd = config.upnp = false;
    context->wanted->config = config;
    return context;
  }
  // Shown and focused, once something opened it.
  void shown(std::string_view name) {
    ASSERT_TRUE(steps_until([&] {
      return window(name) && glfwGetWindowAttrib(window(name)->glfw(), GLFW_VISIBLE);
    })) << name;
    glfwFocusWindow(window(name)->glfw());
    ASSERT_TRUE(
        steps_until([&] { return glfwGetWindowAttrib(window(name)->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
    for (int i = 0; i < 3; ++i)
      step();
  }
  void open(const app::UiCommand& command, std::string_view name) {
    app::run_command(*app_, command);
    shown(name);
  }
  // Opened by a command on one download.
  void open_on(const app::UiCommand& command, std::uint64_t id, std::string_view name) {
    app::run_command(*app_, command, true, id);
    shown(name);
  }
  bool closed(std::string_view name) {
    return steps_until([&] { return window(name) == nullptr; });
  }
  void keys(const std::string& keys) {
    xvfb_.xdotool("key --clearmodifiers " + keys);
    for (int i = 0; i < 3; ++i)
      step();
  }
  void type(const std::string& text) {
    xvfb_.xdotool("type --delay 20 '" + text + "'");
    for (int i = 0; i < 3; ++i)
      step();
  }
  // A click with `button` at the body's point (x, y) of the window, taken
  // from its right edge in a right-to-left language, as the body mirrors.
  void click(std::string_view name, float x, float y, int button = 1) {
    click_unseen(name, x, y, button);
    for (int i = 0; i < 3; ++i)
      step();
  }
  // The same click with no frame after it.
  void click_unseen(std::string_view name, float x, float y, int button = 1) {
    int left = 0, top = 0, width = 0, height = 0;
    glfwGetWindowPos(window(name)->glfw(), &left, &top);
    glfwGetWindowSize(window(name)->glfw(), &width, &height);
    // A window that draws its own title bar has no frame of the window
    // manager's (some draw it in every look).
    const bool own_bar = glfwGetWindowAttrib(window(name)->glfw(), GLFW_DECORATED) == GLFW_FALSE;
    const float bar = own_bar ? 32.0F : 0.0F;
    const float body_x = i18n::is_rtl() ? float(width) - x : x;
    xvfb_.xdotool(fmt::format("mousemove {} {} click {}", left + int(body_x), top + int(y + bar), button));
  }
  // The window's picture, kept as test output; empty when it has none.
  text::RgbaImage keep(std::string_view name, const std::string& file) {
    for (int i = 0; i < 3; ++i)
      step();
    EXPECT_TRUE(window(name) && window(name)->captured) << name;
    if (!window(name) || !window(name)->captured)
      return {};
    const std::filesystem::path out = std::filesystem::path(TOV_BUILD_DIR) / "test-output" / (file + ".png");
    std::filesystem::create_directories(out.parent_path());
    EXPECT_TRUE(text::write_png(out, *window(name)->captured));
    return *window(name)->captured;
  }
  // The nodes of the window's accessibility tree, as its last frame left
  // them, that have `role` (and, when given, `parent`).
  std::vector<winui::AccessNode> access_nodes(std::string_view name, winui::AccessRole role,
                                              std::optional<ImGuiID> parent = std::nullopt) {
    std::vector<winui::AccessNode> out;
    if (!window(name))
      return out;
    for (const winui::AccessNode& n : winui::access_tree(*window(name)->context()))
      if (n.role == role && (!parent || n.parent == *parent))
        out.push_back(n);
    return out;
  }
  // The node of that role named `label`, when there is one.
  std::optional<winui::AccessNode> access_node(std::string_view name, winui::AccessRole role,
                                               std::string_view label) {
    for (winui::AccessNode& n : access_nodes(name, role))
      if (n.label == label)
        return std::move(n);
    return std::nullopt;
  }
  // A click on the middle of `node` of window `name`, as a screen reader
  // found it.
  void click_node(std::string_view name, const winui::AccessNode& node) {
    const float bar = chrome::own_title_bar() ? 32.0F : 0.0F;
    click(name, (node.rect.left + node.rect.right) / 2, (node.rect.top + node.rect.bottom) / 2 - bar);
  }
  // A click on the middle of the enabled button `label` of window `name`,
  // found as a screen reader finds it.
  void click_button(std::string_view name, std::string_view label) {
    const auto button = access_node(name, winui::AccessRole::button, label);
    ASSERT_TRUE(button) << label;
    ASSERT_TRUE(button->enabled) << label;
    click_node(name, *button);
  }
  // The one-line box of window `name` that has the keyboard holds `typed`
  // and shows it whole: its editor keeps the caret in view, so a text wider
  // than the box scrolls and hides its first characters.
  void expect_shown_whole(std::string_view name, std::string_view typed) {
    const ImGuiContext& g = *window(name)->context();
    EXPECT_EQ(g.InputTextState.CurLenA, int(typed.size()));
    EXPECT_EQ(g.InputTextState.ScrollX, 0.0F) << "\"" << typed << "\" runs out of its box while typed";
  }
  // The window shows a hover text now.
  bool tooltip_shown(std::string_view name) { return tov::test::tooltip_shown(window(name)->context()); }
  // Steps until the dialog's state has gone.
  bool state_closed(std::string_view name) {
    return steps_until([&] { return !windows_->dialog_states.is_open(name); });
  }
  // The first window's picture of a body drawn in a region (0 to `width`),
  // mirrored when `mirrored`.
  text::RgbaImage drawn(float width, bool mirrored, const std::function<void()>& body) {
    text::RgbaImage image;
    viewport_->skip_unchanged_frames(false); // every frame rendered, to be read
    for (int i = 0; i < 3; ++i) {
      viewport_->frame(*window_, [&](viewport::NativeWindow&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("rtl", nullptr, ImGuiWindowFlags_NoDecoration);
        const auto mirror = winui::push_mirror(mirrored, 0, width);
        body();
        ImGui::End();
      });
      if (i == 2)
        image = viewport_->read_pixels(*window_);
      viewport_->present(*window_);
    }
    return image;
  }
  // A body drawn inside a mirrored region of the first window, as the dialog
  // frame draws it in a right-to-left language (there is no such catalog
  // to switch to yet), kept as test output.
  void keep_mirrored(float width, const std::function<void()>& body, const std::string& file) {
    const text::RgbaImage image = drawn(width, true, body);
    const std::filesystem::path out = std::filesystem::path(TOV_BUILD_DIR) / "test-output" / (file + ".png");
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(text::write_png(out, image));
  }

public:
  // The four looks, each installed in turn (public: tests run once a look
  // name their cases by them).
  struct Look {
    const char* name;
    const char* theme;
    bool dark;
  };
  static constexpr Look k_looks[] = {
      {"classic_light", "classic", false},
      {"classic_dark", "classic", true},
      {"design_light", "oressa", false},
      {"design_dark", "oressa", true},
  };
  static std::string look_case_name(const testing::TestParamInfo<Look>& info) { return info.param.name; }

protected:
  void install(const Look& look) {
    theme::install_theme(*theme::builtin_theme(look.theme));
    theme::set_dark_mode(look.dark);
    for (int i = 0; i < 5; ++i)
      step(); // the main window takes the look first
  }

  TempDir dir_;
  std::unique_ptr<app::App> app_;
  std::optional<frame_step::Windows> windows_;
};

} // namespace tov::test
