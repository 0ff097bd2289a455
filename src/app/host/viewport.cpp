#include "app/host/viewport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include <time.h>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>

#include "app/host/editor_font.hpp"
#include "app/host/fonts.hpp"
#include "app/host/input_glue.hpp"
#include "app/theme/context_scope.hpp"
#include "app/theme/imgui_style.hpp"
#include "base/log.hpp"
#include "base/saturate.hpp"

namespace tov::viewport {
namespace {

// The pointer-only back end above needs no more than OpenGL 3.0.
constexpr const char* k_glsl_version = "#version 130";

// Hashes bytes eight at a time in two independent lanes: a frame's draw
// lists are a few hundred kilobytes, hashed every frame.
class FrameHasher {
public:
  void mix(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::uint64_t a = a_, b = b_;
    for (; size >= 16; p += 16, size -= 16) {
      std::uint64_t x = 0, y = 0;
      std::memcpy(&x, p, 8);
      std::memcpy(&y, p + 8, 8);
      a = step(a ^ x);
      b = step(b ^ y);
    }
    if (size > 0) {
      std::uint64_t x = 0, y = 0;
      std::memcpy(&x, p, std::min<std::size_t>(size, 8));
      if (size > 8)
        std::memcpy(&y, p + 8, size - 8);
      a = step(a ^ x ^ (std::uint64_t(size) << 56));
      b = step(b ^ y);
    }
    a_ = a;
    b_ = step(b ^ a);
  }
  std::uint64_t value() const { return finish(a_ ^ finish(b_)); }

private:
  static std::uint64_t step(std::uint64_t v) {
    v *= 0x9e3779b97f4a7c15ULL;
    return v ^ (v >> 29);
  }
  // The finaliser of MurmurHash3: every input bit reaches every output bit.
  static std::uint64_t finish(std::uint64_t v) {
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    v *= 0xc4ceb9fe1a85ec53ULL;
    return v ^ (v >> 33);
  }
  std::uint64_t a_ = 1469598103934665603ULL;
  std::uint64_t b_ = 0x6a09e667f3bcc909ULL;
};

// A hash of what the frame paints: every vertex, index and draw command,
// the frame buffer's size and the clear colour.
std::uint64_t draw_hash(const ImDrawData& data, int width, int height, const ImVec4& clear) {
  FrameHasher h;
  h.mix(&width, sizeof width);
  h.mix(&height, sizeof height);
  h.mix(&clear, sizeof clear);
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    h.mix(list.VtxBuffer.Data, std::size_t(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    h.mix(list.IdxBuffer.Data, std::size_t(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      h.mix(&cmd.ClipRect, sizeof cmd.ClipRect);
      h.mix(&cmd.TextureId, sizeof cmd.TextureId);
      h.mix(&cmd.ElemCount, sizeof cmd.ElemCount);
      h.mix(&cmd.IdxOffset, sizeof cmd.IdxOffset);
      h.mix(&cmd.VtxOffset, sizeof cmd.VtxOffset);
    }
  }
  return h.value();
}

double thread_cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The frames running on this thread, innermost last.
struct Framing {
  Viewport* viewport;
  NativeWindow* window;
};
thread_local std::vector<Framing> t_framing;

} // namespace

bool NativeWindow::lost() const {
  return lost_ || native_lost(glfw_);
}

namespace {

// Another program destroyed the window, as its requests have shown (or,
// with `ask`, as a round trip shows): it is marked lost and asks to close.
bool gone(NativeWindow& window, bool ask = false) {
  if (!window.lost() && !(ask && !native_stands(window.glfw())))
    return false;
  window.input.close_requested = true;
  return true;
}

// What GLFW's show does, less its wait for the window to become visible:
// the focus is asked for at once, after the map, so that the window manager
// takes the two in that order.
void show_now(GLFWwindow* glfw, bool focus) {
  map_window(glfw);
  if (focus)
    glfwFocusWindow(glfw);
}

} // namespace

Viewport::Viewport() : fonts_(std::make_unique<ImFontAtlas>()) {}

std::expected<std::unique_ptr<Viewport>, ViewportError> Viewport::create(ContextSetup setup) {
  glfwSetErrorCallback([](int code, const char* text) {
    log::logger("tolvane::viewport")->warn("GLFW error {}: {}", code, text ? text : "");
  });
  if (!glfwInit())
    return std::unexpected(ViewportError::no_display);
  auto viewport = std::unique_ptr<Viewport>(new Viewport());
  viewport->setup_ = setup;
  viewport->fonts_->AddFontDefault();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  viewport->fonts_->GetTexDataAsRGBA32(&pixels, &width, &height);
  // Pages of our glyph atlas get their textures in the share group, made
  // while a window's context is current (inside its frame).
  winui::fonts().set_page_textures(
      [pages = &viewport->pages_](std::size_t page) { return pages->make(winui::fonts().atlas(), page); });
  winui::editor_fonts().set_page_textures([pages = &viewport->editor_pages_](std::size_t page) {
    return pages->make(winui::editor_fonts().atlas(), page);
  });
  return viewport;
}

Viewport::~Viewport() {
  winui::fonts().set_page_textures(nullptr);
  winui::editor_fonts().set_page_textures(nullptr);
  if (!windows_.empty()) {
    glfwMakeContextCurrent(windows_.front()->glfw());
    pages_.release(winui::fonts().atlas());
    editor_pages_.release(winui::editor_fonts().atlas());
    images_.release();
  }
  while (!popups_.empty())
    close(popups_.back().get());
  // The share root goes last: the font texture is its.
  while (!windows_.empty())
    close(windows_.back().get());
  glfwTerminate();
}

std::pair<std::string, std::string> Viewport::driver_strings(NativeWindow& window) const {
  GLFWwindow* const was_current = glfwGetCurrentContext();
  glfwMakeContextCurrent(window.glfw());
  auto text = [](GLenum name) {
    const auto* value = reinterpret_cast<const char*>(glGetString(name));
    return value ? std::string(value) : std::string();
  };
  std::pair<std::string, std::string> out{text(GL_RENDERER), text(GL_VERSION)};
  glfwMakeContextCurrent(was_current);
  return out;
}

std::expected<NativeWindow*, ViewportError> Viewport::open(WindowSpec spec) {
  return make(std::move(spec), windows_);
}

std::expected<NativeWindow*, ViewportError> Viewport::make(WindowSpec spec,
                                                           std::vector<std::unique_ptr<NativeWindow>>& into) {
  GLFWwindow* const was_current = glfwGetCurrentContext();
  glfwDefaultWindowHints();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHint(GLFW_DECORATED, spec.decorated && spec.role != WindowRole::popup ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_RESIZABLE, spec.resizable ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_MAXIMIZED, spec.maximized && spec.role != WindowRole::popup ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_FOCUS_ON_SHOW, spec.active && spec.role != WindowRole::popup ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_FLOATING, spec.on_top && spec.role != WindowRole::popup ? GLFW_TRUE : GLFW_FALSE);
  if (unobtainable_) {
    // The buffers alone are not enough: GLFW settles for the nearest
    // frame buffer, but not for a context version that does not exist.
    glfwWindowHint(GLFW_SAMPLES, 255);
    glfwWindowHint(GLFW_DEPTH_BITS, 255);
    glfwWindowHint(GLFW_STENCIL_BITS, 255);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 99);
  }
  // Every window carries the program's class (the first one named, the
  // main window's), so that a taskbar groups them under the program and
  // finds its desktop entry; left to GLFW, a window's class would be its
  // title at creation ("34% big.bin").
  if (app_id_.empty())
    app_id_ = spec.app_id;
  const std::string& app_id = spec.app_id.empty() ? app_id_ : spec.app_id;
  if (!app_id.empty()) {
    glfwWindowHintString(GLFW_X11_CLASS_NAME, app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, app_id.c_str());
  }
  GLFWwindow* share = windows_.empty() ? nullptr : windows_.front()->glfw();
  // A dialog is laid out in points: its window grows with the zoom. The
  // main window and popups are given in the window system's units.
  const float grow = spec.role == WindowRole::dialog ? zoom_ : 1.0F;
  GLFWwindow* glfw =
      glfwCreateWindow(int(std::lround(float(spec.width) * grow)),
                       int(std::lround(float(spec.height) * grow)), spec.title.c_str(), nullptr, share);
  if (!glfw) {
    glfwMakeContextCurrent(was_current);
    return std::unexpected(ViewportError::no_gl_context);
  }
  own_native(glfw);
  if (spec.min_width > 0 || spec.min_height > 0)
    glfwSetWindowSizeLimits(glfw, spec.min_width, spec.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (spec.position) {
    auto [x, y] = *spec.position;
    if (spec.outer_position) {
      // Asked of the window manager while the window is not yet shown.
      const FrameExtents frame = frame_extents(glfw);
      x = saturated_add(x, frame.left);
      y = saturated_add(y, frame.top);
    }
    glfwSetWindowPos(glfw, x, y);
  }
  if (spec.icon && spec.icon->width > 0 && spec.icon->height > 0) {
    // GLFW copies the pixels.
    GLFWimage image{int(spec.icon->width), int(spec.icon->height),
                    const_cast<unsigned char*>(spec.icon->rgba.data())};
    glfwSetWindowIcon(glfw, 1, &image);
  }
  set_role(glfw, spec.role, spec.owner ? spec.owner->glfw() : nullptr);
  if (spec.role != WindowRole::popup && (!spec.active || !spec.taskbar))
    set_quiet(glfw, {.active = spec.active, .taskbar = spec.taskbar});

  ImGuiContext* context = ImGui::CreateContext(fonts_.get());
  auto window = std::make_unique<NativeWindow>(glfw, context, std::move(spec));
  window->zoom = zoom_;
  theme::ContextScope current(context);
  ImGui::GetIO().IniFilename = nullptr; // the list file keeps what is kept
  if (setup_)
    setup_(*context);
  // The classic theme's light palette until the theme in effect is applied
  // to each window (a later step of the frame).
  ImGui::GetStyle() = theme::imgui_style(theme::classic_theme(), false);
  install_input(glfw, window.get());
  glfwMakeContextCurrent(glfw);
  glfwSwapInterval(0);
  if (!ImGui_ImplOpenGL3_Init(k_glsl_version) || !ImGui_ImplOpenGL3_CreateDeviceObjects()) {
    ImGui::DestroyContext(context);
    disown_native(glfw);
    glfwDestroyWindow(glfw);
    glfwMakeContextCurrent(was_current);
    return std::unexpected(ViewportError::renderer_failed);
  }
  // NOTE: each context's back end uploads the shared atlas once more and
  // points the atlas at its own copy. The share root's copy is the one all
  // draw from; a later window's copy is dropped at once, so closing that
  // window never takes the others' texture with it.
  if (windows_.empty()) {
    font_texture_ = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(fonts_->TexID));
  } else {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    fonts_->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_texture_)));
  }
  if (window->spec().visible)
    show_now(glfw, glfwGetWindowAttrib(glfw, GLFW_FOCUS_ON_SHOW) == GLFW_TRUE);
  into.push_back(std::move(window));
  // A popup is made inside its owner's frame, which goes on drawing.
  glfwMakeContextCurrent(was_current);
  return into.back().get();
}

