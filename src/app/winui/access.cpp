/*
 * Keeps, for each toolkit context, a tree of what its widgets are and say, for readers such as
 * assistive tools. Widgets describe themselves while drawing into a tree being built; the end of
 * the frame publishes it as the shown tree, which readers get and the next frame is compared with
 * to find events. Requests go the other way: they wait for the next frame, where the target widget
 * takes them, and leftovers are dropped when it ends. The table of trees is per thread, so a
 * context's calls must all come from the thread that runs it.
 */
#include "app/winui/access.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <unordered_map>

#include <imgui_internal.h>

#include "app/winui/button.hpp"
#include "app/winui/edit_menu.hpp"
#include "app/winui/text.hpp"

namespace tov::winui {
namespace {

// When nobody collects events the oldest are dropped, so the queue stays bounded.
constexpr std::size_t k_event_limit = 256;

// Two generations of nodes, building and shown, each with a map from id to position. Positions are
// kept instead of pointers because the vector moves its nodes as it grows. An id of 0 means none,
// for the focus as for the parent.
struct Tree {
  std::vector<AccessNode> building;
  std::unordered_map<ImGuiID, std::size_t> building_at;
  std::vector<AccessNode> shown;
  std::unordered_map<ImGuiID, std::size_t> shown_at;
  ImGuiID shown_focus = 0;
  std::deque<AccessEvent> events;
  std::vector<AccessRequest> pending;
  std::vector<AccessRequest> current;
  ImGuiID parent = 0;
};

// Keyed by context: each native window has its own. The entry goes with its
// context (the shutdown hook), so a later context at the same address
// starts afresh.
thread_local std::unordered_map<ImGuiContext*, std::unique_ptr<Tree>> t_trees;

void on_new_frame(ImGuiContext* ctx, ImGuiContextHook*) {
  const auto it = t_trees.find(ctx);
  if (it == t_trees.end())
    return;
  Tree& t = *it->second;
  t.building.clear();
  t.building_at.clear();
  t.parent = 0;
  // Requests change hands only here, so one made during a frame waits for the next and every
  // widget of a frame sees the same set.
  t.current = std::move(t.pending);
  t.pending.clear();
}

void on_end_frame(ImGuiContext* ctx, ImGuiContextHook*) {
  const auto it = t_trees.find(ctx);
  if (it == t_trees.end())
    return;
  Tree& t = *it->second;
  // Moving the vector and its map together keeps the positions valid; the clears give the
  // moved-from containers a known state.
  t.shown = std::move(t.building);
  t.shown_at = std::move(t.building_at);
  t.building.clear();
  t.building_at.clear();
  t.shown_focus = 0;
  // If several nodes claim the focus, the last one drawn is kept.
  for (const AccessNode& node : t.shown)
    if (node.focused)
      t.shown_focus = node.id;
  // A request whose widget was not drawn this frame has nobody to serve it.
  t.current.clear();
}

void on_shutdown(ImGuiContext* ctx, ImGuiContextHook*) {
  t_trees.erase(ctx);
}

Tree& tree_of(ImGuiContext& ctx) {
  auto& slot = t_trees[&ctx];
  // The first use of a context makes its tree and installs the hooks, once. A tree made in the
  // middle of a frame is still published when that frame ends.
  if (!slot) {
    slot = std::make_unique<Tree>();
    const std::pair<ImGuiContextHookType, ImGuiContextHookCallback> hooks[] = {
        {ImGuiContextHookType_NewFramePre, on_new_frame},
        {ImGuiContextHookType_EndFramePost, on_end_frame},
        {ImGuiContextHookType_Shutdown, on_shutdown},
    };
    for (auto [type, callback] : hooks) {
      // The toolkit stores a copy of the hook, so a local one is enough.
      ImGuiContextHook hook;
      hook.Type = type;
      hook.Callback = callback;
      ImGui::AddContextHook(&ctx, &hook);
    }
  }
  return *slot;
}

Tree* current_tree() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  return ctx ? &tree_of(*ctx) : nullptr;
}

const AccessNode* last_frame_node(const Tree& t, ImGuiID id) {
  const auto it = t.shown_at.find(id);
  return it == t.shown_at.end() ? nullptr : &t.shown[it->second];
}

void queue(Tree& t, AccessEvent event) {
  if (t.events.size() >= k_event_limit)
    t.events.pop_front();
  t.events.push_back(event);
}

// The event a response calls for, in this order: a click, a focus that
// arrived, a changed state.
std::optional<AccessEventKind> event_for(const Tree& t, const AccessNode& node, bool clicked) {
  if (clicked)
    return AccessEventKind::clicked;
  // Compared with the focus of the last published frame, so a widget that keeps the focus reports
  // it once.
  if (node.focused && t.shown_focus != node.id)
    return AccessEventKind::focus_gained;
  // A node that was not in the last frame has nothing to compare with, so appearing is not a
  // change of value.
  if (const AccessNode* before = last_frame_node(t, node.id))
    if (before->selected != node.selected || before->value != node.value)
      return AccessEventKind::value_changed;
  return std::nullopt;
}

void describe(AccessNode node, bool clicked) {
  Tree* t = current_tree();
  if (!t)
    return;
  // Worked out before the node is moved away in the next call.
  const auto event = event_for(*t, node, clicked);
  add_access_node(std::move(node), event);
}

} // namespace

