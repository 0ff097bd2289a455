// The two folder questions: when the create-folder question opens and what
// the asking window does after it (a table of the asking window's answer,
// the folder's state and the question's answer); the create-folder body
// making a real folder under a temporary one, and showing why it cannot;
// the existing-files body's keys and buttons and its texts (the keys
// through the windows' content host, as the windows take them); both drawn in a
// real native window, light, dark and mirrored, beside reference pictures.

#include <fstream>

#include <gtest/gtest.h>

#include "app/dialogs/create_folder/create_folder.hpp"
#include "app/dialogs/existing_files/existing_files.hpp"
#include "app/icons/fileicons.hpp"
#include "app/theme/builtin.hpp"
#include "gl_screens.hpp"
#include "i18n/i18n.hpp"
#include "input_frame.hpp"
#include "support/latch.hpp"
#include "support/temp_dir.hpp"
#include "window_content.hpp"

namespace tov::dialogs {
namespace {

namespace fs = std::filesystem;

// ---- When the question opens, and what the asking window does. ----

enum class Folder { empty, existing, missing, file };

// Each row hands one frame's answers to ensure_folder_with and checks the returned step, whether
// the callback ran, and what the slot holds afterwards. The callback stands in for the question's
// window and creates nothing, so the folder called missing stays missing for the rows that follow.
TEST(EnsureFolder, WhatTheAskingWindowDoesAfterEachFrame) {
  test::TempDir dir;
  std::ofstream(dir.path() / "a-file") << "x";
  const auto folder_of = [&](Folder kind) -> fs::path {
    switch (kind) {
    case Folder::empty:
      return {};
    case Folder::existing:
      return dir.path();
    case Folder::missing:
      return dir.path() / "new" / "deeper";
    case Folder::file:
      return dir.path() / "a-file";
    }
    return {};
  };
  // Nothing creates this path and folder_of never returns it, so comparing with it tells a
  // question kept from an earlier frame apart from a newly opened one.
  const fs::path other = dir.path() / "asked-before";
  using P = ParentAnswer;
  using A = DialogAnswer;
  using S = FolderStep;
  struct Case {
    const char* what;
    P parent;
    Folder folder;
    bool open_before; // a question for `other` is open already
    // This is returned only if the callback runs. "no answer, nothing open" holds done here yet
    // expects wait, so a question drawn by mistake would show up as go_on.
    A question;       // what the question's window answers when shown
    S step;
    bool shown;      // the question's window was drawn this frame
    bool open_after; // a question is still open
    bool other_kept; // ... and it is the one asked before
  } cases[] = {
      {"OK, no folder named", P::ok, Folder::empty, false, A::none, S::go_on, false, false, false},
      {"OK, the folder is there", P::ok, Folder::existing, false, A::none, S::go_on, false, false, false},
      {"OK, missing: asked at once", P::ok, Folder::missing, false, A::none, S::wait, true, true, false},
      {"OK, missing, made at once", P::ok, Folder::missing, false, A::done, S::go_on, true, false, false},
      {"OK, missing, declined", P::ok, Folder::missing, false, A::dismissed, S::wait, true, false, false},
      {"OK, a file of that name", P::ok, Folder::file, false, A::none, S::wait, true, true, false},
      {"OK again keeps the first path", P::ok, Folder::missing, true, A::none, S::wait, true, true, true},
      {"OK again while a folder is there", P::ok, Folder::existing, true, A::none, S::wait, true, true, true},
      {"no answer, nothing open", P::none, Folder::missing, false, A::done, S::wait, false, false, false},
      {"no answer, still asking", P::none, Folder::missing, true, A::none, S::wait, true, true, true},
      {"no answer, made", P::none, Folder::missing, true, A::done, S::go_on, true, false, false},
      {"no answer, declined", P::none, Folder::missing, true, A::dismissed, S::wait, true, false, false},
      {"cancelled while asking", P::cancelled, Folder::missing, true, A::none, S::cancelled, false, false,
       false},
      {"cancelled, nothing open", P::cancelled, Folder::existing, false, A::done, S::cancelled, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<CreateFolderPrompt> slot;
    if (c.open_before)
      slot = CreateFolderPrompt{other, std::nullopt};
    // Doubles as the record that the callback ran: it stays empty when no question was drawn.
    std::optional<fs::path> shown_path;
    const FolderStep step =
        ensure_folder_with(slot, c.parent, folder_of(c.folder), [&](CreateFolderPrompt& p) {
          shown_path = p.path;
          EXPECT_FALSE(p.error);
          return c.question;
        });
    EXPECT_EQ(step, c.step);
    EXPECT_EQ(shown_path.has_value(), c.shown);
    if (shown_path) {
      // An open question keeps its own path even when the asking window now names another: "OK
      // again keeps the first path" passes new/deeper but must be shown asked-before.
      EXPECT_EQ(*shown_path, c.open_before ? other : folder_of(c.folder));
    }
    EXPECT_EQ(slot.has_value(), c.open_after);
    if (slot) {
      // Compares two booleans, so it also fails when a new question wrongly carries the old path.
      // A closed slot has no path to read, hence the guard.
      EXPECT_EQ(slot->path == other, c.other_kept);
    }
  }
}

// ---- The bodies, driven by keys and clicks. ----

constexpr float k_yes_x = 254 + 36, k_no_x = 336 + 36, k_buttons_y = 94 + 10;

// Draws the create-folder body through the windows' content host and collects its answers. Tests
// read the outcome from the answers, the error text and the disk.
class CreateFolderBody : public winui::InputFrame {
protected:
  CreateFolderBody() {
    i18n::set_language("en");
    ImGui::GetIO().DisplaySize = ImVec2(420, 128);
    body = [this] {
      const DialogAnswer now =
          through_window(create_folder_window("create-folder-test"), [this](float width, float x, float y) {
            return create_folder_ui(path.string(), path, error, false, width, x, y);
          });
      // A frame without an answer adds nothing, so an empty list means the question is still open.
      // Comparing with a one-element list also catches an answer given twice.
      if (now != DialogAnswer::none)
        answers.push_back(now);
    };
  }
  // Must stay declared before path, whose initializer reads it; members are initialized in
  // declaration order.
  test::TempDir dir;
  fs::path path = dir.path() / "one" / "two" / "three";
  std::optional<std::string> error;
  std::vector<DialogAnswer> answers;
};

TEST_F(CreateFolderBody, YesMakesTheFolderWithItsParents) {
  // Dear ImGui finds what the mouse is over from windows already laid out, so the body is drawn
  // before the first click.
  frames(2);
  EXPECT_TRUE(answers.empty());
  click(k_yes_x, k_buttons_y);
  EXPECT_EQ(answers, std::vector{DialogAnswer::done});
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_FALSE(error);
}

TEST_F(CreateFolderBody, EnterIsYes) {
  frames(2);
  press(winui::enter);
  EXPECT_EQ(answers, std::vector{DialogAnswer::done});
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(CreateFolderBody, NoEscapeAndEnterOnAFocusedNoDecline) {
  struct Case {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"No", [&] { click(k_no_x, k_buttons_y); }},
      {"Escape", [&] { press(winui::escape); }},
      {"Enter on No",
       [&] {
         // Two Tabs put the focus on No, and Enter then presses that button instead of giving the
         // default Yes that EnterIsYes checks. This row comes last because the rows share one
         // ImGui context, where moved focus could carry over.
         press(winui::tab);
         press(winui::tab);
         press(winui::enter);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answers.clear();
    frames(2);
    c.act();
    EXPECT_EQ(answers, std::vector{DialogAnswer::dismissed});
    // Looks at the topmost missing parent, so a partly made chain of folders would be noticed too.
    EXPECT_FALSE(fs::exists(dir.path() / "one"));
  }
}

// A folder under a file cannot be made: the question stays with the
// system's reason, and the next Yes tries the same path again.
TEST_F(CreateFolderBody, AFailureStaysShownAndYesTriesAgain) {
  // A regular file in place of the first parent blocks the whole chain. Unlike a missing
  // permission, it also stops a process running as root. The temporary stream closes the file at
  // the end of this statement.
  std::ofstream(dir.path() / "one") << "a file where a folder is wanted";
  frames(2);
  click(k_yes_x, k_buttons_y);
  EXPECT_TRUE(answers.empty());
  // Has to be an ASSERT, because the following lines dereference the error.
  ASSERT_TRUE(error);
  // rfind with position 0 can match only at the start, so 0 means the text begins with this
  // prefix. The rest is the system's wording, so the next check asks only that something follows
  // it.
  EXPECT_EQ(error->rfind("The folder could not be created: ", 0), 0U) << *error;
  EXPECT_GT(error->size(), std::string_view("The folder could not be created: ").size());
  frames(3);
  EXPECT_TRUE(error) << "the failure stays shown";
  fs::remove(dir.path() / "one");
  // Clicks the same point as before, now with an error on display, so the error text must not push
  // the buttons elsewhere.
  click(k_yes_x, k_buttons_y);
  EXPECT_EQ(answers, std::vector{DialogAnswer::done});
  EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(CreateFolderBody, AFileOfThatNameIsNoFolder) {
  // With the parents in place, the file at the path itself is the only obstacle.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
  frames(2);
  press(winui::enter);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(error);
  EXPECT_TRUE(fs::is_regular_file(path)) << "the file is left as it was";
}

// Click points (330, 182) and (412, 182), inside the 460 by 206 display the fixture sets. They are
// fixed numbers, so a change to the body's layout has to be followed here.
constexpr float k_ef_yes_x = 294 + 36, k_ef_no_x = 376 + 36, k_ef_buttons_y = 172 + 10;

class ExistingFilesBody : public winui::InputFrame {
protected:
  ExistingFilesBody() {
    i18n::set_language("en");
    ImGui::GetIO().DisplaySize = ImVec2(460, 206);
    body = [this] {
      const DialogAnswer now = through_window(k_existing_files_window, [this](float width, float x, float y) {
        return existing_files_ui(prompt, existing_files_texts(prompt), false, width, x, y);
      });
      if (now != DialogAnswer::none)
        answers.push_back(now);
    };
  }
  ExistingFilesPrompt prompt = sample_existing_files("/home/ann/Downloads");
  std::vector<DialogAnswer> answers;
};

// Unlike in the create-folder question, a plain Enter declines here; Yes needs a click or the
// focus first.
TEST_F(ExistingFilesBody, YesUsesTheFilesAndEverythingElseGoesBack) {
  struct Case {
    const char* what;
    std::function<void()> act;
    DialogAnswer answer;
  } cases[] = {
      {"Yes", [&] { click(k_ef_yes_x, k_ef_buttons_y); }, DialogAnswer::done},
      {"No", [&] { click(k_ef_no_x, k_ef_buttons_y); }, DialogAnswer::dismissed},
      {"Escape", [&] { press(winui::escape); }, DialogAnswer::dismissed},
      {"Enter is No, not Yes", [&] { press(winui::enter); }, DialogAnswer::dismissed},
      {"Enter on a focused Yes",
       [&] {
         press(winui::tab);
         press(winui::enter);
       },
       DialogAnswer::done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one fixture, so the previous row's answer has to go before the next is
    // compared.
    answers.clear();
    frames(2);
    c.act();
    EXPECT_EQ(answers, std::vector{c.answer});
  }
}

TEST(ExistingFilesTexts, TheFileReadsLeftToRightAndTheOthersAreCounted) {
  i18n::set_language("en");
  const std::vector<fs::path> found{"/d/Big Buck Bunny/a.mkv", "/d/Big Buck Bunny/b.srt", "/d/c.jpg"};
  // count includes the first file while the further text covers only the rest: 1 gives no text, 2
  // gives the singular "1 other file", 3 gives the plural "2 other files".
  struct Case {
    std::size_t count;
    std::optional<std::string> further;
  } cases[] = {{1, std::nullopt}, {2, "and 1 other file"}, {3, "and 2 other files"}};
  for (const Case& c : cases) {
    const ExistingFilesPrompt prompt = existing_files_prompt(std::span(found).first(c.count));
    // The prompt keeps the plain path; the direction marks are added only in the texts made from
    // it.
    EXPECT_EQ(prompt.first_file, "/d/Big Buck Bunny/a.mkv");
    EXPECT_EQ(prompt.count, c.count);
    const ExistingFilesTexts texts = existing_files_texts(prompt);
    EXPECT_EQ(texts.file, "\u2066/d/Big Buck Bunny/a.mkv\u2069");
    EXPECT_EQ(texts.further, c.further) << c.count;
  }
}

// A folder or file drawn as a line of its own keeps its leading "/" in
// front in a right-to-left window: each such line is one left-to-right
// isolate, and a value that brings direction marks of its own cannot
// leave it.
TEST(QuestionPathLines, EachReadsLeftToRightWhateverItHolds) {
  const std::string lri = "\u2066", pdi = "\u2069";
  // An isolate opened inside the name gets its own closing mark, so that row ends in two. A
  // closing mark with no opener is dropped, turning "x", mark, "y" into "xy"; left in, it would
  // end the outer isolate early.
  struct Case {
    const char* what;
    std::string path;
    std::string want;
  } cases[] = {
      {"a plain folder", "/root/Downloads/Holiday photos", lri + "/root/Downloads/Holiday photos" + pdi},
      {"a Hebrew folder name", "/home/ann/\u05ea\u05de\u05d5\u05e0\u05d5\u05ea",
       lri + "/home/ann/\u05ea\u05de\u05d5\u05e0\u05d5\u05ea" + pdi},
      {"an isolate left open in the name", "/d/\u2067x", lri + "/d/\u2067x" + pdi + pdi},
      {"a stray closing mark", "/d/x\u2069y", lri + "/d/xy" + pdi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(create_folder_path_text(c.path), c.want);
    const std::vector<fs::path> found{c.path};
    EXPECT_EQ(existing_files_texts(existing_files_prompt(found)).file, c.want);
  }
}

// ---- Pictures. ----

class FolderQuestionScreens : public test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "questions", .width = 460, .height = 206, .position = std::pair{0, 0}};
  }
  // The desktop theme's file icons come from a worker: the pictures hold
  // its answer, not the picture shown meanwhile (at most 10 s).
  static void await_file_icon(const std::string& name, std::uint32_t px) {
    auto& cache = fileicons::file_icon_cache();
    const fileicons::FileIconKey key = fileicons::icon_key(fileicons::File{name});
    (void)cache.lookup(key, px, [] {});
    (void)tov::test::wait_until(
        [&] {
          // An absent state counts as not ready. Anything other than Pending ends the wait, and a
          // timeout is not reported here.
          const auto state = cache.state(key, px);
          return state && !std::holds_alternative<fileicons::Pending>(*state);
        },
        std::chrono::seconds(10));
  }
  // The body drawn for a few frames in a window of its size; the last frame.
  template <class Body> text::RgbaImage shoot(ImVec2 size, Body&& draw) {
    await_file_icon("x.mkv", 16);
    auto opened = viewport_->open(
        {.title = "question", .width = int(size.x), .height = int(size.y), .position = std::pair{0, 0}});
    EXPECT_TRUE(opened);
    // The function returns a value, so ASSERT_TRUE cannot be used; the failure is recorded above
    // and an empty image returned.
    if (!opened)
      return {};
    viewport::NativeWindow& window = **opened;
    // Styles this window's own context, so the theme must be installed before shoot is called.
    theme::apply_to_toolkit(*window.context());
    text::RgbaImage image;
    for (int i = 0; i < 3; ++i) {
      viewport_->frame(window, [&](viewport::NativeWindow&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        // Lives until the lambda returns, so the colour is in effect at Begin and popped after
        // End. Colours and style variables have separate stacks, so PopStyleVar(2) matches just
        // the two pushes above.
        const tov::test::WindowFill fill;
        ImGui::Begin("question", nullptr, ImGuiWindowFlags_NoDecoration);
        draw(size.x);
        ImGui::End();
        ImGui::PopStyleVar(2);
      });
      // Only the third frame is read, once the layout has had two to settle, and before present,
      // since a swap may leave the back buffer undefined.
      if (i == 2)
        image = viewport_->read_pixels(window);
      viewport_->present(window);
    }
    viewport_->close(&window);
    return image;
  }
};

TEST_F(FolderQuestionScreens, LightDarkAndMirrored) {
  i18n::set_language("en");
  struct Case {
    const char* name;
    const char* theme;
    bool dark;
    // Mirrors the layout only; the language stays English in every row.
    bool rtl;
    bool error;
  } cases[] = {
      {"create_folder", "classic", false, false, false},
      {"create_folder_error", "classic", false, false, true},
      {"create_folder_dark", "metro", true, false, true},
      {"create_folder_rtl", "classic", false, true, true},
      {"existing_files", "classic", false, false, false},
      {"existing_files_dark", "metro", true, false, false},
      {"existing_files_rtl", "classic", false, true, false},
  };
  const fs::path folder = "/home/ann/Downloads/Films/A folder with a rather long name that is cut/2024";
  const ExistingFilesPrompt prompt = sample_existing_files("/home/ann/Downloads");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    theme::install_theme(*theme::builtin_theme(c.theme));
    theme::set_dark_mode(c.dark);
    // The name selects the body by its prefix and also names the reference picture, so renaming a
    // row affects both.
    const std::string_view name = c.name;
    text::RgbaImage image;
    if (name.starts_with("create_folder")) {
      std::optional<std::string> error;
      // A fixed reason keeps the picture independent of the system's own wording.
      if (c.error)
        error = "The folder could not be created: Permission denied";
      image = shoot(ImVec2(420, 128), [&](float width) {
        (void)create_folder_ui(folder.string(), folder, error, c.rtl, width, 0, 0);
      });
    } else {
      image = shoot(ImVec2(460, 206), [&](float width) {
        (void)existing_files_ui(prompt, existing_files_texts(prompt), c.rtl, width, 0, 0);
      });
    }
    // The assertions inside return only from the helper, so one differing picture does not keep
    // the remaining rows from being drawn and compared.
    check(image, c.name);
  }
}

} // namespace
} // namespace tov::dialogs
