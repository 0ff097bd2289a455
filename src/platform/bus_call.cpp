#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include "platform/bus_call.hpp"

#include <map>
#include <mutex>

#include "platform/lazy_glib.hpp"

namespace tov::platform {
namespace {

constexpr int k_call_timeout_ms = 5000;

GDBusConnection* connect_to(const char* address, GError** error) {
  return g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error);
}

// The session bus's kept connection. NOTE: one that closed is left as it
// is, not unreferenced: another thread's call may still hold it.
GDBusConnection* session_connection(GError** error) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, error);
  if (!address)
    return nullptr;
  // Never destroyed: a worker may still call while the process exits.
  static auto& mutex = *new std::mutex;
  static auto& kept = *new std::map<std::string, GDBusConnection*>;
  std::lock_guard lock(mutex);
  GDBusConnection*& bus = kept[address];
  if (!bus || g_dbus_connection_is_closed(bus))
    bus = connect_to(address, error);
  g_free(address);
  return bus;
}

} // namespace

std::expected<void, std::string> call_bus(const BusCall& call,
                                          const std::optional<std::string>& bus_address) {
  if (!gio_library().available())
    return std::unexpected(gio_library().unavailable_text());
  GVariant* parameters = g_variant_ref_sink(call.parameters);
  GError* error = nullptr;
  GDBusConnection* own = bus_address ? connect_to(bus_address->c_str(), &error) : nullptr;
  GDBusConnection* bus = bus_address ? own : session_connection(&error);
  GVariant* answer = nullptr;
  if (bus)
    answer = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, call.service, call.object, call.interface, call.method, parameters, call.reply_type,
        G_DBUS_CALL_FLAGS_NONE, k_call_timeout_ms, call.fds, nullptr, nullptr, &error);
  if (own)
    g_object_unref(own);
  g_variant_unref(parameters);
  if (answer) {
    g_variant_unref(answer);
    return {};
  }
  std::string text = error ? error->message : "no answer";
  g_clear_error(&error);
  return std::unexpected(std::move(text));
}

} // namespace tov::platform
