/*
 * Puts a program's icon and menu into the desktop's notification area by serving two D-Bus
 * interfaces, the item and its menu, from a thread of its own. The owner's calls edit a tree of
 * menu nodes under one mutex and record what changed; an idle source on the bus thread turns those
 * records into signals, and hosts read the new state back through method and property calls.
 * Clicks go the other way: the bus thread finds the node, then calls the owner's handlers with the
 * mutex released. create() comes first, then start(); destruction stops and joins the thread.
 */
#include "platform/status_notifier.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

#include <gio/gio.h>

#include "platform/lazy_glib.hpp"
#include "platform/session_bus.hpp"

#include "base/log.hpp"
#include "base/thread.hpp"

namespace tov::platform {
namespace {

constexpr const char* k_item_path = "/StatusNotifierItem";
constexpr const char* k_menu_path = "/MenuBar";
constexpr const char* k_item_interface = "org.kde.StatusNotifierItem";
constexpr const char* k_menu_interface = "com.canonical.dbusmenu";
// Serves both as the watcher's bus name and as the name of its interface, so calls, signal matches
// and the property query all use it.
constexpr const char* k_watcher_name = "org.kde.StatusNotifierWatcher";
constexpr const char* k_watcher_path = "/StatusNotifierWatcher";

// What publish() registers. The interface names must equal the constants above, since they are
// looked up by them. GDBus checks incoming arguments against these signatures before on_method
// runs, so a signature changed here needs the matching g_variant_get format changed there.
constexpr const char* k_xml = R"xml(<node>
<interface name="org.kde.StatusNotifierItem">
  <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
  <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
  <signal name="NewTitle"/><signal name="NewIcon"/><signal name="NewToolTip"/>
  <signal name="NewStatus"><arg type="s"/></signal>
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
</interface>
<interface name="com.canonical.dbusmenu">
  <method name="GetLayout"><arg type="i" direction="in"/><arg type="i" direction="in"/>
    <arg type="as" direction="in"/><arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/></method>
  <method name="GetGroupProperties"><arg type="ai" direction="in"/><arg type="as" direction="in"/>
    <arg type="a(ia{sv})" direction="out"/></method>
  <method name="GetProperty"><arg type="i" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <method name="Event"><arg type="i" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="in"/><arg type="u" direction="in"/></method>
  <method name="EventGroup"><arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/></method>
  <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
  <method name="AboutToShowGroup"><arg type="ai" direction="in"/><arg type="ai" direction="out"/>
    <arg type="ai" direction="out"/></method>
  <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
  <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
  <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
</interface>
</node>)xml";

// One menu entry, keyed by its id in nodes_. The order of the fields matters: append() and
// prepare() fill them by position.
struct Node {
  TrayEntryKind kind = TrayEntryKind::plain;
  std::string label; // dbusmenu form
  bool enabled = true;
  bool checked = false;
  StatusNotifier::Entry parent = StatusNotifier::k_root;
  // In the order shown. Each id here has a node in nodes_: append() adds both under one lock and
  // remove_children() takes whole subtrees, which is what lets layout() use at().
  std::vector<StatusNotifier::Entry> children;
};

// ARGB32 in network byte order, as the item's pixmaps are given.
GVariant* argb_pixmap(std::uint32_t side, const std::vector<std::uint8_t>& rgba, std::uint32_t from_side) {
  // `from_side` must be a multiple of `side`, which prepare() checks, and `rgba` must hold
  // from_side x from_side pixels, which create() checks. Otherwise the blocks below would not
  // cover the picture or would read past it.
  std::vector<std::uint8_t> argb(std::size_t{side} * side * 4);
  const std::uint32_t step = from_side / side;
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      // The average of the step x step block it stands for.
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (std::uint32_t dy = 0; dy < step; ++dy)
        for (std::uint32_t dx = 0; dx < step; ++dx) {
          // From 64 to 32 the step is 2, so the target pixel x = 1, y = 0 averages source columns
          // 2 and 3 of rows 0 and 1: pixels 2, 3, 66 and 67, times 4 for the byte offset.
          const std::size_t at = ((std::size_t{y} * step + dy) * from_side + x * step + dx) * 4;
          for (int c = 0; c < 4; ++c)
            sum[c] += rgba[at + c];
        }
      const std::uint32_t n = step * step;
      std::uint8_t* out = &argb[(std::size_t{y} * side + x) * 4];
      // Alpha moves from last to first. The division rounds down: three blocks of 255 and one of 0
      // give 765 / 4 = 191.
      out[0] = static_cast<std::uint8_t>(sum[3] / n);
      out[1] = static_cast<std::uint8_t>(sum[0] / n);
      out[2] = static_cast<std::uint8_t>(sum[1] / n);
      out[3] = static_cast<std::uint8_t>(sum[2] / n);
    }
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
  return g_variant_new("(ii@ay)", static_cast<gint32>(side), static_cast<gint32>(side), bytes);
}

