/*
 * Serves the application's windows and widgets as AT-SPI objects over D-Bus, from a thread of its
 * own that runs a GLib main loop. The UI thread calls publish_windows, which copies the finished
 * accessibility trees into State::views and sends out the queued events. Incoming calls are parsed
 * from an object path into a Target, answered from those copies under State::mutex, and never
 * touch a widget directly. What a screen reader asks for is queued in State::requests, and
 * deliver_requests later passes it to the windows on the UI thread. A window is known by its
 * position in the published list, so publishing and delivering both take that order from
 * native_windows.
 */
#include "app/winui/access_bridge.hpp"

#include <array>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include <atspi/atspi-constants.h>
#include <fmt/format.h>
#include <gio/gio.h>

#include "app/host/viewport.hpp"
#include "app/winui/text.hpp"
#include "base/log.hpp"
#include "base/thread.hpp"
#include "base/utf8.hpp"

namespace tov::access_bridge {
namespace {

using winui::AccessNode;
using winui::AccessRole;

// The subtree is registered at this path, and object names are one segment below it: "root", "w0",
// "w0n1f". k_root has to stay this base plus "/root", because parse_node recognises that last
// segment literally.
constexpr std::string_view k_base = "/org/a11y/atspi/accessible";
constexpr std::string_view k_root = "/org/a11y/atspi/accessible/root";
// Bounds both the Embed call to the registry and the blocking GetAddress call in
// accessibility_bus_address, which holds up its caller for this long at worst.
constexpr int k_call_timeout_ms = 3000;

// The part of the AT-SPI interfaces a screen reader needs of a widget set.
constexpr const char* k_interfaces_xml = R"xml(<node>
<interface name="org.a11y.atspi.Accessible">
  <property name="Name" type="s" access="read"/>
  <property name="Description" type="s" access="read"/>
  <property name="Parent" type="(so)" access="read"/>
  <property name="ChildCount" type="i" access="read"/>
  <property name="Locale" type="s" access="read"/>
  <property name="AccessibleId" type="s" access="read"/>
  <method name="GetChildAtIndex"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
  <method name="GetChildren"><arg direction="out" type="a(so)"/></method>
  <method name="GetIndexInParent"><arg direction="out" type="i"/></method>
  <method name="GetRelationSet"><arg direction="out" type="a(ua(so))"/></method>
  <method name="GetRole"><arg direction="out" type="u"/></method>
  <method name="GetRoleName"><arg direction="out" type="s"/></method>
  <method name="GetLocalizedRoleName"><arg direction="out" type="s"/></method>
  <method name="GetState"><arg direction="out" type="au"/></method>
  <method name="GetAttributes"><arg direction="out" type="a{ss}"/></method>
  <method name="GetApplication"><arg direction="out" type="(so)"/></method>
  <method name="GetInterfaces"><arg direction="out" type="as"/></method>
</interface>
<interface name="org.a11y.atspi.Application">
  <property name="ToolkitName" type="s" access="read"/>
  <property name="Version" type="s" access="read"/>
  <property name="AtspiVersion" type="s" access="read"/>
  <property name="Id" type="i" access="readwrite"/>
  <method name="GetLocale"><arg direction="in" type="u"/><arg direction="out" type="s"/></method>
</interface>
<interface name="org.a11y.atspi.Component">
  <method name="GetExtents"><arg direction="in" type="u"/><arg direction="out" type="(iiii)"/></method>
  <method name="GetPosition"><arg direction="in" type="u"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetSize"><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
</interface>
<interface name="org.a11y.atspi.Action">
  <property name="NActions" type="i" access="read"/>
  <method name="GetName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetLocalizedName"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetDescription"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetKeyBinding"><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetActions"><arg direction="out" type="a(sss)"/></method>
  <method name="DoAction"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
</interface>
<interface name="org.a11y.atspi.Text">
  <property name="CharacterCount" type="i" access="read"/>
  <property name="CaretOffset" type="i" access="read"/>
  <method name="GetText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="s"/></method>
  <method name="GetCharacterAtOffset"><arg direction="in" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetStringAtOffset"><arg direction="in" type="i"/><arg direction="in" type="u"/><arg direction="out" type="s"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="GetNSelections"><arg direction="out" type="i"/></method>
  <method name="GetSelection"><arg direction="in" type="i"/><arg direction="out" type="i"/><arg direction="out" type="i"/></method>
  <method name="SetCaretOffset"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="SetSelection"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="AddSelection"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="RemoveSelection"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="GetDefaultAttributes"><arg direction="out" type="a{ss}"/></method>
</interface>
<interface name="org.a11y.atspi.EditableText">
  <method name="SetTextContents"><arg direction="in" type="s"/><arg direction="out" type="b"/></method>
  <method name="InsertText"><arg direction="in" type="i"/><arg direction="in" type="s"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="CopyText"><arg direction="in" type="i"/><arg direction="in" type="i"/></method>
  <method name="CutText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="DeleteText"><arg direction="in" type="i"/><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="PasteText"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
</interface>
<interface name="org.a11y.atspi.Value">
  <property name="MinimumValue" type="d" access="read"/>
  <property name="MaximumValue" type="d" access="read"/>
  <property name="MinimumIncrement" type="d" access="read"/>
  <property name="CurrentValue" type="d" access="read"/>
  <property name="Text" type="s" access="read"/>
</interface>
<interface name="org.a11y.atspi.Selection">
  <property name="NSelectedChildren" type="i" access="read"/>
  <method name="GetSelectedChild"><arg direction="in" type="i"/><arg direction="out" type="(so)"/></method>
  <method name="SelectChild"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="DeselectSelectedChild"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="IsChildSelected"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
  <method name="SelectAll"><arg direction="out" type="b"/></method>
  <method name="ClearSelection"><arg direction="out" type="b"/></method>
  <method name="DeselectChild"><arg direction="in" type="i"/><arg direction="out" type="b"/></method>
</interface>
</node>)xml";

// What an object path names: the application, a window, or a node of one.
struct Target {
  // With `root` the other two fields mean nothing, and with `window` the id stays 0. `window` is
  // an index into State::views, so it has to be checked against the current size before use.
  enum class Kind { root, window, node } kind = Kind::root;
  std::size_t window = 0;
  ImGuiID id = 0;
};

// Reads the last path segment, the inverse of window_path and node_path. In the first format
// "%lun" is "%lu" followed by a literal n. The extra %c detects trailing characters: "w2n1f" fills
// two fields and gives window 2, id 0x1f, while "w2n1fz" fills three and is refused. A well-formed
// name says nothing about whether the object exists; callers ask State for that.
std::optional<Target> parse_node(std::string_view node) {
  if (node == "root")
    return Target{};
  unsigned long window = 0;
  unsigned id = 0;
  char tail = 0;
  const std::string text(node);
  if (std::sscanf(text.c_str(), "w%lun%x%c", &window, &id, &tail) == 2)
    return Target{Target::Kind::node, window, id};
  // "w2" stops the first format after one field and fills one here, so it is a window. "w2n" also
  // puts its n into `tail`, which makes two fields, and ends as no object at all.
  if (std::sscanf(text.c_str(), "w%lu%c", &window, &tail) == 1)
    return Target{Target::Kind::window, window, 0};
  return std::nullopt;
}

std::optional<Target> parse_path(std::string_view path) {
  // The prefix test comes first so that indexing at k_base.size() stays within the string. The
  // length test refuses the bare base path and the base with only a slash after it, and the slash
  // test refuses a longer name that merely begins like the base.
  if (!path.starts_with(k_base) || path.size() <= k_base.size() + 1 || path[k_base.size()] != '/')
    return std::nullopt;
  return parse_node(path.substr(k_base.size() + 1));
}

// The bus carries UTF-8 alone, and GLib aborts the program on a string that
// is not: a text that is not UTF-8 (a file name as the file system keeps it,
// in a window's title or a widget's name) goes out with its bad bytes as
// U+FFFD, as the window draws it.
void make_text_valid_for_bus(std::string& text) {
  // Valid text, the usual case, is left as it is without building a new string.
  if (!utf8::is_valid(text))
    text = utf8::sanitized(text);
}

// Runs on the UI thread's copy before it is published, so the code that answers calls can pass
// these strings to GLib unchecked. A new string field in AccessNode or WindowView that goes out on
// the bus has to be added here too.
void make_texts_valid_for_bus(WindowView& view) {
  make_text_valid_for_bus(view.title);
  for (AccessNode& node : view.nodes) {
    make_text_valid_for_bus(node.label);
    make_text_valid_for_bus(node.automation_id);
    if (node.value)
      make_text_valid_for_bus(*node.value);
    if (node.text)
      make_text_valid_for_bus(node.text->text);
    if (node.range)
      make_text_valid_for_bus(node.range->text);
  }
}

// These two formats and the sscanf patterns in parse_node describe the same names and must change
// together, as must the names listed by on_enumerate. The id is written in hexadecimal: window 0,
// id 31 becomes ".../w0n1f".
std::string window_path(std::size_t window) {
  return fmt::format("{}/w{}", k_base, window);
}
std::string node_path(std::size_t window, ImGuiID id) {
  return fmt::format("{}/w{}n{:x}", k_base, window, id);
}

// Decides whether a node offers the Action interface, and is checked again before DoAction or
// SelectChild queues a request. A role left out here can therefore not be clicked through the
// bridge.
bool actionable(AccessRole role) {
  switch (role) {
  case AccessRole::button:
  case AccessRole::checkbox:
  case AccessRole::radio:
  case AccessRole::link:
  case AccessRole::tab:
  case AccessRole::combobox:
  case AccessRole::menuitem:
  case AccessRole::menuitemcheckbox:
  case AccessRole::menuitemradio:
  case AccessRole::option:
  case AccessRole::treeitem:
    return true;
  default:
    return false;
  }
}

// Feeds the FOCUSABLE state only. Options, tree items and menu items are not in it: an item inside
// a list is reported through the list's active descendant instead.
bool focusable(AccessRole role) {
  switch (role) {
  case AccessRole::button:
  case AccessRole::checkbox:
  case AccessRole::radio:
  case AccessRole::link:
  case AccessRole::tab:
  case AccessRole::combobox:
  case AccessRole::textbox:
  case AccessRole::listbox:
  case AccessRole::tree:
    return true;
  default:
    return false;
  }
}

// Containers whose children are chosen: a screen reader asks them which.
bool selects_children(AccessRole role) {
  return role == AccessRole::listbox || role == AccessRole::tree || role == AccessRole::tablist ||
         role == AccessRole::combobox;
}

// Separates roles whose `selected` means checked from those where it means selected. state_of and
// publish both use it, so the state a reader queries and the change it is told of carry the same
// name.
bool checkable(AccessRole role) {
  return role == AccessRole::checkbox || role == AccessRole::radio || role == AccessRole::menuitemcheckbox ||
         role == AccessRole::menuitemradio;
}

// AT-SPI sends states as two 32-bit words. A state numbered 35 sets bit 3 of the second word (35 /
// 32 = 1, 35 % 32 = 3). The number has to stay below 64, or the index runs past the array.
void add_state(std::uint32_t (&bits)[2], AtspiStateType state) {
  const auto n = static_cast<unsigned>(state);
  bits[n / 32] |= 1U << (n % 32);
}

} // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a role is added. The return after it covers a value outside the enumeration.
unsigned atspi_role(AccessRole role) {
  switch (role) {
  case AccessRole::button:
    return ATSPI_ROLE_PUSH_BUTTON;
  case AccessRole::checkbox:
    return ATSPI_ROLE_CHECK_BOX;
  case AccessRole::radio:
    return ATSPI_ROLE_RADIO_BUTTON;
  case AccessRole::link:
    return ATSPI_ROLE_LINK;
  case AccessRole::textbox:
    return ATSPI_ROLE_ENTRY;
  case AccessRole::label:
    return ATSPI_ROLE_LABEL;
  case AccessRole::listbox:
    return ATSPI_ROLE_LIST_BOX;
  case AccessRole::option:
    return ATSPI_ROLE_LIST_ITEM;
  case AccessRole::menu:
    return ATSPI_ROLE_MENU;
  case AccessRole::menubar:
    return ATSPI_ROLE_MENU_BAR;
  case AccessRole::menuitem:
    return ATSPI_ROLE_MENU_ITEM;
  case AccessRole::menuitemcheckbox:
    return ATSPI_ROLE_CHECK_MENU_ITEM;
  case AccessRole::menuitemradio:
    return ATSPI_ROLE_RADIO_MENU_ITEM;
  case AccessRole::tab:
    return ATSPI_ROLE_PAGE_TAB;
  case AccessRole::tree:
    return ATSPI_ROLE_TREE;
  case AccessRole::treeitem:
    return ATSPI_ROLE_TREE_ITEM;
  case AccessRole::combobox:
    return ATSPI_ROLE_COMBO_BOX;
  case AccessRole::tablist:
    return ATSPI_ROLE_PAGE_TAB_LIST;
  case AccessRole::progressbar:
    return ATSPI_ROLE_PROGRESS_BAR;
  case AccessRole::scrollbar:
    return ATSPI_ROLE_SCROLL_BAR;
  }
  return ATSPI_ROLE_UNKNOWN;
}