std::string_view role_name(AccessRole role) {
  switch (role) {
  case AccessRole::button:
    return "button";
  case AccessRole::checkbox:
    return "checkbox";
  case AccessRole::radio:
    return "radio";
  case AccessRole::link:
    return "link";
  case AccessRole::textbox:
    return "textbox";
  case AccessRole::label:
    return "label";
  case AccessRole::listbox:
    return "listbox";
  case AccessRole::option:
    return "option";
  case AccessRole::menu:
    return "menu";
  case AccessRole::menubar:
    return "menubar";
  case AccessRole::menuitem:
    return "menuitem";
  case AccessRole::menuitemcheckbox:
    return "menuitemcheckbox";
  case AccessRole::menuitemradio:
    return "menuitemradio";
  case AccessRole::tab:
    return "tab";
  case AccessRole::tree:
    return "tree";
  case AccessRole::treeitem:
    return "treeitem";
  case AccessRole::combobox:
    return "combobox";
  case AccessRole::tablist:
    return "tablist";
  case AccessRole::progressbar:
    return "progressbar";
  case AccessRole::scrollbar:
    return "scrollbar";
  }
  // Reached only by a value that matches no case.
  return "button";
}

std::string access_label_text(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  // A single "&" marks the access key and is dropped, a double one stands for the character:
  // "&Save" gives "Save", "A && B" gives "A & B". A lone "&" at the end vanishes too.
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] != '&') {
      out += label[i];
      continue;
    }
    if (i + 1 < label.size() && label[i + 1] == '&') {
      out += '&';
      ++i;
    }
  }
  return out;
}

void widget_info(const Response& response, AccessRole role, std::string_view label, bool enabled,
                 std::optional<bool> selected) {
  AccessNode node;
  node.id = response.id;
  node.role = role;
  node.label = access_label_text(label);
  node.enabled = enabled;
  node.selected = selected;
  node.focused = response.focused;
  node.rect = response.rect;
  describe(std::move(node), response.clicked);
}

void edit_widget_info(const EditResponse& response) {
  AccessNode node;
  node.id = response.id;
  node.role = AccessRole::textbox;
  node.label = response.label.value_or(std::string());
  node.enabled = response.enabled;
  node.focused = response.has_focus;
  node.rect = response.rect;
  describe(std::move(node), false);
}

// Call it after edit_widget_info in the same frame: the text is attached to a node that must exist
// already.
void edit_widget_text(const EditResponse& response, std::string_view text, bool password) {
  AccessText out;
  const int n = static_cast<int>(char_count(text));
  // A password is told as one star per character, so only its length reaches the tree.
  out.text = password ? std::string(static_cast<std::size_t>(n), '*') : std::string(text);
  // The toolkit has editing state only for the field being edited; for others the caret is put at
  // the end with nothing selected.
  out.caret = out.selection_start = out.selection_end = n;
  if (const ImGuiInputTextState* state = ImGui::GetInputTextState(response.id)) {
    out.caret = std::clamp(state->Stb.cursor, 0, n);
    // A selection made backwards has its start after its end: 7 and 3 become 3 to 7. The clamp
    // keeps positions inside the text when the state and the text disagree.
    const int a = std::clamp(state->Stb.select_start, 0, n), b = std::clamp(state->Stb.select_end, 0, n);
    out.selection_start = std::min(a, b);
    out.selection_end = std::max(a, b);
  }
  set_access_text(response.id, std::move(out));
}

