// The questions about windows the program does not own (the window
// manager's frames, other programs' windows), on a private X server with
// Xlib's own default error handler in place, which ends the process on an
// error: each is asked about a window destroyed just before and answers
// none or false, and the program goes on. Beside them, the answers for
// windows that are there.
#include <algorithm>

#include <gtest/gtest.h>

#include "app/host/x11_tree.hpp"

// Last: Xlib's macros (None, Bool) would rename what the headers above declare.
#include "support/x_display_test.hpp"

namespace tov::viewport::x11 {
namespace {

class X11Tree : public tov::test::XDisplayTest {
protected:
  void SetUp() override {
    tov::test::XDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    // Xlib's default: an unguarded error ends the test program.
    XSetErrorHandler(nullptr);
  }
};

TEST_F(X11Tree, EachQuestionAboutAGoneWindowAnswersNone) {
  const ::Window root = DefaultRootWindow(display_);
  // A frame as a window manager makes one, around a window of ours.
  const ::Window frame = make(root, 20, 30);
  const ::Window ours = make(frame, 0, 0);
  ASSERT_EQ(top_level(display_, ours), XWindow(frame));
  ASSERT_EQ(viewable_box(display_, frame), (Box{20, 30, 120, 110}));
  const ::Window other = make(root, 300, 300);
  ASSERT_EQ(covering_box(display_, other), (Box{300, 300, 400, 380}));
  auto order = stacking_order(display_);
  ASSERT_TRUE(order);
  EXPECT_NE(std::ranges::find(*order, XWindow(other)), order->end());

  XDestroyWindow(display_, frame); // ours goes with it
  XDestroyWindow(display_, other);
  XSync(display_, False);
  EXPECT_EQ(top_level(display_, ours), std::nullopt);
  EXPECT_EQ(top_level(display_, frame), std::nullopt);
  EXPECT_EQ(viewable_box(display_, frame), std::nullopt);
  EXPECT_EQ(covering_box(display_, other), std::nullopt);
  EXPECT_FALSE(raise(display_, frame));
  EXPECT_FALSE(raise(display_, other));
  order = stacking_order(display_);
  ASSERT_TRUE(order);
  EXPECT_EQ(std::ranges::find(*order, XWindow(other)), order->end());
  // Still connected, and the answers about windows that are there hold.
  const ::Window again = make(root, 5, 5);
  EXPECT_EQ(top_level(display_, again), XWindow(again));
  EXPECT_TRUE(raise(display_, again));
}

TEST_F(X11Tree, AWindowOfOursInsideAFrameThatGoesMidWayAnswersNone) {
  const ::Window root = DefaultRootWindow(display_);
  const ::Window outer = make(root, 0, 0);
  const ::Window inner = make(outer, 0, 0);
  const ::Window ours = make(inner, 0, 0);
  // Another connection, as the window manager, unframes the window: the
  // frame is gone while ours stays.
  Display* manager = XOpenDisplay(xvfb_.display()->c_str());
  ASSERT_NE(manager, nullptr);
  XReparentWindow(manager, ours, root, 0, 0);
  XDestroyWindow(manager, outer);
  XSync(manager, False);
  XCloseDisplay(manager);
  EXPECT_EQ(top_level(display_, ours), XWindow(ours));
  EXPECT_EQ(top_level(display_, inner), std::nullopt);
}

} // namespace
} // namespace tov::viewport::x11
