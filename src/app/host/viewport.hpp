#pragma once
// The native windows of the program and the one loop that drives them. Every
// native window (the main window, each dialog, each popup) is a GLFW window
// with its own toolkit context; all contexts share one font atlas, and all GL
// contexts one share group, so the atlas is uploaded once. The toolkit has no
// multi-window support of its own and its stock back ends assume one context,
// so input is routed here, per window, to that window's context.
//
// Threads: the UI thread makes, drives and ends all of it; `wake` may be
// called from any thread.

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "app/host/caption_areas.hpp"
#include "app/host/glyph_pages.hpp"
#include "app/host/image_textures.hpp"
#include "app/host/viewport_error.hpp"
#include "app/host/x11_window.hpp"
#include "app/icons/png.hpp"
#include "app/text/render.hpp"

struct GLFWwindow;

namespace tov::viewport {

struct WindowSpec {
  std::string title;
  int width = 640;
  int height = 480;
  int min_width = 0;
  int min_height = 0;
  WindowRole role = WindowRole::main;
  // Dialogs and popups stay above it and go with it.
  class NativeWindow* owner = nullptr;
  std::optional<std::pair<int, int>> position{};
  // `position` is where the window's outer corner goes (the corner of the
  // window manager's frame around it), not its content's; the corner stays
  // when the program then takes the frame away for its own title bar.
  bool outer_position = false;
  // Without the system's frame: the program draws its own title bar.
  bool decorated = true;
  bool resizable = true;
  // Mapped as soon as it is made; a popup is shown once it is set up.
  bool visible = true;
  // Opens maximized (a main window or dialog).
  bool maximized = false;
  // Takes the focus when it is first shown (popups never do).
  bool active = true;
  // Has a taskbar button and a place in the pager (popups never do).
  bool taskbar = true;
  // The application id the desktop groups the window by (WM_CLASS); empty:
  // the one the viewport's first named window was given.
  std::string app_id{};
  // Stays above the other windows (_NET_WM_STATE_ABOVE).
  bool on_top = false;
  // The window's own icon; none or empty: the desktop's default.
  std::shared_ptr<const icons::Image> icon{};
};

// Where and how large a popup is, in screen points.
struct PopupPlace {
  std::string title;
  int x = 0;
  int y = 0;
  int width = 1;
  int height = 1;
};

// Pointer and button state as our callbacks saw it, for the next frame.
struct WindowInput {
  double cursor_x = -1;
  double cursor_y = -1;
  bool inside = false;
  bool pressed[3] = {}; // a press seen since the last frame
  bool down[3] = {};    // held now
  // Clicks that came while the one before is still to be shown going up
  // (a double click between two frames): each is shown down in a frame of
  // its own after an up frame, so that the toolkit sees every click.
  bool shown_down[3] = {};           // as the last frame showed it
  std::uint8_t clicks_later[3] = {}; // how many wait
  bool last_later_held[3] = {};      // the last to wait is held still
  // Where the pointer was when the buttons moved since the last frame: at
  // the first button event, and at the release that followed a press in the
  // same batch of events (shown in the frame after the press, from
  // `release_next`), so that a later motion does not carry the click away.
  using Place = std::pair<double, double>;
  std::optional<Place> first_button_at;
  std::optional<Place> release_at;
  std::optional<Place> release_next_at;
  // Keys by the toolkit's index. A key pressed and let go between two frames
  // stays down for one frame, so that a quick tap on a busy program is seen.
  static constexpr std::size_t k_keys = 512;
  using Keys = std::bitset<k_keys>;
  std::bitset<k_keys> keys_pressed;        // pressed since the last frame
  std::bitset<k_keys> keys_released_early; // of those, let go again already
  std::bitset<k_keys> keys_release_next;   // go up before the next frame
  // Taps that came while the last one is still shown down: each is shown in
  // the frame after the one before it goes up, so that quick taps stay as
  // many presses.
  std::array<std::uint8_t, k_keys> taps_later{}; // how many wait
  std::bitset<k_keys> keys_press_later_released; // the last to wait is let go already
  std::bitset<k_keys> keys_press_now;            // go down before the next frame
  std::bitset<k_keys> keys_press_now_released;   // of those, let go already
  // Keys (by X key code) held down when the window opened: their presses
  // here are the keyboard's repeats of a press made elsewhere, not presses
  // in this window, until the key goes up.
  std::bitset<256> held_at_opening;
  int mods = 0;       // the modifiers the last key event left held
  int press_mods = 0; // the modifiers the display reported with a press since the last frame
  bool close_requested = false;
  // The window's own Minimize button asked for it; its owner minimizes it,
  // or hides it in the notification area instead.
  bool minimize_requested = false;
  double last_time = 0; // of the window's previous frame
  // The window's size and its frame buffer's, in pixels, as the size
  // callbacks last told them; none: asked of the display at the next frame
  // (after a resize of our own was asked for).
  struct Sizes {
    int width = 0;
    int height = 0;
    int fb_width = 0;
    int fb_height = 0;
  };
  std::optional<Sizes> sizes;
  // The window's place on the screen as the move callback last told it.
  // Kept through our own requests: the display tells the place they give.
  std::optional<std::pair<int, int>> position;
  // Asked of the display while nothing was told yet. Never put above a told
  // place: asked while the window manager moves the frame (a minimized
  // window shown again is animated back), the answer is a place on the way,
  // and no move is told after it when the window ends where it was.
  std::optional<std::pair<int, int>> asked;
  // Goes up with every change of size, place, minimized or maximized state
  // the display reports: what follows the window's geometry reads it again
  // only then (each read is a round trip to the X server).
  std::uint64_t geometry_changes = 0;
  // Minimized, as the display last reported it.
  bool iconified = false;
};

class NativeWindow {
public:
  NativeWindow(GLFWwindow* glfw, ImGuiContext* context, WindowSpec spec)
      : glfw_(glfw), context_(context), spec_(std::move(spec)) {}
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  GLFWwindow* glfw() const { return glfw_; }
  ImGuiContext* context() const { return context_; }
  const WindowSpec& spec() const { return spec_; }
  // The close button (or the window manager) asked it to close.
  bool close_requested() const { return input.close_requested; }
  // The request, answered: a window that stays open (a dialog that shows
  // the next of its kind in the same window) is not closed again by it.
  bool take_close_request() { return std::exchange(input.close_requested, false); }
  // Another program destroyed it: it asks to close, as if the user had, and
  // draws nothing more.
  bool lost() const;
  // Frames run so far, and of them those shown (a frame that paints what
  // the window shows already is not sent when unchanged frames are skipped).
  std::uint64_t frames = 0;
  std::uint64_t presented = 0;
  // Exposed or resized since the last frame shown.
  bool damaged = true;
  WindowInput input;
  // A popup's owner: the window in whose frames it is shown.
  NativeWindow* popup_owner() const { return popup_owner_; }
  // The pixels of the last frame of a popup or of a window drawn nested,
  // while the viewport keeps them.
  std::optional<text::RgbaImage> captured;
  // Where its own title bar lies, while it draws one (caption_frame).
  std::optional<CaptionAreas> caption_areas;
  CaptionDrag caption_drag;
  // The system frame's left and top the program's own title bar took the
  // place of (the content moved up and left by them); given back when the
  // system's frame returns, so that a round trip leaves the window where it was.
  std::optional<std::pair<int, int>> frame_taken;
  // The interface zoom: each point is drawn as this many of the window
  // system's units (Viewport::set_zoom sets it for every window).
  float zoom = 1;
  // CPU time the UI thread spent in this window's last frame: the UI step
  // (input, the toolkit's frame, our drawing, the draw lists) and the hand-
  // over to OpenGL (taking the GL context, texture uploads, draw calls,
  // and the swap of `present`).
  // A popup's frame, nested in its owner's, counts in the owner's UI step too.
  struct FrameCpu {
    double ui_ms = 0;
    double render_ms = 0;
  };
  FrameCpu last_cpu;

private:
  friend class Viewport;
  NativeWindow* popup_owner_ = nullptr;
  unsigned popup_id_ = 0;
  std::uint64_t popup_shown_in_ = 0; // the owner's frame that showed it last
  PopupPlace popup_place_;
  std::uint64_t shown_hash_ = 0; // of the draw lists last shown
  bool skip_present_ = false;
  bool lost_ = false;
  GLFWwindow* glfw_;
  ImGuiContext* context_;
  WindowSpec spec_;
};

// What every new toolkit context gets before its first frame, besides the
// viewport's own set-up: the widgets' keyboard focus hooks
// (winui::setup_new_context), given by the layer that owns them.
using ContextSetup = void (*)(ImGuiContext& context);

class Viewport {
public:
  // Starts the windowing layer; fails without a display.
  static std::expected<std::unique_ptr<Viewport>, ViewportError> create(ContextSetup setup);
  ~Viewport();
  Viewport(const Viewport&) = delete;
  Viewport& operator=(const Viewport&) = delete;