// Whether the watcher's list holds this item under either of its names, alone or followed by an
// object path.
bool in_list(GVariant* items, std::string_view name, std::string_view unique) {
  bool found = false;
  GVariantIter iter;
  g_variant_iter_init(&iter, items);
  const gchar* item = nullptr;
  while (g_variant_iter_next(&iter, "&s", &item)) {
    const std::string_view text(item);
    // The slash keeps one name from matching a longer one: ":1.5" matches
    // ":1.5/StatusNotifierItem" but not ":1.52". Indexing at ours.size() stays inside the text,
    // because equal length was ruled out by the comparison before it. An empty name is skipped, as
    // every text starts with it.
    for (std::string_view ours : {name, unique})
      if (!ours.empty() && (text == ours || (text.starts_with(ours) && text[ours.size()] == '/')))
        found = true;
  }
  return found;
}

} // namespace

// Holds all the state behind a StatusNotifier and splits it between two sides: the owner's
// methods, which take mutex_, and the bus thread, which alone touches the connection. The handlers
// run on the bus thread, so they must not destroy this object: stop() would then join the thread
// it runs on.
class StatusNotifier::Bus {
public:
  explicit Bus(Setup setup) : setup_(std::move(setup)) {}
  ~Bus() { stop(); }

  // ---- The owner's side. ----
  Entry append(Entry parent, TrayEntryKind kind, std::string_view label, bool enabled, bool checked) {
    std::lock_guard lock(mutex_);
    auto found = nodes_.find(parent);
    // An unknown parent, such as one already removed, gives -1 and changes nothing.
    if (found == nodes_.end())
      return -1;
    const Entry id = next_id_++;
    found->second.children.push_back(id);
    nodes_[id] = Node{kind, dbusmenu_label(label), enabled, checked, parent, {}};
    layout_changed(parent);
    return id;
  }
  // Runs `edit` on the node and announces the entry if it returns true, which means something
  // really changed. `edit` runs under the lock, so it must not call back into this object. An
  // unknown entry is ignored.
  void change(Entry entry, const std::function<bool(Node&)>& edit) {
    std::lock_guard lock(mutex_);
    auto found = nodes_.find(entry);
    if (found == nodes_.end() || !edit(found->second))
      return;
    changed_props_.insert(entry);
    schedule_flush();
  }
  // Removes everything below `parent`, while the parent itself stays. However many entries go,
  // hosts get one layout change.
  void remove_children(Entry parent) {
    std::lock_guard lock(mutex_);
    auto found = nodes_.find(parent);
    if (found == nodes_.end() || found->second.children.empty())
      return;
    // A work list instead of recursion. With children 2 and 3, and 4 under 3, it goes {2, 3}, then
    // {2, 4} once 3 is erased, then {2}, then empty.
    std::vector<Entry> gone = std::exchange(found->second.children, {});
    while (!gone.empty()) {
      const Entry id = gone.back();
      gone.pop_back();
      if (auto node = nodes_.find(id); node != nodes_.end()) {
        gone.insert(gone.end(), node->second.children.begin(), node->second.children.end());
        nodes_.erase(node);
      }
      // A removed entry has no properties left to announce.
      changed_props_.erase(id);
    }
    layout_changed(parent);
  }
  std::vector<Entry> children(Entry parent) const {
    std::lock_guard lock(mutex_);
    auto found = nodes_.find(parent);
    return found == nodes_.end() ? std::vector<Entry>{} : found->second.children;
  }
  void set_tooltip(std::string_view text) {
    std::lock_guard lock(mutex_);
    // The first line is the title and the rest the text: "Sync\n3 files\nleft" gives "Sync" and "3
    // files\nleft". Without a line break everything is title and the text is empty.
    const std::size_t line = text.find('\n');
    tooltip_title_ = std::string(text.substr(0, line));
    tooltip_text_ = line == std::string_view::npos ? std::string() : std::string(text.substr(line + 1));
    tooltip_changed_ = true;
    schedule_flush();
  }
  bool shown() const { return shown_.load(); }