void Viewport::close(NativeWindow* window) {
  if (!window)
    return;
  // Its popups go first: they are transient for it.
  for (std::size_t i = popups_.size(); i-- > 0;)
    if (i < popups_.size() && popups_[i]->popup_owner_ == window)
      close(popups_[i].get());
  const auto same = [&](const auto& w) { return w.get() == window; };
  auto& list = window->popup_owner_ ? popups_ : windows_;
  auto it = std::find_if(list.begin(), list.end(), same);
  if (it == list.end())
    return;
  GLFWwindow* const was_current = glfwGetCurrentContext();
  // A lost window's surface is gone: its GL objects belong to the share
  // group, and another window's context lets them go.
  glfwMakeContextCurrent(window->lost() ? nullptr : window->glfw());
  for (const auto& other : windows_)
    if (window->lost() && !other->lost() && other.get() != window) {
      glfwMakeContextCurrent(other->glfw());
      break;
    }
  {
    theme::ContextScope current(window->context());
    ImGui_ImplOpenGL3_Shutdown();
  }
  GLFWwindow* const glfw = window->glfw();
  ImGui::DestroyContext(window->context());
  disown_native(glfw);
  glfwDestroyWindow(glfw);
  list.erase(it);
  glfwMakeContextCurrent(was_current == glfw ? nullptr : was_current);
}

