// X errors under the guard, on a private X server: a request about a
// window destroyed just before fails alone and the guard says so; errors
// of requests made before the guard, or on another connection, still reach
// the handler that was in place; guards nest, and each one's errors are
// its own.
#include <gtest/gtest.h>

#include "platform/x_error_guard.hpp"

// Last: Xlib's macros (None, Bool) would rename what the headers above declare.
#include "support/x_display_test.hpp"

namespace tov::platform {
namespace {

int g_outside_errors = 0;
int count_outside(Display*, XErrorEvent*) {
  ++g_outside_errors;
  return 0;
}

class XErrorGuardTest : public tov::test::XDisplayTest {
protected:
  void SetUp() override {
    tov::test::XDisplayTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    g_outside_errors = 0;
    // Stands in for Xlib's default handler, which would end the test.
    before_ = XSetErrorHandler(count_outside);
  }
  void TearDown() override {
    if (display_)
      XSetErrorHandler(before_);
    tov::test::XDisplayTest::TearDown();
  }
  XErrorHandler before_ = nullptr;
};

TEST_F(XErrorGuardTest, ARequestAboutAGoneWindowFailsAlone) {
  const ::Window gone = gone_window();
  {
    XErrorGuard guard(display_);
    XWindowAttributes a{};
    EXPECT_EQ(XGetWindowAttributes(display_, gone, &a), 0);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    EXPECT_EQ(XQueryTree(display_, gone, &root, &parent, &children, &count), 0);
    XRaiseWindow(display_, gone); // no answer: the error comes with the sync
    EXPECT_TRUE(guard.failed());
    EXPECT_EQ(guard.errors(), 3);
  }
  EXPECT_EQ(g_outside_errors, 0) << "a guarded error reached the handler outside";
  EXPECT_EQ(XSetErrorHandler(before_), count_outside) << "the guard did not give the handler back";
  // The connection still answers.
  XWindowAttributes root{};
  EXPECT_NE(XGetWindowAttributes(display_, DefaultRootWindow(display_), &root), 0);
}

TEST_F(XErrorGuardTest, RequestsThatSucceedLeaveTheGuardClear) {
  XErrorGuard guard(display_);
  XWindowAttributes a{};
  EXPECT_NE(XGetWindowAttributes(display_, DefaultRootWindow(display_), &a), 0);
  EXPECT_FALSE(guard.failed());
}

TEST_F(XErrorGuardTest, ErrorsOfEarlierRequestsAndOtherConnectionsAreNotTheGuards) {
  const ::Window gone = gone_window();
  // Sent before the guard, answered while it stands.
  XRaiseWindow(display_, gone);
  Display* other = XOpenDisplay(xvfb_.display()->c_str());
  ASSERT_NE(other, nullptr);
  {
    XErrorGuard guard(display_);
    XRaiseWindow(other, gone);
    XSync(other, False);
    EXPECT_FALSE(guard.failed());
  }
  EXPECT_EQ(g_outside_errors, 2);
  XCloseDisplay(other);
}

TEST_F(XErrorGuardTest, NestedGuardsCountTheirOwnErrors) {
  const ::Window gone = gone_window();
  XErrorGuard outer(display_);
  {
    XErrorGuard inner(display_);
    XRaiseWindow(display_, gone);
    EXPECT_EQ(inner.errors(), 1);
  }
  EXPECT_FALSE(outer.failed()) << "the inner guard's error was counted twice";
  XRaiseWindow(display_, gone);
  EXPECT_EQ(outer.errors(), 1);
  EXPECT_EQ(g_outside_errors, 0);
}

} // namespace
} // namespace tov::platform