// Everything the bridge's thread and the UI thread share. It lives on the heap and keeps its
// address while the owning pointer moves from create into the Bridge, which matters because the
// thread and the GLib callbacks hold a raw pointer to it. The query methods take no lock
// themselves: the caller holds `mutex` for the call and for as long as it uses a returned node
// pointer.
struct Bridge::State {
  std::string app_name;
  // Called on the bridge's thread after a request was queued, with the mutex already released, so
  // it may be empty but must be callable from a thread other than the UI's.
  std::function<void()> wake;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* info = nullptr;
  guint subtree = 0;
  Thread thread;
  // Written on the bridge's thread before create is told that the start succeeded and left
  // unchanged afterwards, which is why both threads read it without the mutex.
  std::string unique_name;
  // The registry's object the application hangs under, once it answered.
  std::optional<std::pair<std::string, std::string>> parent;

  std::mutex mutex; // guards the fields below
  // Replaced as a whole by publish. Pointers into it from node_of, child_nodes or
  // selected_children dangle once the mutex is released and the next frame is published.
  std::vector<WindowView> views;
  std::vector<Incoming> requests;

  // The result belongs to `info` and is null for a name the XML does not declare. on_dispatch uses
  // that null to turn an interface down.
  GDBusInterfaceInfo* interface(const char* name) const {
    return g_dbus_node_info_lookup_interface(info, name);
  }