  // Builds what the thread needs before it exists, which is why the nodes are touched here without
  // the lock. Must succeed before start(); on false, failure() holds the reason.
  bool prepare() {
    nodes_[k_root] = Node{TrayEntryKind::submenu, {}, true, false, k_root, {}};
    tooltip_title_ = setup_.title;
    // An address given in the setup wins over the session's own.
    if (auto address = setup_.bus_address ? setup_.bus_address : session_bus_address()) {
      address_ = *address;
    } else {
      failure_ = "no session bus";
      return false;
    }
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    // Sizes that divide the picture evenly, since argb_pixmap() averages whole blocks: a 48-pixel
    // icon is offered at 48 and 16, as 64 is larger and 32 does not divide it.
    for (std::uint32_t side : {setup_.width, 64U, 32U, 16U})
      if (side <= setup_.width && setup_.width % side == 0)
        g_variant_builder_add_value(&pixmaps, argb_pixmap(side, setup_.rgba, setup_.width));
    // Sunk, so that this object owns a reference and can hand the same pixmaps out for each
    // property read.
    icon_ = g_variant_ref_sink(g_variant_builder_end(&pixmaps));
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    return true;
  }
  const std::string& failure() const { return failure_; }

  std::expected<void, std::string> start(Handlers handlers) {
    // A second start succeeds without doing anything: the first handlers stay and the new ones are
    // dropped.
    if (thread_.joinable())
      return {};
    // Set before the thread exists and not changed afterwards, so the bus thread reads them
    // without the lock.
    handlers_ = std::move(handlers);
    auto thread = start_thread({.name = {}, .stack_bytes = k_default_stack}, [this] { run(); });
    if (!thread)
      return std::unexpected("the icon's thread could not start: " + thread.error().message());
    thread_ = std::move(*thread);
    return {};
  }

