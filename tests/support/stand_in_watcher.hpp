/*
 * Plays both ends of the tray protocol in one object, over two connections to the same bus. A
 * thread started by the constructor owns the service connection and runs its main loop, where the
 * callbacks store registrations and answer property reads. The panel's methods run on the caller's
 * thread and make blocking calls through the second connection to the item registered last. The
 * item list is shared between the two sides under a mutex. A latch holds the constructor until the
 * connections, the name request and the loop are set up.
 */
#pragma once
// A stand-in for the desktop's notification area on a private session bus:
// org.kde.StatusNotifierWatcher at /StatusNotifierWatcher, which takes the
// items' registrations and says whether a host (a panel that shows them) is
// there, and a client that reads and drives the registered item as a panel
// would: its tooltip, its menu through com.canonical.dbusmenu's GetLayout,
// clicks on menu entries (Event "clicked") and on the icon (Activate).
//
// Needs GIO (the test program links gio-unix-2.0 directly).

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gio/gio.h>

#include "support/latch.hpp"

namespace tov::test {

// One entry of a menu as GetLayout gives it.
struct MenuNode {
  int id = 0;
  std::string type; // "standard" or "separator"
  std::string label;
  bool enabled = true;
  std::string toggle_type;
  // Stays -1 when the entry gives no toggle-state, which tells it from an entry that is off (0).
  int toggle_state = -1;
  std::string children_display;
  std::vector<MenuNode> children;

  // The entry labelled `text`, at any depth.
  const MenuNode* find(const std::string& text) const {
    // Depth first, and this node's own label is not compared. With children A (holding an X) and
    // then X, the X inside A is found first. The pointer leads into this tree, so the tree must
    // outlive it.
    for (const MenuNode& child : children) {
      if (child.label == text)
        return &child;
      if (const MenuNode* deeper = child.find(text))
        return deeper;
    }
    return nullptr;
  }
};

class StandInWatcher {
public:
  // `host`: a panel is there to show the items.
  StandInWatcher(const std::string& address, bool host) : host_(host) {
    // Started in the body, not in the initialiser list, because thread_ is declared before the
    // latch and the other members that run() uses. The address is copied into the thread's
    // function.
    thread_ = std::thread([this, address] { run(address); });
    // From here on loop_, client_ and owned_ no longer change, so they are read without the lock.
    ready_.wait();
  }
  ~StandInWatcher() {
    if (loop_)
      g_main_loop_quit(loop_);
    thread_.join();
    // The client connection belongs to this object; run() gives up only the service's connection.
    if (client_)
      g_object_unref(client_);
  }
  StandInWatcher(const StandInWatcher&) = delete;
  StandInWatcher& operator=(const StandInWatcher&) = delete;

  bool owned() const { return owned_; }
  // Raised by each registration, and by each read of the registered items.
  const Count& registered() const { return registered_; }
  const Count& asked() const { return asked_; }
  // The registered items as given.
  std::vector<std::string> items() {
    std::lock_guard lock(mutex_);
    return items_;
  }

