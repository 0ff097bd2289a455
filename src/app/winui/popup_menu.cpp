/*
 * Runs a one-level popup menu whose state lives in the current window's ImGui storage, under ids
 * hashed from the owner's. Opening only writes a flag, an anchor point and a starting highlight.
 * Driving it lays the rows out again each frame, records the resulting box, handles the pointer
 * and then the keys, and paints only if the menu stays open. The storage belongs to the current
 * window, so opening, driving, querying and closing must happen inside the same one. The pointer
 * guard uses the box recorded by the last drive, so it can work before this frame's drive.
 */
#include "app/winui/popup_menu.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <imgui_internal.h>

#include "app/winui/button.hpp"
#include "app/winui/keys.hpp"
#include "app/winui/text.hpp"
#include "i18n/i18n.hpp"

namespace tov::winui {
namespace {

constexpr float k_row_height = 22;
constexpr float k_separator_height = 7;
constexpr float k_edge = 2;
constexpr float k_text_inset = 24; // room a check mark would take, on each side

// Seeding with the owner keeps two owners' menus apart although they share the slot names.
ImGuiID slot(ImGuiID owner, const char* name) {
  return ImHashStr(name, 0, owner);
}
ImGuiStorage& memory() {
  return *ImGui::GetStateStorage();
}

bool choosable(const MenuRow& row) {
  return row.command >= 0 && row.enabled;
}

// A verbatim label skips translation and "&" parsing, so "A&B" is shown whole and gets no access
// key.
AccessLabel shown_label(const MenuRow& row) {
  if (row.verbatim)
    return {std::string(row.label), std::nullopt};
  return access_label(i18n::tr_in("menu", row.label));
}

struct Placed {
  Rect box;
  std::vector<Rect> rows;
};

// Sizes the box to its widest command and fits it on the display. A widest label of 80.3 gives a
// width of 81 + 48 + 4 = 133; two commands and a separator give a height of 4 + 22 + 22 + 7 = 55.
Placed place(std::span<const MenuRow> rows, float x, float y) {
  const Font font = dialog_font();
  float widest = 0;
  for (const MenuRow& row : rows)
    if (row.command >= 0)
      widest = std::max(widest, layout_text(font, shown_label(row).shown));
  const float width = std::ceil(widest) + 2 * k_text_inset + 2 * k_edge;
  float height = 2 * k_edge;
  for (const MenuRow& row : rows)
    height += row.command >= 0 ? k_row_height : k_separator_height;
  float left = mirror_axis() ? x - width : x;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // The inner min pulls the box back from the far edge; the outer max wins when the menu is larger
  // than the display, so its top-left corner stays visible.
  left = std::max(0.0F, std::min(left, display.x - width));
  const float top = std::max(0.0F, std::min(y, display.y - height));
  Placed placed{{left, top, left + width, top + height}, {}};
  float row_top = top + k_edge;
  // Separators get a rect too, so a row and its rect share one index; painting and hit testing
  // rely on that.
  for (const MenuRow& row : rows) {
    const float h = row.command >= 0 ? k_row_height : k_separator_height;
    placed.rows.push_back({left + k_edge, row_top, left + width - k_edge, row_top + h});
    row_top += h;
  }
  return placed;
}

// The next choosable row from `from` in `step`, wrapping; -1 when none.
int next_row(std::span<const MenuRow> rows, int from, int step) {
  const int n = static_cast<int>(rows.size());
  int at = from;
  for (int i = 0; i < n; ++i) {
    // Adding n before the second remainder keeps the index from going negative: from row 0 of 5
    // with step -1, (-1 + 5) % 5 is 4. An empty list never enters the loop, so nothing is divided
    // by zero.
    at = ((at + step) % n + n) % n;
    if (choosable(rows[at]))
      return at;
  }
  return -1;
}

void paint(std::span<const MenuRow> rows, const Placed& placed, int hot) {
  ImDrawList& painter = *ImGui::GetForegroundDrawList();
  fill_rect(painter, placed.box, colour(theme::Role::menu_border));
  fill_rect(painter, placed.box.grown(-1), colour(theme::Role::menu));
  const Font font = dialog_font();
  const bool rtl = mirror_axis().has_value();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Rect r = placed.rows[i];
    if (rows[i].command < 0) {
      const float y = std::floor((r.top + r.bottom) / 2);
      fill_rect(painter, {r.left + 1, y, r.right - 1, y + 1}, colour(theme::Role::menu_sep));
      continue;
    }
    if (static_cast<int>(i) == hot && rows[i].enabled)
      fill_rect(painter, r, colour(theme::Role::menu_hot));
    const AccessLabel label = shown_label(rows[i]);
    const LaidText laid = layout_text_dir(font, label.shown);
    // The row rect already lies k_edge inside the box, so taking k_edge off the inset puts the
    // text 24 points from the box's own edge.
    const float x = rtl ? r.right - k_text_inset + k_edge - laid.width : r.left + k_text_inset - k_edge;
    // Placed by its baseline, one point below the y given.
    const float baseline = r.top + std::floor((k_row_height - laid.line_height) / 2) + laid.ascent;
    const theme::Color ink = colour(rows[i].enabled ? theme::Role::menu_text : theme::Role::menu_text_disabled);
    place_text(painter, x, baseline - 1, laid, ink);
    if (rows[i].checked) {
      const float centre_x = rtl ? r.right - k_text_inset / 2 : r.left + k_text_inset / 2;
      painter.AddCircleFilled(ImVec2(centre_x, std::round((r.top + r.bottom) / 2)), 3, to_imgui(ink), 12);
    }
    if (label.access) {
      // The access mark is a byte offset while the span is asked for by character: for the first
      // "f" of "Öffnen" in UTF-8, byte 2 becomes character 1.
      const auto index = char_count(std::string_view(label.shown).substr(0, *label.access));
      const auto [from, to] = access_key_span(font, label.shown, index, x);
      const float line = baseline + 1;
      fill_rect(painter, {from, line, to + 1, line + 1}, ink);
    }
  }
}

// The anchor and box slots keep their old values; menu_rect tests the open flag before it reads
// them.
void close(ImGuiID owner) {
  memory().SetBool(slot(owner, "menu"), false);
  memory().SetInt(slot(owner, "menu-kb"), -1);
}

} // namespace