  // Ends the thread, then frees what prepare() made. The join has to come first, because run()
  // uses the loop, the context and the icon until it returns. Works too when start() was never
  // called or prepare() failed half way: what is null is skipped.
  void stop() {
    if (thread_.joinable()) {
      // Through the context: a quit before the loop runs would be lost.
      GSource* source = g_idle_source_new();
      g_source_set_callback(source, on_quit, loop_, nullptr);
      g_source_attach(source, context_);
      g_source_unref(source);
      thread_.join();
    }
    if (loop_)
      g_main_loop_unref(loop_);
    if (context_)
      g_main_context_unref(context_);
    if (icon_)
      g_variant_unref(icon_);
    loop_ = nullptr;
    context_ = nullptr;
    icon_ = nullptr;
  }

private:
  static gboolean on_quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }

  // ---- The bus thread. ----
  void run() {
    // From here on GDBus delivers this thread's callbacks through context_. It has to come before
    // the connection and the registrations, which remember the context that is the default when
    // they are made.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    // Without a connection the thread does not enter the loop and shown() stays false; start() has
    // already reported success by then, so the log is where the reason appears.
    if (!bus_) {
      log::logger("tov_platform::tray")
          ->warn("notification area: no session bus: {}", error ? error->message : "unknown error");
      g_clear_error(&error);
    } else {
      publish();
      {
        // Only now may changes queue a flush. Those made earlier stay recorded and go out with the
        // next one, while a host asking for the layout sees them at once.
        std::lock_guard lock(mutex_);
        online_ = true;
      }
      g_main_loop_run(loop_);
      {
        // Stops new flushes from being queued while the connection is being taken down.
        std::lock_guard lock(mutex_);
        online_ = false;
      }
      withdraw();
    }
    // Answers to calls still under way arrive here: let them run out.
    cancelled_ = true;
    // A cancelled call still gets its callback, and that callback holds a pointer to this object.
    // The count must therefore reach zero before the thread may end.
    g_cancellable_cancel(cancellable_);
    while (calls_under_way_ > 0)
      g_main_context_iteration(context_, TRUE);
    // A flush queued before online_ went false runs here at the latest. It sends on bus_, so the
    // connection is released after this loop.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    if (bus_) {
      // Answers already given leave before the connection does.
      g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    g_object_unref(cancellable_);
    g_main_context_pop_thread_default(context_);
  }

  // Puts the objects on the bus first, then takes a name, and watches for the watcher last, so
  // that a host told about the item finds it ready to answer. If the interface text can't be read,
  // nothing is registered, the ids stay 0 and withdraw() skips them.
  void publish() {
    static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
    node_info_ = g_dbus_node_info_new_for_xml(k_xml, nullptr);
    if (!node_info_)
      return;
    GDBusInterfaceInfo* item = g_dbus_node_info_lookup_interface(node_info_, k_item_interface);
    GDBusInterfaceInfo* menu = g_dbus_node_info_lookup_interface(node_info_, k_menu_interface);
    item_object_ =
        g_dbus_connection_register_object(bus_, k_item_path, item, &vtable, this, nullptr, nullptr);
    menu_object_ =
        g_dbus_connection_register_object(bus_, k_menu_path, menu, &vtable, this, nullptr, nullptr);
    unique_name_ = g_dbus_connection_get_unique_name(bus_);
    // The conventional name, so that watchers that look for it find us.
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    // A synchronous call, made before the loop runs, because name_ must be settled before
    // on_watcher_appeared sends it. It can hold the thread for up to five seconds, and a stop()
    // made meanwhile waits for it.
    GVariant* answer = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name_.c_str(), 4U /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    guint32 reply = 0;
    if (answer) {
      g_variant_get(answer, "(u)", &reply);
      g_variant_unref(answer);
    }
    // Also the case when the call failed, since reply is then still 0.
    if (reply != 1) // not the primary owner: registered by the unique name instead
      name_ = unique_name_;
    // No signal name is given, so any signal of the watcher's interface at its path leads to
    // asking again. That costs a call but needs no knowledge of what each signal says.
    watcher_signals_ =
        g_dbus_connection_signal_subscribe(bus_, nullptr, k_watcher_name, nullptr, k_watcher_path, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_watcher_signal, this, nullptr);
    // Reports a watcher that is already running as well as one that comes later, so the item
    // registers again each time the watcher restarts.
    watch_ = g_bus_watch_name_on_connection(bus_, k_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            on_watcher_appeared, on_watcher_vanished, this, nullptr);
  }

  void withdraw() {
    if (watch_)
      g_bus_unwatch_name(watch_);
    if (watcher_signals_)
      g_dbus_connection_signal_unsubscribe(bus_, watcher_signals_);
    if (item_object_)
      g_dbus_connection_unregister_object(bus_, item_object_);
    if (menu_object_)
      g_dbus_connection_unregister_object(bus_, menu_object_);
    if (node_info_)
      g_dbus_node_info_unref(node_info_);
    shown_ = false;
  }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<Bus*>(data);
    // Visibility is asked for once the registration has been answered, and also if it failed,
    // since the list of items decides and not this answer.
    self->call_watcher("RegisterStatusNotifierItem", g_variant_new("(s)", self->name_.c_str()),
                       [](Bus& bus, GVariant*) { bus.ask_visibility(); });
  }
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<Bus*>(data)->shown_ = false;
  }
  static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant*, gpointer data) {
    static_cast<Bus*>(data)->ask_visibility();
  }

  void ask_visibility() {
    // The interface in the call is the standard properties one; the watcher's own interface is the
    // argument.
    call("org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", k_watcher_name),
         [](Bus& bus, GVariant* answer) {
           if (!answer) {
             bus.shown_ = false;
             return;
           }
           GVariant* properties = g_variant_get_child_value(answer, 0);
           gboolean host = FALSE;
           (void)g_variant_lookup(properties, "IsStatusNotifierHostRegistered", "b", &host);
           GVariant* items =
               g_variant_lookup_value(properties, "RegisteredStatusNotifierItems", G_VARIANT_TYPE("as"));
           // A registered item is not yet a visible one: the watcher must also know a host that
           // draws it. A property missing from the answer counts as no.
           bus.shown_ = host && items && in_list(items, bus.name_, bus.unique_name_);
           if (items)
             g_variant_unref(items);
           g_variant_unref(properties);
         });
  }

  using Answer = void (*)(Bus&, GVariant*);
  // What on_answer needs to find its way back; made by call() and freed there.
  struct PendingCall {
    Bus* bus;
    Answer answer;
  };
  void call_watcher(const char* method, GVariant* arguments, Answer answer) {
    call(k_watcher_name, method, arguments, answer);
  }
  // Each call() is matched by one on_answer(), on failure, timeout or cancelling too, and
  // calls_under_way_ relies on that. `arguments` may be a fresh floating value, which the
  // connection takes over.
  void call(const char* interface, const char* method, GVariant* arguments, Answer answer) {
    ++calls_under_way_;
    g_dbus_connection_call(bus_, k_watcher_name, k_watcher_path, interface, method, arguments, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_, on_answer,
                           new PendingCall{this, answer});
  }
  // `answer` is null when the call failed, and the callbacks are given it as it is, so they must
  // allow for null.
  static void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    g_clear_error(&error);
    Bus& bus = *pending->bus;
    --bus.calls_under_way_;
    // When shutting down the callback is skipped, since it could start another call and keep the
    // wait in run() going.
    if (!bus.cancelled_)
      pending->answer(bus, answer);
    if (answer)
      g_variant_unref(answer);
  }

  // Serves both interfaces, on the bus thread. Each path answers `invocation` exactly once, which
  // also gives up the reference to it.
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                        const gchar* method_name, GVariant* parameters, GDBusMethodInvocation* invocation,
                        gpointer data) {
    auto* self = static_cast<Bus*>(data);
    const std::string_view method(method_name);
    if (std::string_view(interface) == k_item_interface) {
      // The other item methods (ContextMenu, SecondaryActivate, Scroll) are answered with nothing
      // and have no effect.
      if (method == "Activate" && self->handlers_.activated)
        self->handlers_.activated();
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    if (method == "GetLayout") {
      gint32 parent = 0;
      gint32 depth = -1;
      GVariant* names = nullptr;
      g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
      g_variant_unref(names);
      // Held over both the revision and the tree, so the number sent belongs to the layout sent.
      // The list of wanted property names is not used: entries come with all their properties.
      std::lock_guard lock(self->mutex_);
      if (!self->nodes_.contains(parent)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                   "no such menu entry");
        return;
      }
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u@(ia{sv}av))", self->revision_, self->layout(parent, depth)));
    } else if (method == "GetGroupProperties") {
      GVariant* ids = nullptr;
      GVariant* names = nullptr;
      g_variant_get(parameters, "(@ai@as)", &ids, &names);
      g_variant_unref(names);
      GVariantBuilder out;
      g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
      {
        std::lock_guard lock(self->mutex_);
        GVariantIter iter;
        g_variant_iter_init(&iter, ids);
        gint32 id = 0;
        // Ids without a node, such as entries removed since the host last looked, are left out of
        // the answer.
        while (g_variant_iter_next(&iter, "i", &id))
          if (auto node = self->nodes_.find(id); node != self->nodes_.end())
            g_variant_builder_add(&out, "(i@a{sv})", id, properties(node->second));
      }
      g_variant_unref(ids);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
    } else if (method == "GetProperty") {
      gint32 id = 0;
      const gchar* name = nullptr;
      g_variant_get(parameters, "(i&s)", &id, &name);
      GVariant* value = nullptr;
      {
        std::lock_guard lock(self->mutex_);
        if (auto node = self->nodes_.find(id); node != self->nodes_.end()) {
          GVariant* all = properties(node->second);
          value = g_variant_lookup_value(all, name, nullptr);
          // The dictionary is still floating, so it is sunk before being released. The value found
          // has a reference of its own and outlives it.
          g_variant_unref(g_variant_ref_sink(all));
        }
      }
      if (value) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
      } else
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                   "no such property");
    } else if (method == "Event") {
      gint32 id = 0;
      const gchar* event = nullptr;
      GVariant* value = nullptr;
      guint32 time = 0;
      g_variant_get(parameters, "(i&svu)", &id, &event, &value, &time);
      g_variant_unref(value);
      // Answered first: the click may end the program (Exit).
      g_dbus_method_invocation_return_value(invocation, nullptr);
      self->event(id, event);
    } else if (method == "EventGroup") {
      GVariant* events = g_variant_get_child_value(parameters, 0);
      GVariantIter iter;
      g_variant_iter_init(&iter, events);
      gint32 id = 0;
      const gchar* event = nullptr;
      GVariant* value = nullptr;
      guint32 time = 0;
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      while (g_variant_iter_next(&iter, "(i&svu)", &id, &event, &value, &time)) {
        g_variant_unref(value);
        // Ids that name no clickable node are collected and returned, while the events after them
        // are still handled.
        if (!self->event(id, event))
          g_variant_builder_add(&errors, "i", id);
      }
      g_variant_unref(events);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
    } else if (method == "AboutToShow") {
      // No refresh is needed before showing: changes to the tree are announced by signals as they
      // happen.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (method == "AboutToShowGroup") {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@ai@ai)", g_variant_new("ai", nullptr), g_variant_new("ai", nullptr)));
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "unknown method");
    }
  }

  // GDBus passes on only properties named in k_xml, so the last return of each half stands for the
  // one left over: IconThemePath for the menu, Menu for the item.
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar* interface,
                               const gchar* property_name, GError**, gpointer data) {
    auto* self = static_cast<Bus*>(data);
    const std::string_view name(property_name);
    if (std::string_view(interface) == k_menu_interface) {
      if (name == "Version")
        return g_variant_new_uint32(3);
      if (name == "TextDirection")
        return g_variant_new_string("ltr");
      if (name == "Status")
        return g_variant_new_string("normal");
      return g_variant_new_strv(nullptr, 0);
    }
    // Needed for the tooltip, which the owner may be changing; the setup and the icon stay as they
    // were made.
    std::lock_guard lock(self->mutex_);
    if (name == "Category")
      return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
      return g_variant_new_string(self->setup_.id.c_str());
    if (name == "Title")
      return g_variant_new_string(self->setup_.title.c_str());
    if (name == "Status")
      return g_variant_new_string("Active");
    if (name == "WindowId")
      return g_variant_new_int32(0);
    if (name == "IconName")
      return g_variant_new_string("");
    // The caller takes a reference away, so the shared pixmaps are given with an extra one.
    if (name == "IconPixmap")
      return g_variant_ref(self->icon_);
    if (name == "ToolTip")
      return g_variant_new("(s@a(iiay)ss)", "", self->icon_, self->tooltip_title_.c_str(),
                           self->tooltip_text_.c_str());
    if (name == "ItemIsMenu")
      return g_variant_new_boolean(FALSE);
    return g_variant_new_object_path(k_menu_path);
  }

  // A click on entry `id`; false when there is no such entry to click.
  bool event(Entry id, std::string_view event) {
    std::string chosen;
    {
      std::lock_guard lock(mutex_);
      auto node = nodes_.find(id);
      if (node == nodes_.end() || id == k_root)
        return false;
      // The entry exists, so this is no error, but nothing is to be done: hovering, opening a
      // submenu or clicking a disabled entry ends here.
      if (event != "clicked" || !node->second.enabled || node->second.kind == TrayEntryKind::submenu ||
          node->second.kind == TrayEntryKind::separator)
        return true;
      // The mark flips here, before the handler is told, and hosts learn of it through the flush.
      // An owner that then sets the same state with set_checked() causes no second announcement.
      if (node->second.kind == TrayEntryKind::check) {
        node->second.checked = !node->second.checked;
        changed_props_.insert(id);
        schedule_flush();
      }
      chosen = std::to_string(id);
    }
    // Called after the lock is released: a handler may well change the menu, and those calls take
    // the same mutex, which cannot be locked twice by one thread. The entry arrives as its decimal
    // id, "7" for entry 7.
    if (handlers_.chosen)
      handlers_.chosen(chosen);
    return true;
  }

  // Under the lock.
  static GVariant* properties(const Node& node) {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    // A separator has its type alone; a label or state would mean nothing on it.
    if (node.kind == TrayEntryKind::separator) {
      g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
      return g_variant_builder_end(&props);
    }
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(node.label.c_str()));
    g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(node.enabled));
    if (node.kind == TrayEntryKind::check) {
      g_variant_builder_add(&props, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
      g_variant_builder_add(&props, "{sv}", "toggle-state", g_variant_new_int32(node.checked ? 1 : 0));
    }
    if (node.kind == TrayEntryKind::submenu)
      g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }
  // Builds the subtree from `id` down, under the lock. Depth 0 gives the entry without children, 1
  // adds its direct children, and a negative depth goes to the leaves, as it is passed on
  // unchanged. `id` must have a node, which GetLayout checks first.
  GVariant* layout(Entry id, int depth) const {
    const Node& node = nodes_.at(id);
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (depth != 0)
      for (Entry child : node.children)
        g_variant_builder_add(&children, "v", layout(child, depth < 0 ? depth : depth - 1));
    GVariant* props = id == k_root ? g_variant_new("a{sv}", nullptr) : properties(node);
    // The root is described as a submenu only while it has entries. The empty dictionary made
    // above is floating, so it is sunk and released before being replaced.
    if (id == k_root && !node.children.empty()) {
      g_variant_unref(g_variant_ref_sink(props));
      GVariantBuilder root;
      g_variant_builder_init(&root, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&root, "{sv}", "children-display", g_variant_new_string("submenu"));
      props = g_variant_builder_end(&root);
    }
    return g_variant_new("(i@a{sv}av)", id, props, &children);
  }

  // Under the lock.
  void layout_changed(Entry parent) {
    ++revision_;
    // Several changes are folded into one signal, which can name one parent. Changes under 3 and 3
    // again announce 3; one under 5 after that announces the root, which covers both.
    layout_parent_ = layout_parent_ && *layout_parent_ != parent ? k_root : parent;
    schedule_flush();
  }
  void schedule_flush() {
    // Called under the lock. One queued flush covers any number of changes, because it takes all
    // that is recorded by the time it runs.
    if (!online_ || flush_scheduled_)
      return;
    flush_scheduled_ = true;
    // Always queued for the bus thread (g_main_context_invoke could run it
    // here, under the lock).
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, on_flush, this, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
  }
  static gboolean on_flush(gpointer data) {
    static_cast<Bus*>(data)->flush();
    return G_SOURCE_REMOVE;
  }
  // Gathers the records under the lock and sends after releasing it, so the owner's calls don't
  // wait for the connection.
  void flush() {
    GVariant* layout_signal = nullptr;
    GVariant* props_signal = nullptr;
    bool tooltip = false;
    {
      std::lock_guard lock(mutex_);
      // Cleared under the same lock that takes the records: a change made just afterwards queues a
      // new flush and is not lost.
      flush_scheduled_ = false;
      if (layout_parent_)
        layout_signal = g_variant_new("(ui)", revision_, *layout_parent_);
      layout_parent_.reset();
      if (!changed_props_.empty()) {
        GVariantBuilder updated;
        g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
        for (Entry id : changed_props_)
          if (auto node = nodes_.find(id); node != nodes_.end())
            g_variant_builder_add(&updated, "(i@a{sv})", id, properties(node->second));
        // The second list, of properties taken away, is always empty: changed entries are sent
        // with their full set.
        props_signal = g_variant_new("(a(ia{sv})@a(ias))", &updated, g_variant_new("a(ias)", nullptr));
        changed_props_.clear();
      }
      tooltip = std::exchange(tooltip_changed_, false);
    }
    if (props_signal)
      g_dbus_connection_emit_signal(bus_, nullptr, k_menu_path, k_menu_interface, "ItemsPropertiesUpdated",
                                    props_signal, nullptr);
    if (layout_signal)
      g_dbus_connection_emit_signal(bus_, nullptr, k_menu_path, k_menu_interface, "LayoutUpdated",
                                    layout_signal, nullptr);
    if (tooltip)
      g_dbus_connection_emit_signal(bus_, nullptr, k_item_path, k_item_interface, "NewToolTip", nullptr,
                                    nullptr);
  }

  Setup setup_;
  std::string failure_;
  std::string address_;
  Handlers handlers_;
  GVariant* icon_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  Thread thread_;
  // Written on the bus thread and read by the owner without the lock, hence atomic.
  std::atomic<bool> shown_{false};

  // The bus thread's own.
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_info_ = nullptr;
  GCancellable* cancellable_ = g_cancellable_new();
  guint item_object_ = 0;
  guint menu_object_ = 0;
  guint watcher_signals_ = 0;
  guint watch_ = 0;
  std::string name_;
  std::string unique_name_;
  // A plain number, since calls are made and answered on the bus thread alone.
  int calls_under_way_ = 0;
  bool cancelled_ = false;

  // Shared by both sides.
  mutable std::mutex mutex_;
  std::map<Entry, Node> nodes_;
  // Only grows, so ids are not used again: a late click on a removed entry finds nothing instead
  // of hitting a newer one.
  Entry next_id_ = 1;
  std::uint32_t revision_ = 1;
  // The parent the next LayoutUpdated will name; empty while the tree has no change to announce.
  std::optional<Entry> layout_parent_;
  std::set<Entry> changed_props_;
  std::string tooltip_title_;
  std::string tooltip_text_;
  bool tooltip_changed_ = false;
  bool online_ = false;
  bool flush_scheduled_ = false;
};