std::expected<NativeWindow*, ViewportError>
Viewport::show_popup(unsigned id, const PopupPlace& place, const std::function<void(NativeWindow&)>& draw) {
  NativeWindow* owner = framing();
  if (!owner || in_frame() != this)
    return std::unexpected(ViewportError::no_owner);
  // A popup's own popups (a submenu) belong to the window it opened from.
  while (owner->popup_owner_)
    owner = owner->popup_owner_;
  NativeWindow* popup = nullptr;
  for (const auto& p : popups_)
    if (p->popup_owner_ == owner && p->popup_id_ == id)
      popup = p.get();
  if (!popup) {
    auto made = make({.title = place.title,
                      .width = std::max(place.width, 1),
                      .height = std::max(place.height, 1),
                      .role = WindowRole::popup,
                      .owner = owner,
                      .position = std::pair{place.x, place.y},
                      .decorated = false,
                      .visible = false},
                     popups_);
    if (!made)
      return std::unexpected(made.error());
    popup = *made;
    popup->popup_owner_ = owner;
    popup->popup_id_ = id;
    popup->popup_place_ = place;
  }
  PopupPlace& was = popup->popup_place_;
  if (was.x != place.x || was.y != place.y)
    glfwSetWindowPos(popup->glfw(), place.x, place.y);
  if (was.width != place.width || was.height != place.height) {
    glfwSetWindowSize(popup->glfw(), std::max(place.width, 1), std::max(place.height, 1));
    forget_sizes(*popup);
  }
  if (was.title != place.title)
    glfwSetWindowTitle(popup->glfw(), place.title.c_str());
  was = place;
  popup->popup_shown_in_ = owner->frames;

  GLFWwindow* const owner_gl = glfwGetCurrentContext();
  ImGuiContext* const owner_context = ImGui::GetCurrentContext();
  frame(*popup, draw);
  // A skipped frame left the back buffer as it was: the last picture stands.
  if (capture_popups_ && !popup->skip_present_)
    popup->captured = read_pixels(*popup);
  present(*popup);
  glfwMakeContextCurrent(owner_gl);
  ImGui::SetCurrentContext(owner_context);
  return popup;
}