  // The first window opened is the share root: it is closed last.
  std::expected<NativeWindow*, ViewportError> open(WindowSpec spec);
  // Ends the window and its context; null does nothing.
  void close(NativeWindow* window);
  // Maps the window, restores it when minimised and, when asked, gives it
  // the focus.
  void bring_forward(NativeWindow& window, bool focus);
  // Maps a window made hidden; it takes the focus as its spec says
  // (`active`).
  void show(NativeWindow& window);
  // Maps it without giving it the focus, whatever its spec says.
  void show_quietly(NativeWindow& window);
  // Maps a window that opens by itself (no action of the user's opened
  // it): without the focus while another of the program's windows has it,
  // so that the keys and clicks meant for that one stay there; else as
  // `show`.
  void show_by_itself(NativeWindow& window);
  // Another window of the program than `window` has the keyboard focus.
  bool other_has_focus(const NativeWindow& window) const;
  // A dialog's size in points (it is drawn at the zoom), the size its spec
  // keeps from then on; nothing when it has that size already.
  void set_dialog_size(NativeWindow& window, int width, int height);
  // Whether the window takes its size from the user too.
  void set_resizable(NativeWindow& window, bool resizable);
  // The title the window system shows for it (its taskbar entry, the window
  // manager's frame); nothing when it has that title already.
  void set_title(NativeWindow& window, std::string_view title);
  // Its top-left corner on the screen, in the window system's units.
  void move(NativeWindow& window, int x, int y);
  // Mapped and viewable; minimised.
  static bool viewable(NativeWindow& window);
  static bool minimised(NativeWindow& window);
  // Minimises it to the taskbar, mapping it first when it was hidden.
  static void minimise(NativeWindow& window);
  // Raises the window above other programs' windows that cover it, without
  // the focus (this program's other windows do not count).
  Lifted lift_quietly(NativeWindow& window) const;
  // The window's content on the screen (left, top, right, bottom), in the
  // window system's units; none before it has a size.
  std::optional<std::array<int, 4>> screen_rect(NativeWindow& window) const;
  const std::vector<std::unique_ptr<NativeWindow>>& windows() const { return windows_; }

