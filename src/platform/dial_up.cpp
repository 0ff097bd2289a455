/*
 * Lists NetworkManager's active connections over D-Bus, asks each for its type and requests
 * deactivation of the dial-up ones. Property reads share one helper that unwraps the answer, and
 * calls run one after another on a single connection, each with its own time-out, so the total
 * wait grows with the number of connections. Only a failure to reach the bus or to read the list
 * is reported; trouble with a single connection just leaves it out of the count.
 */
#include "platform/dial_up.hpp"

#include <gio/gio.h>

#include <array>
#include <vector>

#include "platform/lazy_glib.hpp"

namespace tov::platform {
namespace {

constexpr int k_call_timeout_ms = 10000;
constexpr const char* k_service = "org.freedesktop.NetworkManager";

// The GIO error's message without the D-Bus error name GIO puts before it.
std::string error_text(const GError* error) {
  // A call can fail without filling in an error, so null gets a text of its own.
  if (!error)
    return "no answer";
  std::string_view text = error->message;
  // "GDBus.Error:org.example.Failed: Not allowed" becomes "Not allowed": the error name holds no
  // space, so the first space ends the prefix.
  if (text.starts_with("GDBus.Error:"))
    if (const auto space = text.find(' '); space != std::string_view::npos)
      text.remove_prefix(space + 1);
  return std::string(text);
}

// The property's value (the variant inside the answer), or none.
GVariant* property(GDBusConnection* bus, const char* object, const char* interface, const char* name,
                   GError** error) {
  // The call takes over the floating parameters, so they need no unref even when it fails.
  GVariant* answer =
      g_dbus_connection_call_sync(bus, k_service, object, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"),
                                  G_DBUS_CALL_FLAGS_NONE, k_call_timeout_ms, nullptr, error);
  if (!answer)
    return nullptr;
  GVariant* value = nullptr;
  // "v" hands out a new reference, so the value outlives the answer released next; the caller must
  // unref it.
  g_variant_get(answer, "(v)", &value);
  g_variant_unref(answer);
  return value;
}

// The object paths of NetworkManager's active connections.
std::expected<std::vector<std::string>, std::string> active_connections(GDBusConnection* bus) {
  GError* error = nullptr;
  GVariant* list = property(bus, "/org/freedesktop/NetworkManager", k_service, "ActiveConnections", &error);
  if (!list) {
    std::string why = error_text(error);
    g_clear_error(&error);
    return std::unexpected(std::move(why));
  }
  std::vector<std::string> paths;
  // A value of another type gives an empty list, not an error.
  if (g_variant_is_of_type(list, G_VARIANT_TYPE("ao"))) {
    GVariantIter iter;
    g_variant_iter_init(&iter, list);
    const gchar* path = nullptr;
    // "&o" lends a pointer into the list, so each path is copied before the list is released.
    while (g_variant_iter_next(&iter, "&o", &path))
      paths.emplace_back(path);
  }
  g_variant_unref(list);
  return paths;
}

// Gives an empty type when the lookup fails, for instance because the connection ended after it
// was listed.
std::string connection_type(GDBusConnection* bus, const std::string& path) {
  GError* error = nullptr;
  GVariant* value =
      property(bus, path.c_str(), "org.freedesktop.NetworkManager.Connection.Active", "Type", &error);
  g_clear_error(&error);
  if (!value)
    return {};
  std::string type;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("s"))) {
    const gchar* text = nullptr;
    g_variant_get(value, "&s", &text);
    type = text ? text : "";
  }
  g_variant_unref(value);
  return type;
}

} // namespace

// The match is exact and case-sensitive; an empty type matches nothing, so a connection of unknown
// type is left up.
bool is_dial_up(std::string_view type) {
  static constexpr std::array<std::string_view, 4> k_types{"gsm", "cdma", "pppoe", "adsl"};
  for (std::string_view kind : k_types)
    if (type == kind)
      return true;
  return false;
}

std::expected<std::size_t, std::string> hang_up_dial_up(const std::optional<std::string>& bus_address) {
  if (!gio_library().available())
    return std::unexpected(gio_library().unavailable_text());
  GError* error = nullptr;
  // A connection opened by address must be told to authenticate as a client and to register with
  // the message bus; g_bus_get_sync does both itself.
  GDBusConnection* bus = bus_address
                             ? g_dbus_connection_new_for_address_sync(
                                   bus_address->c_str(),
                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                   nullptr, nullptr, &error)
                             : g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!bus) {
    std::string why = error_text(error);
    g_clear_error(&error);
    return std::unexpected(std::move(why));
  }
  auto paths = active_connections(bus);
  std::size_t ended = 0;
  if (paths)
    for (const std::string& path : *paths) {
      if (!is_dial_up(connection_type(bus, path)))
        continue;
      GVariant* done =
          g_dbus_connection_call_sync(bus, k_service, "/org/freedesktop/NetworkManager", k_service,
                                      "DeactivateConnection", g_variant_new("(o)", path.c_str()), nullptr,
                                      G_DBUS_CALL_FLAGS_NONE, k_call_timeout_ms, nullptr, &error);
      // The error must be null again before the next call in the loop may use it.
      g_clear_error(&error);
      if (done) {
        g_variant_unref(done);
        ++ended;
      }
    }
  // Both branches above gave a reference of our own, released here on success and failure alike.
  g_object_unref(bus);
  if (!paths)
    return std::unexpected(std::move(paths.error()));
  return ended;
}

} // namespace tov::platform