// Turns a label with & before its access key into dbusmenu's form, which uses _ and doubles a
// literal one. "&Open" gives "_Open", "A && B" gives "A & B" and "a_b" gives "a__b". A lone & at
// the very end has no key to mark and stays as it is.
std::string dbusmenu_label(std::string_view menu_text) {
  std::string label;
  for (std::size_t i = 0; i < menu_text.size(); ++i) {
    const char c = menu_text[i];
    if (c == '_') {
      label += "__";
    } else if (c == '&' && i + 1 < menu_text.size()) {
      ++i;
      if (menu_text[i] == '&')
        label += '&';
      else if (menu_text[i] == '_')
        label += "__"; // an access key dbusmenu cannot mark: shown plain
      else
        label += '_', label += menu_text[i];
    } else {
      label += c;
    }
  }
  return label;
}

std::expected<std::unique_ptr<StatusNotifier>, std::string> StatusNotifier::create(Setup setup) {
  // Multiplied as size_t, so a large width can't wrap in 32 bits and pass for a small picture.
  if (setup.width == 0 || setup.width != setup.height ||
      setup.rgba.size() != std::size_t{setup.width} * setup.height * 4)
    return std::unexpected("the icon is not a square RGBA picture");
  // Asked before a Bus is made, since initialising its cancellable_ already calls into the
  // library.
  if (!gio_library().available())
    return std::unexpected(gio_library().unavailable_text());
  auto bus = std::make_unique<Bus>(std::move(setup));
  if (!bus->prepare())
    return std::unexpected(bus->failure());
  return std::unique_ptr<StatusNotifier>(new StatusNotifier(std::move(bus)));
}

