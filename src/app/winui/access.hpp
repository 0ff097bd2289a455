#pragma once
// The accessibility tree of each native window. The widgets are painted by
// hand, so the toolkit knows nothing of them unless they describe
// themselves: every frame each widget hands its node (role, name, states) to
// the tree of the toolkit context it is drawn in, and the tree keeps the
// nodes of the last finished frame for whoever presents them to assistive
// technology. Events (focus gained, clicked, value changed) queue up until
// they are taken; requests from assistive technology (click, focus, expand,
// collapse, set a value) are handed to the widgets in the next frame.
//
// One tree per toolkit context, made on first use and dropped with the
// context. Threads: the UI thread only, like the contexts themselves.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/winui/paint.hpp"

namespace tov::winui {

struct Response;
struct EditResponse;

// WAI-ARIA roles.
enum class AccessRole : std::uint8_t {
  button,
  checkbox,
  radio,
  link,
  textbox,
  label,
  listbox,
  option,
  menu,
  menubar,
  menuitem,
  menuitemcheckbox,
  menuitemradio,
  tab,
  tree,
  treeitem,
  combobox,
  tablist,
  progressbar,
  scrollbar,
};
// The role's WAI-ARIA name ("menuitemcheckbox" ...).
std::string_view role_name(AccessRole role);

// An editable text as assistive technology reads it: the text (a
// password's as one "*" per character, never in the clear), the caret and
// the selection, in characters.
struct AccessText {
  std::string text;
  int caret = 0;
  int selection_start = 0;
  int selection_end = 0;
  friend bool operator==(const AccessText&, const AccessText&) = default;
};

// A value within a range (number fields, meters, scroll bars).
struct AccessRange {
  double value = 0;
  double minimum = 0;
  double maximum = 0;
  double step = 1;
  std::string text = {}; // the value as it reads ("42%"); empty: the number
  friend bool operator==(const AccessRange&, const AccessRange&) = default;
};

// The check box of a row that has one besides its selected state: clear,
// ticked, or mixed (some of what it stands for is ticked).
enum class AccessCheck : std::uint8_t { clear, ticked, mixed };

struct AccessNode {
  ImGuiID id = 0;
  ImGuiID parent = 0; // 0: the window itself
  AccessRole role = AccessRole::button;
  std::string label{};
  bool enabled = true;
  std::optional<bool> selected{};     // checked, selected or current; none: not a toggle
  std::optional<AccessCheck> check{}; // a row's own check box
  std::optional<std::string> value{};
  std::optional<bool> expanded{}; // widgets that open a list or a submenu
  bool focused = false;
  bool hidden = false;
  // In the tree but not on the screen now: the choices of a closed list.
  bool offscreen = false;
  Rect rect{};
  std::optional<AccessText> text{};
  std::optional<AccessRange> range{};
  // A list's items (those without a node of their own this frame too), an
  // item's place in its list from 0, and the item of a list that holds its
  // keyboard focus (0: none with a node).
  std::optional<std::size_t> item_count{};
  std::optional<std::size_t> index{};
  ImGuiID active_descendant = 0;
  // A tree's row: its depth from 1 (a top-level row is 1).
  std::optional<std::size_t> level{};
  // The node opens a context menu of its own when asked to.
  bool context_menu = false;
  // The fixed name automation finds the control by; empty: none given.
  std::string automation_id{};
  friend bool operator==(const AccessNode&, const AccessNode&) = default;
};

// `active_descendant_changed`: a list's focused item moved (to the node's
// `active_descendant`).
enum class AccessEventKind : std::uint8_t { focus_gained, clicked, value_changed, active_descendant_changed };
struct AccessEvent {
  AccessEventKind kind = AccessEventKind::focus_gained;
  ImGuiID id = 0;
  friend bool operator==(const AccessEvent&, const AccessEvent&) = default;
};

enum class AccessAction : std::uint8_t { click, focus, expand, collapse, set_value, show_context_menu };
struct AccessRequest {
  AccessAction action = AccessAction::click;
  ImGuiID target = 0;
  std::string value; // set_value only
};

// The label as assistive technology reads it: "&&" stands for "&", every
// other "&" (an access-key mark) is dropped.
std::string access_label_text(std::string_view label);

// Describes the widget of `response` for this frame: its node, and the
// event its response calls for (a click, else a focus that arrived, else a
// selected state or value that differs from the last frame's).
void widget_info(const Response& response, AccessRole role, std::string_view label, bool enabled,
                 std::optional<bool> selected);
// A text editor: role textbox, named by the caption that named its box
// (already cleaned).
void edit_widget_info(const EditResponse& response);
// After `edit_widget_info`: the editor's text, caret and selection.
void edit_widget_text(const EditResponse& response, std::string_view text, bool password);
// A combo box: its caption as its name, the shown text as its value.
void combo_widget_info(const Response& response, std::string_view shown, bool enabled);
// After `combo_widget_info`: the box's choices (already translated) as its
// children, the current one selected, each clickable to choose it; the
// choices are off the screen while the list is closed. Answers the choice
// assistive technology clicked this frame.
std::optional<std::size_t> combo_choices(const Response& response, std::span<const std::string> labels,
                                         std::size_t current, bool open);
// The node id of a combo box's choice `index`.
ImGuiID combo_choice_id(ImGuiID box, std::size_t index);

// Adds or replaces a node of the current context's tree this frame, and
// queues an event for it when `event` is set; a list whose active
// descendant moved since the last frame queues that too.
void add_access_node(AccessNode node, std::optional<AccessEventKind> event = std::nullopt);
// Changes the node of `id` drawn earlier in this frame; does nothing when
// it has none.
void set_access_expanded(ImGuiID id, bool expanded);
void set_access_text(ImGuiID id, AccessText text);
// A control with no caption before it (a search box with a hint) named by
// its caller.
void set_access_label(ImGuiID id, std::string label);
// Gives the node its automation id (see AccessNode::automation_id).
void set_access_automation_id(ImGuiID id, std::string automation_id);
void set_access_range(ImGuiID id, AccessRange range);
void hide_access_node(ImGuiID id);

// Nodes described while it lives get `parent` as their parent.
class [[nodiscard]] AccessParent {
public:
  explicit AccessParent(ImGuiID parent);
  ~AccessParent();
  AccessParent(const AccessParent&) = delete;
  AccessParent& operator=(const AccessParent&) = delete;

private:
  ImGuiID saved_;
};

// This frame's request of `action` aimed at `id` in the current context,
// taken: no other widget sees it.
std::optional<AccessRequest> take_access_request(ImGuiID id, AccessAction action);
// Whether this frame holds a request to set the value of `id` in the
// current context; only read (a field whose value set by a screen reader
// counts as confirmed with Enter).
bool set_value_requested(ImGuiID id);
// The value this frame's request asks `id` to take, only read: a text box
// takes it as its text, and its window then sees the request too.
std::optional<std::string> requested_value(ImGuiID id);

// What assistive technology reads of a context: the nodes of its last
// finished frame in the order they were drawn, and the events queued since
// they were last taken (at most 256, the oldest dropped first).
std::span<const AccessNode> access_tree(ImGuiContext& context);
const AccessNode* find_access_node(ImGuiContext& context, ImGuiID id);
std::vector<AccessEvent> take_access_events(ImGuiContext& context);
// Hands a request to the widgets of the context's next frame.
void request_access_action(ImGuiContext& context, AccessRequest request);

} // namespace tov::winui
