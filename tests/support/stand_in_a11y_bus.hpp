#pragma once
// A stand-in for the desktop's accessibility bus launcher on a private
// session bus: org.a11y.Bus at /org/a11y/bus, whose GetAddress names the
// bus screen readers meet the programs on. Here that is the same private
// bus, so a test reads what the program shows screen readers with plain
// calls on it (gdbus, as a screen reader's library would make them).
//
// Needs GIO (the test program links gio-unix-2.0 directly).

#include <string>
#include <thread>

#include <gio/gio.h>

#include "support/latch.hpp"

namespace tov::test {

class StandInA11yBus {
public:
  explicit StandInA11yBus(std::string address) : address_(std::move(address)) {
    thread_ = std::thread([this] { run(); });
    ready_.wait();
  }
  ~StandInA11yBus() {
    if (loop_)
      g_main_loop_quit(loop_);
    thread_.join();
  }
  StandInA11yBus(const StandInA11yBus&) = delete;
  StandInA11yBus& operator=(const StandInA11yBus&) = delete;

  // The name org.a11y.Bus is ours on the bus.
  bool owned() const { return owned_; }

private:
  static constexpr const char* k_xml = R"(<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" direction="out"/></method>
  </interface>
</node>)";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInA11yBus*>(data);
    if (std::string_view(method) == "GetAddress")
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", self->address_.c_str()));
    else
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "no such method");
  }

  void run() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    const auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(address_.c_str(), flags, nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(k_xml, nullptr);
    guint object = 0;
    if (bus && node) {
      static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
      object = g_dbus_connection_register_object(bus, "/org/a11y/bus", node->interfaces[0], &vtable, this,
                                                 nullptr, nullptr);
      GVariant* answer = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.a11y.Bus", 4U), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
          nullptr, nullptr);
      if (answer) {
        guint32 reply = 0;
        g_variant_get(answer, "(u)", &reply);
        owned_ = reply == 1;
        g_variant_unref(answer);
      }
    }
    loop_ = g_main_loop_new(context, FALSE);
    ready_.release();
    g_main_loop_run(loop_);
    if (object)
      g_dbus_connection_unregister_object(bus, object);
    if (node)
      g_dbus_node_info_unref(node);
    if (bus)
      g_object_unref(bus);
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::string address_;
  std::thread thread_;
  Latch ready_;
  GMainLoop* loop_ = nullptr;
  bool owned_ = false;
};

} // namespace tov::test
