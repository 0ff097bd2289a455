// Two windows that ask at once whether to create their missing folders, on
// a private X server: each asks in a window of its own, under its own name,
// showing its own folder; Escape in one answers that one only, and the
// other goes on asking. Each question's picture is kept as test output.
#include <filesystem>
#include <optional>
#include <string>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "app/dialogs/create_folder/create_folder.hpp"
#include "app/dialogs/routine/frame/memory.hpp"
#include "app/text/png.hpp"
#include "gl_screens.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"

namespace tov::dialogs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CreateFolderAskers : public test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "main", .width = 600, .height = 400, .position = std::pair{0, 0}};
  }
  void SetUp() override {
    test::GlWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    forget_all_dialog_memory();
    viewport_->capture_popups(true);
    windows_.emplace(*viewport_, *window_);
  }
  void TearDown() override {
    windows_.reset();
    forget_all_dialog_memory();
    test::GlWindowTest::TearDown();
  }
  struct Asker {
    std::string_view name;
    fs::path folder;
    std::optional<CreateFolderPrompt> slot{};
    ParentAnswer parent = ParentAnswer::ok; // its OK, in the first frame only
    FolderStep step = FolderStep::wait;
  };
  // One frame of the main window, in which both askers ask.
  void frame() {
    viewport_->poll();
    viewport_->frame(*window_, [&](viewport::NativeWindow&) {
      for (Asker* asker : {&gallery_, &video_}) {
        asker->step = ensure_folder(*windows_, asker->slot, asker->parent, asker->folder, asker->name);
        asker->parent = ParentAnswer::none;
      }
    });
    viewport_->present(*window_);
    windows_->end_pass();
  }
  bool frames_until(const std::function<bool()>& done) {
    return test::wait_until(
        [&] {
          frame();
          return done();
        },
        10s);
  }
  viewport::NativeWindow* question(const Asker& asker) {
    return windows_->window(create_folder_name(asker.name));
  }
  void keep(const Asker& asker, const std::string& file) {
    for (int i = 0; i < 3; ++i)
      frame();
    viewport::NativeWindow* window = question(asker);
    ASSERT_TRUE(window && window->captured);
    const fs::path out = fs::path(TOV_BUILD_DIR) / "test-output" / (file + ".png");
    fs::create_directories(out.parent_path());
    EXPECT_TRUE(text::write_png(out, *window->captured));
  }

  test::TempDir dir_;
  std::optional<DialogWindows> windows_;
  Asker gallery_{"gallery-page", dir_.path() / "gallery" / "new"};
  Asker video_{"video-page", dir_.path() / "video" / "new"};
};

TEST_F(CreateFolderAskers, EachAsksInAWindowOfItsOwn) {
  ASSERT_TRUE(frames_until([&] {
    return question(gallery_) && question(video_) &&
           glfwGetWindowAttrib(question(gallery_)->glfw(), GLFW_VISIBLE) &&
           glfwGetWindowAttrib(question(video_)->glfw(), GLFW_VISIBLE);
  })) << "a question has no window";
  EXPECT_NE(question(gallery_), question(video_)) << "the two questions share one window";
  EXPECT_EQ(create_folder_name(gallery_.name), "create-folder-gallery-page");
  EXPECT_NE(create_folder_name(gallery_.name), create_folder_name(video_.name));
  ASSERT_TRUE(gallery_.slot && video_.slot);
  EXPECT_EQ(gallery_.slot->path, gallery_.folder);
  EXPECT_EQ(video_.slot->path, video_.folder);
  keep(gallery_, "create_folder_asked_by_gallery");
  keep(video_, "create_folder_asked_by_video");

  // Escape in the gallery's question answers it alone.
  glfwFocusWindow(question(gallery_)->glfw());
  ASSERT_TRUE(frames_until(
      [&] { return glfwGetWindowAttrib(question(gallery_)->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  xvfb_.xdotool("key --clearmodifiers Escape");
  ASSERT_TRUE(frames_until([&] { return !gallery_.slot; })) << "Escape did not answer the gallery's question";
  EXPECT_TRUE(frames_until([&] { return question(gallery_) == nullptr; }));
  for (int i = 0; i < 3; ++i)
    frame();
  ASSERT_TRUE(video_.slot) << "the video window's question went with the other";
  EXPECT_TRUE(question(video_));
  EXPECT_EQ(video_.step, FolderStep::wait);
  EXPECT_FALSE(fs::exists(gallery_.folder));

  // Enter in the video's question makes its folder.
  glfwFocusWindow(question(video_)->glfw());
  ASSERT_TRUE(
      frames_until([&] { return glfwGetWindowAttrib(question(video_)->glfw(), GLFW_FOCUSED) == GLFW_TRUE; }));
  xvfb_.xdotool("key --clearmodifiers Return");
  ASSERT_TRUE(frames_until([&] { return video_.step == FolderStep::go_on; }));
  EXPECT_TRUE(fs::is_directory(video_.folder));
  EXPECT_FALSE(fs::exists(gallery_.folder));
}

} // namespace
} // namespace tov::dialogs