  // Under the lock: the node of the target, or null.
  const AccessNode* node_of(const Target& t) const {
    // A root or window target also answers null, so callers can use the result as the test for "is
    // this a node" as well as "does it still exist".
    if (t.kind != Target::Kind::node || t.window >= views.size())
      return nullptr;
    for (const AccessNode& n : views[t.window].nodes)
      if (n.id == t.id)
        return &n;
    return nullptr;
  }
  bool exists(const Target& t) const {
    switch (t.kind) {
    case Target::Kind::root:
      return true;
    case Target::Kind::window:
      return t.window < views.size();
    case Target::Kind::node:
      return node_of(t) != nullptr;
    }
    return false;
  }
  // Paths of the direct children in the order they were drawn. Nodes drawn straight into a window
  // carry parent 0, so a window searches for 0 and a node for its own id. Hidden nodes are left
  // out. The test of n.id against the parent keeps a node that names itself as parent from
  // becoming its own child, which would send a reader walking the tree into a loop.
  std::vector<std::string> children(const Target& t) const {
    std::vector<std::string> out;
    if (t.kind == Target::Kind::root) {
      for (std::size_t w = 0; w < views.size(); ++w)
        out.push_back(window_path(w));
      return out;
    }
    if (t.window >= views.size())
      return out;
    const ImGuiID parent = t.kind == Target::Kind::window ? 0 : t.id;
    for (const AccessNode& n : views[t.window].nodes)
      if (n.parent == parent && n.id != parent && !n.hidden)
        out.push_back(node_path(t.window, n.id));
    return out;
  }
  // AT-SPI names an object by bus name and path together. The value is floating, so the container
  // or reply it is put into takes it over.
  GVariant* reference(const std::string& path) const {
    return g_variant_new("(so)", unique_name.c_str(), path.c_str());
  }
  // The root hangs under the object the registry named in its answer to Embed; before that answer,
  // or without a registry, it has the null reference as its parent. A node whose parent was not
  // published falls back to its window, so a reader walking upwards still reaches the root.
  GVariant* parent_of(const Target& t) const {
    if (t.kind == Target::Kind::root) {
      if (parent)
        return g_variant_new("(so)", parent->first.c_str(), parent->second.c_str());
      return g_variant_new("(so)", "", "/org/a11y/atspi/null");
    }
    if (t.kind == Target::Kind::window)
      return reference(std::string(k_root));
    const AccessNode* n = node_of(t);
    if (n && n->parent != 0 && node_of({Target::Kind::node, t.window, n->parent}))
      return reference(node_path(t.window, n->parent));
    return reference(window_path(t.window));
  }
  std::string name_of(const Target& t) const {
    switch (t.kind) {
    case Target::Kind::root:
      return app_name;
    case Target::Kind::window:
      return t.window < views.size() ? views[t.window].title : std::string();
    case Target::Kind::node:
      // A node without a label is named by its value when it has one: an empty label with value
      // "42" reads as "42". With both present the label wins.
      if (const AccessNode* n = node_of(t))
        return n->label.empty() && n->value ? *n->value : n->label;
    }
    return {};
  }
  unsigned role_of(const Target& t) const {
    switch (t.kind) {
    case Target::Kind::root:
      return ATSPI_ROLE_APPLICATION;
    case Target::Kind::window:
      return t.window < views.size() && views[t.window].dialog ? ATSPI_ROLE_DIALOG : ATSPI_ROLE_FRAME;
    case Target::Kind::node:
      if (const AccessNode* n = node_of(t))
        return atspi_role(n->role);
    }
    return ATSPI_ROLE_UNKNOWN;
  }
  // Builds the pair of words that GetState returns. Root and windows have four fixed states; for a
  // node they follow from its fields. A tree row with selected = false and check = mixed, for
  // example, gets SELECTABLE, CHECKABLE and INDETERMINATE, but neither SELECTED nor CHECKED.
  GVariant* state_of(const Target& t) const {
    std::uint32_t bits[2] = {0, 0};
    if (t.kind != Target::Kind::node) {
      for (AtspiStateType s :
           {ATSPI_STATE_ENABLED, ATSPI_STATE_SENSITIVE, ATSPI_STATE_VISIBLE, ATSPI_STATE_SHOWING})
        add_state(bits, s);
    } else if (const AccessNode* n = node_of(t)) {
      if (n->enabled) {
        add_state(bits, ATSPI_STATE_ENABLED);
        add_state(bits, ATSPI_STATE_SENSITIVE);
      }
      // An offscreen node, such as a choice of a closed list, is VISIBLE without SHOWING; a hidden
      // one has neither.
      if (!n->hidden) {
        add_state(bits, ATSPI_STATE_VISIBLE);
        if (!n->offscreen)
          add_state(bits, ATSPI_STATE_SHOWING);
      }
      if (focusable(n->role))
        add_state(bits, ATSPI_STATE_FOCUSABLE);
      // Keyboard focus rests on the list, yet the item it names as active descendant also reports
      // FOCUSED, so a reader that inspects the item finds it focused.
      if (n->focused || active_in_focused_list(t.window, *n))
        add_state(bits, ATSPI_STATE_FOCUSED);
      // A list tells of its focused item through its active descendant.
      if (n->item_count && !n->index)
        add_state(bits, ATSPI_STATE_MANAGES_DESCENDANTS);
      // For a check box or radio `selected` is its tick, and CHECKABLE is set even when `selected`
      // holds nothing. For other roles an empty `selected` means the node cannot be selected at
      // all, so SELECTABLE appears only when there is a value.
      if (checkable(n->role)) {
        add_state(bits, ATSPI_STATE_CHECKABLE);
        if (n->selected.value_or(false))
          add_state(bits, ATSPI_STATE_CHECKED);
      } else if (n->selected) {
        add_state(bits, ATSPI_STATE_SELECTABLE);
        if (*n->selected)
          add_state(bits, ATSPI_STATE_SELECTED);
      }
      // The box a row carries besides its selection, so a row can be SELECTED and CHECKED
      // independently of each other.
      if (n->check) {
        add_state(bits, ATSPI_STATE_CHECKABLE);
        if (*n->check == winui::AccessCheck::ticked)
          add_state(bits, ATSPI_STATE_CHECKED);
        else if (*n->check == winui::AccessCheck::mixed)
          add_state(bits, ATSPI_STATE_INDETERMINATE);
      }
      if (n->text)
        add_state(bits, ATSPI_STATE_EDITABLE);
      if (n->expanded) {
        add_state(bits, ATSPI_STATE_EXPANDABLE);
        if (*n->expanded)
          add_state(bits, ATSPI_STATE_EXPANDED);
      }
    }
    // The reply always carries both words, even when the second is zero, because AT-SPI clients
    // expect an array of two.
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("au"));
    g_variant_builder_add(&b, "u", bits[0]);
    g_variant_builder_add(&b, "u", bits[1]);
    return g_variant_builder_end(&b);
  }
  // The item a focused list names as its active descendant.
  bool active_in_focused_list(std::size_t window, const AccessNode& n) const {
    // Parent 0 is the window itself, which has no node and so no active descendant.
    if (n.parent == 0)
      return false;
    const AccessNode* list = node_of({Target::Kind::node, window, n.parent});
    return list && list->focused && list->active_descendant == n.id;
  }
  // What an object offers follows from its data: a text gives Text, a range gives Value.
  // on_introspect looks each of these names up and takes a reference to the result, so every name
  // added here must also be declared in k_interfaces_xml.
  std::vector<const char*> interfaces_of(const Target& t) const {
    std::vector<const char*> out = {ATSPI_DBUS_INTERFACE_ACCESSIBLE};
    if (t.kind == Target::Kind::root)
      out.push_back(ATSPI_DBUS_INTERFACE_APPLICATION);
    else
      out.push_back(ATSPI_DBUS_INTERFACE_COMPONENT);
    if (const AccessNode* n = node_of(t)) {
      if (actionable(n->role))
        out.push_back(ATSPI_DBUS_INTERFACE_ACTION);
      if (n->text)
        out.push_back(ATSPI_DBUS_INTERFACE_TEXT);
      // A disabled box keeps its readable Text interface but does not offer the one that changes
      // it.
      if (n->text && n->role == AccessRole::textbox && n->enabled)
        out.push_back(ATSPI_DBUS_INTERFACE_EDITABLE_TEXT);
      if (n->range)
        out.push_back(ATSPI_DBUS_INTERFACE_VALUE);
      if (selects_children(n->role))
        out.push_back(ATSPI_DBUS_INTERFACE_SELECTION);
    }
    return out;
  }
  bool has_interface(const Target& t, std::string_view name) const {
    for (const char* i : interfaces_of(t))
      if (name == i)
        return true;
    return false;
  }
  // The child nodes of a container, in order, and which of them are chosen.
  std::vector<const AccessNode*> child_nodes(const Target& t) const {
    // Applies the same filter and order as `children`, so a child index obtained through the
    // Accessible interface means the same child in selection_call.
    std::vector<const AccessNode*> out;
    if (t.kind != Target::Kind::node || t.window >= views.size())
      return out;
    for (const AccessNode& n : views[t.window].nodes)
      if (n.parent == t.id && n.id != t.id && !n.hidden)
        out.push_back(&n);
    return out;
  }
  // Keeps the order of child_nodes but counts only chosen ones, so its indexes differ from child
  // indexes: with children A, B, C and only C chosen, C is index 0 here and 2 there.
  std::vector<const AccessNode*> selected_children(const Target& t) const {
    std::vector<const AccessNode*> out;
    for (const AccessNode* n : child_nodes(t))
      if (n->selected.value_or(false))
        out.push_back(n);
    return out;
  }
  // The extents in screen (0) or window (1) coordinates.
  std::array<int, 4> extents(const Target& t, unsigned coords) const {
    if (t.window >= views.size())
      return {0, 0, 0, 0};
    const WindowView& v = views[t.window];
    // Node rectangles are relative to their window. With the window at (100, 50), a node at (8,
    // 20) is at (108, 70) on the screen and at (8, 20) in window coordinates.
    const int dx = coords == 0 ? v.x : 0, dy = coords == 0 ? v.y : 0;
    if (const AccessNode* n = node_of(t))
      return {dx + static_cast<int>(n->rect.left), dy + static_cast<int>(n->rect.top),
              static_cast<int>(n->rect.width()), static_cast<int>(n->rect.height())};
    return {dx, dy, 0, 0};
  }
};

