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
#include <vector>

#include <gio/gio.h>

#include "support/latch.hpp"
#include "support/stand_in_bus.hpp"

namespace tov::test {

class StandInNetworkManager {
public:
  // `types`: one active connection of each, /org/freedesktop/NetworkManager/ActiveConnection/<n>
  // from 1 in order.
  StandInNetworkManager(const std::string& address, std::vector<std::string> types,
                        std::set<std::string> refused = {})
      : types_(std::move(types)), refused_(std::move(refused)), active_(paths(types_.size())),
        service_(address, "org.freedesktop.NetworkManager", objects(types_.size()), this) {}
  StandInNetworkManager(const StandInNetworkManager&) = delete;
  StandInNetworkManager& operator=(const StandInNetworkManager&) = delete;

  static std::string path_of(std::size_t n) {
    return "/org/freedesktop/NetworkManager/ActiveConnection/" + std::to_string(n);
  }
  bool owned() const { return service_.owned(); }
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

  static constexpr GDBusInterfaceVTable k_manager_table{on_call, on_manager_property, nullptr, {}};
  static constexpr GDBusInterfaceVTable k_active_table{nullptr, on_active_property, nullptr, {}};

  static std::vector<std::string> paths(std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t n = 1; n <= count; ++n)
      out.push_back(path_of(n));
    return out;
  }
  // The manager, and each active connection at its own path.
  static std::vector<StandInBus::Object> objects(std::size_t count) {
    std::vector<StandInBus::Object> out{{"/org/freedesktop/NetworkManager", k_manager_xml, &k_manager_table}};
    for (std::string& path : paths(count))
      out.push_back({std::move(path), k_active_xml, &k_active_table});
    return out;
  }

  const std::vector<std::string> types_;
  const std::set<std::string> refused_;
  Count called_;
  std::mutex mutex_;
  std::vector<std::string> active_;
  std::vector<std::string> deactivated_;
  StandInBus service_; // last: its thread ends first
};

} // namespace tov::test