void Viewport::bring_forward(NativeWindow& window, bool focus) {
  if (gone(window, true))
    return;
  // Shown already, it is not shown again: GLFW's show of a shown window
  // only asks for the focus, and would take it from a window opened since
  // (a question this one asked).
  // A minimized window comes back the same way: mapped again.
  const bool iconified = glfwGetWindowAttrib(window.glfw(), GLFW_ICONIFIED) == GLFW_TRUE;
  if (iconified || glfwGetWindowAttrib(window.glfw(), GLFW_VISIBLE) != GLFW_TRUE)
    map_window(window.glfw());
  if (iconified)
    forget_sizes(window);
  if (focus)
    glfwFocusWindow(window.glfw());
  window.damaged = true;
  wake();
}

void Viewport::show(NativeWindow& window) {
  if (gone(window, true))
    return;
  if (glfwGetWindowAttrib(window.glfw(), GLFW_VISIBLE) != GLFW_TRUE)
    show_now(window.glfw(), glfwGetWindowAttrib(window.glfw(), GLFW_FOCUS_ON_SHOW) == GLFW_TRUE);
  window.damaged = true;
  wake();
}

void Viewport::show_quietly(NativeWindow& window) {
  if (gone(window, true))
    return;
  // Only the focus: the taskbar state was set when the window was made.
  set_quiet(window.glfw(), {.active = false, .taskbar = true});
  if (glfwGetWindowAttrib(window.glfw(), GLFW_VISIBLE) != GLFW_TRUE)
    show_now(window.glfw(), false);
  window.damaged = true;
  wake();
}