namespace {

using State = Bridge::State;

// An empty list of paths still yields a well-typed empty array, since the builder is given its
// element type up front.
GVariant* array_of_refs(const State& s, const std::vector<std::string>& paths) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(so)"));
  for (const std::string& p : paths)
    g_variant_builder_add(&b, "(so)", s.unique_name.c_str(), p.c_str());
  return g_variant_builder_end(&b);
}

// Builds the whole reply under the lock, because it reads nodes in place, and releases the lock
// before handing the reply to GLib. Returning a value or an error consumes the invocation, so
// every path has to answer exactly once.
void accessible_call(State& s, const Target& t, const std::string& method, GVariant* params,
                     GDBusMethodInvocation* invocation) {
  std::unique_lock lock(s.mutex);
  // A reader may hold the path of a widget that has since disappeared. This test and the reply
  // share one hold of the lock, so further down node_of cannot be null for a target of kind node.
  if (!s.exists(t)) {
    lock.unlock();
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                          "the object is gone");
    return;
  }
  GVariant* reply = nullptr;
  if (method == "GetChildAtIndex") {
    gint32 index = 0;
    g_variant_get(params, "(i)", &index);
    const auto kids = s.children(t);
    // An index outside the children answers the null path rather than an error. The signed index
    // is tested against 0 before the cast, since -1 would otherwise become a huge unsigned number.
    const std::string path = index >= 0 && static_cast<std::size_t>(index) < kids.size()
                                 ? kids[static_cast<std::size_t>(index)]
                                 : std::string("/org/a11y/atspi/null");
    // A D-Bus reply is a tuple of its out arguments, so the single (so) value is wrapped once
    // more. The @ in the format inserts an existing GVariant as it is.
    reply = g_variant_new("(@(so))", s.reference(path));
  } else if (method == "GetChildren") {
    reply = g_variant_new("(@a(so))", array_of_refs(s, s.children(t)));
  } else if (method == "GetIndexInParent") {
    // Stays -1 for the root, and for a node its parent does not list, such as a hidden one. For a
    // node the parent is looked up the way parent_of does it, and the index is the place of its
    // path among that parent's children.
    gint32 index = -1;
    if (t.kind == Target::Kind::window) {
      index = static_cast<gint32>(t.window);
    } else if (t.kind == Target::Kind::node) {
      const AccessNode* n = s.node_of(t);
      const Target up = n->parent != 0 && s.node_of({Target::Kind::node, t.window, n->parent})
                            ? Target{Target::Kind::node, t.window, n->parent}
                            : Target{Target::Kind::window, t.window, 0};
      const auto kids = s.children(up);
      const std::string mine = node_path(t.window, t.id);
      for (std::size_t i = 0; i < kids.size(); ++i)
        if (kids[i] == mine)
          index = static_cast<gint32>(i);
    }
    reply = g_variant_new("(i)", index);
  } else if (method == "GetRelationSet") {
    // No relations are reported. The empty array is built with an explicit element type because
    // GLib cannot infer one from zero elements.
    reply = g_variant_new("(@a(ua(so)))", g_variant_new_array(G_VARIANT_TYPE("(ua(so))"), nullptr, 0));
  } else if (method == "GetRole") {
    reply = g_variant_new("(u)", s.role_of(t));
  } else if (method == "GetRoleName" || method == "GetLocalizedRoleName") {
    const AccessNode* n = s.node_of(t);
    const std::string name = n                                   ? std::string(winui::role_name(n->role))
                             : t.kind == Target::Kind::root      ? std::string("application")
                             : s.role_of(t) == ATSPI_ROLE_DIALOG ? std::string("dialog")
                                                                 : std::string("frame");
    reply = g_variant_new("(s)", name.c_str());
  } else if (method == "GetState") {
    reply = g_variant_new("(@au)", s.state_of(t));
  } else if (method == "GetAttributes") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&b, "{ss}", "toolkit", "tolvane");
    if (const AccessNode* n = s.node_of(t)) {
      g_variant_builder_add(&b, "{ss}", "xml-roles", std::string(winui::role_name(n->role)).c_str());
      // A list's items as the ARIA attributes read: the place of an item
      // (from 1) and the number of items, those without a node included.
      if (n->item_count)
        g_variant_builder_add(&b, "{ss}", "setsize", std::to_string(*n->item_count).c_str());
      if (n->index)
        g_variant_builder_add(&b, "{ss}", "posinset", std::to_string(*n->index + 1).c_str());
      if (n->level)
        g_variant_builder_add(&b, "{ss}", "level", std::to_string(*n->level).c_str());
    }
    reply = g_variant_new("(@a{ss})", g_variant_builder_end(&b));
  } else if (method == "GetApplication") {
    reply = g_variant_new("(@(so))", s.reference(std::string(k_root)));
  } else if (method == "GetInterfaces") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const char* i : s.interfaces_of(t))
      g_variant_builder_add(&b, "s", i);
    reply = g_variant_new("(@as)", g_variant_builder_end(&b));
  }
  // The reply owns copies of its strings by now, so publish may replace the views while it is
  // being sent.
  lock.unlock();
  if (reply)
    g_dbus_method_invocation_return_value(invocation, reply);
  else
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no such method");
}

// A control's actions, in the order assistive technology numbers them.
struct ActionName {
  winui::AccessAction action;
  const char* name;
  const char* description;
};
constexpr ActionName k_click{winui::AccessAction::click, "click", "Activates the control"};
constexpr ActionName k_show_menu{winui::AccessAction::show_context_menu, "showmenu",
                                 "Shows the context menu"};

