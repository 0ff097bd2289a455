#pragma once
// The application's windowing layer on a test's private X server (Xvfb),
// drawn by Mesa's software renderer, with the test's first native window open
// before the test body runs. Tests whose fixture is a plain test and tests
// whose fixture makes an application object share it: the fixture it builds
// on is the template argument, set up before the X server's part and torn
// down after it.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <dlfcn.h>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/host/viewport.hpp"
#include "app/winui/keys.hpp"
#include "support/env_guard.hpp"
#include "support/xvfb.hpp"

namespace tov::test {

// Mesa's driver libraries stay loaded to the end of the process, so that the
// few blocks they keep are reported under their names, which the test
// program's leak suppressions list, rather than as an unloaded module.
inline void gl_driver_kept() {
  for (const char* library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    (void)::dlopen(library, RTLD_NOW | RTLD_NODELETE);
}

// Points the process at the test's X server while `display` and `software`
// hold (they give the variables back when reset), keeps Mesa's driver loaded
// and starts the windowing layer there. The viewport must go before them.
inline void start_viewport(const Xvfb& xvfb, std::optional<EnvGuard>& display,
                           std::optional<EnvGuard>& software, std::unique_ptr<viewport::Viewport>& into) {
  display.emplace("DISPLAY", *xvfb.display());
  software.emplace("LIBGL_ALWAYS_SOFTWARE", "1");
  gl_driver_kept();
  auto viewport = viewport::Viewport::create(winui::setup_new_context);
  ASSERT_TRUE(viewport);
  into = std::move(*viewport);
}

// Draws `frame` again and again until `done` holds, at most `limit`; true
// when it held. Each frame takes in what the X server sent since the last,
// so the loop needs no pause of its own.
inline bool frames_until(const std::function<void()>& frame, const std::function<bool()>& done,
                         std::chrono::milliseconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < give_up) {
    frame();
    if (done())
      return true;
  }
  return false;
}

// Whether the toolkit context `context` showed a hover text in its last
// frame: not in its first, which only measures it.
inline bool tooltip_shown(ImGuiContext* context) {
  ImGuiContext* was = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  const bool on = tip && tip->Active && !tip->Hidden;
  ImGui::SetCurrentContext(was);
  return on;
}

// A test whose windowing layer runs on its own X server with `first_window`
// open (skipped when no X server starts). The display and the renderer choice
// are set for the test only and given back after it.
template <class Base = testing::Test> class ViewportTest : public Base {
protected:
  virtual viewport::WindowSpec first_window() const = 0;

  void SetUp() override {
    Base::SetUp();
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure())
      return;
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
    start_viewport(xvfb_, display_, software_, viewport_);
    if (testing::Test::HasFatalFailure())
      return;
    auto window = viewport_->open(first_window());
    ASSERT_TRUE(window);
    window_ = *window;
  }
  void TearDown() override {
    window_ = nullptr;
    viewport_.reset();
    Base::TearDown();
  }

  Xvfb xvfb_;
  std::optional<EnvGuard> display_;
  std::optional<EnvGuard> software_;
  std::unique_ptr<viewport::Viewport> viewport_;
  viewport::NativeWindow* window_ = nullptr;
};

} // namespace tov::test