  // The interface zoom of every window, those opened later and popups
  // included: what the toolkit lays out in points is drawn `zoom` times as
  // large. A dialog keeps its size in points, so it grows with the zoom; the
  // main window keeps its size on the screen and shows fewer points.
  void set_zoom(float zoom);
  float zoom() const { return zoom_; }

  // One frame of one window: its context is made current, `draw` fills it,
  // and it is rendered into the back buffer; `present` shows it. Between the
  // two a caller may read the pixels back.
  void frame(NativeWindow& window, const std::function<void(NativeWindow&)>& draw);
  void present(NativeWindow& window);
  // `frame` and `present` of another window from inside the frame of the
  // window whose frame runs now, which goes on drawing after it.
  void nested_frame(NativeWindow& window, const std::function<void(NativeWindow&)>& draw);

  // An idle program need not render and swap a frame that paints exactly
  // what its window shows: with this on, `frame` compares the draw lists
  // with those last shown and `present` then does nothing. Off by default,
  // since a frame read back (`read_pixels`) must be rendered.
  void skip_unchanged_frames(bool on) { skip_unchanged_ = on; }

  // The driver's renderer and version strings (GL_RENDERER, GL_VERSION) of
  // the window's context; empty where the driver gives none.
  std::pair<std::string, std::string> driver_strings(NativeWindow& window) const;
  // Windows made from now on ask for frame buffers and a context no OpenGL
  // driver offers, so that they fail as on a computer without OpenGL (a
  // test switch of off-screen runs).
  void ask_for_what_no_driver_offers() { unobtainable_ = true; }