// The position in this list is the action number a reader passes to DoAction, so "click" has to
// stay first. A node with its own context menu has two actions, with "showmenu" as number 1;
// others have just number 0.
std::vector<ActionName> actions_of(const AccessNode* n) {
  std::vector<ActionName> out = {k_click};
  if (n && n->context_menu)
    out.push_back(k_show_menu);
  return out;
}

void action_call(State& s, const Target& t, const std::string& method, GVariant* params,
                 GDBusMethodInvocation* invocation) {
  std::vector<ActionName> actions;
  {
    std::lock_guard lock(s.mutex);
    // A copy, so the lock can be released here: the names in it are string literals and do not
    // point into the views.
    actions = actions_of(s.node_of(t));
  }
  if (method == "GetActions") {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(sss)"));
    for (const ActionName& a : actions)
      g_variant_builder_add(&b, "(sss)", a.name, a.name, "");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(sss))", g_variant_builder_end(&b)));
    return;
  }
  gint32 index = 0;
  // GetActions, the one method without an argument, has been answered above. The remaining ones
  // declare a single int in k_interfaces_xml, and GLib checks a call against that declaration, so
  // the format here has to match it.
  g_variant_get(params, "(i)", &index);
  const ActionName* chosen =
      index >= 0 && static_cast<std::size_t>(index) < actions.size() ? &actions[std::size_t(index)] : nullptr;
  if (method == "DoAction") {
    bool done = false;
    {
      std::lock_guard lock(s.mutex);
      // The node is looked up again because publish may have replaced the views since the action
      // list was made. A widget that vanished or was disabled in between answers false and queues
      // nothing.
      const AccessNode* n = s.node_of(t);
      if (chosen && n && n->enabled && actionable(n->role)) {
        s.requests.push_back({t.window, {chosen->action, t.id, {}}});
        done = true;
      }
    }
    // Called once the mutex is free, so a UI thread woken by it can enter take_requests at once.
    // The answer true means the request was queued, not that the widget has already acted.
    if (done && s.wake)
      s.wake();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", done));
    return;
  }
  const char* text = !chosen                      ? ""
                     : method == "GetKeyBinding"  ? ""
                     : method == "GetDescription" ? chosen->description
                                                  : chosen->name;
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", text));
}

// Characters [start, end) of the text; an end of -1 or past the text is its
// end.
std::string characters(std::string_view text, int start, int end) {
  // Offsets on the bus count characters while the string is indexed in bytes, so both ends are
  // converted before cutting. For "añb", characters [1, 2) are bytes [1, 3), which is "ñ".
  const auto n = static_cast<int>(winui::char_count(text));
  if (end < 0 || end > n)
    end = n;
  // `end` is between 0 and the length by now, as std::clamp needs a lower bound not above the
  // upper one. It also keeps start from passing end, so a reversed range gives an empty string and
  // b - a cannot wrap around.
  start = std::clamp(start, 0, end);
  const std::size_t a = winui::char_offset(text, static_cast<std::size_t>(start));
  const std::size_t b = winui::char_offset(text, static_cast<std::size_t>(end));
  return std::string(text.substr(a, b - a));
}

// The code point at a character offset; 0 outside the text.
gint32 code_point(std::string_view text, int offset) {
  const std::string c = characters(text, offset, offset + 1);
  // The test for a negative offset is needed besides the empty one: for -2 the end passed above is
  // -1, which `characters` takes as the end of the text, so it returns the whole text.
  if (offset < 0 || c.empty())
    return 0;
  const gunichar u = g_utf8_get_char_validated(c.c_str(), static_cast<gssize>(c.size()));
  // GLib returns -1 for an invalid sequence and -2 for an incomplete one; both become 0, like an
  // offset outside the text.
  return u == static_cast<gunichar>(-1) || u == static_cast<gunichar>(-2) ? 0 : static_cast<gint32>(u);
}

void text_call(State& s, const Target& t, const std::string& method, GVariant* params,
               GDBusMethodInvocation* invocation) {
  GVariant* reply = nullptr;
  {
    std::lock_guard lock(s.mutex);
    const AccessNode* n = s.node_of(t);
    // Checked here as well as in interfaces_of, since the node may have lost its text or
    // disappeared after the reader learned of the interface.
    if (!n || !n->text) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                            "the object is gone");
      return;
    }
    const winui::AccessText& text = *n->text;
    const auto count = static_cast<gint32>(winui::char_count(text.text));
    // An empty range, where start equals end, counts as no selection, so GetNSelections answers 0
    // and GetSelection answers (0, 0).
    const bool selected = text.selection_start < text.selection_end;
    if (method == "GetText") {
      gint32 start = 0, end = 0;
      g_variant_get(params, "(ii)", &start, &end);
      reply = g_variant_new("(s)", characters(text.text, start, end).c_str());
    } else if (method == "GetCharacterAtOffset") {
      gint32 offset = 0;
      g_variant_get(params, "(i)", &offset);
      reply = g_variant_new("(i)", code_point(text.text, offset));
    } else if (method == "GetStringAtOffset") {
      gint32 offset = 0;
      guint32 granularity = 0;
      g_variant_get(params, "(iu)", &offset, &granularity);
      // A character, or else the whole text: a box holds one line, and its
      // words and sentences are left to the reader.
      if (offset < 0 || offset >= count)
        reply = g_variant_new("(sii)", "", 0, 0);
      else if (granularity == ATSPI_TEXT_GRANULARITY_CHAR)
        reply = g_variant_new("(sii)", characters(text.text, offset, offset + 1).c_str(), offset, offset + 1);
      else
        reply = g_variant_new("(sii)", text.text.c_str(), 0, count);
    } else if (method == "GetNSelections") {
      reply = g_variant_new("(i)", selected ? 1 : 0);
    } else if (method == "GetSelection") {
      gint32 index = 0;
      g_variant_get(params, "(i)", &index);
      reply = selected && index == 0 ? g_variant_new("(ii)", text.selection_start, text.selection_end)
                                     : g_variant_new("(ii)", 0, 0);
    } else if (method == "GetDefaultAttributes") {
      reply = g_variant_new("(@a{ss})", g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0));
    } else {
      // The caret and the selection are the user's, moved with the keys.
      reply = g_variant_new("(b)", FALSE);
    }
  }
  g_dbus_method_invocation_return_value(invocation, reply);
}

// A box's whole text set by assistive technology reaches the box as a
// request to take that value, as typing it would; the box's window then
// takes it as confirmed. Editing in place is left to the keys.
void editable_text_call(State& s, const Target& t, const std::string& method, GVariant* params,
                        GDBusMethodInvocation* invocation) {
  // Only SetTextContents can turn this true. The other editing methods reply false, which tells
  // the reader that the text was not changed.
  bool done = false;
  {
    std::lock_guard lock(s.mutex);
    const AccessNode* n = s.node_of(t);
    if (!n) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                            "the object is gone");
      return;
    }
    if (method == "SetTextContents" && n->enabled && n->text) {
      const gchar* text = nullptr;
      // With "&s" the pointer borrows from `params`; the request stores its own std::string, so it
      // outlives the call.
      g_variant_get(params, "(&s)", &text);
      s.requests.push_back({t.window, {winui::AccessAction::set_value, n->id, text ? text : ""}});
      done = true;
    }
  }
  if (done && s.wake)
    s.wake();
  // CopyText declares no out argument, so its reply must be empty; a boolean here would not match
  // the interface.
  if (method == "CopyText")
    g_dbus_method_invocation_return_value(invocation, nullptr);
  else
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", done));
}