void combo_widget_info(const Response& response, std::string_view shown, bool enabled) {
  AccessNode node;
  node.id = response.id;
  node.role = AccessRole::combobox;
  node.label = take_caption_label(response.rect).value_or(std::string());
  node.enabled = enabled;
  // Carrying the shown text as the value lets event_for report a new choice as value_changed.
  node.value = std::string(shown);
  node.focused = response.focused;
  node.rect = response.rect;
  describe(std::move(node), response.clicked);
}

ImGuiID combo_choice_id(ImGuiID box, std::size_t index) {
  const std::uint64_t i = index;
  // Derived from the box's id and the position, so a choice keeps its id from frame to frame,
  // whether the list is open or not. A hash of 0 is replaced, because add_access_node ignores id
  // 0.
  const ImGuiID id = ImHashData(&i, sizeof i, ImHashStr("choice", 0, box));
  return id == 0 ? 1 : id;
}

std::optional<std::size_t> combo_choices(const Response& response, std::span<const std::string> labels,
                                         std::size_t current, bool open) {
  std::optional<std::size_t> clicked;
  // Choices are described even while the list is closed, marked offscreen with the box's
  // rectangle, so one can be picked by request without opening it.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    AccessNode node;
    node.id = combo_choice_id(response.id, i);
    node.parent = response.id;
    node.role = AccessRole::option;
    node.label = labels[i];
    node.enabled = response.enabled;
    node.selected = i == current;
    node.offscreen = !open;
    node.rect = response.rect;
    node.index = i;
    node.item_count = labels.size();
    // The request is taken before clicked is tested, so requests for further choices are used up
    // as well and the lowest index wins. A disabled box takes none.
    if (response.enabled && take_access_request(node.id, AccessAction::click) && !clicked)
      clicked = i;
    describe(std::move(node), false);
  }
  return clicked;
}

void add_access_node(AccessNode node, std::optional<AccessEventKind> event) {
  Tree* t = current_tree();
  if (!t || node.id == 0)
    return;
  // Fills in the enclosing AccessParent unless the node names its own parent; the id test keeps a
  // container described inside its own scope from becoming its own parent.
  if (node.parent == 0 && node.id != t->parent)
    node.parent = t->parent;
  if (event)
    queue(*t, {*event, node.id});
  if (node.active_descendant != 0) {
    const AccessNode* before = last_frame_node(*t, node.id);
    // Unlike a value, an active descendant is reported on the node's first appearance too.
    if (!before || before->active_descendant != node.active_descendant)
      queue(*t, {AccessEventKind::active_descendant_changed, node.id});
  }
  // The size before the push is the new node's position. An id described twice in a frame keeps
  // its first place but takes the later content, which also discards anything the setters below
  // had attached.
  const auto [it, fresh] = t->building_at.try_emplace(node.id, t->building.size());
  if (fresh)
    t->building.push_back(std::move(node));
  else
    t->building[it->second] = std::move(node);
}

namespace {

// The node of `id` drawn so far in this frame; none outside a tree or
// before the node is drawn.
AccessNode* building_node(ImGuiID id) {
  Tree* t = current_tree();
  if (!t)
    return nullptr;
  // The pointer holds only until another node is added, since the vector may move; use it at once.
  const auto it = t->building_at.find(id);
  return it == t->building_at.end() ? nullptr : &t->building[it->second];
}

} // namespace

void set_access_expanded(ImGuiID id, bool expanded) {
  if (AccessNode* node = building_node(id))
    node->expanded = expanded;
}

