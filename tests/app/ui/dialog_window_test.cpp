// The dialog routine: its rules of size, place and gating on plain values,
// and dialogs shown through it from inside a real main window's frame on a
// private X server: openings counted and centred afresh, a moved window left
// where the user put it, a window shown only from its second frame, the
// off-screen switch's quiet windows, a window lifted above another program's,
// and the embedded panel that stands in for a window of its own.
#include "app/dialogs/routine/frame/window.hpp"

#include "app/dialogs/add_url/add_url.hpp"
#include "app/dialogs/archive/archive_password.hpp"
#include "app/dialogs/confirm_delete/confirm_delete.hpp"
#include "app/dialogs/confirm_delete/confirm_delete_host.hpp"
#include "app/dialogs/create_folder/create_folder.hpp"
#include "app/dialogs/duplicate/duplicate.hpp"
#include "app/dialogs/existing_files/existing_files.hpp"
#include "app/dialogs/message/confirmation.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include <GLFW/glfw3.h>

#include <gtest/gtest.h>

#include "app/host/window_theme.hpp"
#include "app/theme/builtin.hpp"
#include "app/theme/theme.hpp"
#include "app/winui/text.hpp"
#include "gl_screens.hpp"
#include "support/env_guard.hpp"
#include "support/latch.hpp"

// NOTE: last, and its macros that clash with the test framework's names
// undone.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status

extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

