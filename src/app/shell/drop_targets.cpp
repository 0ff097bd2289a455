/*
 * Takes drops from other programs, runs the small drop-target window and starts drags of files
 * outwards. Each step first collects the completed drops, then opens, draws or closes the small
 * window, and last carries out the events gathered on the way. Drops on the main window are
 * handled at once, while those on the small window wait in events_, which its drawing is given
 * before they are carried out. The window pointer doubles as the shown state: null means closed,
 * and the setting decides in each step which it should be.
 */
#include "app/shell/drop_targets.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <GLFW/glfw3.h>

#include "app/core/app/commands.hpp"
#include "app/core/app/shared_ops.hpp"
#include "app/core/desktop/dropped_items.hpp"
#include "app/core/desktop/show_main.hpp"
#include "app/host/input_glue.hpp"
#include "app/host/x11_window.hpp"
#include "app/icons/file_type_icon.hpp"
#include "app/icons/window_icon.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "platform/uri_list.hpp"

namespace tov::drop_targets {
namespace {

auto logger() {
  return log::logger("tolvane::app::drops");
}

// The bounds are tested before the cast, because converting a value outside the integer's range is
// undefined. The work is done in double, which holds both bounds exactly, where a float would turn
// 2147483647 into 2147483648. Halves round away from zero: 10.5 gives 11 and -10.5 gives -11.
std::int32_t saturated(float v) {
  if (std::isnan(v))
    return 0;
  const double r = std::round(static_cast<double>(v));
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

constexpr ImGuiWindowFlags k_drop_body_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                               ImGuiWindowFlags_NoSavedSettings |
                                               ImGuiWindowFlags_NoBringToFrontOnFocus;

} // namespace

std::pair<int, int> first_drop_target_place(const settings::Settings& settings,
                                            std::optional<std::array<int, 4>> main_rect, float zoom) {
  if (settings.drop_target_pos)
    return {(*settings.drop_target_pos)[0], (*settings.drop_target_pos)[1]};
  // The rectangle is read as edges: index 2 is the right one, index 1 the top. With the right edge
  // at 1000, the top at 50 and a zoom of 1.5, the offset is 135 and the place is (865, 185).
  if (main_rect)
    return {(*main_rect)[2] - static_cast<int>(std::lround(90 * zoom)),
            (*main_rect)[1] + static_cast<int>(std::lround(90 * zoom))};
  return {200, 200};
}

settings::ScreenPoint stored_place(float x, float y) {
  return {saturated(x), saturated(y)};
}

std::unique_ptr<DropTargets> DropTargets::create() {
  // A drag is taken only when it carries a link or a file.
  auto xdnd = platform::Xdnd::open(
      [] { viewport::Viewport::wake(); },
      [](const platform::DropData& data) { return !app::read_drop_items(data).empty(); });
  if (!xdnd) {
    logger()->warn("no drag and drop: {}", xdnd.error());
    return nullptr;
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<DropTargets>(new DropTargets(std::move(*xdnd)));
}

DropTargets::~DropTargets() = default;

void DropTargets::open_window(app::App& app, viewport::Viewport& viewport, viewport::NativeWindow& main) {
  const float zoom = viewport.zoom();
  const auto [x, y] = first_drop_target_place(app.settings, viewport.screen_rect(main), zoom);
  viewport::WindowSpec spec;
  spec.title = chrome::k_drop_target_title;
  spec.width = spec.height = static_cast<int>(std::lround(chrome::k_drop_target_side * zoom));
  spec.position = std::pair{x, y};
  spec.decorated = false;
  spec.resizable = false;
  spec.active = false;
  spec.taskbar = false;
  spec.on_top = true;
  spec.icon = app::window_icon();
  auto made = viewport.open(std::move(spec));
  // window_ stays null on failure, so the next step tries again while the setting is on.
  if (!made) {
    logger()->warn("the drop target window did not open");
    return;
  }
  window_ = *made;
  // The place asked for is what step compares the real one with. If the window ends up elsewhere,
  // the difference counts as a move and is stored.
  position_ = std::pair{static_cast<float>(x), static_cast<float>(y)};
  window_->zoom = zoom;
  sized_for_zoom_ = zoom;
  // A refusal is only logged: the window stays shown, and registering is not tried again until it
  // is next opened.
  if (!xdnd_->take_drops(viewport::x11_window_id(window_->glfw())))
    logger()->warn("the drop target window takes no drops");
  logger()->info("drop target window shown at {},{}", x, y);
}

void DropTargets::close_window(viewport::Viewport& viewport) {
  if (!window_)
    return;
  // This must come before the close, since the X11 id is read from the window that is about to go.
  xdnd_->stop_taking(viewport::x11_window_id(window_->glfw()));
  viewport.close(window_);
  window_ = nullptr;
  position_.reset();
  // The menu state belongs to this object and outlives the window, so it is cleared here rather
  // than carried into the next opening.
  popups_.request.kind = main_window::MenuKind::none;
  menu_asked_.reset();
  logger()->info("drop target window closed");
}

// Does its work at most once, and only with offscreen on. The flag is set before the variable is
// looked at, so a missing or invalid text also uses up the one try. The items join events_ as
// those of a real drop on the small window do.
void DropTargets::test_drop() {
  if (test_dropped_ || !app::offscreen_on())
    return;
  test_dropped_ = true;
  const char* text = std::getenv("TOV_TEST_DROP");
  // Bytes that are no text could not have come from a text drop.
  if (!text || !utf8::is_valid(text))
    return;
  // The text arrives as a text drop on this window would.
  platform::DropData data;
  data.text = text;
  const std::vector<std::string> items = app::read_drop_items(data);
  logger()->info("test drop: {} (effect {})", text, items.empty() ? 0 : 1);
  for (const std::string& item : items)
    events_.push_back({chrome::DropTargetEvent::Kind::dropped, item, 0, 0});
}

void DropTargets::open_menu(float x, float y) {
  if (window_)
    menu_asked_ = ImVec2{x, y};
}

std::optional<main_window::ChosenCommand> DropTargets::menu_frame(const app::App& app, ImVec2 origin,
                                                                  float zoom) {
  const auto file = [&](ImVec2 at) {
    main_window::ContextMenuRequest request;
    request.kind = main_window::MenuKind::drop_target;
    request.x = at.x;
    request.y = at.y;
    main_window::file_menu(popups_, request);
  };
  // Reading the request also clears it, so one call of open_menu files one menu.
  if (auto at = std::exchange(menu_asked_, std::nullopt))
    file(*at);
  // A right click: its screen point in the window's points.
  const float points = zoom > 0 ? zoom : 1.0F;
  // Only menu events are taken out; the other kinds stay for the loop at the end of step. With the
  // window's corner at (100, 100) and a zoom of 2, a click at (150, 180) becomes the point (25,
  // 40).
  std::erase_if(events_, [&](const chrome::DropTargetEvent& event) {
    if (event.kind != chrome::DropTargetEvent::Kind::menu)
      return false;
    file({(event.x - origin.x) / points, (event.y - origin.y) / points});
    return true;
  });
  return main_window::show_popup_menu(app, popups_, {});
}

void DropTargets::step(app::App& app, viewport::Viewport& viewport, viewport::NativeWindow& main) {
  // main_ changes only when registering succeeds, so a refusal is tried again in the next step and
  // a different main window is registered in its turn.
  if (main_ != &main && xdnd_->take_drops(viewport::x11_window_id(main.glfw())))
    main_ = &main;
  const std::uint64_t main_id = viewport::x11_window_id(main.glfw());
  // 0 stands for no window and is ruled out below before a drop is matched with it.
  const std::uint64_t target_id = window_ ? viewport::x11_window_id(window_->glfw()) : 0;
  for (platform::XdndDrop& drop : xdnd_->step()) {
    std::vector<std::string> items = app::read_drop_items(drop.data);
    logger()->info("drop of {} item(s) on {}", items.size(),
                   drop.window == main_id ? "the main window" : "the drop target");
    if (drop.window == main_id)
      app::handle_dropped_items(app, std::move(items));
    else if (target_id && drop.window == target_id)
      for (std::string& item : items)
        events_.push_back({chrome::DropTargetEvent::Kind::dropped, std::move(item), 0, 0});
  }

  if (!app.settings.drop_target) {
    // Drops already queued from the small window are still carried out below, after it has closed.
    close_window(viewport);
    app.drop_target_position.reset();
  } else {
    if (!window_)
      open_window(app, viewport, main);
    // Tested again because open_window may have left the pointer null.
    if (window_) {
      test_drop();
      const float zoom = viewport.zoom();
      // The square stays 56 x 56 points at every zoom; its corner stays put.
      if (zoom != sized_for_zoom_) {
        // At a zoom of 1.5 the 56 points become 84 units a side.
        const int side = static_cast<int>(std::lround(chrome::k_drop_target_side * zoom));
        glfwSetWindowSize(window_->glfw(), side, side);
        sized_for_zoom_ = zoom;
      }
      const auto [wx, wy] = viewport::window_position(*window_);
      const ImVec2 origin{static_cast<float>(wx), static_cast<float>(wy)};
      // position_ follows in the same branch, so one move gives one event and a window at rest
      // does not mark the list dirty in every frame.
      if (position_ && std::hypot(origin.x - position_->first, origin.y - position_->second) > 0.5F) {
        position_ = std::pair{origin.x, origin.y};
        events_.push_back({chrome::DropTargetEvent::Kind::moved, {}, origin.x, origin.y});
      }
      app.drop_target_position = std::array{origin.x, origin.y};
      const bool hovering = xdnd_->hovering(viewport::x11_window_id(window_->glfw()));
      // Both are filled inside the frame and acted on after it is presented, so no command runs in
      // the middle of drawing.
      chrome::DropTargetBody asked;
      std::optional<main_window::ChosenCommand> chosen;
      viewport.frame(*window_, [&](viewport::NativeWindow& window) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        // The two style values pushed here are matched by the PopStyleVar(2) after End; the counts
        // must change together.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::Begin("drop-target-body", nullptr, k_drop_body_flags);
        const std::shared_ptr<const icons::Image> icon = app::small_program_icon();
        const std::optional<ImTextureID> image =
            icon && icon->width > 0 ? viewport.images().texture(*icon) : std::nullopt;
        // The body gets events_ before menu_frame does, so a menu event added while drawing is
        // filed in the same frame.
        asked = chrome::drop_target_window(hovering, image, origin, zoom, events_);
        chosen = menu_frame(app, origin, window.zoom);
        ImGui::End();
        ImGui::PopStyleVar(2);
      });
      viewport.present(*window_);
      if (asked.move_from)
        viewport::begin_move_resize(window_->glfw(), viewport::MoveResize::move,
                                    static_cast<int>(asked.move_from->x),
                                    static_cast<int>(asked.move_from->y));
      // Carried out as the main window's commands are, whatever that
      // window's state.
      if (chosen)
        app::run_command(app, chosen->command);
    }
  }

  // The list is emptied before the loop, so an event added by a handler waits for the next step
  // instead of changing the list being walked.
  for (chrome::DropTargetEvent& event : std::exchange(events_, {})) {
    switch (event.kind) {
    case chrome::DropTargetEvent::Kind::dropped:
      app::handle_dropped_items(app, {std::move(event.text)});
      break;
    case chrome::DropTargetEvent::Kind::open:
      app::run_command(app, app::command::ShowMain{});
      break;
    case chrome::DropTargetEvent::Kind::menu:
      // The window's frame took its menus; one asked for as it closed opens nothing.
      break;
    case chrome::DropTargetEvent::Kind::moved:
      // This is the place first_drop_target_place returns when the window is next opened.
      app.settings.drop_target_pos = stored_place(event.x, event.y);
      app.list_dirty = true;
      break;
    }
  }
}

// The icon is optional: with no files, or no icon ready for the first one, the drag is started
// without an image.
std::expected<void, std::string> DropTargets::drag_out(viewport::Viewport& viewport,
                                                       const std::vector<std::filesystem::path>& files) {
  // The press that began the drag holds the pointer for our windows'
  // connection; the drag's own connection takes it over.
  viewport::release_pointer();
  // The first file's type icon follows the pointer.
  std::optional<platform::Xdnd::DragImage> image;
  if (!files.empty())
    if (auto icon = fileicons::ready_file_type_icon(
            fileicons::icon_key(fileicons::File{files.front().filename().string()}), 32))
      image = platform::Xdnd::DragImage{icon->side, std::move(icon->rgba)};
  auto started = xdnd_->drag_out(platform::uri_list_of(files), std::move(image));
  // The release goes to the drag, not to the window the drag began in.
  for (const auto& window : viewport.windows())
    for (bool& down : window->input.down)
      down = false;
  // The buttons have been cleared by now whether or not the drag started; a failure reaches the
  // caller only through this result.
  return started;
}

} // namespace tov::drop_targets