void Viewport::show_by_itself(NativeWindow& window) {
  if (other_has_focus(window))
    show_quietly(window);
  else
    show(window);
}

bool Viewport::other_has_focus(const NativeWindow& window) const {
  const auto focused = [](GLFWwindow* w) {
    return !native_lost(w) && glfwGetWindowAttrib(w, GLFW_FOCUSED) == GLFW_TRUE;
  };
  for (const auto& w : windows_)
    if (w.get() != &window && focused(w->glfw()))
      return true;
  for (const auto& p : popups_)
    if (focused(p->glfw()))
      return true;
  return false;
}

void Viewport::set_dialog_size(NativeWindow& window, int width, int height) {
  if (gone(window))
    return;
  if (window.spec_.width == width && window.spec_.height == height)
    return;
  window.spec_.width = width;
  window.spec_.height = height;
  const float grow = window.spec_.role == WindowRole::dialog ? zoom_ : 1.0F;
  glfwSetWindowSize(window.glfw(), int(std::lround(float(width) * grow)),
                    int(std::lround(float(height) * grow)));
  forget_sizes(window);
  window.damaged = true;
}

void Viewport::set_resizable(NativeWindow& window, bool resizable) {
  if (gone(window))
    return;
  window.spec_.resizable = resizable;
  const int wanted = resizable ? GLFW_TRUE : GLFW_FALSE;
  if (glfwGetWindowAttrib(window.glfw(), GLFW_RESIZABLE) != wanted)
    glfwSetWindowAttrib(window.glfw(), GLFW_RESIZABLE, wanted);
}

void Viewport::set_title(NativeWindow& window, std::string_view title) {
  if (gone(window))
    return;
  if (window.spec_.title == title)
    return;
  window.spec_.title = std::string(title);
  glfwSetWindowTitle(window.glfw(), window.spec_.title.c_str());
}

void Viewport::move(NativeWindow& window, int x, int y) {
  if (gone(window))
    return;
  glfwSetWindowPos(window.glfw(), x, y);
  // The display tells the place it gives.
  forget_position(window);
  window.damaged = true;
}

bool Viewport::viewable(NativeWindow& window) {
  if (gone(window))
    return false;
  return window_viewable(window.glfw());
}

bool Viewport::minimised(NativeWindow& window) {
  if (gone(window))
    return false;
  return glfwGetWindowAttrib(window.glfw(), GLFW_ICONIFIED) == GLFW_TRUE;
}

void Viewport::minimise(NativeWindow& window) {
  if (gone(window, true))
    return;
  // A window manager may ignore the request of a window it does not manage.
  if (glfwGetWindowAttrib(window.glfw(), GLFW_VISIBLE) != GLFW_TRUE)
    show_now(window.glfw(), false);
  glfwIconifyWindow(window.glfw());
}

Lifted Viewport::lift_quietly(NativeWindow& window) const {
  std::vector<GLFWwindow*> ours;
  for (const auto& w : windows_)
    if (w.get() != &window)
      ours.push_back(w->glfw());
  for (const auto& p : popups_)
    ours.push_back(p->glfw());
  return bring_to_front_quietly(window.glfw(), ours);
}

std::optional<std::array<int, 4>> Viewport::screen_rect(NativeWindow& window) const {
  const auto [x, y] = window_position(window);
  const auto [width, height, fb_width, fb_height] = window_sizes(window);
  if (width <= 0 || height <= 0)
    return std::nullopt;
  return std::array<int, 4>{x, y, x + width, y + height};
}