  // ---- The panel's side, on the test's thread. ----
  // The bus name of the last registered item.
  std::optional<std::string> item_name() {
    std::lock_guard lock(mutex_);
    if (items_.empty())
      return std::nullopt;
    // The name ends at the first slash: ":1.7/StatusNotifierItem" gives ":1.7", and a name without
    // a slash is kept whole. The path is dropped, so the item must have its objects at the fixed
    // paths used below.
    const std::string& item = items_.back();
    return item.substr(0, item.find('/'));
  }
  // The item's property `name`; none when it cannot be read.
  GVariant* item_property(const char* name) {
    auto item = item_name();
    if (!item)
      return nullptr;
    GVariant* answer = call(*item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!answer)
      return nullptr;
    GVariant* value = nullptr;
    // Unpacking the variant gives a reference of its own, so the answer can go first. The caller
    // must unref the value returned.
    g_variant_get(answer, "(v)", &value);
    g_variant_unref(answer);
    return value;
  }
  // The tooltip's title and text.
  std::optional<std::pair<std::string, std::string>> tooltip() {
    GVariant* value = item_property("ToolTip");
    if (!value)
      return std::nullopt;
    const gchar* title = nullptr;
    const gchar* text = nullptr;
    // The icon name and the pixmaps are skipped. The two strings point into `value`, so they are
    // copied into the pair before it is released.
    g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, &text);
    std::pair<std::string, std::string> out{title, text};
    g_variant_unref(value);
    return out;
  }
  // The pixmaps' sizes (width, height, bytes).
  std::vector<std::tuple<int, int, std::size_t>> pixmaps() {
    std::vector<std::tuple<int, int, std::size_t>> out;
    GVariant* value = item_property("IconPixmap");
    // An unreadable property gives the same empty list as an item without pixmaps.
    if (!value)
      return out;
    GVariantIter iter;
    g_variant_iter_init(&iter, value);
    gint32 width = 0;
    gint32 height = 0;
    GVariant* bytes = nullptr;
    // This iterator leaves each byte array to the caller, hence the unref in every round. The
    // array's size is its count of bytes: 22 by 22 at four bytes a pixel gives 1936.
    while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
      out.emplace_back(width, height, g_variant_get_size(bytes));
      g_variant_unref(bytes);
    }
    g_variant_unref(value);
    return out;
  }
  // The whole menu; none when it cannot be read.
  std::optional<MenuNode> menu() {
    auto item = item_name();
    if (!item)
      return std::nullopt;
    // Parent 0 is the root, depth -1 means all levels, and the empty list of names asks for every
    // property.
    GVariant* answer = call(*item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!answer)
      return std::nullopt;
    guint32 revision = 0;
    GVariant* layout = nullptr;
    g_variant_get(answer, "(u@(ia{sv}av))", &revision, &layout);
    MenuNode root = node_of(layout);
    g_variant_unref(layout);
    g_variant_unref(answer);
    return root;
  }
  // `id` is a MenuNode's id from menu(). True means that the item answered without an error, not
  // that the entry's action has finished; without an item it is false and nothing is sent.
  bool click(int id) {
    auto item = item_name();
    GVariant* answer = item ? call(*item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                                   g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0U))
                            : nullptr;
    if (answer)
      g_variant_unref(answer);
    return answer != nullptr;
  }
  bool activate() {
    auto item = item_name();
    GVariant* answer = item ? call(*item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                                   g_variant_new("(ii)", 10, 10))
                            : nullptr;
    if (answer)
      g_variant_unref(answer);
    return answer != nullptr;
  }

