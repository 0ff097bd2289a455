#pragma once
// Private to the list view's files: what one frame of the list knows while
// its steps run (geometry, spans, pointer, the output being assembled), and
// the steps themselves.

#include <optional>
#include <unordered_set>
#include <vector>

#include <imgui.h>

#include "app/host/fonts.hpp"
#include "app/mainwin/list_geometry.hpp"
#include "app/mainwin/list_view.hpp"

namespace tov::main_window::detail {

struct ListFrame {
  ListFrame(app::App& a, ListViewState& s, LayoutView& v, ImDrawList& p, winui::Rect r)
      : app(a), state(s), view(v), painter(p), area(r) {}
  app::App& app;
  ListViewState& state;
  LayoutView& view;
  ImDrawList& painter;
  winui::Rect area;       // the list rectangle (left to right)
  list::ListGeometry geo; // inside it
  float row_h = 20;       // list.row
  float header_h = 20;    // list.header
  std::size_t rows = 0;   // N
  std::vector<list::ColumnSpan> spans;
  float content = 0;   // S
  float last_edge = 0; // E: the right edge of the last visible column (L when none)
  bool shell = false;  // the design-system look
  winui::Font font;
  // The focus row, when the selection's focus is shown.
  std::optional<std::size_t> focus_row;
  // The pointer in the list's left-to-right points; none outside the window.
  std::optional<ImVec2> pointer;
  bool any_press = false;
  // A control of the window outside the list has the keyboard focus (its
  // ring shows): Enter and the arrows are its, and the list shows no
  // focus of its own.
  bool keys_elsewhere = false;
  std::optional<selection::SelectionAction> action;
  ListViewResult result;
  bool open_request = false, enter_request = false, properties_request = false;
  std::size_t request_row = 0;
  std::optional<std::pair<std::optional<std::size_t>, ImVec2>> menu_request;
  // The selected ids as a set, when the selection is large.
  std::unordered_set<std::uint64_t> selected_set;
  // While the header or the rows paint (`Layered`): their fills, icons,
  // marks and texts go to layers merged in that order, so that the renderer
  // gets one run of draws per texture instead of one per cell.
  ImDrawListSplitter* layers = nullptr;
  enum Layer { fills = 0, icons = 1, marks = 2, texts = 3, k_layers = 4 };
  // Paints `paint` in the layer, then goes back to the fills.
  template <class Paint> void on_layer(Layer layer, Paint&& paint) {
    if (layers)
      layers->SetCurrentChannel(&painter, layer);
    paint();
    if (layers)
      layers->SetCurrentChannel(&painter, fills);
  }

  // Left-to-right x to the window's x, and back.
  float sx(float x) const;
  winui::Rect screen(winui::Rect r) const;
  std::size_t first_row() const;
  bool row_selected(std::size_t row) const;
};

// Paints what is drawn in its lifetime in the frame's layers. What a later
// layer draws lies over what an earlier one does, whatever the order of the
// calls: only for parts that keep to their own cells.
class Layered {
public:
  explicit Layered(ListFrame& f) : f_(f) {
    splitter_.Split(&f.painter, ListFrame::k_layers);
    f.layers = &splitter_;
  }
  ~Layered() {
    f_.layers = nullptr;
    splitter_.Merge(&f_.painter);
  }
  Layered(const Layered&) = delete;
  Layered& operator=(const Layered&) = delete;

private:
  ListFrame& f_;
  ImDrawListSplitter splitter_;
};

// The steps of one frame, in the order the view runs them.
void keyboard_step(ListFrame& f);
void header_step(ListFrame& f);
void filter_popup_step(ListFrame& f);
void column_ghost_step(ListFrame& f);
void row_mouse_step(ListFrame& f);
void empty_state_step(ListFrame& f);
void context_menu_step(ListFrame& f);

// Painting helpers in left-to-right points, mirrored inside the list.
void fill(const ListFrame& f, winui::Rect r, theme::Color colour);
void fill_rounded(const ListFrame& f, winui::Rect r, float radius, theme::Color colour);
void stroke_rounded(const ListFrame& f, winui::Rect r, float radius, theme::Color colour);
theme::Color scaled(theme::Color colour, float factor);

} // namespace tov::main_window::detail