void set_access_text(ImGuiID id, AccessText text) {
  if (AccessNode* node = building_node(id))
    node->text = std::move(text);
}

void set_access_label(ImGuiID id, std::string label) {
  if (AccessNode* node = building_node(id))
    node->label = std::move(label);
}

void set_access_automation_id(ImGuiID id, std::string automation_id) {
  if (AccessNode* node = building_node(id))
    node->automation_id = std::move(automation_id);
}

void set_access_range(ImGuiID id, AccessRange range) {
  Tree* t = current_tree();
  if (!t)
    return;
  if (const auto it = t->building_at.find(id); it != t->building_at.end()) {
    AccessNode& node = t->building[it->second];
    // event_for does not look at ranges, so the comparison is made here. The first range a node
    // gets is silent, as there is no earlier one to differ from.
    node.range = range;
    // Drawn before the value was known: the change is told now.
    if (const AccessNode* before = last_frame_node(*t, id); before && before->range && before->range != range)
      queue(*t, {AccessEventKind::value_changed, id});
  }
}

void hide_access_node(ImGuiID id) {
  if (AccessNode* node = building_node(id))
    node->hidden = true;
}

AccessParent::AccessParent(ImGuiID parent) {
  Tree* t = current_tree();
  // The previous parent is saved and put back by the destructor, so scopes nest; they must end in
  // reverse order and with the same context current.
  saved_ = t ? t->parent : 0;
  if (t)
    t->parent = parent;
}

AccessParent::~AccessParent() {
  if (Tree* t = current_tree())
    t->parent = saved_;
}

std::optional<AccessRequest> take_access_request(ImGuiID id, AccessAction action) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx)
    return std::nullopt;
  // Looked up without tree_of, so asking never creates a tree.
  const auto found = t_trees.find(ctx);
  if (found == t_trees.end())
    return std::nullopt;
  auto& current = found->second->current;
  const auto it = std::ranges::find_if(
      current, [&](const AccessRequest& r) { return r.target == id && r.action == action; });
  if (it == current.end())
    return std::nullopt;
  // Removed from the list as it is handed out, so a request is served once; with several alike,
  // the oldest goes first.
  AccessRequest request = std::move(*it);
  current.erase(it);
  return request;
}

std::span<const AccessNode> access_tree(ImGuiContext& context) {
  const auto it = t_trees.find(&context);
  if (it == t_trees.end())
    return {};
  // A view of the published nodes, good until the context's next frame ends or the context shuts
  // down.
  return it->second->shown;
}

const AccessNode* find_access_node(ImGuiContext& context, ImGuiID id) {
  const auto it = t_trees.find(&context);
  return it == t_trees.end() ? nullptr : last_frame_node(*it->second, id);
}

std::vector<AccessEvent> take_access_events(ImGuiContext& context) {
  const auto it = t_trees.find(&context);
  if (it == t_trees.end())
    return {};
  // Handed out oldest first and then forgotten here, so a second reader would find none of them.
  std::vector<AccessEvent> out(it->second->events.begin(), it->second->events.end());
  it->second->events.clear();
  return out;
}

namespace {
const AccessRequest* value_request(ImGuiID id) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx)
    return nullptr;
  const auto found = t_trees.find(ctx);
  if (found == t_trees.end())
    return nullptr;
  const auto& current = found->second->current;
  // Only looks and does not remove, so both functions below can be asked repeatedly within a
  // frame. The pointer must not be kept past a take_access_request, which may shift the list.
  const auto it = std::ranges::find_if(
      current, [&](const AccessRequest& r) { return r.target == id && r.action == AccessAction::set_value; });
  return it == current.end() ? nullptr : &*it;
}
} // namespace

bool set_value_requested(ImGuiID id) {
  return value_request(id) != nullptr;
}

std::optional<std::string> requested_value(ImGuiID id) {
  const AccessRequest* request = value_request(id);
  return request ? std::optional(request->value) : std::nullopt;
}

void request_access_action(ImGuiContext& context, AccessRequest request) {
  // tree_of creates the tree if needed, so a request made before any widget has drawn is kept for
  // the next frame.
  tree_of(context).pending.push_back(std::move(request));
}

} // namespace tov::winui
