#pragma once
// A stand-in for NetworkManager on a private bus the test starts: the
// active connections the test lists (their type), read through the
// properties interface, and DeactivateConnection, recorded and taking the
// connection off the list, or refused with a D-Bus error for the
// connections the test names. The machine's own NetworkManager is never
// asked.
//
// Needs GIO (the test program links gio-unix-2.0 directly).

#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>

#include "support/latch.hpp"

namespace tov::test {

class StandInNetworkManager {
public:
  // `types`: one active connection of each, /org/freedesktop/NetworkManager/ActiveConnection/<n>
  // from 1 in order.
  StandInNetworkManager(const std::string& address, std::vector<std::string> types,
                        std::set<std::string> refused = {})
      : types_(std::move(types)), refused_(std::move(refused)) {
    for (std::size_t n = 1; n <= types_.size(); ++n)
      active_.push_back(path_of(n));
    thread_ = std::thread([this, address] { run(address); });
    ready_.wait();
  }
  ~StandInNetworkManager() {
    if (loop_)
      g_main_loop_quit(loop_);
    thread_.join();
  }
  StandInNetworkManager(const StandInNetworkManager&) = delete;
  StandInNetworkManager& operator=(const StandInNetworkManager&) = delete;

  static std::string path_of(std::size_t n) {
    return "/org/freedesktop/NetworkManager/ActiveConnection/" + std::to_string(n);
  }
  bool owned() const { return owned_; }
  // The connections taken down, in order.
  std::vector<std::string> deactivated() {
    std::lock_guard lock(mutex_);
    return deactivated_;
  }
  // Raised on every DeactivateConnection.
  const Count& called() const { return called_; }

private:
  static constexpr const char* k_manager_xml = R"(<node><interface name="org.freedesktop.NetworkManager">
  <method name="DeactivateConnection"><arg type="o" direction="in"/></method>
  <property name="ActiveConnections" type="ao" access="read"/>
</interface></node>)";
  static constexpr const char* k_active_xml = R"(<node>
<interface name="org.freedesktop.NetworkManager.Connection.Active">
  <property name="Type" type="s" access="read"/>
</interface></node>)";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInNetworkManager*>(data);
    const gchar* path = nullptr;
    g_variant_get(parameters, "(&o)", &path);
    const std::string which = path ? path : "";
    bool refuse = false;
    {
      std::lock_guard lock(self->mutex_);
      refuse = self->refused_.contains(which);
      if (!refuse) {
        self->deactivated_.push_back(which);
        std::erase(self->active_, which);
      }
    }
    if (refuse)
      g_dbus_method_invocation_return_dbus_error(invocation,
                                                 "org.freedesktop.NetworkManager.PermissionDenied",
                                                 "Not authorized to deactivate connections");
    else
      g_dbus_method_invocation_return_value(invocation, nullptr);
    self->called_.add();
  }

  static GVariant* on_manager_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                       const gchar*, GError**, gpointer data) {
    auto* self = static_cast<StandInNetworkManager*>(data);
    std::lock_guard lock(self->mutex_);
    GVariantBuilder paths;
    g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
    for (const std::string& path : self->active_)
      g_variant_builder_add(&paths, "o", path.c_str());
    return g_variant_builder_end(&paths);
  }

  static GVariant* on_active_property(GDBusConnection*, const gchar*, const gchar* object, const gchar*,
                                      const gchar*, GError**, gpointer data) {
    auto* self = static_cast<StandInNetworkManager*>(data);
    for (std::size_t n = 1; n <= self->types_.size(); ++n)
      if (path_of(n) == object)
        return g_variant_new_string(self->types_[n - 1].c_str());
    return g_variant_new_string("");
  }

  void run(const std::string& address) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* manager = g_dbus_node_info_new_for_xml(k_manager_xml, nullptr);
    GDBusNodeInfo* active = g_dbus_node_info_new_for_xml(k_active_xml, nullptr);
    if (bus) {
      static const GDBusInterfaceVTable manager_table{on_call, on_manager_property, nullptr, {}};
      static const GDBusInterfaceVTable active_table{nullptr, on_active_property, nullptr, {}};
      g_dbus_connection_register_object(bus, "/org/freedesktop/NetworkManager", manager->interfaces[0],
                                        &manager_table, this, nullptr, nullptr);
      for (std::size_t n = 1; n <= types_.size(); ++n)
        g_dbus_connection_register_object(bus, path_of(n).c_str(), active->interfaces[0], &active_table, this,
                                          nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.NetworkManager", 0u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (reply) {
        guint32 outcome = 0;
        g_variant_get(reply, "(u)", &outcome);
        owned_ = outcome == 1; // primary owner
        g_variant_unref(reply);
      }
    }
    loop_ = g_main_loop_new(context, FALSE);
    ready_.release();
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    g_dbus_node_info_unref(manager);
    g_dbus_node_info_unref(active);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  const std::vector<std::string> types_;
  const std::set<std::string> refused_;
  std::thread thread_;
  Latch ready_;
  Count called_;
  GMainLoop* loop_ = nullptr;
  bool owned_ = false;
  std::mutex mutex_;
  std::vector<std::string> active_;
  std::vector<std::string> deactivated_;
};

} // namespace tov::test