// Two kinds of index arrive here: GetSelectedChild counts among the chosen children, the other
// indexed methods among all of them. Reading and queuing happen under one lock, so the child found
// is the child requested.
void selection_call(State& s, const Target& t, const std::string& method, GVariant* params,
                    GDBusMethodInvocation* invocation) {
  GVariant* reply = nullptr;
  bool wake = false;
  {
    std::lock_guard lock(s.mutex);
    if (!s.node_of(t)) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                            "the object is gone");
      return;
    }
    const auto children = s.child_nodes(t);
    const auto chosen = s.selected_children(t);
    gint32 index = 0;
    // SelectAll and ClearSelection come without arguments, and unpacking "(i)" from an empty tuple
    // would be a type error in GLib. They keep index 0 and reach the last branch, which ignores
    // it.
    if (g_variant_is_of_type(params, G_VARIANT_TYPE("(i)")))
      g_variant_get(params, "(i)", &index);
    const bool in_children = index >= 0 && static_cast<std::size_t>(index) < children.size();
    if (method == "GetSelectedChild") {
      const std::string path = index >= 0 && static_cast<std::size_t>(index) < chosen.size()
                                   ? node_path(t.window, chosen[static_cast<std::size_t>(index)]->id)
                                   : std::string("/org/a11y/atspi/null");
      reply = g_variant_new("(@(so))", s.reference(path));
    } else if (method == "IsChildSelected") {
      reply = g_variant_new("(b)", in_children &&
                                       children[static_cast<std::size_t>(index)]->selected.value_or(false));
    } else if (method == "SelectChild") {
      // Choosing a tab or a row is what a click on it does.
      const AccessNode* child = in_children ? children[static_cast<std::size_t>(index)] : nullptr;
      // A child without a `selected` value is not something that can be chosen, and a disabled one
      // must not react. In both cases the call answers false and queues no click.
      const bool done = child && child->enabled && child->selected.has_value() && actionable(child->role);
      if (done) {
        s.requests.push_back({t.window, {winui::AccessAction::click, child->id, {}}});
        wake = true;
      }
      reply = g_variant_new("(b)", done);
    } else {
      // One chosen child at a time: nothing to add, and none can be left
      // without.
      reply = g_variant_new("(b)", FALSE);
    }
  }
  if (wake && s.wake)
    s.wake();
  g_dbus_method_invocation_return_value(invocation, reply);
}

void component_call(State& s, const Target& t, const std::string& method, GVariant* params,
                    GDBusMethodInvocation* invocation) {
  guint32 coords = 0;
  // GetSize has no argument to unpack. The default coordinates do no harm there, as only the width
  // and height are used.
  if (method != "GetSize")
    g_variant_get(params, "(u)", &coords);
  std::array<int, 4> e;
  {
    std::lock_guard lock(s.mutex);
    e = s.extents(t, coords);
  }
  // GetExtents returns one struct of four ints, hence the doubled parentheses, while GetPosition
  // and GetSize return two separate ints.
  GVariant* reply = method == "GetExtents"    ? g_variant_new("((iiii))", e[0], e[1], e[2], e[3])
                    : method == "GetPosition" ? g_variant_new("(ii)", e[0], e[1])
                                              : g_variant_new("(ii)", e[2], e[3]);
  g_dbus_method_invocation_return_value(invocation, reply);
}

void on_method_call(GDBusConnection*, const char*, const char* path, const char* interface,
                    const char* method, GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  // Runs on the bridge's thread. The mutex is not taken here: the handlers below lock it
  // themselves, and it is not recursive, so holding it across them would deadlock.
  State& s = *static_cast<State*>(data);
  const auto t = parse_path(path);
  if (!t) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT,
                                          "no such object");
    return;
  }
  const std::string_view iface = interface;
  if (iface == ATSPI_DBUS_INTERFACE_ACCESSIBLE)
    accessible_call(s, *t, method, params, invocation);
  else if (iface == ATSPI_DBUS_INTERFACE_ACTION)
    action_call(s, *t, method, params, invocation);
  else if (iface == ATSPI_DBUS_INTERFACE_COMPONENT)
    component_call(s, *t, method, params, invocation);
  else if (iface == ATSPI_DBUS_INTERFACE_TEXT)
    text_call(s, *t, method, params, invocation);
  else if (iface == ATSPI_DBUS_INTERFACE_SELECTION)
    selection_call(s, *t, method, params, invocation);
  else if (iface == ATSPI_DBUS_INTERFACE_EDITABLE_TEXT)
    editable_text_call(s, *t, method, params, invocation);
  else if (iface == ATSPI_DBUS_INTERFACE_APPLICATION)
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", ""));
  else
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE,
                                          "no such interface");
}

// Returns a value with `error` untouched, or null with `error` set, as GLib requires. Unlike a
// method reply, a property value is not wrapped in a tuple. The lock is held to the end because
// the values are read straight from the views.
GVariant* on_get_property(GDBusConnection*, const char*, const char* path, const char* interface,
                          const char* property, GError** error, gpointer data) {
  State& s = *static_cast<State*>(data);
  const auto t = parse_path(path);
  std::lock_guard lock(s.mutex);
  if (!t || !s.exists(*t)) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT, "the object is gone");
    return nullptr;
  }
  const std::string_view iface = interface, name = property;
  if (iface == ATSPI_DBUS_INTERFACE_ACCESSIBLE) {
    if (name == "Name")
      return g_variant_new_string(s.name_of(*t).c_str());
    if (name == "Parent")
      return s.parent_of(*t);
    if (name == "ChildCount")
      return g_variant_new_int32(static_cast<gint32>(s.children(*t).size()));
    if (name == "AccessibleId") {
      // The fixed id a control was given; any other node keeps a frame-stable one.
      const AccessNode* n = s.node_of(*t);
      if (n && !n->automation_id.empty())
        return g_variant_new_string(n->automation_id.c_str());
      // The temporary string from fmt::format lives until the end of the full expression, and
      // g_variant_new_string copies it before that. Moving the c_str() into a variable of its own
      // would leave it dangling.
      return g_variant_new_string(t->kind == Target::Kind::node ? fmt::format("{:x}", t->id).c_str() : "");
    }
    // Description and Locale end here and read as empty.
    return g_variant_new_string("");
  }
  if (iface == ATSPI_DBUS_INTERFACE_APPLICATION) {
    if (name == "Id")
      return g_variant_new_int32(0);
    if (name == "ToolkitName")
      return g_variant_new_string("tolvane");
    if (name == "AtspiVersion")
      return g_variant_new_string("2.1");
    return g_variant_new_string("1");
  }
  if (iface == ATSPI_DBUS_INTERFACE_ACTION && name == "NActions")
    return g_variant_new_int32(static_cast<gint32>(actions_of(s.node_of(*t)).size()));
  // Each interface needs its own data on the node. If the node has no text or range, or the name
  // is not known, control falls through to the error at the end.
  if (iface == ATSPI_DBUS_INTERFACE_TEXT || iface == ATSPI_DBUS_INTERFACE_VALUE ||
      iface == ATSPI_DBUS_INTERFACE_SELECTION) {
    const AccessNode* n = s.node_of(*t);
    if (n && n->text && iface == ATSPI_DBUS_INTERFACE_TEXT) {
      if (name == "CharacterCount")
        return g_variant_new_int32(static_cast<gint32>(winui::char_count(n->text->text)));
      if (name == "CaretOffset")
        return g_variant_new_int32(n->text->caret);
    }
    if (n && n->range && iface == ATSPI_DBUS_INTERFACE_VALUE) {
      if (name == "MinimumValue")
        return g_variant_new_double(n->range->minimum);
      if (name == "MaximumValue")
        return g_variant_new_double(n->range->maximum);
      if (name == "MinimumIncrement")
        return g_variant_new_double(n->range->step);
      if (name == "CurrentValue")
        return g_variant_new_double(n->range->value);
      // A range without its own wording reads as its plain number, so value 42 with an empty text
      // gives "42".
      if (name == "Text")
        return g_variant_new_string(n->range->text.empty() ? fmt::format("{}", n->range->value).c_str()
                                                           : n->range->text.c_str());
    }
    if (n && iface == ATSPI_DBUS_INTERFACE_SELECTION && name == "NSelectedChildren")
      return g_variant_new_int32(static_cast<gint32>(s.selected_children(*t).size()));
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
  return nullptr;
}

