// Reading the clipboard's text on a private X server, from a worker thread
// as the clipboard watch does, with a real owner (xclip): its UTF-8 text;
// the Latin-1 text of an owner that offers STRING alone, as UTF-8; nothing
// with no owner; and nothing, in time, from an owner that never answers.
#include <filesystem>
#include <fstream>
#include <future>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/x_clipboard.hpp"
#include "support/command_output.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

// Last: its macros (None, Bool) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace tov::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class XClipboard : public testing::Test {
protected:
  void SetUp() override {
    if (!xvfb_.display())
      GTEST_SKIP() << "Xvfb did not start";
    if (tov::test::output_of("command -v xclip").empty())
      GTEST_SKIP() << "needs xclip (scripts/setup)";
    display_.emplace("DISPLAY", *xvfb_.display());
  }
  // xclip owning the clipboard with `bytes`, offered as `target`.
  tov::test::RunningProgram own(const std::string& bytes, const std::string& target) {
    const fs::path file = dir_.path() / fmt::format("clip-{}", files_++);
    std::ofstream(file, std::ios::binary) << bytes;
    auto owner =
        tov::test::start_program({"xclip", "-selection", "clipboard", "-quiet", "-t", target, file.string()},
                                 tov::test::with_env({{"DISPLAY", *xvfb_.display()}}));
    const std::string owned =
        fmt::format("DISPLAY={} xclip -selection clipboard -o -t TARGETS 2>/dev/null", *xvfb_.display());
    EXPECT_TRUE(tov::test::wait_until([&] { return !tov::test::output_of(owned).empty(); }, 20s));
    return owner;
  }
  // Read on a thread of its own, as the watch's worker reads it.
  static std::optional<std::string> read_on_worker(std::chrono::milliseconds limit) {
    return std::async(std::launch::async, [limit] { return read_clipboard_text(limit); }).get();
  }
  tov::test::Xvfb xvfb_;
  tov::test::TempDir dir_;
  std::optional<tov::test::EnvGuard> display_;
  int files_ = 0;
};

// A long list of addresses, 6 MB: past what one property holds.
std::string many_lines() {
  std::string text;
  for (int i = 0; text.size() < 6'000'000; ++i)
    text += fmt::format("https://127.0.0.1/files/part-{:07}.bin\n", i);
  return text;
}

TEST_F(XClipboard, TheOwnersTextInEitherForm) {
  struct Case {
    const char* target;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"UTF8_STRING", "https://127.0.0.1/caf\xc3\xa9.zip", "https://127.0.0.1/caf\xc3\xa9.zip"},
      {"STRING", "https://127.0.0.1/caf\xe9.zip", "https://127.0.0.1/caf\xc3\xa9.zip"},
      // More than the owner puts at once: it comes in parts (INCR).
      {"UTF8_STRING", many_lines(), many_lines()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    auto owner = own(c.bytes, c.target);
    const std::optional<std::string> read = read_on_worker(10s);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), c.text.size());
    EXPECT_TRUE(*read == c.text) << "the text differs";
  }
}

TEST_F(XClipboard, NoOwnerNoText) {
  EXPECT_EQ(read_on_worker(5s), std::nullopt);
}

TEST_F(XClipboard, AnOwnerThatNeverAnswersCostsTheLimitAlone) {
  // An owner that takes the clipboard and then reads no more of its events.
  Display* x = XOpenDisplay(xvfb_.display()->c_str());
  ASSERT_NE(x, nullptr);
  const ::Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(x, XInternAtom(x, "CLIPBOARD", False), w, CurrentTime);
  XSync(x, False);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(read_on_worker(500ms), std::nullopt);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 5s);
  XCloseDisplay(x);
}

} // namespace
} // namespace tov::platform