void Viewport::nested_frame(NativeWindow& window, const std::function<void(NativeWindow&)>& draw) {
  GLFWwindow* const outer_gl = glfwGetCurrentContext();
  ImGuiContext* const outer_context = ImGui::GetCurrentContext();
  frame(window, draw);
  if (capture_popups_ && !window.skip_present_)
    window.captured = read_pixels(window);
  present(window);
  // Taking the outer window's context back is OpenGL's part too.
  const double switching = thread_cpu_ms();
  glfwMakeContextCurrent(outer_gl);
  window.last_cpu.render_ms += thread_cpu_ms() - switching;
  ImGui::SetCurrentContext(outer_context);
}

void Viewport::set_zoom(float zoom) {
  if (!(zoom > 0) || zoom == zoom_)
    return;
  zoom_ = zoom;
  for (const auto& window : windows_) {
    window->zoom = zoom;
    window->damaged = true;
    if (window->spec().role == WindowRole::dialog && !window->lost()) {
      glfwSetWindowSize(window->glfw(), int(std::lround(float(window->spec().width) * zoom)),
                        int(std::lround(float(window->spec().height) * zoom)));
      forget_sizes(*window);
    }
  }
  for (const auto& popup : popups_)
    popup->zoom = zoom;
  wake();
}

void Viewport::reveal(NativeWindow& popup) {
  if (gone(popup, true))
    return;
  if (glfwGetWindowAttrib(popup.glfw(), GLFW_VISIBLE) != GLFW_TRUE)
    show_now(popup.glfw(), false);
  popup.damaged = true;
  wake();
}

void Viewport::close_unshown_popups(NativeWindow& owner) {
  for (std::size_t i = popups_.size(); i-- > 0;) {
    if (i >= popups_.size())
      continue;
    NativeWindow& p = *popups_[i];
    if (p.popup_owner_ == &owner && p.popup_shown_in_ != owner.frames)
      close(&p);
  }
}

Viewport* Viewport::in_frame() {
  return t_framing.empty() ? nullptr : t_framing.back().viewport;
}

NativeWindow* Viewport::framing() {
  return t_framing.empty() ? nullptr : t_framing.back().window;
}

bool Viewport::has_focus(NativeWindow& window) {
  if (gone(window))
    return false;
  return glfwGetWindowAttrib(window.glfw(), GLFW_FOCUSED) == GLFW_TRUE;
}

std::pair<int, int> Viewport::screen_position(NativeWindow& window) const {
  return window_position(window);
}

std::optional<std::array<float, 4>> Viewport::work_area(float x, float y) const {
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  std::optional<std::array<float, 4>> best;
  float best_distance = 0;
  for (int i = 0; i < count; ++i) {
    int left = 0, top = 0, width = 0, height = 0;
    glfwGetMonitorWorkarea(monitors[i], &left, &top, &width, &height);
    if (width <= 0 || height <= 0)
      continue;
    const float dx = std::max({float(left) - x, 0.0F, x - float(left + width)});
    const float dy = std::max({float(top) - y, 0.0F, y - float(top + height)});
    const float distance = dx * dx + dy * dy;
    if (!best || distance < best_distance) {
      best = std::array<float, 4>{float(left), float(top), float(left + width), float(top + height)};
      best_distance = distance;
    }
  }
  return best;
}

void Viewport::lost_frame(NativeWindow& window, const std::function<void(NativeWindow&)>& draw) {
  ImGui::SetCurrentContext(window.context());
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(std::max(io.DisplaySize.x, 1.0F), std::max(io.DisplaySize.y, 1.0F));
  io.DeltaTime = 1.0F / 60.0F;
  ImGui::NewFrame();
  t_framing.push_back({this, &window});
  draw(window);
  t_framing.pop_back();
  close_unshown_popups(window);
  ImGui::SetCurrentContext(window.context());
  ImGui::EndFrame();
  ++window.frames;
  window.skip_present_ = true;
}