StatusNotifier::StatusNotifier(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
// Defined here because destroying the Bus needs its full type. It stops the bus thread and waits
// for it.
StatusNotifier::~StatusNotifier() = default;

StatusNotifier::Entry StatusNotifier::append(Entry parent, TrayEntryKind kind, std::string_view label,
                                             bool enabled, bool checked) {
  return bus_->append(parent, kind, label, enabled, checked);
}
void StatusNotifier::set_label(Entry entry, std::string_view label) {
  // Converted before the comparison, as the node keeps the dbusmenu form; comparing the raw text
  // would report a change each time for a label with an access key.
  std::string shown = dbusmenu_label(label);
  // Assigns and returns true only when the value differs, so setting the same value again sends no
  // signal. The next two setters work the same way.
  bus_->change(entry, [&](Node& node) { return node.label != shown && (node.label = shown, true); });
}
void StatusNotifier::set_checked(Entry entry, bool checked) {
  bus_->change(entry, [&](Node& node) { return node.checked != checked && (node.checked = checked, true); });
}
void StatusNotifier::set_enabled(Entry entry, bool enabled) {
  bus_->change(entry, [&](Node& node) { return node.enabled != enabled && (node.enabled = enabled, true); });
}
void StatusNotifier::remove_children(Entry parent) {
  bus_->remove_children(parent);
}
std::vector<StatusNotifier::Entry> StatusNotifier::children(Entry parent) const {
  return bus_->children(parent);
}
void StatusNotifier::set_tooltip(std::string_view text) {
  bus_->set_tooltip(text);
}
std::expected<void, std::string> StatusNotifier::start(Handlers handlers) {
  return bus_->start(std::move(handlers));
}
bool StatusNotifier::shown() const {
  return bus_->shown();
}

} // namespace tov::platform