private:
  // GIO checks incoming calls against this description before the callbacks run. That is why
  // on_call can unpack one string without looking at the method first.
  static constexpr const char* k_xml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>)";

  static MenuNode node_of(GVariant* layout) {
    MenuNode node;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    g_variant_get(layout, "(i@a{sv}@av)", &node.id, &props, &children);
    const gchar* text = nullptr;
    // A lookup fails when the property is absent or of another type, and the default then stands.
    // The text belongs to `props`, so it is copied before the unref below.
    node.type = g_variant_lookup(props, "type", "&s", &text) ? text : "standard";
    if (g_variant_lookup(props, "label", "&s", &text))
      node.label = text;
    // GLib writes a gboolean, which is wider than bool, so it cannot be read straight into the
    // field.
    gboolean enabled = TRUE;
    if (g_variant_lookup(props, "enabled", "b", &enabled))
      node.enabled = enabled;
    if (g_variant_lookup(props, "toggle-type", "&s", &text))
      node.toggle_type = text;
    gint32 state = -1;
    if (g_variant_lookup(props, "toggle-state", "i", &state))
      node.toggle_state = state;
    if (g_variant_lookup(props, "children-display", "&s", &text))
      node.children_display = text;
    GVariantIter iter;
    g_variant_iter_init(&iter, children);
    GVariant* child = nullptr;
    while (g_variant_iter_next(&iter, "v", &child)) {
      // Each child comes boxed in a variant; "v" unboxes it into the same (ia{sv}av) shape, so the
      // function calls itself until a node has no children.
      node.children.push_back(node_of(child));
      g_variant_unref(child);
    }
    g_variant_unref(props);
    g_variant_unref(children);
    return node;
  }

  GVariant* call(const std::string& name, const char* path, const char* interface, const char* method,
                 GVariant* arguments) {
    if (!client_)
      return nullptr;
    // Blocks the calling thread for up to five seconds, then gives null, as for any error. An item
    // served by that same thread could not answer meanwhile.
    return g_dbus_connection_call_sync(client_, name.c_str(), path, interface, method, arguments, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  }

  static void on_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method_name, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer data) {
    auto* self = static_cast<StandInWatcher*>(data);
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    if (std::string_view(method_name) == "RegisterStatusNotifierItem") {
      // A path alone stands for the sender's object.
      const std::string item = service[0] == '/' ? std::string(sender) + service : std::string(service);
      {
        // Held only for the list, not while the reply and the signal are sent.
        std::lock_guard lock(self->mutex_);
        self->items_.push_back(item);
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
      g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                    "StatusNotifierItemRegistered", g_variant_new("(s)", item.c_str()),
                                    nullptr);
      // Raised last, so that a test which has seen the count go up finds the item in the list.
      self->registered_.add();
      return;
    }
    // A host's registration is accepted but changes nothing: whether a host is there was settled
    // by the constructor.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property_name, GError**, gpointer data) {
    auto* self = static_cast<StandInWatcher*>(data);
    const std::string_view name(property_name);
    if (name == "IsStatusNotifierHostRegistered")
      return g_variant_new_boolean(self->host_);
    if (name == "ProtocolVersion")
      return g_variant_new_int32(0);
    std::vector<const gchar*> items;
    // What is left is RegisteredStatusNotifierItems. The lock must last until the strings are
    // copied into the value, since `items` holds bare pointers into items_.
    std::lock_guard lock(self->mutex_);
    for (const std::string& item : self->items_)
      items.push_back(item.c_str());
    GVariant* value = g_variant_new_strv(items.data(), static_cast<gssize>(items.size()));
    self->asked_.add();
    return value;
  }

  void run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // Must come before the object is registered: GIO runs an object's callbacks in the context
    // that was the thread's default at that moment, here the one this thread's loop serves.
    g_main_context_push_thread_default(context);
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    client_ = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(k_xml, nullptr);
    guint object = 0;
    if (bus && node) {
      static const GDBusInterfaceVTable vtable{on_call, on_property, nullptr, {}};
      // Registered before the name is asked for, so whoever sees the name appear finds the object
      // already there.
      object = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                                 this, nullptr, nullptr);
      GVariant* answer = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4U), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (answer) {
        guint32 reply = 0;
        g_variant_get(answer, "(u)", &reply);
        // Reply 1 means primary owner. Flag 4 asks not to wait in the queue, so a name already
        // held by another gives 3 and owned_ stays false.
        owned_ = reply == 1;
        g_variant_unref(answer);
      }
    }
    // Made even when the connection failed: the destructor needs a loop to quit, and the
    // constructor waits for the latch in either case. The test then learns of the failure from
    // owned().
    loop_ = g_main_loop_new(context, FALSE);
    ready_.release();
    g_main_loop_run(loop_);
    if (object)
      g_dbus_connection_unregister_object(bus, object);
    if (node)
      g_dbus_node_info_unref(node);
    if (bus)
      g_object_unref(bus);
    // Runs what is still queued on the context, without waiting for more, before the context is
    // released.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  bool host_;
  std::thread thread_;
  Latch ready_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* client_ = nullptr;
  bool owned_ = false;
  // Guards items_ alone, which the service's thread fills while the test's thread reads it.
  std::mutex mutex_;
  std::vector<std::string> items_;
  Count registered_;
  Count asked_;
};

} // namespace tov::test