void Viewport::frame(NativeWindow& window, const std::function<void(NativeWindow&)>& draw) {
  if (window.lost_ || native_lost(window.glfw())) {
    window.lost_ = true;
    window.input.close_requested = true;
    lost_frame(window, draw);
    return;
  }
  // Taking the window's GL context is OpenGL's part (a software
  // rasteriser finishes the last window's drawing here): counted with the
  // hand-over, not the UI step.
  const double switching = thread_cpu_ms();
  glfwMakeContextCurrent(window.glfw());
  const double started = thread_cpu_ms();
  // Every earlier frame has rendered: textures that went may be deleted.
  if (t_framing.empty())
    images_.collect();
  ImGui::SetCurrentContext(window.context());
  feed_input(window, glfwGetTime());
  // A language or theme change since the last frame may need other script fonts.
  winui::apply_fonts();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  t_framing.push_back({this, &window});
  draw(window);
  t_framing.pop_back();
  close_unshown_popups(window);
  glfwMakeContextCurrent(window.glfw());
  ImGui::SetCurrentContext(window.context());
  ImGui::Render();
  const auto sizes = window_sizes(window);
  const int width = sizes.fb_width, height = sizes.fb_height;
  ImVec4 clear = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  ++window.frames;
  // Hashed only when an unchanged frame may be skipped.
  const std::uint64_t hash = skip_unchanged_ ? draw_hash(*ImGui::GetDrawData(), width, height, clear) : 0;
  window.skip_present_ = skip_unchanged_ && !window.damaged && hash == window.shown_hash_;
  const double drawn = thread_cpu_ms();
  window.last_cpu.ui_ms = drawn - started;
  window.last_cpu.render_ms = started - switching;
  // Glyphs first drawn in this frame reach their pages' textures before use.
  pages_.upload(winui::fonts().atlas());
  editor_pages_.upload(winui::editor_fonts().atlas());
  if (!window.skip_present_) {
    window.shown_hash_ = hash;
    window.damaged = false;
    glViewport(0, 0, width, height);
    glClearColor(clear.x, clear.y, clear.z, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  }
  window.last_cpu.render_ms += thread_cpu_ms() - drawn;
}

text::RgbaImage Viewport::read_pixels(NativeWindow& window) {
  if (window.lost())
    return text::RgbaImage(1, 1, theme::Color{0, 0, 0, 255});
  glfwMakeContextCurrent(window.glfw());
  int width = 0, height = 0;
  glfwGetFramebufferSize(window.glfw(), &width, &height);
  text::RgbaImage image(width, height, theme::Color{0, 0, 0, 255});
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<std::uint8_t> rows(std::size_t(width) * std::size_t(height) * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = &rows[(std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4];
      image.at(x, y) = theme::Color{p[0], p[1], p[2], 255};
    }
  return image;
}

void Viewport::present(NativeWindow& window) {
  if (std::exchange(window.skip_present_, false) || window.lost_ || native_lost(window.glfw()))
    return;
  const double before = thread_cpu_ms();
  glfwSwapBuffers(window.glfw());
  window.last_cpu.render_ms += thread_cpu_ms() - before;
  ++window.presented;
}

void Viewport::note_lost_windows() {
  watch_native_windows();
  for (auto* list : {&windows_, &popups_})
    for (const auto& window : *list)
      if (!window->lost_ && native_lost(window->glfw())) {
        window->lost_ = true;
        window->input.close_requested = true;
        log::logger("tolvane::viewport")
            ->warn("the window \"{}\" was destroyed by another program", window->spec().title);
      }
}

void Viewport::wait(std::chrono::milliseconds limit) {
  note_lost_windows();
  glfwWaitEventsTimeout(std::chrono::duration<double>(limit).count());
  note_lost_windows();
}

void Viewport::poll() {
  note_lost_windows();
  glfwPollEvents();
  note_lost_windows();
}

void Viewport::wake() {
  glfwPostEmptyEvent();
}

} // namespace tov::viewport
