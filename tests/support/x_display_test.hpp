#pragma once
// A test with a private X server and one connection to it: windows made on
// it, and a window id that names nothing any more. Include it last: Xlib's
// macros (None, Bool) would rename what headers after it declare.

#include <gtest/gtest.h>

#include "support/xvfb.hpp"

#include <X11/Xlib.h>

namespace tov::test {

class XDisplayTest : public testing::Test {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
    display_ = XOpenDisplay(xvfb_.display()->c_str());
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override {
    if (display_)
      XCloseDisplay(display_);
  }
  // A window of 100 x 80 at (x, y) in `parent`, mapped.
  ::Window make(::Window parent, int x, int y) {
    ::Window w = XCreateSimpleWindow(display_, parent, x, y, 100, 80, 0, 0, 0);
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }
  // A window made and destroyed: its id names nothing any more.
  ::Window gone_window() {
    ::Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display_, w);
    XSync(display_, False);
    return w;
  }
  Xvfb xvfb_;
  Display* display_ = nullptr;
};

} // namespace tov::test
