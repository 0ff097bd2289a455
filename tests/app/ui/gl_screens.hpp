#pragma once
// What the tests that draw into real native windows share: Mesa's driver
// kept loaded, and a screenshot kept as test output and compared with the
// reference picture of the same name in tests/app/ui/screens.

#include <filesystem>
#include <string>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "app/text/png.hpp"

namespace tov::test {

// Mesa's driver libraries stay loaded to the end of the process, so that the
// few blocks they keep are reported under their names, which the test
// program's leak suppressions list, rather than as an unloaded module.
inline void gl_driver_kept() {
  for (const char* library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    (void)::dlopen(library, RTLD_NOW | RTLD_NODELETE);
}

// llvmpipe's rounding may differ by a step or two between versions.
inline constexpr int k_screen_tolerance = 8;

// Kept as output; compared with the reference of the same name.
inline void check_screen(const text::RgbaImage& image, const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (name + ".png");
  fs::create_directories(out.parent_path());
  ASSERT_TRUE(text::write_png(out, image));
  const fs::path reference = fs::path(TOV_TESTS_DIR) / "app" / "ui" / "screens" / (name + ".png");
  auto want = text::read_png(reference);
  ASSERT_TRUE(want) << "no reference " << reference << "; the screenshot is " << out;
  auto difference = text::max_channel_difference(image, *want);
  ASSERT_TRUE(difference) << name << ": size differs";
  EXPECT_LE(*difference, k_screen_tolerance) << name << ": see " << out;
}

} // namespace tov::test