// The box slots are not written here, so until the next drive_menu the menu's rect is that of its
// last showing, or zeros if it had none.
void open_menu_at(ImGuiID owner, float x, float y, int highlighted) {
  memory().SetBool(slot(owner, "menu"), true);
  memory().SetFloat(slot(owner, "menu-x"), x);
  memory().SetFloat(slot(owner, "menu-y"), y);
  memory().SetInt(slot(owner, "menu-kb"), highlighted);
}

void close_menu(ImGuiID owner) {
  close(owner);
}

bool menu_open(ImGuiID owner) {
  return memory().GetBool(slot(owner, "menu"), false);
}

std::optional<Rect> menu_rect(ImGuiID owner) {
  if (!menu_open(owner))
    return std::nullopt;
  ImGuiStorage& m = memory();
  return Rect{m.GetFloat(slot(owner, "menu-l")), m.GetFloat(slot(owner, "menu-t")), m.GetFloat(slot(owner, "menu-r")),
              m.GetFloat(slot(owner, "menu-b"))};
}

// Every chosen or dismissed outcome goes through `done`, which closes the menu and returns before
// painting, so the menu is gone in that same frame. Pointer outcomes come first and leave the keys
// unread.
std::optional<MenuResult> drive_menu(ImGuiID owner, std::span<const MenuRow> rows, bool just_opened) {
  if (!menu_open(owner))
    return std::nullopt;
  ImGuiIO& io = ImGui::GetIO();
  ImGuiStorage& m = memory();
  const Placed placed = place(rows, m.GetFloat(slot(owner, "menu-x")), m.GetFloat(slot(owner, "menu-y")));
  m.SetFloat(slot(owner, "menu-l"), placed.box.left);
  m.SetFloat(slot(owner, "menu-t"), placed.box.top);
  m.SetFloat(slot(owner, "menu-r"), placed.box.right);
  m.SetFloat(slot(owner, "menu-b"), placed.box.bottom);
  int kb = m.GetInt(slot(owner, "menu-kb"), -1);
  const auto done = [&](MenuResult result) {
    close(owner);
    return result;
  };

  int hovered = -1;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (placed.rows[i].contains(io.MousePos.x, io.MousePos.y))
      hovered = static_cast<int>(i);
  // The opening press still counts as clicked in its own frame. Where fitting to the display moved
  // the box away from the pointer, it would be a press outside and close the menu at once.
  if (!just_opened) {
    const bool press = ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1);
    if (press && !placed.box.contains(io.MousePos.x, io.MousePos.y))
      return done({MenuOutcome::dismissed, -1, true});
    // Only the primary button chooses. A press on a separator or a greyed row leaves the menu
    // open.
    if (ImGui::IsMouseClicked(0) && hovered >= 0 && choosable(rows[hovered]))
      return done({MenuOutcome::chosen, rows[hovered].command});
  }

  // io.KeyMap turns ImGui's key name into the platform layer's key number.
  const auto key = [&](ImGuiKey k) { return take_key_press(io.KeyMap[k]); };
  if (key(ImGuiKey_Escape))
    return done({MenuOutcome::dismissed});
  MenuResult result;
  if (key(ImGuiKey_DownArrow))
    kb = next_row(rows, kb, 1);
  // Without a highlight Up starts from row 0, so it wraps to the last row. Starting from -1 would
  // step to n - 2 and pass over it.
  if (key(ImGuiKey_UpArrow))
    kb = next_row(rows, kb < 0 ? 0 : kb, -1);
  if (key(ImGuiKey_Home))
    kb = next_row(rows, -1, 1);
  if (key(ImGuiKey_End))
    kb = next_row(rows, 0, -1);
  if (key(ImGuiKey_LeftArrow) || key(ImGuiKey_RightArrow)) {
    // No submenu to go to: the menu stays, without a keyboard highlight.
    kb = -1;
    result.outcome = MenuOutcome::neighbour;
  }
  // The row is tested again because the starting highlight is stored unchecked and the rows are
  // handed in anew each frame.
  if ((key(ImGuiKey_Enter) || key(ImGuiKey_Space)) && kb >= 0 && choosable(rows[kb]))
    return done({MenuOutcome::chosen, rows[kb].command});
  // Access keys, with or without Alt; a greyed command's does nothing.
  for (const MenuRow& row : rows) {
    if (row.command < 0)
      continue;
    const AccessLabel label = shown_label(row);
    if (!label.access)
      continue;
    char letter = label.shown[*label.access];
    if (letter >= 'a' && letter <= 'z')
      letter = static_cast<char>(letter - 'a' + 'A');
    if (take_key_press(letter) && row.enabled)
      return done({MenuOutcome::chosen, row.command});
  }
  m.SetInt(slot(owner, "menu-kb"), kb);
  // The pointer's row wins for painting only; it is not stored, so the keyboard's row is
  // highlighted again when the pointer leaves.
  paint(rows, placed, hovered >= 0 ? hovered : kb);
  return result;
}

// Must live only around the covered widget: built before that widget reads its clicks, and gone
// before drive_menu, which needs the same click flags to see a press on a row.
MenuPointerGuard::MenuPointerGuard(ImGuiID owner) {
  auto rect = menu_rect(owner);
  ImGuiIO& io = ImGui::GetIO();
  if (!rect || !rect->contains(io.MousePos.x, io.MousePos.y))
    return;
  hidden_ = true;
  for (int b = 0; b < 2; ++b) {
    clicked_[b] = io.MouseClicked[b];
    io.MouseClicked[b] = false;
  }
}

MenuPointerGuard::~MenuPointerGuard() {
  if (!hidden_)
    return;
  ImGuiIO& io = ImGui::GetIO();
  for (int b = 0; b < 2; ++b)
    io.MouseClicked[b] = clicked_[b];
}

} // namespace tov::winui