namespace tov::dialogs {
namespace {

using namespace std::chrono_literals;
using main_window::Size;

struct FitCase {
  const char* what;
  ImVec2 wanted;
  std::optional<Size> room;
  ImVec2 fitted;
};

TEST(DialogFit, TheWantedSizeIsLimitedToTheRoomWithSpaceForAScrollBar) {
  const FitCase cases[] = {
      {"fits", {400, 300}, Size{1000, 700}, {400, 300}},
      {"no room known", {4000, 3000}, std::nullopt, {4000, 3000}},
      {"too tall: cut, 17 wider", {400, 900}, Size{1000, 700}, {417, 700}},
      {"too tall, the wider side cut too", {990, 900}, Size{1000, 700}, {1000, 700}},
      {"too wide: cut, 17 taller", {1200, 300}, Size{1000, 700}, {1000, 317}},
      {"both too large", {1200, 900}, Size{1000, 700}, {1000, 700}},
      {"exactly the room", {1000, 700}, Size{1000, 700}, {1000, 700}},
      {"a room under 120 still allows 120", {300, 200}, Size{80, 50}, {120, 120}},
      {"a small dialog in a small room", {100, 90}, Size{80, 50}, {100, 90}},
      {"tests use the sizes before either growth", {110, 130}, Size{100, 100}, {120, 120}},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ImVec2 fitted = fit_size(c.wanted, c.room);
    EXPECT_EQ(fitted.x, c.fitted.x);
    EXPECT_EQ(fitted.y, c.fitted.y);
  }
}

struct PlaceCase {
  const char* what;
  ImVec2 size;
  float zoom;
  std::optional<winui::Rect> main;
  std::optional<winui::Rect> work;
  std::optional<ImVec2> place;
};

TEST(DialogPlace, CentredOverTheMainWindowAndKeptInsideTheWorkArea) {
  const winui::Rect main{100, 100, 900, 700}; // centre (500, 400)
  const winui::Rect screen{0, 0, 1280, 800};
  const PlaceCase cases[] = {
      {"centred; 285.5 rounds away from zero", {300, 200}, 1, main, screen, ImVec2(347, 286)},
      {"no work area: not clamped",
       {300, 200},
       1,
       winui::Rect{-400, -300, -100, -100},
       std::nullopt,
       ImVec2(-403, -315)},
      {"-314.5 rounds to -315, then the top edge holds it",
       {300, 200},
       1,
       winui::Rect{-400, -300, -100, -100},
       screen,
       ImVec2(0, 0)},
      {"kept 16 from the right and 40 from the bottom",
       {300, 200},
       1,
       winui::Rect{1000, 600, 1280, 800},
       screen,
       ImVec2(964, 560)},
      {"the margins shrink with the zoom",
       {300, 200},
       2,
       winui::Rect{1000, 600, 1280, 800},
       screen,
       ImVec2(972, 580)},
      {"larger than the work area: the left and top edges win", {1400, 900}, 1, main, screen, ImVec2(0, 0)},
      {"no main window: no place", {300, 200}, 1, std::nullopt, screen, std::nullopt},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    DialogMemory memory;
    const auto place = centred_position(memory, c.size, c.zoom, c.main, c.work);
    ASSERT_EQ(place.has_value(), c.place.has_value());
    if (!place) {
      EXPECT_FALSE(memory.position) << "nothing is remembered";
      continue;
    }
    EXPECT_EQ(place->x, c.place->x);
    EXPECT_EQ(place->y, c.place->y);
    ASSERT_TRUE(memory.position);
    EXPECT_EQ((*memory.position)[2], c.zoom);
  }
}

TEST(DialogPlace, ThePlaceIsRememberedAtItsZoomOnly) {
  DialogMemory memory;
  const winui::Rect main{100, 100, 900, 700};
  ASSERT_TRUE(centred_position(memory, {300, 200}, 1, main, std::nullopt));
  // The main window moved: the remembered place holds at the same zoom.
  const auto kept = centred_position(memory, {300, 200}, 1, winui::Rect{0, 0, 200, 200}, std::nullopt);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->x, 347);
  // Another zoom works it out again, and keeps it with that zoom.
  const auto again = centred_position(memory, {300, 200}, 1.25F, winui::Rect{0, 0, 200, 200}, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->x, -53);
  EXPECT_EQ((*memory.position)[2], 1.25F);
}

// A window of a kind opened while another of its kind is open goes 24 points
// right and down of it, and back to the centre where the step would leave
// the work area (kept clear of its edges as a centred window is).
TEST(DialogPlace, AWindowOfAKindCascadesFromTheLastOneOpen) {
  struct Case {
    const char* what;
    ImVec2 last;
    float zoom;
    std::optional<winui::Rect> work;
    ImVec2 place;
  } cases[] = {
      {"one step on", {300, 200}, 1, winui::Rect{0, 0, 1280, 1024}, {324, 224}},
      {"without a work area", {300, 200}, 1, std::nullopt, {324, 224}},
      {"past the right edge", {800, 200}, 1, winui::Rect{0, 0, 1280, 1024}, {347, 250}},
      {"past the bottom", {300, 780}, 1, winui::Rect{0, 0, 1280, 1024}, {347, 250}},
      {"the edge's margin shrinks with the zoom", {791, 200}, 2, winui::Rect{0, 0, 1280, 1024}, {815, 224}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImVec2 place = cascaded_position(c.last, {347, 250}, {455, 215}, c.zoom, c.work);
    EXPECT_EQ(place.x, c.place.x);
    EXPECT_EQ(place.y, c.place.y);
  }
}

TEST(DialogGates, TheMarkerTellsTheCaptionStyleApart) {
  EXPECT_EQ(frame_marker({300, 200}, false), (std::pair{300.0F, 200.0F}));
  EXPECT_EQ(frame_marker({300, 200}, true), (std::pair{300.0F, 1'000'200.0F}));
  struct Case {
    const char* what;
    std::optional<std::pair<float, float>> framed;
    std::pair<float, float> marker;
    bool scale_changed;
    bool prepare;
  } cases[] = {
      {"never prepared", std::nullopt, {300, 200}, false, true},
      {"prepared for this marker", std::pair{300.0F, 200.0F}, {300, 200}, false, false},
      {"the scale changed", std::pair{300.0F, 200.0F}, {300, 200}, true, true},
      {"the caption style changed", std::pair{300.0F, 200.0F}, {300, 1'000'200}, false, true},
      {"the width changed", std::pair{300.0F, 200.0F}, {301, 200}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogMemory memory;
    memory.framed = c.framed;
    EXPECT_EQ(frame_needs_preparing(memory, c.marker, c.scale_changed), c.prepare);
  }
}

TEST(DialogGates, APassGapIsMoreThanOnePass) {
  struct Case {
    const char* what;
    std::optional<std::uint64_t> stored;
    std::uint64_t now;
    bool gap;
  } cases[] = {
      {"never shown", std::nullopt, 5, true},
      {"shown in this pass", 5, 5, false},
      {"shown in the pass before", 4, 5, false},
      {"a pass went by without it", 3, 5, true},
      {"a stored pass after now counts as now", 9, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::uint64_t> stored = c.stored;
    EXPECT_EQ(first_pass_after_gap(stored, c.now), c.gap);
    EXPECT_EQ(stored, std::optional<std::uint64_t>(c.now));
  }
}

TEST(DialogGates, TheScaleChangesOnlyAgainstOneSeenBefore) {
  DialogMemory memory;
  EXPECT_FALSE(scale_changed(memory, 1)) << "a window's first frame";
  EXPECT_FALSE(scale_changed(memory, 1));
  EXPECT_TRUE(scale_changed(memory, 1.5F));
  EXPECT_TRUE(scale_changed(memory, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(scale_changed(memory, std::numeric_limits<float>::quiet_NaN()));
}

// The answer that replaces a body's when its window is closed: the closed
// case, keeping the data the body gave in that frame where the closed case
// carries some, and dropping what an answer carried (a typed password).
TEST(DialogAnswers, TheClosedAnswerKeepsTheBodysDataAndDropsWhatItCarried) {
  EXPECT_EQ(closed_answer(DialogAnswer::none), DialogAnswer::dismissed);
  EXPECT_EQ(closed_answer(DialogAnswer::done), DialogAnswer::dismissed);

  const DuplicateAnswer duplicate = closed_answer(DuplicateAnswer{DuplicateAnswer::Kind::none, 3});
  EXPECT_EQ(duplicate.kind, DuplicateAnswer::Kind::dismissed);
  EXPECT_EQ(duplicate.choice, 3) << "the choice the body showed";
  EXPECT_EQ(closed_answer(DuplicateAnswer{DuplicateAnswer::Kind::ok, 2}).choice, 2);

  using Choice = ConfirmDeleteAnswer::Choice;
  EXPECT_EQ(closed_answer(ConfirmDeleteAnswer{Choice::none, true}), (ConfirmDeleteAnswer{Choice::no, true}));
  EXPECT_EQ(closed_answer(ConfirmDeleteAnswer{Choice::delete_files, false}),
            (ConfirmDeleteAnswer{Choice::no, false}));

  const ArchivePasswordAnswer typed{.kind = ArchivePasswordAnswer::Kind::password, .password = "secret"};
  const ArchivePasswordAnswer closed = closed_answer(typed);
  EXPECT_NE(closed.kind, ArchivePasswordAnswer::Kind::password);
  EXPECT_TRUE(closed.password.empty()) << "the typed password is not handed on";
}

TEST(DialogGates, LogLinesQuoteTheTitle) {
  EXPECT_EQ(window_line(R"(Say "hi" \ there)", " was hidden: shown again"),
            R"(window "Say \"hi\" \\ there" was hidden: shown again)");
}

// Dialogs shown from inside the frame of a main window at (100, 100),
// 800 x 600: centre (500, 400).
class DialogWindow : public test::GlWindowTest {
protected:
  viewport::WindowSpec first_window() const override {
    return {.title = "main", .width = 800, .height = 600, .position = std::pair{100, 100}};
  }
  void SetUp() override {
    offscreen_.emplace("TOV_OFFSCREEN", nullptr);
    GlWindowTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    forget_all_dialog_memory();
    theme::setup_context(*window_->context());
    windows_.emplace(*viewport_, *window_);
  }
  void TearDown() override {
    windows_.reset();
    forget_all_dialog_memory();
    offscreen_.reset();
    GlWindowTest::TearDown();
  }

  // One pass of the main window, showing `spec`'s dialog when given, whose
  // body answers `give`.
  DialogAnswer pass(std::optional<DialogWindowSpec> spec, DialogAnswer give = DialogAnswer::none) {
    viewport_->poll();
    DialogAnswer answer = DialogAnswer::none;
    viewport_->frame(*window_, [&](viewport::NativeWindow&) {
      if (keep_main_)
        main_body();
      if (spec)
        answer = show_dialog_window(*windows_, *spec, [&](float, float x, float y) {
          winui::caption(*ImGui::GetWindowDrawList(), x + 16, y + 20, "Delete the category?",
                         winui::colour(theme::Role::text));
          return give;
        });
    });
    if (keep_main_)
      main_pixels_ = viewport_->read_pixels(*window_);
    viewport_->present(*window_);
    windows_->end_pass();
    return answer;
  }
  // Something of the main window's own under an embedded dialog: a band
  // and rows of text.
  static void main_body() {
    ImDrawList& painter = *ImGui::GetBackgroundDrawList();
    painter.AddRectFilled(ImVec2(0, 0), ImVec2(800, 40),
                          winui::to_imgui(theme::Color{0x33, 0x66, 0x99, 255}));
    for (int row = 0; row < 20; ++row)
      winui::caption(painter, 12, 56 + 26.0F * float(row), "download-" + std::to_string(row) + ".iso",
                     winui::colour(theme::Role::text));
  }
  // A property of the window as another X client reads it: its bytes, or
  // none when it has none.
  std::optional<std::string> property(viewport::NativeWindow& window, const char* name) {
    Display* display = XOpenDisplay(xvfb_.display()->c_str());
    if (!display)
      return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> value;
    if (XGetWindowProperty(display, glfwGetX11Window(window.glfw()), XInternAtom(display, name, False), 0,
                           1 << 20, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        type != 0)
      value = std::string(reinterpret_cast<const char*>(data), count * std::size_t(format / 8));
    if (data)
      XFree(data);
    XCloseDisplay(display);
    return value;
  }
  std::pair<int, int> place(viewport::NativeWindow& window) {
    int x = 0, y = 0;
    glfwGetWindowPos(window.glfw(), &x, &y);
    return {x, y};
  }
  std::pair<int, int> size(viewport::NativeWindow& window) {
    int w = 0, h = 0;
    glfwGetWindowSize(window.glfw(), &w, &h);
    return {w, h};
  }

  const DialogWindowSpec k_question{
      .name = "confirm-Delete category", .title = "Delete category", .size = {300, 200}, .on_top = true};
  const DialogWindowSpec k_plain{.name = "find", .title = "Find", .size = {300, 200}};
  // The off-screen switch: unset unless a case sets it.
  std::optional<tov::test::EnvGuard> offscreen_;
  std::optional<DialogWindows> windows_;
  bool keep_main_ = false;
  text::RgbaImage main_pixels_;
};

TEST_F(DialogWindow, EachOpeningCountsAndIsCentredAfresh) {
  EXPECT_EQ(pass(k_plain, DialogAnswer::done), DialogAnswer::done);
  // The opening's reset raised it to 1, the answer's reset to 2.
  EXPECT_EQ(dialog_opening(k_plain.name), 2U);
  EXPECT_FALSE(dialog_memory(k_plain.name).position) << "the answer forgot the place";
  ASSERT_TRUE(windows_->window(k_plain.name)) << "shown for the frame it answered in";

  pass(std::nullopt);
  EXPECT_FALSE(windows_->window(k_plain.name)) << "a pass without the dialog closes its window";

  pass(k_plain);
  EXPECT_EQ(dialog_opening(k_plain.name), 3U);
  viewport::NativeWindow* window = windows_->window(k_plain.name);
  ASSERT_TRUE(window);
  EXPECT_EQ(place(*window), (std::pair{347, 286}));
  pass(k_plain);
  EXPECT_EQ(dialog_opening(k_plain.name), 3U) << "one opening while it is shown every pass";
}

TEST_F(DialogWindow, AMovedDialogStaysAndIsCentredAgainWhenReopened) {
  pass(k_plain);
  pass(k_plain);
  viewport::NativeWindow* window = windows_->window(k_plain.name);
  ASSERT_TRUE(window);
  EXPECT_EQ(place(*window), (std::pair{347, 286}));
  glfwSetWindowPos(window->glfw(), 20, 30); // the user moves it
  for (int i = 0; i < 3; ++i)
    pass(k_plain);
  EXPECT_EQ(place(*window), (std::pair{20, 30}));

  EXPECT_EQ(pass(k_plain, DialogAnswer::dismissed), DialogAnswer::dismissed);
  pass(std::nullopt);
  pass(k_plain);
  window = windows_->window(k_plain.name);
  ASSERT_TRUE(window);
  EXPECT_EQ(place(*window), (std::pair{347, 286}));
}

TEST_F(DialogWindow, TheWindowIsShownFromItsSecondFrame) {
  pass(k_plain);
  viewport::NativeWindow* window = windows_->window(k_plain.name);
  ASSERT_TRUE(window);
  EXPECT_FALSE(viewport::Viewport::viewable(*window)) << "its first frame is drawn unseen";
  EXPECT_FALSE(dialog_memory(k_plain.name).shown.value_or(false));
  EXPECT_EQ(dialog_memory(k_plain.name).theme_dark, std::optional<bool>(false)) << "the theme goes first";
  pass(k_plain);
  EXPECT_TRUE(dialog_memory(k_plain.name).shown.value_or(false));
  EXPECT_TRUE(tov::test::wait_until([&] { return viewport::Viewport::viewable(*window); }, 10s));
  pass(k_plain);
  EXPECT_EQ(dialog_memory(k_plain.name).front, std::optional<std::uint32_t>(k_lift_tries))
      << "nothing covers it: lifting ends";
  // The answer forgets the opening's upkeep.
  pass(k_plain, DialogAnswer::done);
  EXPECT_FALSE(dialog_memory(k_plain.name).shown);
  EXPECT_FALSE(dialog_memory(k_plain.name).theme_dark);
  EXPECT_FALSE(dialog_memory(k_plain.name).front);
}

// A question stays on top and takes the focus once it is shown; off-screen
// it takes none and is never lifted.
TEST_F(DialogWindow, AQuestionTakesTheFocusOnceExceptOffScreen) {
  for (const bool offscreen : {false, true}) {
    SCOPED_TRACE(offscreen ? "off-screen" : "ordinary");
    if (offscreen)
      offscreen_.emplace("TOV_OFFSCREEN", "1");
    pass(k_question);
    viewport::NativeWindow* window = windows_->window(k_question.name);
    ASSERT_TRUE(window);
    EXPECT_TRUE(glfwGetWindowAttrib(window->glfw(), GLFW_FLOATING));
    EXPECT_FALSE(dialog_memory(k_question.name).focus_sent) << "not before it is shown";
    pass(k_question);
    pass(k_question);
    const DialogMemory& m = dialog_memory(k_question.name);
    EXPECT_EQ(m.focus_sent, !offscreen);
    EXPECT_EQ(m.front.has_value(), !offscreen) << "lifting";
    if (!offscreen) {
      EXPECT_TRUE(tov::test::wait_until(
          [&] {
            pass(k_question);
            return glfwGetWindowAttrib(window->glfw(), GLFW_FOCUSED) == GLFW_TRUE;
          },
          10s));
    } else {
      EXPECT_FALSE(glfwGetWindowAttrib(window->glfw(), GLFW_FOCUSED));
    }
    EXPECT_EQ(raise_if_shown(*windows_, k_question.name), true);
    pass(k_question, DialogAnswer::done);
    pass(std::nullopt);
    EXPECT_FALSE(raise_if_shown(*windows_, k_question.name)) << "closed: not shown";
  }
}

// Raising a shown dialog brings its window back (here: mapped again after
// it was taken off the screen); an off-screen run raises nothing, yet is
// told that the window was shown. Without a window manager the X server
// maps a window at once, so the map state read back answers for the raise.
TEST_F(DialogWindow, AShownDialogIsRaisedExceptOffScreen) {
  for (const bool offscreen : {false, true}) {
    SCOPED_TRACE(offscreen ? "off-screen" : "ordinary");
    if (offscreen)
      offscreen_.emplace("TOV_OFFSCREEN", "1");
    EXPECT_FALSE(raise_if_shown(*windows_, k_plain.name)) << "not open";
    pass(k_plain);
    viewport::NativeWindow* window = windows_->window(k_plain.name);
    ASSERT_TRUE(window);
    EXPECT_FALSE(raise_if_shown(*windows_, k_plain.name)) << "not shown yet";
    EXPECT_FALSE(glfwGetWindowAttrib(window->glfw(), GLFW_VISIBLE)) << "nothing was sent";
    pass(k_plain);
    ASSERT_TRUE(glfwGetWindowAttrib(window->glfw(), GLFW_VISIBLE));
    glfwHideWindow(window->glfw());
    ASSERT_FALSE(glfwGetWindowAttrib(window->glfw(), GLFW_VISIBLE));
    EXPECT_TRUE(raise_if_shown(*windows_, k_plain.name));
    EXPECT_EQ(glfwGetWindowAttrib(window->glfw(), GLFW_VISIBLE), offscreen ? GLFW_FALSE : GLFW_TRUE);
    pass(k_plain, DialogAnswer::done);
    pass(std::nullopt);
  }
}

// The raise asked for while the "options" window is still hidden (its
// first frame) waits until the window has been shown, then raises it once;
// a request for a window that closed meanwhile is dropped untried.
TEST_F(DialogWindow, ARaiseOfTheOptionsWindowWaitsUntilItIsShown) {
  const DialogWindowSpec options{.name = "options", .title = "Options", .size = {300, 200}};
  EXPECT_TRUE(PendingRaises::waits("options"));
  EXPECT_TRUE(PendingRaises::waits("updates"));
  EXPECT_FALSE(PendingRaises::waits("find"));
  bool open = true;
  const auto is_open = [&](std::string_view name) { return open && name == "options"; };
  PendingRaises raises;
  pass(options);
  raises.ask("options");
  raises.ask("options");
  raises.step(*windows_, is_open);
  EXPECT_TRUE(raises.waiting("options")) << "not shown yet";
  pass(options);
  viewport::NativeWindow* window = windows_->window(options.name);
  ASSERT_TRUE(window);
  ASSERT_TRUE(glfwGetWindowAttrib(window->glfw(), GLFW_VISIBLE));
  glfwHideWindow(window->glfw());
  raises.step(*windows_, is_open);
  EXPECT_FALSE(raises.waiting("options")) << "raised once shown";
  EXPECT_TRUE(glfwGetWindowAttrib(window->glfw(), GLFW_VISIBLE)) << "and brought back";

  raises.ask("options");
  open = false;
  glfwHideWindow(window->glfw());
  raises.step(*windows_, is_open);
  EXPECT_FALSE(raises.waiting("options")) << "its dialog closed: dropped";
  EXPECT_FALSE(glfwGetWindowAttrib(window->glfw(), GLFW_VISIBLE)) << "untried";
}

// The questions the program waits on open in windows kept in front of the
// others (the window manager's "above" state); a window that is no
// question (Find) does not.
TEST_F(DialogWindow, TheQuestionsOpenInWindowsKeptInFront) {
  const std::string create_folder = create_folder_name("gallery-page");
  struct Case {
    const char* what;
    DialogWindowSpec spec;
    bool in_front;
  };
  const Case cases[] = {
      {"a yes/no question", confirmation_window("confirm-Delete category", "Delete category"), true},
      {"the duplicate link", duplicate_window(), true},
      {"a new address", add_url_window(false), true},
      {"a new address, design look", add_url_window(true), true},
      {"the deletion of downloads", confirm_delete_window(), true},
      {"a missing folder", create_folder_window(create_folder), true},
      {"files already there", k_existing_files_window, true},
      {"no question", k_plain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.spec.on_top, c.in_front);
    pass(c.spec);
    viewport::NativeWindow* window = windows_->window(c.spec.name);
    ASSERT_TRUE(window);
    EXPECT_EQ(glfwGetWindowAttrib(window->glfw(), GLFW_FLOATING), c.in_front ? GLFW_TRUE : GLFW_FALSE);
    pass(c.spec, DialogAnswer::done);
    pass(std::nullopt);
  }
}

TEST_F(DialogWindow, AWindowUnderAnotherProgramsIsLiftedWithoutTheFocus) {
  pass(k_plain);
  pass(k_plain);
  viewport::NativeWindow* window = windows_->window(k_plain.name);
  ASSERT_TRUE(window);
  ASSERT_TRUE(tov::test::wait_until([&] { return viewport::Viewport::viewable(*window); }, 10s));
  // The main window has the keyboard; another program's window covers the
  // dialog.
  glfwFocusWindow(window_->glfw());
  Display* other = XOpenDisplay(xvfb_.display()->c_str());
  ASSERT_TRUE(other);
  ::Window cover = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1280, 800, 0, 0, 0);
  XMapRaised(other, cover);
  XSync(other, False);
  pass(k_plain);
  EXPECT_EQ(dialog_memory(k_plain.name).front, std::optional<std::uint32_t>(k_lift_tries));
  // The dialog now lies above the cover.
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(other, DefaultRootWindow(other), &root, &parent, &children, &count));
  int cover_at = -1, dialog_at = -1;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == cover)
      cover_at = int(i);
    if (children[i] == glfwGetX11Window(window->glfw()))
      dialog_at = int(i);
  }
  XFree(children);
  EXPECT_GT(dialog_at, cover_at);
  EXPECT_FALSE(glfwGetWindowAttrib(window->glfw(), GLFW_FOCUSED)) << "lifted, not activated";
  XDestroyWindow(other, cover);
  XCloseDisplay(other);
}

TEST_F(DialogWindow, TheFrameFollowsTheThemeWhileTheDialogIsOpen) {
  pass(k_plain);
  pass(k_plain);
  viewport::NativeWindow* window = windows_->window(k_plain.name);
  ASSERT_TRUE(window);
  EXPECT_EQ(property(*window, "_GTK_THEME_VARIANT"), std::optional<std::string>("light"));
  // The program's icon, its large picture first: width and height lead the
  // property (32-bit items, which Xlib hands back in longs).
  const auto icon = property(*window, "_NET_WM_ICON");
  ASSERT_TRUE(icon) << "the program's icon";
  ASSERT_GE(icon->size(), 2 * sizeof(long));
  long icon_side[2] = {};
  std::memcpy(icon_side, icon->data(), sizeof icon_side);
  EXPECT_EQ(icon_side[0], 256);
  EXPECT_EQ(icon_side[1], 256);
  EXPECT_EQ(size(*window), (std::pair{300, 200}));
  EXPECT_TRUE(glfwGetWindowAttrib(window->glfw(), GLFW_DECORATED));
  EXPECT_FALSE(glfwGetWindowAttrib(window->glfw(), GLFW_RESIZABLE));

  // Dark mode: the window is told once, in the frame it changed.
  theme::set_dark_mode(true);
  pass(k_plain);
  EXPECT_EQ(property(*window, "_GTK_THEME_VARIANT"), std::optional<std::string>("dark"));
  EXPECT_EQ(dialog_memory(k_plain.name).theme_dark, std::optional<bool>(true));

  // A theme that draws its own caption: no frame of the window manager's,
  // resizable, and 32 points taller for the title bar.
  theme::install_theme(*theme::builtin_theme("metro"));
  pass(k_plain);
  EXPECT_FALSE(glfwGetWindowAttrib(window->glfw(), GLFW_DECORATED));
  EXPECT_TRUE(glfwGetWindowAttrib(window->glfw(), GLFW_RESIZABLE));
  EXPECT_EQ(size(*window), (std::pair{300, 232}));
  EXPECT_EQ(dialog_memory(k_plain.name).framed, (std::pair{300.0F, 1'000'232.0F}));
  EXPECT_TRUE(dialog_memory(k_plain.name).native_ready);
  // And back.
  theme::install_theme(theme::classic_theme());
  pass(k_plain);
  EXPECT_TRUE(glfwGetWindowAttrib(window->glfw(), GLFW_DECORATED));
  EXPECT_EQ(size(*window), (std::pair{300, 200}));
  EXPECT_FALSE(dialog_memory(k_plain.name).native_ready);
}

// Only the new download's window and the duplicate prompt are watched for
// staying invisible after they were shown.
TEST_F(DialogWindow, AStuckWindowIsShownAgainWithoutTheFocus) {
  const DialogWindowSpec file_info{.name = "file-info", .title = "Download File Info", .size = {300, 200}};
  for (const DialogWindowSpec& spec : {file_info, k_plain}) {
    SCOPED_TRACE(spec.name);
    pass(spec);
    pass(spec);
    viewport::NativeWindow* window = windows_->window(spec.name);
    ASSERT_TRUE(window);
    ASSERT_TRUE(tov::test::wait_until([&] { return viewport::Viewport::viewable(*window); }, 10s));
    glfwHideWindow(window->glfw()); // the system hides it
    pass(spec);
    const bool watched = spec.name == file_info.name;
    EXPECT_EQ(dialog_memory(spec.name).hidden_since.has_value(), watched);
    if (watched) {
      EXPECT_TRUE(tov::test::wait_until(
          [&] {
            pass(spec);
            return viewport::Viewport::viewable(*window);
          },
          10s));
    }
    EXPECT_FALSE(dialog_memory(spec.name).hidden_since);
    pass(spec, DialogAnswer::done);
    pass(std::nullopt);
  }
}

TEST_F(DialogWindow, ATallDialogIsCutToTheScreenAndWidenedForItsScrollBar) {
  // The screen is 1280 x 800: the room is 1264 x 760.
  const DialogWindowSpec tall{.name = "batch", .title = "Batch download", .size = {400, 2000}};
  pass(tall);
  viewport::NativeWindow* window = windows_->window(tall.name);
  ASSERT_TRUE(window);
  EXPECT_EQ(size(*window), (std::pair{417, 760}));
}

// The window is painted edge to edge in the theme's window colour.
TEST_F(DialogWindow, ThePanelFillsTheWindowInTheWindowColour) {
  viewport_->capture_popups(true);
  for (const bool dark : {false, true}) {
    theme::set_dark_mode(dark);
    theme::apply_to_toolkit(*window_->context());
    pass(k_plain);
    pass(k_plain);
    viewport::NativeWindow* window = windows_->window(k_plain.name);
    ASSERT_TRUE(window);
    pass(k_plain);
    ASSERT_TRUE(window->captured);
    const text::RgbaImage& image = *window->captured;
    const theme::Color want = theme::palette_in_effect()[theme::Role::window];
    for (auto [x, y] : {std::pair{0, 0}, {299, 0}, {0, 199}, {299, 199}}) {
      const theme::Color got = image.at(x, y);
      EXPECT_EQ(std::tuple(got.r, got.g, got.b), std::tuple(want.r, want.g, want.b)) << x << "," << y;
    }
    check(image, dark ? "dialog_window_dark" : "dialog_window_light");
    pass(k_plain, DialogAnswer::done);
    pass(std::nullopt);
  }
}

TEST_F(DialogWindow, EmbeddedTheDialogIsAPanelOfTheMainWindowAndClosesWithIt) {
  windows_->embed_all(true);
  keep_main_ = true;
  pass(k_plain);
  pass(k_plain);
  EXPECT_TRUE(windows_->embedded(k_plain.name));
  EXPECT_FALSE(windows_->window(k_plain.name));
  EXPECT_EQ(viewport_->windows().size(), 1U) << "no native window opened";
  // Drawn at its place over the main window: (347, 286) on the screen is
  // (247, 186) in the main window.
  const theme::Color fill = theme::palette_in_effect()[theme::Role::window];
  const theme::Color inside = main_pixels_.at(247 + 150, 186 + 150);
  EXPECT_EQ(std::tuple(inside.r, inside.g, inside.b), std::tuple(fill.r, fill.g, fill.b));
  check(main_pixels_, "dialog_window_embedded");

  // The main window is asked to close: the dialog drawn in that frame
  // answers closed, whatever its body said.
  window_->input.close_requested = true;
  EXPECT_EQ(pass(k_plain, DialogAnswer::none), DialogAnswer::dismissed);
  EXPECT_EQ(pass(k_plain, DialogAnswer::done), DialogAnswer::dismissed);
}

// A window asked for again with another title takes it: the window
// system's title follows the dialog's state every frame.
TEST_F(DialogWindow, TheTitleFollowsEveryFrame) {
  DialogWindowSpec spec = k_plain;
  for (const char* title : {"16% big.bin", "17% big.bin", "100% big.bin"}) {
    spec.title = title;
    pass(spec);
    viewport::NativeWindow* window = windows_->window(spec.name);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->spec().title, title);
    EXPECT_EQ(property(*window, "_NET_WM_NAME"), title);
  }
}

TEST_F(DialogWindow, AClosedWindowAnswersClosedInsteadOfTheBodysAnswer) {
  pass(k_plain);
  viewport::NativeWindow* window = windows_->window(k_plain.name);
  ASSERT_TRUE(window);
  window->input.close_requested = true;
  EXPECT_EQ(pass(k_plain, DialogAnswer::done), DialogAnswer::dismissed);
}

} // namespace
} // namespace tov::dialogs