gboolean on_set_property(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                         GError**, gpointer) {
  // The registry hands out an application id; nothing here depends on it.
  return TRUE;
}

const GDBusInterfaceVTable k_vtable = {on_method_call, on_get_property, on_set_property, {}};

// Lists the segments below k_base for introspection, hidden nodes included. GLib frees the array
// and its strings, so both are allocated with GLib's functions and the array has one extra null
// entry as its end.
gchar** on_enumerate(GDBusConnection*, const char*, const char*, gpointer data) {
  State& s = *static_cast<State*>(data);
  std::lock_guard lock(s.mutex);
  std::vector<std::string> names = {"root"};
  for (std::size_t w = 0; w < s.views.size(); ++w) {
    names.push_back(fmt::format("w{}", w));
    for (const AccessNode& n : s.views[w].nodes)
      names.push_back(fmt::format("w{}n{:x}", w, n.id));
  }
  gchar** out = g_new0(gchar*, names.size() + 1);
  for (std::size_t i = 0; i < names.size(); ++i)
    out[i] = g_strdup(names[i].c_str());
  return out;
}

GDBusInterfaceInfo** on_introspect(GDBusConnection*, const char*, const char*, const char* node,
                                   gpointer data) {
  State& s = *static_cast<State*>(data);
  // A null node means the base path itself, which is no object and has no interfaces.
  if (!node)
    return nullptr;
  const auto t = parse_node(node);
  std::lock_guard lock(s.mutex);
  if (!t || !s.exists(*t))
    return nullptr;
  const auto names = s.interfaces_of(*t);
  // GLib takes over this null-terminated array and drops one reference per entry, hence the ref on
  // each: without it the descriptions owned by `info` would be released too early.
  GDBusInterfaceInfo** out = g_new0(GDBusInterfaceInfo*, names.size() + 1);
  for (std::size_t i = 0; i < names.size(); ++i)
    out[i] = g_dbus_interface_info_ref(s.interface(names[i]));
  return out;
}

const GDBusInterfaceVTable* on_dispatch(GDBusConnection*, const char*, const char*, const char* interface,
                                        const char*, gpointer* out_data, gpointer data) {
  State& s = *static_cast<State*>(data);
  // Looks only at the interface name. Whether the object exists is checked by the handlers under
  // the lock, and `data` is passed on so that they receive the State.
  if (!s.interface(interface))
    return nullptr;
  *out_data = data;
  return &k_vtable;
}

const GDBusSubtreeVTable k_subtree = {on_enumerate, on_introspect, on_dispatch, {}};

// The registry's answer to our Embed: the object we hang under.
void on_embedded(GObject* source, GAsyncResult* result, gpointer data) {
  // Runs in the bridge's main loop once the registry answers or the call times out. A failure is
  // only logged: the objects stay registered and the root keeps the null parent.
  State& s = *static_cast<State*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (!reply) {
    log::logger("tolvane::access")->info("no accessibility registry on the bus: {}", error->message);
    g_error_free(error);
    return;
  }
  const char* name = nullptr;
  const char* path = nullptr;
  // Both pointers borrow from `reply`, so they are copied into `parent` before the unref below.
  g_variant_get(reply, "((&s&o))", &name, &path);
  {
    // `parent` is read in parent_of while on_get_property holds this mutex, so writing it takes
    // the mutex as well.
    std::lock_guard lock(s.mutex);
    s.parent = std::pair{std::string(name), std::string(path)};
  }
  g_variant_unref(reply);
}

// An object event; `data` is its any_data (an int 0 when none).
void emit(State& s, const std::string& path, const char* signal, const char* kind, int detail,
          GVariant* data = nullptr) {
  // The body is kind, two detail numbers, a variant and a property map; the null at the end stands
  // for an empty map. The message consumes a floating `data`. No destination is given, so the
  // signal goes to whoever listens on the bus.
  g_dbus_connection_emit_signal(
      s.bus, nullptr, path.c_str(), ATSPI_DBUS_INTERFACE_EVENT_OBJECT, signal,
      g_variant_new("(siiva{sv})", kind, detail, 0, data ? data : g_variant_new_int32(0), nullptr), nullptr);
}

} // namespace

Bridge::Bridge(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::expected<std::unique_ptr<Bridge>, std::string>
Bridge::create(const std::string& address, std::string app_name, std::function<void()> wake) {
  // Until the Bridge is built at the end, this function frees the GLib objects by hand on each
  // failure, as State has no destructor that would do it.
  auto state = std::make_unique<State>();
  state->app_name = std::move(app_name);
  state->wake = std::move(wake);
  GError* error = nullptr;
  state->info = g_dbus_node_info_new_for_xml(k_interfaces_xml, &error);
  if (!state->info) {
    std::string why = error->message;
    g_error_free(error);
    return std::unexpected("the AT-SPI interfaces: " + why);
  }
  state->context = g_main_context_new();
  state->loop = g_main_loop_new(state->context, FALSE);

  // The connection belongs to the bridge's thread: its calls are served in
  // that thread's main context.
  std::promise<std::string> ready;
  // Carries the outcome of the start from the new thread: an empty string for success, otherwise
  // the reason. create waits on it and so returns with the objects registered or with an error.
  auto started = ready.get_future();
  State* s = state.get();
  auto thread = start_thread(
      {.name = {}, .stack_bytes = k_default_stack}, [s, address, ready = std::move(ready)]() mutable {
        // Has to come before the registration: GLib delivers the subtree's calls and the Embed
        // answer in the context that is the thread's default at that moment. Every way out of this
        // function pops it again.
        g_main_context_push_thread_default(s->context);
        GError* failed = nullptr;
        s->bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &failed);
        if (!s->bus) {
          ready.set_value(std::string("the accessibility bus: ") + failed->message);
          g_error_free(failed);
          g_main_context_pop_thread_default(s->context);
          return;
        }
        s->unique_name = g_dbus_connection_get_unique_name(s->bus);
        // The flag lets a call reach an object without GLib enumerating all names first, which
        // would build a string for each node. In exchange, calls can arrive for objects that do
        // not exist, and the handlers have to check.
        s->subtree = g_dbus_connection_register_subtree(s->bus, std::string(k_base).c_str(), &k_subtree,
                                                        G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
                                                        s, nullptr, &failed);
        if (s->subtree == 0) {
          ready.set_value(std::string("the accessible objects: ") + failed->message);
          g_error_free(failed);
          g_main_context_pop_thread_default(s->context);
          return;
        }
        // Asynchronous, so a missing or slow registry does not hold up the start. It follows the
        // registration because the registry may ask about the root as soon as it learns of it.
        // NO_AUTO_START keeps this call from launching a registry.
        g_dbus_connection_call(
            s->bus, ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT, ATSPI_DBUS_INTERFACE_SOCKET, "Embed",
            g_variant_new("((so))", s->unique_name.c_str(), ATSPI_DBUS_PATH_ROOT), G_VARIANT_TYPE("((so))"),
            G_DBUS_CALL_FLAGS_NO_AUTO_START, k_call_timeout_ms, nullptr, on_embedded, s);
        // Reported before the loop runs, since g_main_loop_run returns only at shutdown and create
        // would otherwise wait forever.
        ready.set_value({});
        g_main_loop_run(s->loop);
        // After the loop has ended no more calls may reach the State, so the objects are withdrawn
        // first; the flush then sends out what is still queued on the connection.
        g_dbus_connection_unregister_subtree(s->bus, s->subtree);
        g_dbus_connection_flush_sync(s->bus, nullptr, nullptr);
        g_main_context_pop_thread_default(s->context);
      });
  std::string why;
  if (!thread)
    why = "the accessibility bus thread could not start: " + thread.error().message();
  else
    state->thread = std::move(*thread);
  // Only a thread that started can fulfil the promise, so its result is read only when no error is
  // known yet.
  if (why.empty())
    why = started.get();
  if (!why.empty()) {
    state->thread.join();
    // The connection exists already if registering the objects was the step that failed, and is
    // null if connecting failed.
    if (state->bus)
      g_object_unref(state->bus);
    g_main_loop_unref(state->loop);
    g_main_context_unref(state->context);
    g_dbus_node_info_unref(state->info);
    return std::unexpected(why);
  }
  return std::unique_ptr<Bridge>(new Bridge(std::move(state)));
}