  // The back buffer of the window's last frame, top row first (call after
  // `frame` and before the next window's frame).
  text::RgbaImage read_pixels(NativeWindow& window);

  // Popups (menus, drop-down lists) are windows of their own, shown only
  // from inside a frame of their owner, the window whose frame runs now:
  // the first call for `id` makes the window (hidden: `reveal` maps it),
  // every call moves it to `place` and runs one frame of it with `draw` at
  // once, nested in the owner's. A popup its owner's frame did not show is
  // closed when that frame ends. Fails outside a frame, or when the window
  // cannot be made.
  std::expected<NativeWindow*, ViewportError> show_popup(unsigned id, const PopupPlace& place,
                                                         const std::function<void(NativeWindow&)>& draw);
  void reveal(NativeWindow& popup);
  const std::vector<std::unique_ptr<NativeWindow>>& popups() const { return popups_; }
  // Keeps the pixels of the last frame of each popup and of each window
  // drawn nested in another's frame (for screenshots).
  void capture_popups(bool on) { capture_popups_ = on; }

  // The viewport and window whose frame runs on this thread now (the
  // innermost one while a popup's frame runs inside its owner's).
  static Viewport* in_frame();
  static NativeWindow* framing();
  // The window has the keyboard focus.
  static bool has_focus(NativeWindow& window);
  // The window's top-left corner on the screen.
  std::pair<int, int> screen_position(NativeWindow& window) const;
  // The work area of the monitor nearest to the screen point, in points
  // (left, top, right, bottom); none when no monitor answers.
  std::optional<std::array<float, 4>> work_area(float x, float y) const;

  // Handles pending events, waiting at most `limit` for one.
  void wait(std::chrono::milliseconds limit);
  // Handles pending events without waiting.
  void poll();
  // Ends a `wait` early; any thread.
  static void wake();

  // The toolkit's own font atlas, for what the toolkit draws itself; our
  // text comes from the glyph pages, and what is typed into the editors from
  // the editor page.
  ImFontAtlas& fonts() { return *fonts_; }
  const GlyphPages& glyph_pages() const { return pages_; }
  const GlyphPages& editor_pages() const { return editor_pages_; }
  // The pictures drawn in the windows, as textures of the share group.
  ImageTextures& images() { return images_; }

private:
  Viewport();
  std::expected<NativeWindow*, ViewportError> make(WindowSpec spec,
                                                   std::vector<std::unique_ptr<NativeWindow>>& into);
  void close_unshown_popups(NativeWindow& owner);
  // Marks the windows another program destroyed since the last look.
  void note_lost_windows();
  // A frame of a lost window: its toolkit frame runs (so that its owner
  // sees the close request), nothing is drawn.
  void lost_frame(NativeWindow& window, const std::function<void(NativeWindow&)>& draw);
  std::unique_ptr<ImFontAtlas> fonts_;
  bool unobtainable_ = false;
  std::vector<std::unique_ptr<NativeWindow>> windows_;
  std::vector<std::unique_ptr<NativeWindow>> popups_;
  unsigned font_texture_ = 0;
  GlyphPages pages_;
  GlyphPages editor_pages_;
  ImageTextures images_;
  bool skip_unchanged_ = false;
  bool capture_popups_ = false;
  // The class every window is given that names none of its own.
  std::string app_id_;
  float zoom_ = 1;
  ContextSetup setup_ = nullptr;
  std::chrono::steady_clock::time_point last_frame_;
};

} // namespace tov::viewport