Bridge::~Bridge() {
  // Queued on the bridge's context, so it also ends a loop not yet running.
  g_main_context_invoke(
      state_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      state_->loop);
  // The thread uses the connection, context and loop until it ends, so they are released only
  // after the join.
  state_->thread.join();
  g_object_unref(state_->bus);
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
  g_dbus_node_info_unref(state_->info);
}

void Bridge::publish(std::vector<WindowView> windows, const std::vector<WindowEvent>& events) {
  State& s = *state_;
  // Done before the lock is taken, so calls from screen readers do not wait while strings are
  // checked.
  for (WindowView& view : windows)
    make_texts_valid_for_bus(view);
  {
    std::lock_guard lock(s.mutex);
    // The new views go in before any event is sent, because a reader typically answers an event by
    // asking about the object, which must already show the new state.
    s.views = std::move(windows);
  }
  for (const WindowEvent& e : events) {
    // The path is built from the event alone, so a signal can go out even if the node is no longer
    // among the views. Clicked events match none of the branches below and send nothing.
    const std::string path = node_path(e.window, e.event.id);
    if (e.event.kind == winui::AccessEventKind::focus_gained) {
      emit(s, path, "StateChanged", "focused", 1);
    } else if (e.event.kind == winui::AccessEventKind::value_changed) {
      std::optional<bool> on;
      bool check = false, chooses = false;
      {
        // The needed facts are copied out under the lock and the signals sent after it, so the
        // mutex is not held during calls into GLib.
        std::lock_guard lock(s.mutex);
        if (const AccessNode* n = s.node_of({Target::Kind::node, e.window, e.event.id})) {
          on = n->selected;
          check = checkable(n->role);
          chooses = selects_children(n->role);
        }
      }
      // A node with a `selected` value announces a state, others a changed value. A check box
      // being ticked sends "checked" with 1, a tab losing its selection sends "selected" with 0,
      // and a text box sends "accessible-value".
      if (on)
        emit(s, path, "StateChanged", check ? "checked" : "selected", *on ? 1 : 0);
      else
        emit(s, path, "PropertyChange", "accessible-value", 0);
      // A combo box's value is its chosen child.
      if (chooses)
        emit(s, path, "SelectionChanged", "", 0);
    } else if (e.event.kind == winui::AccessEventKind::active_descendant_changed) {
      ImGuiID child = 0;
      {
        std::lock_guard lock(s.mutex);
        if (const AccessNode* n = s.node_of({Target::Kind::node, e.window, e.event.id}))
          child = n->active_descendant;
      }
      // 0 means the list has no focused item with a node, or the list itself is gone, so there is
      // nothing to point at.
      if (child != 0)
        emit(s, path, "ActiveDescendantChanged", "", 0, s.reference(node_path(e.window, child)));
    }
  }
}

std::vector<Incoming> Bridge::take_requests() {
  std::lock_guard lock(state_->mutex);
  // Leaves an empty queue behind, so a request is handed out once.
  return std::exchange(state_->requests, {});
}

std::string Bridge::bus_name() const {
  return state_->unique_name;
}

std::optional<std::string> accessibility_bus_address() {
  GError* error = nullptr;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!session) {
    g_error_free(error);
    return std::nullopt;
  }
  // Asks the session bus for the address of the separate accessibility bus. This call may start
  // the service, unlike Embed, and blocks until it answers or times out.
  GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, k_call_timeout_ms, nullptr, &error);
  g_object_unref(session);
  if (!reply) {
    g_error_free(error);
    return std::nullopt;
  }
  const char* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  // The address borrows from `reply` and is copied here, before the unref. An empty one counts as
  // no accessibility bus.
  std::optional<std::string> out = address && *address ? std::optional<std::string>(address) : std::nullopt;
  g_variant_unref(reply);
  return out;
}

// A null result means the application runs without screen reader support. A missing bus is passed
// over silently, while a bridge that fails to start on an existing bus is logged as a warning.
std::unique_ptr<Bridge> start_on_desktop(std::string app_name) {
  const auto address = accessibility_bus_address();
  if (!address)
    return nullptr;
  auto bridge = Bridge::create(*address, std::move(app_name), [] { viewport::Viewport::wake(); });
  if (!bridge) {
    log::logger("tolvane::access")->warn("screen readers cannot read the windows: {}", bridge.error());
    return nullptr;
  }
  log::logger("tolvane::access")
      ->info("the windows are shown to screen readers as {}", (*bridge)->bus_name());
  return std::move(*bridge);
}

namespace {

// The native windows in the order the views list them.
std::vector<viewport::NativeWindow*> native_windows(viewport::Viewport& v) {
  // The position in this list is the window number in object paths and requests: with two windows
  // and one popup, the popup is w2. publish_windows and deliver_requests both number by it, so a
  // different order in either would send clicks to the wrong window.
  std::vector<viewport::NativeWindow*> out;
  for (const auto& w : v.windows())
    out.push_back(w.get());
  for (const auto& w : v.popups())
    out.push_back(w.get());
  return out;
}

} // namespace

// Belongs on the UI thread, as it writes into the windows' toolkit contexts. A request whose
// window number lies beyond the current windows, for example because a popup closed meanwhile, is
// dropped. The widgets see the others in their next frame.
void deliver_requests(Bridge& bridge, viewport::Viewport& viewport) {
  const auto windows = native_windows(viewport);
  for (Incoming& in : bridge.take_requests())
    if (in.window < windows.size())
      winui::request_access_action(*windows[in.window]->context(), std::move(in.request));
}

// Belongs on the UI thread too, since the access trees may be read only there. It should follow
// the finished frame, whose nodes and events it collects.
void publish_windows(Bridge& bridge, viewport::Viewport& viewport) {
  const auto windows = native_windows(viewport);
  std::vector<WindowView> views;
  std::vector<WindowEvent> events;
  views.reserve(windows.size());
  for (std::size_t i = 0; i < windows.size(); ++i) {
    viewport::NativeWindow& w = *windows[i];
    WindowView view;
    view.title = w.spec().title;
    view.dialog = w.spec().role == viewport::WindowRole::dialog;
    std::tie(view.x, view.y) = viewport.screen_position(w);
    const auto nodes = winui::access_tree(*w.context());
    // access_tree returns a view into the context's own nodes, which change with the next frame;
    // the bridge's thread needs a copy of its own.
    view.nodes.assign(nodes.begin(), nodes.end());
    views.push_back(std::move(view));
    // Taking the events empties the context's queue, so each is sent once. It is tagged with i,
    // the same index its window's view has in `views`.
    for (const winui::AccessEvent& e : winui::take_access_events(*w.context()))
      events.push_back({i, e});
  }
  bridge.publish(std::move(views), events);
}

} // namespace tov::access_bridge
